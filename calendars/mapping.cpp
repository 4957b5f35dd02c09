/*
 * Translates between the program's alarm records and iCalendar events through libical, in both
 * directions. For export, calendarText wraps one event per record from eventFor, which gives each
 * a UID made from its start minute and lets applyRecord set the start, summary, repeat rule,
 * confirm X-property and the two early-warning alarms; applyRecord can also rewrite an existing
 * event in place. For import, shapeOf reads an event or to-do into an EventShape and names in
 * notExact why one record cannot hold it, and recordFor builds a record only from a shape with no
 * such reason. isEarlyAlarm serves both paths, so the seven-day and three-day triggers written on
 * export read back as the early flag.
 */
#include "calendars/mapping.h"

namespace Calendars {

namespace {

// Trigger offsets in seconds; isEarlyAlarm compares a trigger against their negatives, so -P7D
// (-604800) and -P3D match.
constexpr int Week = 7 * 24 * 3600;
constexpr int ThreeDays = 3 * 24 * 3600;

// Once leaves freq as cleared, so applyRecord adds no RRULE for it; Quarterly is monthly with
// interval 3, the same pair that repeatOf maps back to Quarterly.
icalrecurrencetype ruleFor(Alarms::Repeat repeat)
{
    icalrecurrencetype rule;
    icalrecurrencetype_clear(&rule);
    rule.interval = 1;
    switch (repeat) {
    case Alarms::Repeat::Once: break;
    case Alarms::Repeat::Hourly: rule.freq = ICAL_HOURLY_RECURRENCE; break;
    case Alarms::Repeat::Daily: rule.freq = ICAL_DAILY_RECURRENCE; break;
    case Alarms::Repeat::Weekly: rule.freq = ICAL_WEEKLY_RECURRENCE; break;
    case Alarms::Repeat::Monthly: rule.freq = ICAL_MONTHLY_RECURRENCE; break;
    case Alarms::Repeat::Quarterly:
        rule.freq = ICAL_MONTHLY_RECURRENCE;
        rule.interval = 3;
        break;
    case Alarms::Repeat::Yearly: rule.freq = ICAL_YEARLY_RECURRENCE; break;
    }
    return rule;
}

icalcomponent *alarmBefore(const char *duration, const QString &message)
{
    icalcomponent *alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icaltriggertype trigger;
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_from_string(duration);
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
    icalcomponent_add_property(alarm, icalproperty_new_description(message.toUtf8().constData()));
    return alarm;
}

// libical marks an unused BY list by ICAL_RECURRENCE_ARRAY_MAX in its first slot, so an empty list
// reads as not set.
bool isSet(const short *list)
{
    return list[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// The repeat a rule means when it is one of the code letters' repeats; otherwise why not.
std::optional<Alarms::Repeat> repeatOf(const icalrecurrencetype &r, const QDateTime &start, QString *why)
{
    // COUNT and UNTIL are tested before the BY lists, so a rule with both reports the COUNT
    // reason.
    if (r.count > 0) {
        *why = QStringLiteral("it repeats a limited number of times (COUNT)");
        return std::nullopt;
    }
    if (!icaltime_is_null_time(r.until)) {
        *why = QStringLiteral("it repeats until a date (UNTIL)");
        return std::nullopt;
    }
    // A weekly rule on the start's own weekday alone is plain weekly, as many programs write it.
    const bool ownWeekday = r.freq == ICAL_WEEKLY_RECURRENCE && r.by_day[0] != ICAL_RECURRENCE_ARRAY_MAX
        && r.by_day[1] == ICAL_RECURRENCE_ARRAY_MAX && icalrecurrencetype_day_position(r.by_day[0]) == 0
        && int(icalrecurrencetype_day_day_of_week(r.by_day[0])) == start.date().dayOfWeek() % 7 + 1;
    if ((isSet(r.by_day) && !ownWeekday) || isSet(r.by_second) || isSet(r.by_minute) || isSet(r.by_hour)
        || isSet(r.by_month_day) || isSet(r.by_year_day) || isSet(r.by_week_no) || isSet(r.by_month)
        || isSet(r.by_set_pos)) {
        *why = QStringLiteral("it repeats on a list of days or times (BY... rule)");
        return std::nullopt;
    }
    // An interval below 1 counts as 1; DAILY every 7 becomes Weekly and MONTHLY every 12 becomes
    // Yearly, and any other pairing falls through to the interval reason.
    const int interval = r.interval < 1 ? 1 : r.interval;
    switch (r.freq) {
    case ICAL_HOURLY_RECURRENCE:
        if (interval == 1)
            return Alarms::Repeat::Hourly;
        break;
    case ICAL_DAILY_RECURRENCE:
        if (interval == 1)
            return Alarms::Repeat::Daily;
        if (interval == 7)
            return Alarms::Repeat::Weekly;
        break;
    case ICAL_WEEKLY_RECURRENCE:
        if (interval == 1)
            return Alarms::Repeat::Weekly;
        break;
    case ICAL_MONTHLY_RECURRENCE:
        if (interval == 1)
            return Alarms::Repeat::Monthly;
        if (interval == 3)
            return Alarms::Repeat::Quarterly;
        if (interval == 12)
            return Alarms::Repeat::Yearly;
        break;
    case ICAL_YEARLY_RECURRENCE:
        if (interval == 1)
            return Alarms::Repeat::Yearly;
        break;
    default:
        break;
    }
    *why = QStringLiteral("it repeats at an interval the calendar does not keep");
    return std::nullopt;
}

// True for an alarm a week or three days before the start: an early warning.
bool isEarlyAlarm(icalcomponent *alarm)
{
    // An alarm with no trigger, or with an absolute trigger time, is never an early warning; only
    // a relative duration of exactly one week or three days before counts.
    icalproperty *p = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
    if (!p)
        return false;
    const icaltriggertype trigger = icalproperty_get_trigger(p);
    if (!icaltime_is_null_time(trigger.time))
        return false;
    const int seconds = icaldurationtype_as_int(trigger.duration);
    return seconds == -Week || seconds == -ThreeDays;
}

bool hasEarlyAlarm(icalcomponent *c)
{
    for (icalcomponent *a = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(c, ICAL_VALARM_COMPONENT)) {
        if (isEarlyAlarm(a))
            return true;
    }
    return false;
}

} // namespace

Alarms::AlarmRecord makeRecord(const QDateTime &at, Alarms::Repeat repeat, bool confirm, bool early,
                               const QString &message)
{
    // Seconds are dropped: the record keeps only hour, minute and date.
    const Alarms::Due due{at.time().hour(), at.time().minute(), at.date()};
    const Alarms::Code code = Alarms::codeFor(repeat, confirm);
    QString text = message;
    // Line breaks become spaces so the message stays on the one line of the record's value.
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    // A message ending in "}" would read back as the early-warning mark.
    while (!early && text.endsWith(Alarms::EarlyMark))
        text.chop(1);
    auto record = Alarms::AlarmRecord::fromKeyValue(due.key(), Alarms::composeValue(QLatin1Char(code.letter), text, early));
    // When the key and value do not parse, the caller receives an empty default record rather than
    // no record.
    return record.value_or(Alarms::AlarmRecord{});
}

bool applyRecord(icalcomponent *event, const Alarms::AlarmRecord &record, const QDateTime &stamp)
{
    const auto due = record.due();
    const auto code = Alarms::codeFor(record.code);
    // An unreadable due time or code leaves the event untouched and returns false.
    if (!due || !code)
        return false;
    const QDateTime start(due->date, QTime(due->hour, due->minute));
    const auto drop = [event](icalproperty_kind kind) {
        while (icalproperty *p = icalcomponent_get_first_property(event, kind)) {
            icalcomponent_remove_property(event, p);
            icalproperty_free(p);
        }
    };

    // An end or a length moves with the start, so the event keeps its length. libical reads
    // the end in its own zone (the property's getter alone would leave its TZID unread).
    const QDateTime oldStart = localTime(icalcomponent_get_dtstart(event));
    if (icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
        const QDateTime oldEnd = localTime(icalcomponent_get_dtend(event));
        const qint64 length = oldStart.isValid() && oldEnd.isValid() ? oldStart.secsTo(oldEnd) : 0;
        drop(ICAL_DTEND_PROPERTY);
        if (length > 0)
            icalcomponent_add_property(event, icalproperty_new_dtend(icalTime(start.addSecs(length))));
    }
    drop(ICAL_DTSTAMP_PROPERTY);
    // DTSTAMP is always written in UTC from stamp.
    icalcomponent_add_property(event, icalproperty_new_dtstamp(icaltime_from_timet_with_zone(
                                          time_t(stamp.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone())));
    drop(ICAL_DTSTART_PROPERTY);
    icalcomponent_add_property(event, icalproperty_new_dtstart(icalTime(start)));
    drop(ICAL_SUMMARY_PROPERTY);
    icalcomponent_add_property(event, icalproperty_new_summary(record.message.toUtf8().constData()));
    drop(ICAL_RRULE_PROPERTY);
    if (code->repeat != Alarms::Repeat::Once)
        icalcomponent_add_property(event, icalproperty_new_rrule(ruleFor(code->repeat)));

    // next is taken before p may be removed, so the walk goes on past a freed property; every
    // confirm property is removed, whatever case its name is in, so at most one remains.
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_X_PROPERTY); p;) {
        icalproperty *next = icalcomponent_get_next_property(event, ICAL_X_PROPERTY);
        if (qstricmp(icalproperty_get_x_name(p), ConfirmProperty) == 0) {
            icalcomponent_remove_property(event, p);
            icalproperty_free(p);
        }
        p = next;
    }
    if (code->confirm) {
        icalproperty *confirm = icalproperty_new_x("TRUE");
        icalproperty_set_x_name(confirm, ConfirmProperty);
        icalcomponent_add_property(event, confirm);
    }

    // Only the two early warnings are ours; any other alarm stays as it is.
    QList<icalcomponent *> early;
    // Early alarms are collected first and removed afterwards, so removal does not disturb the
    // component walk.
    for (icalcomponent *a = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
        if (isEarlyAlarm(a))
            early.append(a);
    }
    for (icalcomponent *a : early) {
        icalcomponent_remove_component(event, a);
        icalcomponent_free(a);
    }
    if (record.earlyWarning) {
        icalcomponent_add_component(event, alarmBefore("-P7D", record.message));
        icalcomponent_add_component(event, alarmBefore("-P3D", record.message));
    }
    return true;
}

Component eventFor(const Alarms::AlarmRecord &record, const QDateTime &stamp)
{
    // An unreadable record still yields a VEVENT, with no properties.
    Component event(icalcomponent_new(ICAL_VEVENT_COMPONENT));
    const auto due = record.due();
    if (!due || !Alarms::codeFor(record.code))
        return event;
    const QDateTime start(due->date, QTime(due->hour, due->minute));
    // The UID comes from the start minute alone, so two records due the same minute share it.
    const QByteArray uid = "vocadia-" + start.toString(QStringLiteral("yyyyMMdd'T'HHmm")).toLatin1() + "@localhost";
    icalcomponent_add_property(event.get(), icalproperty_new_uid(uid.constData()));
    applyRecord(event.get(), record, stamp);
    return event;
}

QByteArray calendarText(const QList<Alarms::AlarmRecord> &records, const QDateTime &stamp)
{
    Component calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Vocadia//Vocadia talking calendar//EN"));
    for (const Alarms::AlarmRecord &record : records)
        icalcomponent_add_component(calendar.get(), eventFor(record, stamp).release());
    return QByteArray(icalcomponent_as_ical_string(calendar.get()));
}

EventShape shapeOf(icalcomponent *event)
{
    EventShape shape;
    const bool todo = icalcomponent_isa(event) == ICAL_VTODO_COMPONENT;
    // A to-do takes its time from DUE, an event from DTSTART; without that property the start
    // stays invalid and is reported as having no start time.
    icalproperty *startProperty = icalcomponent_get_first_property(event, todo ? ICAL_DUE_PROPERTY : ICAL_DTSTART_PROPERTY);
    if (startProperty) {
        const icaltimetype t = todo ? icalcomponent_get_due(event) : icalcomponent_get_dtstart(event);
        shape.allDay = t.is_date;
        shape.start = localTime(t);
        if (shape.start.isValid())
            shape.start.setTime(QTime(shape.start.time().hour(), shape.start.time().minute()));
    }

    const QString summary = propertyText(event, ICAL_SUMMARY_PROPERTY).simplified();
    const QString description = propertyText(event, ICAL_DESCRIPTION_PROPERTY).simplified();
    // Summary and description are joined by one space when both are present; otherwise whichever
    // is non-empty is used.
    shape.text = description.isEmpty() ? summary
        : summary.isEmpty()            ? description
                                       : summary + u' ' + description;

    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_X_PROPERTY)) {
        // When several confirm properties exist, the last one read decides.
        if (qstricmp(icalproperty_get_x_name(p), ConfirmProperty) == 0)
            shape.confirm = QString::fromUtf8(icalproperty_get_x(p)).trimmed().compare(u"TRUE", Qt::CaseInsensitive) == 0;
    }
    shape.early = hasEarlyAlarm(event);

