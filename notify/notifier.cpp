/*
 * Talks to the notification service on the given bus. The constructor subscribes to the service's
 * action and closed signals, and notify() sends one Notify call. For an announcement that waits
 * for an OK, notify() records the id the service returns against its key in m_waiting. That map
 * ties the other paths together: an action on a recorded id closes it and emits readRequested,
 * closeWaiting() closes every id of a key, and a closed signal drops the id.
 */
#include "notify/notifier.h"

#include "settings/paths.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace {
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent, const QDBusConnection &bus)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // m_listening records whether actions can be heard. Without it notify() offers none.
    m_listening = m_bus.connect(Service, ObjectPath, Interface, QStringLiteral("ActionInvoked"), this,
                                SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(Service, ObjectPath, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

QString DesktopNotifier::bodyText(const QString &text)
{
    QString body = text;
    body.remove(QStringLiteral("\\emp\\"));
    body.remove(u'}');
    return body.trimmed();
}

QString DesktopNotifier::iconName()
{
    const QString file = Paths::iconFile();
    return file.isEmpty() ? QStringLiteral("vocadia") : file;
}

void DesktopNotifier::notify(const QString &text, bool confirm, const QString &key)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, ObjectPath, Interface, QStringLiteral("Notify"));
    QStringList actions;
    // Actions are sent as identifier and caption pairs, both captioned "Read it".
    if (confirm && m_listening)
        actions << DefaultAction << ReadCaption << ReadAction << ReadCaption;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vocadia"));
    // Urgency is sent as a byte, as the notification specification asks: 2 (critical) for one that
    // waits, 1 (normal) otherwise.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(confirm ? 2 : 1));
    call << Summary            // app_name
         << uint(0)            // replaces_id
         << iconName()         // app_icon
         << Summary            // summary
         << (confirm ? WaitingText : bodyText(text)) // body
         << actions
         << hints
         << int(-1);           // the server's own timeout
    // Never started on demand: a desktop without a notification service shows nothing.
    call.setAutoStartService(false);
    // A plain announcement needs no id back, so no reply is awaited.
    if (!confirm) {
        m_bus.send(call);
        return;
    }
    // The id is known only when the reply arrives. An action or close on the notification before
    // then finds no entry in m_waiting and is ignored.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isError())
            m_waiting.insert(reply.value(), key);
        w->deleteLater();
    });
}

void DesktopNotifier::close(uint id)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, ObjectPath, Interface, QStringLiteral("CloseNotification"));
    call << id;
    call.setAutoStartService(false);
    m_bus.send(call);
}

void DesktopNotifier::closeWaiting(const QString &key)
{
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        // Erasing through the iterator keeps the loop valid while it removes several ids of the
        // same key.
        if (it.value() == key) {
            close(it.key());
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    // Only the two actions offered here, and only ids still waiting, are acted on. A repeated
    // invocation, or one on a notification not recorded here, removes nothing and returns.
    if ((action != ReadAction && action != DefaultAction) || !m_waiting.remove(id))
        return;
    // Servers that keep a notification after its action (resident ones) would go on
    // offering what has been done.
    close(id);
    emit readRequested();
}

void DesktopNotifier::onClosed(uint id, uint)
{
    // Whatever the reason for the close, the notification no longer offers "Read it".
    m_waiting.remove(id);
}
