#include "app/msgbox.h"

#include "app/version.h"

#include <QMessageBox>

namespace {

int run(const QString &text, const QString &caption, QMessageBox::StandardButtons buttons,
        QWidget *parent)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, buttons, parent);
    box.setObjectName(QStringLiteral("msgbox"));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setAccessibleName(caption);
    box.setAccessibleDescription(text);
    return box.exec();
}

} // namespace

namespace MsgBox {

void info(const QString &text, QWidget *parent)
{
    run(text, ProgramTitle, QMessageBox::Ok, parent);
}

bool ask(const QString &text, const QString &caption, QWidget *parent)
{
    return run(text, caption, QMessageBox::Yes | QMessageBox::No, parent) == QMessageBox::Yes;
}

} // namespace MsgBox
