/*
 * Holds the single early-warning window. open creates it on first use, placed on top without
 * taking focus, and later calls reuse it, so each warning of a scan is appended to the same list.
 * The window deletes itself on close, which clears s_window, so the next open starts with an empty
 * list.
 */
#include "scheduler/frm_early.h"

#include "ui/topmost.h"

#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

// A guarded pointer: it reads null again once the closed window has been deleted.
QPointer<frm_early> frm_early::s_window;

frm_early::frm_early(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frm_early"));
    setWindowTitle(QStringLiteral("Early appointment warning"));
    setAttribute(Qt::WA_DeleteOnClose);
    createControls();
    connect(Command1, &QPushButton::clicked, this, &frm_early::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frm_early::Command2_Click);
}

void frm_early::createControls()
{
    const QFont comic(QStringLiteral("Comic Sans MS"), 10);

    Command2 = new QPushButton(QStringLiteral("START APPOINTMENT MANAGER"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setToolTip(QStringLiteral("Click here to start message manager"));

    Command1 = new QPushButton(QStringLiteral("CLOSE"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("Click here to close this window"));

    txt_message = new QTextEdit(this);
    txt_message->setObjectName(QStringLiteral("txt_message"));
    txt_message->setReadOnly(true);
    txt_message->setFont(comic);
    txt_message->setToolTip(QStringLiteral("This is a list of your early warnings"));
    txt_message->setAccessibleName(QStringLiteral("Early warnings"));
    txt_message->setTabChangesFocus(true);

    Label2 = new QLabel(QStringLiteral("The following appointment(s) are now due within 1 week."), this);
    Label2->setObjectName(QStringLiteral("Label2"));

    Label1 = new QLabel(QStringLiteral("APPOINTMENT; Early warning !"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont title = comic;
    title.setPointSize(14);
    title.setBold(true);
    Label1->setFont(title);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command2);
    buttons->addStretch();
    buttons->addWidget(Command1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(txt_message, 1);
    layout->addLayout(buttons);
    // Tab goes from the manager button to CLOSE and then into the list.
    setTabOrder(Command2, Command1);
    setTabOrder(Command1, txt_message);
}

frm_early *frm_early::instance()
{
    return s_window;
}

frm_early *frm_early::open(QWidget *parent)
{
    if (!s_window) {
        s_window = new frm_early(parent);
        // Shown without activation, so it does not take the keyboard from what the user is typing.
        s_window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        Topmost::place(s_window);
    }
    s_window->show();
    s_window->raise();
    return s_window;
}

void frm_early::message(const QString &message)
{
    // Appended rather than set anew, so a long list does not lay out again at every entry.
    // The widget keeps paragraphs, not CR LF pairs.
    QTextCursor end(txt_message->document());
    end.movePosition(QTextCursor::End);
    // CR LF breaks in the message become plain line feeds. The two trailing line feeds leave an
    // empty line before the next warning.
    end.insertText(QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + QStringLiteral("\n\n"));
}

void frm_early::Command1_Click()
{
    // Closing deletes the window (WA_DeleteOnClose), so the next open starts a fresh list.
    hide();
    close();
}

void frm_early::Command2_Click()
{
    // The signal is emitted before the window is hidden and closed.
    emit managerRequested();
    hide();
    close();
}
