#include "scheduler/catchup.h"

#include "store/inifuncs.h"

#include <QSet>

namespace Scheduler {

CatchUp catchUp(const QList<Alarms::AlarmRecord> &records, qint64 skippedFrom, qint64 current,
                const std::function<bool(const QString &key)> &isLive)
{
    CatchUp result;
    QSet<QString> taken;
    for (const Alarms::AlarmRecord &record : records)
        taken.insert(record.key);
    const auto isTaken = [&](const QString &key) { return taken.contains(key) || (isLive && isLive(key)); };

    QSet<QString> moved; // a key listed twice is one record to the keyed read: move it once
    for (const Alarms::AlarmRecord &record : records) {
        const auto due = record.due();
        const qint64 at = due ? wallMinute(*due) : current;
        if (at >= skippedFrom && at < current)
            result.missed.append(record.message);

        const auto code = Alarms::codeFor(record.code);
        std::optional<Alarms::Due> next;
        const bool past = due && at < current && code && code->repeat != Alarms::Repeat::Once
            && !moved.contains(record.key);
        if (past && moved.size() >= MostMovesAtOnce)
            result.more = true;
        else if (past)
            next = nextFreeOccurrence(*due, code->repeat, current, isTaken);
        if (!next) {
            result.records.append(record);
            continue;
        }
        moved.insert(record.key);
        taken.insert(next->key());
        result.writes.append({next->key(), record.value()});
        result.writes.append({record.key, Alarms::Nothing});
        if (auto after = Alarms::AlarmRecord::fromKeyValue(next->key(), record.value()))
            result.records.append(*after);
    }
    return result;
}

Alarms::ScanResult scanForCatchUp(const QString &file, int tries, const QDate &month, qint64 skippedFrom,
                                  qint64 current)
{
    return Alarms::scan(file, tries, {}, [&](const Alarms::RecordLine &line) {
        if (line.due.date.year() == month.year() && line.due.date.month() == month.month())
            return true;
        if (line.minute >= current)
            return false;
        const auto code = Alarms::codeFor(QLatin1Char(line.code));
        return line.minute >= skippedFrom || (code && code->repeat != Alarms::Repeat::Once);
    });
}

bool isLiveIn(const QString &file, const QString &key)
{
    return isLive(GetINI(file, Alarms::Section, key, Alarms::Nothing));
}

} // namespace Scheduler
