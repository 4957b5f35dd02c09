#include "calendars/frm_follow.h"

#include "ui/msgbox.h"
#include "calendars/followed.h"
#include "calendars/following.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// QPointer becomes null once the window is deleted on close, so the next open() builds a new
// window.
QPointer<frm_follow> openWindow;
}

// Shows at most one window at a time; a call while it is open only brings it to the front, and the
// FollowedCalendars given then is ignored.
frm_follow *frm_follow::open(Calendars::FollowedCalendars *followed)
{
    if (!openWindow)
        openWindow = new frm_follow(followed);
    openWindow->show();
    openWindow->raise();
    openWindow->activateWindow();
    return openWindow;
}

frm_follow::frm_follow(Calendars::FollowedCalendars *followed)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), m_followed(followed)
{
    setObjectName(QStringLiteral("frm_follow"));
    // Closing deletes the window, which also clears openWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Calendars I follow"));

    // Each control gets an object name for looking it up and an accessible name for assistive
    // tools.
    const auto named = [](QWidget *w, const char *name, const QString &accessible) {
        w->setObjectName(QLatin1String(name));
        w->setAccessibleName(accessible);
    };
    lst_sources = new QListWidget(this);
    named(lst_sources, "lst_sources", QStringLiteral("Calendars I follow"));
    txt_address = new QLineEdit(this);
    named(txt_address, "txt_address", QStringLiteral("Address"));
    txt_address->setPlaceholderText(QStringLiteral("/path/to/calendar.ics, https://…/calendar.ics or a CalDAV address"));
    txt_user = new QLineEdit(this);
    named(txt_user, "txt_user", QStringLiteral("User name"));
    txt_password = new QLineEdit(this);
    named(txt_password, "txt_password", QStringLiteral("Password"));
    txt_password->setEchoMode(QLineEdit::Password);
    cmd_follow = new QPushButton(QStringLiteral("&Follow"), this);
    named(cmd_follow, "cmd_follow", QStringLiteral("Follow"));
    cmd_unfollow = new QPushButton(QStringLiteral("&Stop following"), this);
    named(cmd_unfollow, "cmd_unfollow", QStringLiteral("Stop following"));
    cmd_close = new QPushButton(QStringLiteral("&Close"), this);
    named(cmd_close, "cmd_close", QStringLiteral("Close"));

    connect(cmd_follow, &QPushButton::clicked, this, &frm_follow::followOne);
    // Return in the address field follows as well; Return in the user or password field is not
    // connected.
    connect(txt_address, &QLineEdit::returnPressed, this, &frm_follow::followOne);
    connect(cmd_unfollow, &QPushButton::clicked, this, &frm_follow::unfollowSelected);
    connect(cmd_close, &QPushButton::clicked, this, &QWidget::close);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Address:"), txt_address);
    form->addRow(QStringLiteral("&User name:"), txt_user);
    form->addRow(QStringLiteral("&Password:"), txt_password);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmd_follow);
    buttons->addWidget(cmd_unfollow);
    buttons->addStretch();
    buttons->addWidget(cmd_close);
    auto *layout = new QVBoxLayout(this);
    auto *caption = new QLabel(QStringLiteral("&Calendars I follow:"), this);
    // The caption's &C mnemonic moves the focus to the list.
    caption->setBuddy(lst_sources);
    layout->addWidget(caption);
    layout->addWidget(lst_sources);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(520, 320);
    fillList();
}

// Row i shows followedSources()[i]; unfollowSelected() depends on the list keeping that order.
void frm_follow::fillList()
{
    lst_sources->clear();
    for (const Calendars::Source &s : Calendars::followedSources())
        lst_sources->addItem(s.user.isEmpty() ? s.address : QStringLiteral("%1  (user %2)").arg(s.address, s.user));
}

void frm_follow::followOne()
{
    // A blank address does nothing and shows no message.
    if (txt_address->text().trimmed().isEmpty())
        return;
    Calendars::Source source{Calendars::normalAddress(txt_address->text()), txt_user->text().trimmed()};
    QString error;
    if (!Calendars::follow(source, txt_password->text(), &error)) {
        MsgBox::info(error, this);
        return;
    }
    // The fields are cleared only on success, so after a refusal the user can correct what was
    // typed.
    txt_address->clear();
    txt_user->clear();
    txt_password->clear();
    fillList();
    // A refresh reads the changed list at once, rather than waiting for the next timed round.
    if (m_followed)
        m_followed->refresh();
}

void frm_follow::unfollowSelected()
{
    // currentRow() is -1 when nothing is selected; the list is read again from the file so that
    // the row maps to an address.
    const int row = lst_sources->currentRow();
    const QList<Calendars::Source> sources = Calendars::followedSources();
    if (row < 0 || row >= sources.size())
        return;
    Calendars::unfollow(sources[row].address);
    fillList();
    if (m_followed)
        m_followed->refresh();
}
