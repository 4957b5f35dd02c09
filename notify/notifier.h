#pragma once
// Mirrors announcements to the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Every call is asynchronous and a
// missing bus or service is passed over: the announcement window and the speech do not
// depend on it.

#include <QDBusConnection>
#include <QObject>
#include <QHash>
#include <QString>

class QDBusError;

class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    inline static const QString Service = QStringLiteral("org.freedesktop.Notifications");
    inline static const QString ObjectPath = QStringLiteral("/org/freedesktop/Notifications");
    inline static const QString Summary = QStringLiteral("Vocadia");
    // The actions of an announcement that waits for the user's OK: "Read it", and the
    // default action, which most servers run on a click on the notification itself.
    inline static const QString ReadAction = QStringLiteral("read");
    inline static const QString DefaultAction = QStringLiteral("default");
    inline static const QString ReadCaption = QStringLiteral("Read it");

    explicit DesktopNotifier(QObject *parent = nullptr, const QDBusConnection &bus = QDBusConnection::sessionBus());

    // What a notification of an announcement that waits for the user's OK says instead of
    // its text: the message is kept back from the screen until then, and from the desktop too.
    inline static const QString WaitingText = QStringLiteral("You have an announcement waiting");

    // Sends one announcement; confirm offers "Read it" and the default action, and keeps the
    // text back. key: the announcement's appointment, which closeWaiting names.
    void notify(const QString &text, bool confirm, const QString &key = QString());
    // Takes back the notifications of key's announcement that still offer "Read it": the
    // message has been read. Those of other announcements stay.
    void closeWaiting(const QString &key);
    // True while a sent notification offers "Read it" (known once the service answered).
    bool hasWaiting() const { return !m_waiting.isEmpty(); }

    // What the notification shows of an announcement: no early-warning mark, no speech tags.
    static QString bodyText(const QString &text);
    // The icon: our own icon file where the tree holds one, else the theme's name.
    static QString iconName();

signals:
    // The user chose "Read it", or clicked one of our notifications that offers it; the
    // notification has been closed.
    void readRequested();

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    void close(uint id);

    QDBusConnection m_bus;
    QHash<uint, QString> m_waiting; // sent notifications that offer "Read it": id, then key
    bool m_listening = false;
};
