#include "calendars/import.h"

#include "calendars/mapping.h"
#include "store/profile.h"
#include "store/saverules.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace Calendars {

namespace {

struct LogicalLine {
    int number;        // physical line where it starts
    QByteArray text;   // unfolded
};

QList<LogicalLine> unfold(const QByteArray &text)
{
    QList<LogicalLine> lines;
    const QByteArrayList physical = text.split('\n');
    for (int i = 0; i < physical.size(); ++i) {
        QByteArray line = physical[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (!lines.isEmpty() && (line.startsWith(' ') || line.startsWith('\t')))
            lines.last().text += line.mid(1);
        else
            lines.append({i + 1, line});
    }
    while (!lines.isEmpty() && lines.last().text.isEmpty())
        lines.removeLast();
    return lines;
}

// The value of a content line: after the first colon outside a quoted parameter.
QByteArray valueOf(const QByteArray &line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return line.mid(i + 1);
    }
    return {};
}

// libical reads "2027013X" as a date and month 13 as valid; the file's own text decides.
bool timesReadable(const QByteArray &value)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(T(\\d{2})(\\d{2})(\\d{2})Z?)?$"));
    for (const QByteArray &item : value.split(',')) {
        const auto m = form.match(QString::fromLatin1(item.trimmed()));
        if (!m.hasMatch())
            return false;
        if (!QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid())
            return false;
        // 60 seconds is a leap second, which the format allows.
        if (m.capturedLength(4) && (m.captured(5).toInt() > 23 || m.captured(6).toInt() > 59 || m.captured(7).toInt() > 60))
            return false;
    }
    return true;
}

bool isTimeProperty(icalproperty_kind kind)
{
    switch (kind) {
    case ICAL_DTSTART_PROPERTY:
    case ICAL_DTEND_PROPERTY:
    case ICAL_DUE_PROPERTY:
    case ICAL_EXDATE_PROPERTY:
    case ICAL_RECURRENCEID_PROPERTY:
    case ICAL_DTSTAMP_PROPERTY:
        return true;
    default:
        return false;
    }
}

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

// The local minute of an occurrence; an all-day one is announced at 09:00.
QDateTime occurrenceMinute(const icaltimetype &t)
{
    QDateTime local = localTime(t);
    if (t.is_date)
        local.setTime(QTime(9, 0));
    return minuteOf(local);
}

} // namespace

QList<QDateTime> occurrences(icalcomponent *event, const icaltimetype &start, const QDateTime &from,
                             const QDateTime &to, int limit, bool *more, const QSet<QDateTime> &leftOut)
{
    QSet<QDateTime> left = leftOut;
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
        icaltimetype t = icalproperty_get_exdate(p);
        if (!t.zone && !icaltime_is_utc(t))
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
        icaltimetype t = icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
        if (!t.zone && !icaltime_is_utc(t))
            t.zone = start.zone;
        take(occurrenceMinute(t));
    }
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
        icalrecur_iterator *it = icalrecur_iterator_new(icalproperty_get_rrule(p), start);
        if (!it)
            continue;
        // Bounded even for a rule that yields nothing in the window for a long time.
        for (int step = 0; step < 2'000'000; ++step) {
            const icaltimetype t = icalrecur_iterator_next(it);
            if (icaltime_is_null_time(t))
                break;
            const QDateTime at = occurrenceMinute(t);
            if (at > to)
                break;
            take(at);
            if (found.size() > limit)
                break;
        }
        icalrecur_iterator_free(it);
    }
    std::sort(found.begin(), found.end());
    *more = found.size() > limit;
    if (*more)
        found.resize(limit);
    return found;
}

