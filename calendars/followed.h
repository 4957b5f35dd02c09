#pragma once
// The events of the calendars the user follows (following.h), read at start and every 15
// minutes and kept in memory only: never in data.ini. A local file is read; an http(s)
// address ending in .ics is fetched whole; any other address is a CalDAV collection, asked
// for the next 8 days with a calendar-query REPORT. A server's answer is untrusted: its size
// is capped, a text that is no calendar is refused with a message, certificate checks stay
// on, and a password goes to no other server than the one followed, even when redirected.
// The last good copy of each source is kept on disk (readable by the user only) and used
// at once at start, until the source's own answer replaces it. Repeats are worked out on a
// worker thread, so that no calendar can hold up the window's.

#include "calendars/davrequest.h"
#include "calendars/following.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace Calendars {

struct FollowedEvent {
    QDateTime at;        // local minute; an all-day event at 09:00
    QString text;
    QString calendar;    // the calendar's name
};

// The most events kept of one source: reading stops there.
inline constexpr int MaxEventsPerSource = 2000;

// The events of iCalendar text from `from` up to `to`, named by the calendar's own name
// (X-WR-CALNAME, also put in *ownName) or else calendarName, added to *events until it
// holds MaxEventsPerSource. Unreadable lines and events are passed over; false, with
// *error, only for a text that is no calendar. The repeats' work is counted off *work,
// the allowance the texts of one source share (MaxFileExpansionSteps for this text alone
// when null).
bool readEvents(const QByteArray &ics, const QString &calendarName, const QDateTime &from, const QDateTime &to,
                QList<FollowedEvent> *events, QString *error, QString *ownName = nullptr, qint64 *work = nullptr);
// The calendar-data of a CalDAV multistatus answer. False, with *error, for malformed XML,
// a document type declaration (entities are refused outright) or a non-multistatus answer.
bool readMultistatus(const QByteArray &xml, QList<QByteArray> *calendars, QString *error);

// The events of the list at the minute of minute (its seconds left out).
QList<FollowedEvent> eventsAt(const QList<FollowedEvent> &events, const QDateTime &minute);
// The events of the list on day, in time order.
QList<FollowedEvent> eventsOn(const QList<FollowedEvent> &events, const QDate &day);

class FollowedCalendars : public QObject {
    Q_OBJECT

public:
    explicit FollowedCalendars(QObject *parent = nullptr);
    ~FollowedCalendars() override;

    // Reads every followed source again now; a source not yet read since start is known
    // from its last good copy meanwhile.
    void refresh();
    // Starts reading now and every 15 minutes.
    void start();
    // How long a server may take to answer: 30 seconds; tests shorten it.
    void setAnswerTimeout(int milliseconds) { m_answerTimeoutMs = milliseconds; }

    QList<FollowedEvent> dueAt(const QDateTime &minute) const;
    QList<FollowedEvent> onDay(const QDate &day) const;

    // Where the last good copies are kept.
    static QString cacheFolder();

    // The name a source is told by: the calendar's own name once known, else its server
    // and path (or a file's path).
    QString nameOf(const Source &source) const;

signals:
    void updated();
    // Sources could not be read: one message for the sources that failed together, each
    // named once until it can be read again.
    void unreachable(const QString &message);

private:
    struct State {
        QList<FollowedEvent> events;
        QString name;         // the calendar's own name, once an answer gave it
        bool reported = false;
        bool fresh = false;   // read from the source itself (not the cache) at least once
        quint64 applied = 0;  // the newest read whose events are in use
    };
    struct Parsed;
    void read(const Source &source);
    void finished(const Source &source, QNetworkReply *reply);
    // Works the texts out on a worker thread; understood texts are then used, and kept on
    // disk when they came from the source.
    void accept(const Source &source, const QList<QByteArray> &texts, bool fromCache);
    void loadCache(const Source &source);
    void failed(const Source &source, const QString &reason);
    // One read of the round has ended; the last one tells what failed.
    void ended();
    QString cacheFile(const Source &source) const;

    QNetworkAccessManager *m_network;
    QTimer *m_timer;
    QTimer *m_retry;
    QHash<QString, State> m_states;   // by address
    int m_answerTimeoutMs = 30000;
    int m_reading = 0;                // reads under way
    quint64 m_reads = 0;              // reads started, numbering them
    QHash<QString, QString> m_failures; // reasons by address, told when the round ends
};

} // namespace Calendars