    const int rules = icalcomponent_count_properties(event, ICAL_RRULE_PROPERTY);
    // The reasons are tried in order and the first one wins: an all-day event with an EXDATE
    // reports that it lasts all day. More than one RRULE is reported as extra dates.
    if (todo)
        shape.notExact = QStringLiteral("it is a to-do with a due time");
    else if (!shape.start.isValid())
        shape.notExact = QStringLiteral("it has no start time");
    else if (shape.allDay)
        shape.notExact = QStringLiteral("it lasts all day");
    else if (icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY))
        shape.notExact = QStringLiteral("some of its repeats are left out (EXDATE)");
    else if (icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY) || rules > 1)
        shape.notExact = QStringLiteral("it repeats on extra dates (RDATE)");
    else if (rules == 1) {
        const icalrecurrencetype rule = icalproperty_get_rrule(icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY));
        // repeatOf either gives the repeat or leaves it empty and writes its reason into notExact.
        shape.repeat = repeatOf(rule, shape.start, &shape.notExact);
    } else {
        shape.repeat = Alarms::Repeat::Once;
    }
    return shape;
}

std::optional<Alarms::AlarmRecord> recordFor(icalcomponent *event)
{
    const EventShape shape = shapeOf(event);
    // Only a shape with no reason and a known repeat becomes a record.
    if (!shape.notExact.isEmpty() || !shape.repeat)
        return std::nullopt;
    return makeRecord(shape.start, *shape.repeat, shape.confirm, shape.early, shape.text);
}

} // namespace Calendars
