#pragma once
// What the start-up scan finds in data.ini: the days of this month to mark, the
// appointments that passed unannounced, and the early warnings due today. Plain data from
// the records and the time, so the rules are checked without a screen.

#include "store/alarmrecord.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Scheduler {

struct StartupFindings {
    QList<int> markedDays;      // days of the current month holding a live appointment
    QStringList oldMessages;    // messages of passed appointments, in file order
    QStringList earlyWarnings;  // entries for the early-warning window, in file order
};

// Only records of the current month and year take part. A record is old when it lies on an
// earlier day, or today at or before the current minute; it is warned about when it carries
// the early-warning mark and lies exactly 7 or 3 days ahead.
// A key in announced was spoken at its minute though its record could not be retired: it is
// not an old message.
StartupFindings examine(const QList<Alarms::AlarmRecord> &records, const QDateTime &now,
                        const QSet<QString> &announced = {});

// "This is old message #<number>, <message>" and CR LF.
QString oldMessageLine(int number, const QString &message);

// "This appointment is due in 1 week:" or "... in 3 days:", CR LF, the message.
QString earlyWarningEntry(int daysAhead, const QString &message);

inline const QString TroubleOpening = QStringLiteral(
    "I am having trouble openening your data file, I have tried 10 times. You need to re start Vocadia");

} // namespace Scheduler
