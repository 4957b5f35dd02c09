#pragma once
// Reading an iCalendar file into data.ini. Events a record holds become one record each;
// what a record cannot hold (limited or irregular repeats, left-out dates, moved single
// repeats, all-day events, to-dos with a due time, repeats whose local time moves with
// another zone's clock changes) is expanded into one-off records for the next 365 days. A
// minute that already holds an appointment is reported and kept as it is. An unreadable
// line or event is passed over and reported; only a file that is no calendar imports nothing.

#include "calendars/ical.h"
#include "store/alarmrecord.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Calendars {

// Files larger than this are refused unread: no calendar a person keeps comes near it.
inline constexpr qint64 MaxImportBytes = 16 * 1024 * 1024;
// An expanded event yields at most this many one-off records (an every-minute rule would
// otherwise fill the file).
inline constexpr int MaxOccurrences = 1000;
// The work one event's repeats may take (steps of a rule looked at), whatever they yield:
// a rule that rarely or never matches must not hold the program for minutes.
inline constexpr int MaxExpansionSteps = 500'000;
// The work all the repeats of one file may take together: a file of many such rules must
// not hold the program for hours either.
inline constexpr qint64 MaxFileExpansionSteps = 2'000'000;

struct Skipped {
    QString what;    // the event's title and time
    QString reason;
};

struct PlannedRecord {
    Alarms::AlarmRecord record;
    bool expanded = false;   // made from an event that a single record cannot hold
    QString what;
};

struct ImportPlan {
    int damagedLine = 0;     // 1-based; 0 when the file is a calendar
    QString damage;          // why it is not
    QList<PlannedRecord> records;
    int expandedEvents = 0;
    QList<Skipped> skipped;
    int unreadableLines = 0; // lines passed over
    int firstUnreadableLine = 0;
    QStringList notes;
};

// Every occurrence of event (which starts at start) from `from` up to `to`, as local
// minutes (an all-day one at 09:00), less its EXDATEs and the minutes in leftOut; at most
// limit of them, *more set when there were further ones. *tooMuchWork is set when the
// work allowance ran out before the rule did: the event's own (MaxExpansionSteps) or what
// is left of the file's in *fileWork, which the steps taken are counted off.
QList<QDateTime> occurrences(icalcomponent *event, const icaltimetype &start, const QDateTime &from,
                             const QDateTime &to, int limit, bool *more, const QSet<QDateTime> &leftOut = {},
                             bool *tooMuchWork = nullptr, qint64 *fileWork = nullptr);

// The local minute of an occurrence; an all-day one is announced at 09:00.
QDateTime occurrenceMinute(const icaltimetype &t);

// Reads text as of now; nothing is written. The file's repeats may take workAllowance
// steps together; the events whose repeats find it spent are skipped and named.
ImportPlan planImport(const QByteArray &text, const QDateTime &now, qint64 workAllowance = MaxFileExpansionSteps);

struct ImportReport {
    bool failed = false;     // nothing was imported (damaged, unreadable, or not written)
    QString failure;
    int imported = 0;        // records made one for one
    int expanded = 0;        // one-off records made by expansion
    int expandedEvents = 0;
    QList<Skipped> skipped;
    int unreadableLines = 0;
    int firstUnreadableLine = 0;
    QStringList notes;
    // The summary for the user: imported, expanded, and each skipped event with its reason.
    QString summary() const;
};

// Plans the import and writes it to dataFile in one locked replacement of the file.
ImportReport importCalendar(const QByteArray &text, const QString &dataFile, const QDateTime &now);
ImportReport importFile(const QString &path, const QString &dataFile, const QDateTime &now);

} // namespace Calendars
