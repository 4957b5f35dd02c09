// The calendar's side of the notification mirror: each announcement also goes to the
// desktop's notifications while the option is on, and "Read it" there is the window's
// first OK.
#include "app/frm_main.h"

#include "notify/notifier.h"
#include "scheduler/frm_message.h"
#include "settings/settings.h"

#include <QAction>
#include <QPushButton>

namespace {
const QString OptionKey = QStringLiteral("notify");
} // namespace

void frm_main::createNotifier()
{
    auto *notifier = new DesktopNotifier(this);
    notifier->setObjectName(QStringLiteral("notifier"));
    connect(this, &frm_main::announced, notifier, [notifier](const QString &, const QString &text, bool confirm) {
        if (Settings::isTrue(OptionKey, QStringLiteral("True")))
            notifier->notify(text, confirm);
    });
    connect(this, &frm_main::announcementAcknowledged, notifier, &DesktopNotifier::closeWaiting);
    connect(notifier, &DesktopNotifier::readRequested, this, [] {
        // Only once the window holds the message: while it still loads (the "delay" option)
        // there is nothing to read yet.
        frm_message *window = frm_message::instance();
        if (window && frm_message::holdsUnreadMessage() && !window->currentmessage.isEmpty())
            window->Command1->click();
    });
}

void frm_main::toggleNotify()
{
    const bool on = Settings::isTrue(OptionKey, QStringLiteral("True"));
    Settings::save(OptionKey, on ? QStringLiteral("False") : QStringLiteral("True"));
    mnu_notify->setChecked(!on);
    say(on ? QStringLiteral("Announcements will no longer show as notifications!")
           : QStringLiteral("Announcements will also show as notifications!"));
}
