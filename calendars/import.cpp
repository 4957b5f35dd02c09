#include "calendars/import.h"

#include "calendars/mapping.h"
#include "calendars/readable.h"
#include "store/profile.h"
#include "store/saverules.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <functional>

namespace Calendars {

namespace {

QString describe(const QString &text, const QDateTime &start)
{
    QString what = QLatin1Char('"') + (text.isEmpty() ? QStringLiteral("(no title)") : text.left(60)) + QLatin1Char('"');
    if (start.isValid())
        what += QStringLiteral(" at ") + start.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return what;
}

QDateTime minuteOf(const QDateTime &t)
{
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
}

} // namespace

QDateTime occurrenceMinute(const icaltimetype &t)
{
    QDateTime local = localTime(t);
    if (!local.isValid())
        return {};
    if (t.is_date)
        local.setTime(QTime(9, 0));
    return minuteOf(local);
}

namespace {

template <std::size_t N>
bool isSet(const short (&list)[N])
{
    return list[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// Whether value (or, counted from the end, negative) is in a BY list; an empty list lets all through.
template <std::size_t N>
bool inList(const short (&list)[N], int value, int negative)
{
    if (!isSet(list))
        return true;
    for (std::size_t i = 0; i < N && list[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        if (list[i] == value || list[i] == negative)
            return true;
    }
    return false;
}

bool limitsDays(const icalrecurrencetype &r)
{
    return isSet(r.by_month) || isSet(r.by_month_day) || isSet(r.by_year_day) || isSet(r.by_day) || isSet(r.by_week_no);
}

// Whether a rule could fall on day d at all. Ordinals ("the first Monday") and week numbers
// are not looked at, so a day may pass that the rule then leaves out, never the reverse.
bool mayFallOn(const icalrecurrencetype &r, const QDate &d)
{
    if (isSet(r.by_month)) {
        bool month = false;
        for (std::size_t i = 0; i < std::size(r.by_month) && r.by_month[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
            month = month || icalrecurrencetype_month_month(r.by_month[i]) == d.month();
        if (!month)
            return false;
    }
    if (!inList(r.by_month_day, d.day(), d.day() - d.daysInMonth() - 1))
        return false;
    if (!inList(r.by_year_day, d.dayOfYear(), d.dayOfYear() - d.daysInYear() - 1))
        return false;
    if (isSet(r.by_day)) {
        bool weekday = false;
        for (std::size_t i = 0; i < std::size(r.by_day) && r.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
            weekday = weekday || int(icalrecurrencetype_day_day_of_week(r.by_day[i])) == d.dayOfWeek() % 7 + 1;
        if (!weekday)
            return false;
    }
    return true;
}

// Whether any day from first to last may hold an occurrence; a rule that never matches
// (30 February) would otherwise keep libical looking for centuries.
bool mayFallBetween(const icalrecurrencetype &r, const QDate &first, const QDate &last)
{
    if (!limitsDays(r))
        return true;
    // Two hundred years hold every pattern of months, weekdays and leap days.
    const QDate end = std::min(last, first.addYears(200));
    for (QDate d = first; d <= end; d = d.addDays(1)) {
        if (mayFallOn(r, d))
            return true;
    }
    return last > end;
}

// The occurrences of an hourly, minutely or secondly rule limited to some days, found
// day by day: libical would step through every minute of every other day, for centuries
// when no day matches. Returns false when the work allowance ran out.
bool walkWithinDays(const icalrecurrencetype &r, const icaltimetype &start, const QDate &lastDay, int *work,
                    const std::function<bool(const icaltimetype &)> &take)
{
    const qint64 unit = r.freq == ICAL_HOURLY_RECURRENCE ? 3600 : r.freq == ICAL_MINUTELY_RECURRENCE ? 60 : 1;
    const qint64 step = unit * std::max<qint64>(1, r.interval);
    // Wall-clock arithmetic in the start's own zone, as libical steps.
    const QDateTime base(QDate(start.year, start.month, start.day), QTime(start.hour, start.minute, start.second), Qt::UTC);
    if (!base.isValid())
        return true;
    int count = 0;
    qint64 n = 0;
    for (;;) {
        if (--*work < 0)
            return false;
        const QDateTime t = base.addSecs(n * step);
        if (t.date() > lastDay)
            return true;
        if (!mayFallOn(r, t.date())) {
            const qint64 toNextDay = t.secsTo(QDateTime(t.date().addDays(1), QTime(0, 0), Qt::UTC));
            n += std::max<qint64>(1, (toNextDay + step - 1) / step);
            continue;
        }
        ++n;
        const QTime time = t.time();
        if (!inList(r.by_hour, time.hour(), time.hour()) || !inList(r.by_minute, time.minute(), time.minute())
            || !inList(r.by_second, time.second(), time.second()))
            continue;
        icaltimetype at = start;
        at.year = t.date().year();
        at.month = t.date().month();
        at.day = t.date().day();
        at.hour = time.hour();
        at.minute = time.minute();
        at.second = time.second();
        if (!icaltime_is_null_time(r.until) && icaltime_compare(at, r.until) > 0)
            return true;
        if (r.count > 0 && ++count > r.count)
            return true;
        if (!take(at))
            return true;
    }
}

} // namespace

QList<QDateTime> occurrences(icalcomponent *event, const icaltimetype &start, const QDateTime &from,
                             const QDateTime &to, int limit, bool *more, const QSet<QDateTime> &leftOut, bool *tooMuchWork,
                             qint64 *fileWork)
{
    QSet<QDateTime> left = leftOut;
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
        icaltimetype t = withOwnZone(p, icalproperty_get_exdate(p));
        if (!t.zone && !icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
            t.zone = start.zone; // an EXDATE without a zone is in the start's zone
        left.insert(occurrenceMinute(t));
    }

    QList<QDateTime> found;
    QSet<QDateTime> seen;
    const auto take = [&](const QDateTime &at) {
        if (!at.isValid() || at < from || at > to || left.contains(at) || seen.contains(at))
            return;
        seen.insert(at);
        found.append(at);
    };

    take(occurrenceMinute(start));
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
        icaltimetype t = withOwnZone(p, icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time);
        if (!t.zone && !icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
            t.zone = start.zone;
        take(occurrenceMinute(t));
    }
    // The start's own wall-clock dates that can reach the window: zones lie at most a
    // day and a bit apart.
    const QDate firstDay(start.year, start.month, start.day);
    const QDate lastDay = to.date().addDays(2);
    const QDate firstNeeded = from.date().addDays(-2);
    const int skipBefore = firstNeeded.year() * 10000 + firstNeeded.month() * 100 + firstNeeded.day();
    const int allowance = fileWork ? int(std::clamp<qint64>(*fileWork, 0, MaxExpansionSteps)) : MaxExpansionSteps;
    int work = allowance;
    bool cut = false;
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); p && !cut;
         p = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype rule = icalproperty_get_rrule(p);
        if (!firstDay.isValid() || !mayFallBetween(rule, firstDay, lastDay))
            continue;
        const bool subDaily = rule.freq == ICAL_SECONDLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE
            || rule.freq == ICAL_HOURLY_RECURRENCE;
        if (subDaily && limitsDays(rule)) {
            if (isSet(rule.by_set_pos)) {
                cut = true; // picks among each hour's or minute's set: not worked out here
                break;
            }
            cut = !walkWithinDays(rule, start, lastDay, &work, [&](const icaltimetype &t) {
                const QDateTime at = occurrenceMinute(t);
                if (at > to)
                    return false;
                take(at);
                return found.size() <= limit;
            });
            continue;
        }
        icalrecur_iterator *it = icalrecur_iterator_new(rule, start);
        if (!it)
            continue;
        for (;;) {
            if (--work < 0) {
                cut = true;
                break;
            }
            const icaltimetype t = icalrecur_iterator_next(it);
            if (icaltime_is_null_time(t))
                break;
            // The local minute is the costly part of a step: not worked out for the
            // wall-clock days well before the window.
            if (t.year * 10000 + t.month * 100 + t.day < skipBefore)
                continue;
            const QDateTime at = occurrenceMinute(t);
            if (at > to)
                break;
            take(at);
            if (found.size() > limit)
                break;
        }
        icalrecur_iterator_free(it);
    }
    if (fileWork)
        *fileWork -= allowance - std::max(work, 0);
    std::sort(found.begin(), found.end());
    *more = found.size() > limit;
    if (*more)
        found.resize(limit);
    if (tooMuchWork)
        *tooMuchWork = cut && !*more;
    return found;
}

namespace {

// Whether a repeat code, stepping in the user's wall-clock time, meets every occurrence
// of the event: an event kept in another zone (or in UTC) moves against the user's clock
// on the days either side changes its clocks. *tooMuchWork is set when the file's work
// allowance ran out before the question was answered.
bool keepsLocalTime(icalcomponent *event, const icaltimetype &start, const QDateTime &first, Alarms::Repeat repeat,
                    qint64 *fileWork, bool *tooMuchWork)
{
    if (repeat == Alarms::Repeat::Once || (!start.zone && !icaltime_is_utc(start)))
        return true;
    // A year shows both clock changes; the yearly kinds meet them on other weekdays in other years.
    const bool coarse = repeat == Alarms::Repeat::Monthly || repeat == Alarms::Repeat::Quarterly || repeat == Alarms::Repeat::Yearly;
    const QDateTime until = first.addDays(coarse ? 8 * 366 : 366);
    bool more = false;
    const QList<QDateTime> times = occurrences(event, start, first, until, 10000, &more, {}, tooMuchWork, fileWork);
    if (*tooMuchWork)
        return false;
    std::optional<Alarms::Due> due = Alarms::Due{first.time().hour(), first.time().minute(), first.date()};
    for (const QDateTime &at : times) {
        // A minute the clock skips never comes, for the record as for the event.
        while (due) {
            const QDateTime local(due->date, QTime(due->hour, due->minute));
            if (local.isValid() && local.time() == QTime(due->hour, due->minute))
                break;
            due = Alarms::nextOccurrence(*due, repeat);
        }
        if (!due || Alarms::Due{at.time().hour(), at.time().minute(), at.date()}.key() != due->key())
            return false;
        due = Alarms::nextOccurrence(*due, repeat);
    }
    return true;
}

QString uidOf(icalcomponent *c)
{
    return propertyText(c, ICAL_UID_PROPERTY);
}

} // namespace

ImportPlan planImport(const QByteArray &text, const QDateTime &now, qint64 workAllowance)
{
    ImportPlan plan;
    const ReadableText readable = readableText(text);
    if (readable.refusedLine) {
        plan.damagedLine = readable.refusedLine;
        plan.damage = readable.refusal;
        return plan;
    }
    const Component root(icalparser_parse_string(readable.text.constData()));
    if (!root) {
        plan.damagedLine = 1;
        plan.damage = QStringLiteral("the file cannot be read as a calendar");
        return plan;
    }
    plan.unreadableLines = readable.unreadableLines;
    plan.firstUnreadableLine = readable.firstUnreadableLine;
    for (const PassedOver &p : readable.passedOver)
        plan.skipped.append({QStringLiteral("the %1 at line %2").arg(p.what).arg(p.line), p.why});
    for (const QString &zone : readable.unknownZones)
        plan.notes.append(QStringLiteral("The time zone \"%1\" is unknown: times given in it were read as your own local times.").arg(zone));

    const QDateTime from = minuteOf(now);
    const QDateTime to = from.addDays(365);
    qint64 fileWork = workAllowance;
    qint64 workBefore = fileWork; // what was left when the event's turn came
    const auto tooLong = [&](int made) {
        QString reason = workBefore >= MaxExpansionSteps ? QStringLiteral("its repeat rule takes too long to work out")
                                                         : QStringLiteral("the repeat rules of the file take too long to work out");
        if (made)
            reason += QStringLiteral(", so only its first %1 dates were kept").arg(made);
        return reason;
    };
    const QString nowKey = Alarms::Due{from.time().hour(), from.time().minute(), from.date()}.key();

    // A file holds one VCALENDAR, or (rarely) several, each its own root.
    QList<icalcomponent *> calendars;
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT)
        calendars.append(root.get());
    else
        for (icalcomponent *c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            calendars.append(c);

    for (icalcomponent *calendar : calendars) {
        // Single repeats moved or changed on their own stand in for the repeat they replace.
        QHash<QString, QSet<QDateTime>> moved;
        for (icalcomponent *c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
            if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
                moved[uidOf(c)].insert(occurrenceMinute(recurrenceId(c)));
        }

        for (icalcomponent *c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(c);
            if (kind == ICAL_VTIMEZONE_COMPONENT)
                continue;
            if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT) {
                plan.skipped.append({QString::fromUtf8(icalcomponent_kind_to_string(kind)) + u' '
                                         + describe(propertyText(c, ICAL_SUMMARY_PROPERTY).simplified(), {}),
                                     QStringLiteral("only events and to-dos with a due time have a minute to announce")});
                continue;
            }
            EventShape shape = shapeOf(c);
            const QString what = describe(shape.text, shape.start);
            workBefore = fileWork;
            if (kind == ICAL_VTODO_COMPONENT && !icalcomponent_get_first_property(c, ICAL_DUE_PROPERTY)) {
                plan.skipped.append({what, QStringLiteral("a to-do without a due time")});
                continue;
            }
            const bool single = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
            if (icalcomponent_get_status(c) == ICAL_STATUS_CANCELLED) {
                // A cancelled single repeat only leaves its date out of the repeat.
                if (!single)
                    plan.skipped.append({what, QStringLiteral("it is cancelled")});
                continue;
            }
            if (!shape.start.isValid()) {
                plan.skipped.append({what, QStringLiteral("it has no start time")});
                continue;
            }
            if (Alarms::storedMessage(shape.text).trimmed().isEmpty()) {
                plan.skipped.append({what, QStringLiteral("its title is empty, so there is nothing to announce")});
                continue;
            }

            const icaltimetype start = kind == ICAL_VTODO_COMPONENT ? icalcomponent_get_due(c) : icalcomponent_get_dtstart(c);
            const QSet<QDateTime> replaced = single ? QSet<QDateTime>() : moved.value(uidOf(c));
            if (single) {
                // The moved repeat is one appointment at its own time; its own repeats, if
                // any, are not another series.
                shape.repeat = Alarms::Repeat::Once;
                if (!shape.allDay)
                    shape.notExact.clear();
            } else if (shape.notExact.isEmpty()
                       && std::any_of(replaced.cbegin(), replaced.cend(), [&](const QDateTime &t) { return t >= from; })) {
                shape.notExact = QStringLiteral("one of its repeats was moved or changed");
            }
            if (shape.notExact.isEmpty() && shape.repeat) {
                // A repeating event that began in the past is kept from its next repeat on.
                QDateTime first = shape.start;
                bool tooMuchWork = false;
                if (*shape.repeat != Alarms::Repeat::Once && first < from) {
                    bool more = false;
                    const QList<QDateTime> next = occurrences(c, start, from, QDateTime(QDate(9999, 12, 31), QTime(23, 59)), 1,
                                                              &more, {}, &tooMuchWork, &fileWork);
                    first = next.isEmpty() ? QDateTime() : next.first();
                    // Cut short after the next repeat was found: that one is all that was asked.
                    tooMuchWork = tooMuchWork && next.isEmpty();
                }
                bool keepsLocal = false;
                if (!tooMuchWork && first.isValid() && first >= from)
                    keepsLocal = keepsLocalTime(c, start, first, *shape.repeat, &fileWork, &tooMuchWork);
                if (tooMuchWork) {
                    plan.skipped.append({what, tooLong(0)});
                    continue;
                }
                if (!first.isValid() || first < from) {
                    plan.skipped.append({what, QStringLiteral("it lies in the past")});
                    continue;
                }
                if (keepsLocal) {
                    const auto record = makeRecord(first, *shape.repeat, shape.confirm, shape.early, shape.text);
                    if (record.key == nowKey) {
                        plan.skipped.append({what, Alarms::ThisExactTime});
                        continue;
                    }
                    plan.records.append({record, false, describe(shape.text, first)});
                    continue;
                }
                shape.notExact = QStringLiteral("its time of day here changes when the clocks change in its own time zone");
            }

            bool more = false;
            bool tooMuchWork = false;
            const QList<QDateTime> times = occurrences(c, start, from, to, MaxOccurrences, &more, replaced, &tooMuchWork, &fileWork);
            int made = 0;
            for (const QDateTime &at : times) {
                const auto record = makeRecord(at, Alarms::Repeat::Once, shape.confirm, shape.early, shape.text);
                if (record.key == nowKey)
                    continue;
                plan.records.append({record, true, describe(shape.text, at)});
                ++made;
            }
            if (made)
                ++plan.expandedEvents;
            else if (!tooMuchWork)
                plan.skipped.append({what, QStringLiteral("%1, and it has no date in the next 365 days").arg(shape.notExact)});
            if (more)
                plan.skipped.append({what, QStringLiteral("only its first %1 dates of the next 365 days were kept").arg(MaxOccurrences)});
            if (tooMuchWork)
                plan.skipped.append({what, tooLong(made)});
        }
    }
    return plan;
}

QString ImportReport::summary() const
{
    if (failed)
        return failure + QStringLiteral(" Nothing was imported.");
    QString text = QStringLiteral("Imported: %1\n").arg(imported);
    text += QStringLiteral("Expanded: %1 event(s) into %2 one-off appointment(s)\n").arg(expandedEvents).arg(expanded);
    text += QStringLiteral("Skipped: %1\n").arg(skipped.size());
    for (const Skipped &s : skipped)
        text += QStringLiteral("  %1: %2\n").arg(s.what, s.reason);
    if (unreadableLines)
        text += QStringLiteral("Passed over: %1 unreadable line(s), the first at line %2\n").arg(unreadableLines).arg(firstUnreadableLine);
    for (const QString &note : notes)
        text += note + u'\n';
    return text;
}

ImportReport importCalendar(const QByteArray &text, const QString &dataFile, const QDateTime &now)
{
    ImportReport report;
    const ImportPlan plan = planImport(text, now);
    if (plan.damagedLine) {
        report.failed = true;
        report.failure = QStringLiteral("This is not a calendar (line %1: %2).").arg(plan.damagedLine).arg(plan.damage);
        return report;
    }
    report.skipped = plan.skipped;
    report.unreadableLines = plan.unreadableLines;
    report.firstUnreadableLine = plan.firstUnreadableLine;
    report.notes = plan.notes;
    // One record per minute: a later event of the file at a minute an earlier one took is
    // reported like a minute the file already holds.
    QList<const PlannedRecord *> planned;
    QList<Profile::Entry> entries;
    QSet<QString> keys;
    for (const PlannedRecord &p : plan.records) {
        if (keys.contains(p.record.key)) {
            report.skipped.append({p.what, QStringLiteral("that minute already holds an appointment")});
            continue;
        }
        keys.insert(p.record.key);
        planned.append(&p);
        entries.append({p.record.key, p.record.value(), {}});
    }
    QStringList occupied;
    if (!entries.isEmpty() && !Profile::writeManyWhereFree(dataFile, Alarms::Section, entries, Alarms::Nothing, &occupied)) {
        report = ImportReport();
        report.failed = true;
        report.failure = QStringLiteral("The appointments could not be written to %1.").arg(dataFile);
        return report;
    }
    const QSet<QString> taken(occupied.cbegin(), occupied.cend());
    for (const PlannedRecord *p : planned) {
        if (taken.contains(p->record.key))
            report.skipped.append({p->what, QStringLiteral("that minute already holds an appointment")});
        else if (p->expanded)
            ++report.expanded;
        else
            ++report.imported;
    }
    report.expandedEvents = plan.expandedEvents;
    return report;
}

ImportReport importFile(const QString &path, const QString &dataFile, const QDateTime &now)
{
    ImportReport report;
    QByteArray text;
    QString why;
    if (!readCalendarFile(path, MaxImportBytes, &text, &why)) {
        report.failed = true;
        report.failure = path + u' ' + why + u'.';
        return report;
    }
    return importCalendar(text, dataFile, now);
}

} // namespace Calendars