std::pair<int, QString> findDamage(const QByteArray &text)
{
    const QList<LogicalLine> lines = unfold(text);
    if (lines.isEmpty())
        return {1, QStringLiteral("the file is empty")};
    QList<QByteArray> open;
    QList<int> openedAt;
    for (const LogicalLine &line : lines) {
        const QByteArray upper = line.text.toUpper();
        if (line.text.isEmpty())
            return {line.number, QStringLiteral("an empty line inside the calendar")};
        if (open.isEmpty() && upper != "BEGIN:VCALENDAR")
            return {line.number, QStringLiteral("a calendar must begin with BEGIN:VCALENDAR")};
        if (upper.startsWith("BEGIN:")) {
            open.append(upper.mid(6));
            openedAt.append(line.number);
            continue;
        }
        if (upper.startsWith("END:")) {
            if (upper.mid(4) != open.last())
                return {line.number, QStringLiteral("END:%1 does not close BEGIN:%2").arg(QString::fromUtf8(upper.mid(4)), QString::fromUtf8(open.last()))};
            open.removeLast();
            openedAt.removeLast();
            continue;
        }
        icalproperty *p = icalproperty_new_from_string(line.text.constData());
        if (!p)
            return {line.number, QStringLiteral("this line cannot be read")};
        const icalproperty_kind kind = icalproperty_isa(p);
        icalproperty_free(p);
        if (isTimeProperty(kind) && !timesReadable(valueOf(line.text)))
            return {line.number, QStringLiteral("this line holds no valid date or time")};
    }
    if (!open.isEmpty())
        return {openedAt.last(), QStringLiteral("BEGIN:%1 is never closed").arg(QString::fromUtf8(open.last()))};
    return {0, QString()};
}

ImportPlan planImport(const QByteArray &text, const QDateTime &now)
{
    ImportPlan plan;
    std::tie(plan.damagedLine, plan.damage) = findDamage(text);
    if (plan.damagedLine)
        return plan;
    const Component root(icalparser_parse_string(text.constData()));
    if (!root) {
        plan.damagedLine = 1;
        plan.damage = QStringLiteral("the file cannot be read as a calendar");
        return plan;
    }

    const QDateTime from = minuteOf(now);
    const QDateTime to = from.addDays(365);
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
            const EventShape shape = shapeOf(c);
            const QString what = describe(shape.text, shape.start);
            if (kind == ICAL_VTODO_COMPONENT && !icalcomponent_get_first_property(c, ICAL_DUE_PROPERTY)) {
                plan.skipped.append({what, QStringLiteral("a to-do without a due time")});
                continue;
            }
            if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) {
                plan.skipped.append({what, QStringLiteral("a changed single repeat of another event")});
                continue;
            }
            if (icalcomponent_get_status(c) == ICAL_STATUS_CANCELLED) {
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
            if (shape.notExact.isEmpty() && shape.repeat) {
                // A repeating event that began in the past is kept from its next repeat on.
                QDateTime first = shape.start;
                if (*shape.repeat != Alarms::Repeat::Once && first < from) {
                    bool more = false;
                    const QList<QDateTime> next = occurrences(c, start, from, QDateTime(QDate(9999, 12, 31), QTime(23, 59)), 1, &more);
                    first = next.isEmpty() ? QDateTime() : next.first();
                }
                if (!first.isValid() || first < from) {
                    plan.skipped.append({what, QStringLiteral("it lies in the past")});
                    continue;
                }
                const auto record = makeRecord(first, *shape.repeat, shape.confirm, shape.early, shape.text);
                if (record.key == nowKey) {
                    plan.skipped.append({what, Alarms::ThisExactTime});
                    continue;
                }
                plan.records.append({record, false, describe(shape.text, first)});
                continue;
            }

            bool more = false;
            const QList<QDateTime> times = occurrences(c, start, from, to, MaxOccurrences, &more);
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
            else
                plan.skipped.append({what, QStringLiteral("%1, and it has no date in the next 365 days").arg(shape.notExact)});
            if (more)
                plan.skipped.append({what, QStringLiteral("only its first %1 dates of the next 365 days were kept").arg(MaxOccurrences)});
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
    return text;
}

ImportReport importCalendar(const QByteArray &text, const QString &dataFile, const QDateTime &now)
{
    ImportReport report;
    const ImportPlan plan = planImport(text, now);
    if (plan.damagedLine) {
        report.failed = true;
        report.failure = QStringLiteral("The calendar is damaged at line %1: %2.").arg(plan.damagedLine).arg(plan.damage);
        return report;
    }
    report.skipped = plan.skipped;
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
        entries.append({p.record.key, p.record.value()});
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report.failed = true;
        report.failure = QStringLiteral("%1 cannot be read: %2.").arg(path, file.errorString());
        return report;
    }
    if (file.size() > MaxImportBytes) {
        report.failed = true;
        report.failure = QStringLiteral("%1 is larger than %2 MB.").arg(path).arg(MaxImportBytes / (1024 * 1024));
        return report;
    }
    return importCalendar(file.read(MaxImportBytes), dataFile, now);
}

} // namespace Calendars
