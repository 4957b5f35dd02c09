#include "ui/msgbox.h"

#include "settings/version.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// The height the box's own label would take for text at width, wrapping as it does.
int textHeight(const QString &text, const QFont &font, int width)
{
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    QTextOption wrap = document.defaultTextOption();
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(wrap);
    document.setPlainText(text);
    document.setTextWidth(width);
    return int(std::ceil(document.size().height()));
}

// A text taller than the screen would push the buttons off it: such a text scrolls in a
// read-only view instead of the label, and the box keeps to the screen.
void fitToScreen(QMessageBox &box, const QString &text)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    const QScreen *screen = box.screen();
    if (!label || !grid || !screen)
        return;
    const QRect available = screen->availableGeometry();
    // The widths the box itself chooses for a long text.
    const int width = std::min(available.width() / 2, 500);
    // Room for the window manager's caption and frame, which the box cannot measure.
    const int decoration = 3 * box.fontMetrics().height();

    // What the box needs besides its text: the margins and the row of buttons.
    label->hide();
    grid->activate();
    const int room = available.height() - decoration - grid->totalMinimumSize().height();
    if (textHeight(text, label->font(), width) <= room) {
        label->show();
        return;
    }

    auto *view = new QPlainTextEdit(&box);
    view->setObjectName(QStringLiteral("msgbox_text"));
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
    grid->addWidget(view, row, column, rowSpan, columnSpan);
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setFont(label->font());
    view->setPlainText(text);
    view->setAccessibleName(box.windowTitle());
    view->setFrameShape(QFrame::NoFrame);
    QPalette plain = view->palette();
    plain.setColor(QPalette::Base, box.palette().color(QPalette::Window));
    view->setPalette(plain);
    const int scrollBar = view->verticalScrollBar()->sizeHint().width();
    view->setMinimumSize(width + scrollBar + 2 * int(view->document()->documentMargin()), std::max(room, 0));
    // The keys that close the box go on working; the text is reached with Tab and scrolled with
    // the arrows and Page Up/Down.
    if (auto *buttons = box.findChild<QDialogButtonBox *>(); buttons && !buttons->buttons().isEmpty())
        QWidget::setTabOrder(buttons->buttons().constLast(), view);
}

int run(const QString &text, const QString &caption, QMessageBox::StandardButtons buttons,
        QWidget *parent)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, buttons, parent);
    box.setObjectName(QStringLiteral("msgbox"));
    // The texts hold what users typed; a "<b>" in a message is shown, not obeyed.
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Modal to the window it belongs to, not to the whole program: the notification-area
    // icon, the character and the other windows go on answering while the box waits.
    box.setWindowModality(Qt::WindowModal);
    box.setAccessibleName(caption);
    box.setAccessibleDescription(text);
    fitToScreen(box, text);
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
