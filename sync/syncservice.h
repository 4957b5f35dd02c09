#pragma once
// The running calendar's side of the two-way sync: an exchange at start, every few minutes
// (as set with --every, 5 by default) and soon after data.ini changes, so a change made here
// reaches the server within a minute. Each exchange runs on a thread of its own and the
// network never holds up the tick; one runs at a time, and one asked for meanwhile follows.
// Events of the collection that a record cannot hold are announced like those of followed
// calendars (dueAt, onDay). The composition root makes it and connects `told` to the
// character's speech and `changed` to the day marks.

#include "calendars/followed.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>

class DataWatcher;
class QTimer;

namespace Sync {

struct Report;

class SyncService : public QObject {
    Q_OBJECT

public:
    // localDelayMs: how long after a change of data.ini the exchange starts, so that a burst
    // of writes goes in one exchange.
    SyncService(const QString &dataFile, const QString &stateFile, QObject *parent = nullptr, int localDelayMs = 20000);
    ~SyncService() override;

    // Exchanges now, then on the timer and after local changes. Does nothing until a
    // collection is set up (vocadia sync ADDRESS); the poll notices one set up later.
    void start();
    // An exchange as soon as none is under way.
    void exchangeNow();
    // The end of the program: no further exchange starts; one under way ends on its own.
    void stop();
    bool busy() const { return m_thread != nullptr; }
    // Runs f now, or once the exchange under way has ended: setting up or stopping waits for
    // an exchange, which would otherwise hold up the window that asked.
    void whenIdle(std::function<void()> f);

    QList<Calendars::FollowedEvent> dueAt(const QDateTime &minute) const;
    QList<Calendars::FollowedEvent> onDay(const QDate &day) const;

signals:
    // A sentence for the user: a conflict, a change the server refused for good, or the
    // server cannot be reached (said once until an exchange goes through again).
    void told(const QString &message);
    // An exchange ended; ok tells whether it went through.
    void exchanged(bool ok);

private:
    void finished(const Report &report);

    QString m_dataFile, m_stateFile;
    DataWatcher *m_watcher = nullptr; // once a collection is set up
    QTimer *m_poll;
    QTimer *m_soon;
    QPointer<QThread> m_thread;
    bool m_again = false;
    bool m_reported = false;
    bool m_stopped = false;
    QList<Calendars::FollowedEvent> m_readOnly;
    QList<std::function<void()>> m_idle;
};

} // namespace Sync
