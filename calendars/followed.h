#pragma once
// The events of the calendars the user follows (following.h), read at start and every 15
// minutes and kept in memory only: never in data.ini. A local file is read; an http(s)
// address ending in .ics is fetched whole; any other address is a CalDAV collection, asked
// for the next 8 days with a calendar-query REPORT. A server's answer is untrusted: its size
// is capped, a malformed or hostile answer is refused with a message, certificate checks
// stay on. The last good copy of each source is kept on disk for when it cannot be reached.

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

// The events of iCalendar text from `from` up to `to`. False, with *error, for a damaged text.
bool readEvents(const QByteArray &ics, const QString &calendarName, const QDateTime &from, const QDateTime &to,
                QList<FollowedEvent> *events, QString *error);
// The calendar-data of a CalDAV multistatus answer. False, with *error, for malformed XML,
// a document type declaration (entities are refused outright) or a non-multistatus answer.
bool readMultistatus(const QByteArray &xml, QList<QByteArray> *calendars, QString *error);

class FollowedCalendars : public QObject {
    Q_OBJECT

public:
    explicit FollowedCalendars(QObject *parent = nullptr);

    // Reads every followed source again now.
    void refresh();
    // Starts reading now and every 15 minutes.
    void start();

    QList<FollowedEvent> dueAt(const QDateTime &minute) const;
    QList<FollowedEvent> onDay(const QDate &day) const;

    // Where the last good copies are kept.
    static QString cacheFolder();

signals:
    void updated();
    // A source could not be read; said once until it can be read again.
    void unreachable(const QString &message);

private:
    struct State {
        QList<FollowedEvent> events;
        bool reported = false;
        bool fresh = false;   // read from the source itself (not the cache) at least once
    };
    void read(const Source &source);
    void finished(const Source &source, QNetworkReply *reply);
    // True when the texts were understood; they are then kept in memory and on disk.
    bool accept(const Source &source, const QList<QByteArray> &texts, bool fromCache, QString *error);
    void failed(const Source &source, const QString &reason);
    QString cacheFile(const Source &source) const;

    QNetworkAccessManager *m_network;
    QTimer *m_timer;
    QTimer *m_retry;
    QHash<QString, State> m_states;   // by address
};

} // namespace Calendars
