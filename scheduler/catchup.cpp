#include "scheduler/catchup.h"

#include "store/inifuncs.h"

#include <QSet>

#include <algorithm>

namespace Scheduler {

// The first minute from due's on that the local clock shows and whose key is free, within the
// hour after the gap; the record keeps the time it was set for.
static std::optional<Occurrence> firstFreeExistingMinute(const Alarms::Due &due, qint64 notBefore,
                                                         const std::function<bool(const QString &)> &isTaken,
                                                         const std::optional<Alarms::Chosen> &chosen)
{
    const qint64 from = std::max(wallMinute(firstExistingMinute(due)), notBefore);
    for (qint64 minute = from; minute < from + 60; ++minute) {
        const Alarms::Due at = dueOfWallMinute(minute);
        if (existsLocally(at) && !isTaken(at.key()))
            return Occurrence{at, chosen.value_or(Alarms::Chosen::of(due))};
    }
    return std::nullopt;
}

CatchUp catchUp(const QList<Alarms::AlarmRecord> &records, qint64 skippedFrom, qint64 current,
                const QSet<QString> &announced, bool announceLate,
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
        const auto code = Alarms::codeFor(record.code);
        // A minute the local clock skipped (the hour a daylight-saving change leaves out) is
        // not missed: its record is due at the first minute after the gap.
        const bool putOff = due && code && at < current && !existsLocally(*due)
            && wallMinute(firstExistingMinute(*due)) >= current && !moved.contains(record.key);
        const bool spoken = announced.contains(record.key);
        const bool missed = at >= skippedFrom && at < current && !putOff && !spoken;
        if (missed)
            result.missed.append(record.message);
        if (missed && announceLate && code && !moved.contains(record.key))
            result.late.append(record);
        if ((spoken || (missed && announceLate)) && code && code->repeat == Alarms::Repeat::Once && !moved.contains(record.key)) {
            moved.insert(record.key);
            result.writes.append({record.key, Alarms::Nothing});
            continue;
        }

        std::optional<Occurrence> next;
        const bool past = due && at < current && code && code->repeat != Alarms::Repeat::Once
            && !moved.contains(record.key);
        if ((past || putOff) && moved.size() >= MostMovesAtOnce)
            result.more = true;
        else if (putOff)
            next = firstFreeExistingMinute(*due, current, isTaken, record.chosen);
        else if (past)
            next = nextFreeOccurrence(*due, code->repeat, current, isTaken, record.chosen);
        if (!next) {
            if (putOff && !result.more && at >= skippedFrom)
                result.missed.append(record.message); // no free minute after the gap
            result.records.append(record);
            continue;
        }
        moved.insert(record.key);
        taken.insert(next->due.key());
        result.writes.append({next->due.key(), record.value()});
        result.writes.append({record.key, Alarms::Nothing});
        if (code->repeat != Alarms::Repeat::Once)
            result.writes.append(chosenWrites(record.key, record.chosen.has_value(), *next));
        else if (record.chosen)
            result.writes.append({record.key, Alarms::Nothing, Alarms::ChosenSection});
        if (auto after = Alarms::AlarmRecord::fromKeyValue(next->due.key(), record.value())) {
            if (!next->keyTellsChoice() && code->repeat != Alarms::Repeat::Once)
                after->chosen = next->chosen;
            result.records.append(*after);
        }
    }
    return result;
}

Alarms::ScanResult scanForCatchUp(const QString &file, int tries, const QDate &month, qint64 skippedFrom,
                                  qint64 current, const QSet<QString> &announced)
{
    // A minute the clock skipped is due at most a day later: a record that far before the
    // skipped minutes may still be put off to now.
    const qint64 earliest = skippedFrom - 1440;
    return Alarms::scan(file, tries, {}, [&](const Alarms::RecordLine &line) {
        if (line.due.date.year() == month.year() && line.due.date.month() == month.month())
            return true;
        if (line.minute >= current)
            return false;
        if (line.minute >= earliest)
            return true;
        const auto code = Alarms::codeFor(QLatin1Char(line.code));
        return (code && code->repeat != Alarms::Repeat::Once)
            || (!announced.isEmpty() && announced.contains(QString::fromLatin1(line.key)));
    });
}

bool isLiveIn(const QString &file, const QString &key)
{
    return isLive(GetINI(file, Alarms::Section, key, Alarms::Nothing));
}

} // namespace Scheduler
