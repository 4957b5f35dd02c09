/*
 * Converts between libical times and Qt local times, fills in the zone for properties whose
 * getters leave TZID unread, and reads property text as Qt strings.
 */
#include "calendars/ical.h"

#include <QTimeZone>

namespace Calendars {

QDateTime localTime(const icaltimetype &t)
{
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return {};
    const QDate date(t.year, t.month, t.day);
    if (!date.isValid())
        return {};
    // A DATE gives its midnight; its time fields are not looked at.
    if (t.is_date)
        return QDateTime(date, QTime(0, 0));
    if (!QTime::isValid(t.hour, t.minute, t.second))
        return {};
    // A UTC or zoned time goes through epoch seconds to local time; example: 12:00Z on a machine
    // at UTC+2 gives 14:00. A floating time keeps its wall-clock fields.
    if (icaltime_is_utc(t) || (t.zone && t.zone != icaltimezone_get_utc_timezone())) {
        const auto *zone = t.zone ? t.zone : icaltimezone_get_utc_timezone();
        const time_t seconds = icaltime_as_timet_with_zone(t, zone);
        return QDateTime::fromSecsSinceEpoch(qint64(seconds)).toLocalTime();
    }
    return QDateTime(date, QTime(t.hour, t.minute, t.second));
}

icaltimetype withOwnZone(icalproperty *p, icaltimetype t)
{
    // Returned unchanged for a DATE, for a time that already has a zone, or when there is no TZID
    // to look up.
    if (t.is_date || t.zone || !icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
        return t;
    // Looks the TZID up from the property's component outwards, then in the database; only
    // the zone is taken, as a period's start does not come back from it.
    t.zone = icalproperty_get_datetime_with_component(p, nullptr).zone;
    return t;
}

icaltimetype recurrenceId(icalcomponent *event)
{
    icalproperty *p = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
    return p ? withOwnZone(p, icalproperty_get_recurrenceid(p)) : icaltime_null_time();
}

icaltimetype icalTime(const QDateTime &local)
{
    icaltimetype t = icaltime_null_time();
    const QDate d = local.date();
    const QTime time = local.time();
    t.year = d.year();
    t.month = d.month();
    t.day = d.day();
    t.hour = time.hour();
    t.minute = time.minute();
    // The seconds are dropped and the zone is left null, so the result is floating, on the same
    // footing as floating times in a file.
    t.second = 0;
    t.is_date = 0;
    t.zone = nullptr;
    return t;
}

QString propertyText(icalcomponent *c, icalproperty_kind kind)
{
    icalproperty *p = icalcomponent_get_first_property(c, kind);
    if (!p)
        return {};
    // Text values come back unescaped ("a, b" rather than "a\\, b").
    icalvalue *value = icalproperty_get_value(p);
    // Values of a type other than TEXT come back in their string form.
    const char *text = value && icalvalue_isa(value) == ICAL_TEXT_VALUE ? icalvalue_get_text(value)
                                                                         : icalproperty_get_value_as_string(p);
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace Calendars
