#pragma once
// Minutes that no tick looked up: the program was suspended or stopped, the clock jumped, or
// a daylight-saving change skipped an hour. Their appointments are reported like the ones
// the start-up scan finds, and a repeating appointment left under a past key is moved on to
// its next occurrence, so a missed minute never ends it for good.

#include "scheduler/duerules.h"
#include "store/alarmrecord.h"

#include "store/scan.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>

namespace Scheduler {

struct CatchUp {
    QStringList missed;                  // messages of the skipped minutes, in file order
    QList<Alarms::AlarmRecord> late;     // with announceLate: the skipped minutes' records, as they stood
    QList<Write> writes;                 // every move, for one replacement of the file
    QList<Alarms::AlarmRecord> records;  // the live records as they stand after the writes
    bool more = false;                   // moves were left for a later call
};

// Moves made at most in one call: each costs a pass over the file in the write, and a file
// full of stranded records must not hold up the start; the rest follow a minute later.
inline constexpr int MostMovesAtOnce = 50;

// records: the live records of data.ini in file order. The minutes from skippedFrom up to
// (not including) current, on the wall-minute scale, went unhandled: their records are
// missed. Every repeating record due before current goes to its first occurrence at or after
// current whose key is free, never onto another live record nor onto another moved one.
// announced: keys whose appointment was announced but whose move or retirement could not be
// written (data.ini could not be written then). Their one-offs are retired now, and none of
// them is reported as missed: each was spoken at its minute.
// announceLate: the skipped minutes' appointments are to be spoken now, late, each in turn
// (the program was suspended or stopped while running): they are listed in late as well as
// in missed, and their one-offs are retired with the moves.
// isLive, when given, tells whether a key holds a live record in the file: records may then
// hold only the records that take part (see scanForCatchUp).
CatchUp catchUp(const QList<Alarms::AlarmRecord> &records, qint64 skippedFrom, qint64 current,
                const QSet<QString> &announced = {}, bool announceLate = false,
                const std::function<bool(const QString &key)> &isLive = {});

// The records of data.ini a start-up or a catch-up looks at, and no others: those of month
// (its marks, old messages and warnings), those before current that were missed (from
// skippedFrom on, with a day before it for the hour a daylight-saving change skips) or repeat
// and have to move on, and those of announced. A decade of appointments costs one pass over
// the file, not a record apiece.
Alarms::ScanResult scanForCatchUp(const QString &file, int tries, const QDate &month, qint64 skippedFrom,
                                  qint64 current, const QSet<QString> &announced = {});

// Whether key holds a live record in file: the keyed read.
bool isLiveIn(const QString &file, const QString &key);

} // namespace Scheduler
