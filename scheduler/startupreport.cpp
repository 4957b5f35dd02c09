/*
 * Sorts alarm records against one instant for the start-up report: each record due in the current
 * month and year marks its day, becomes an old message if its minute has passed and its key was
 * not announced, and yields early-warning entries when flagged and due exactly 7 or 3 days ahead.
 */
#include "scheduler/startupreport.h"

namespace Scheduler {

StartupFindings examine(const QList<Alarms::AlarmRecord> &records, const QDateTime &now,
                        const QSet<QString> &announced)
{
    StartupFindings found;
    const QDate today = now.date();
    // Seconds are dropped, so at 14:30:45 a record due at 14:30 is not later today and counts as
    // old, while one due at 14:31 is not.
    const QTime thisMinute(now.time().hour(), now.time().minute());
    for (const Alarms::AlarmRecord &record : records) {
        const auto due = record.due();
        if (!due || due->date.month() != today.month() || due->date.year() != today.year())
            continue;
        const int day = due->date.day();
        const bool laterToday = day == today.day() && QTime(due->hour, due->minute) > thisMinute;
        if (day <= today.day() && !laterToday && !announced.contains(record.key))
            found.oldMessages.append(record.message);
        if (record.earlyWarning) {
            for (int ahead : {7, 3}) {
                if (due->date == today.addDays(ahead))
                    found.earlyWarnings.append(earlyWarningEntry(ahead, record.message));
            }
        }
        found.markedDays.append(day);
    }
    return found;
}

QString oldMessageLine(int number, const QString &message)
{
    return QStringLiteral("This is old message #%1, ").arg(number) + message + QStringLiteral("\r\n");
}

QString earlyWarningEntry(int daysAhead, const QString &message)
{
    return (daysAhead == 7 ? QStringLiteral("This appointment is due in 1 week:")
                           : QStringLiteral("This appointment is due in 3 days:"))
        + QStringLiteral("\r\n") + message;
}

} // namespace Scheduler
