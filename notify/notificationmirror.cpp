/*
 * Owns a DesktopNotifier child and passes its read requests on as this object's own signal. It
 * forwards announcements only while the "notify" setting is on.
 */
#include "notify/notificationmirror.h"

#include "notify/notifier.h"
#include "settings/settings.h"

namespace {
const QString OptionKey = QStringLiteral("notify");
} // namespace

NotificationMirror::NotificationMirror(QObject *parent)
    : QObject(parent)
    , m_notifier(new DesktopNotifier(this))
{
    setObjectName(QStringLiteral("notificationMirror"));
    m_notifier->setObjectName(QStringLiteral("notifier"));
    connect(m_notifier, &DesktopNotifier::readRequested, this, &NotificationMirror::readRequested);
}

void NotificationMirror::announced(const QString &, const QString &text, bool confirm)
{
    // Read on every announcement, with True as the default, so a change to the option applies from
    // the next one.
    if (Settings::isTrue(OptionKey, QStringLiteral("True")))
        m_notifier->notify(text, confirm);
}

void NotificationMirror::announcementAcknowledged()
{
    m_notifier->closeWaiting();
}
