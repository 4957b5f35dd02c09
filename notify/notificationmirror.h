#pragma once
// The notification mirror: each announcement also goes to the desktop's notifications while
// the "notify" option is on, an OK in the message window closes the one waiting, and "Read
// it" there asks for the window's first OK.

#include <QObject>

class DesktopNotifier;

class NotificationMirror : public QObject {
    Q_OBJECT

public:
    explicit NotificationMirror(QObject *parent = nullptr);

    void announced(const QString &key, const QString &text, bool confirm);
    void announcementAcknowledged();

signals:
    // "Read it" on a notification.
    void readRequested();

private:
    DesktopNotifier *m_notifier;
};
