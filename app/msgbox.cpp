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
    // Modal to the window it belongs to, not to the whole program: the notification-area
    // icon, the character and the other windows go on answering while the box waits.
    box.setWindowModality(Qt::WindowModal);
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
