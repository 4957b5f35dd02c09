#pragma once
// Owning handles for libical's C objects, so that every early return frees what it made.

#include <libical/ical.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

namespace Calendars {

struct ComponentFree {
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// A time of the file as the local wall-clock time: a TZID (from the file's VTIMEZONE or
// the zone database) and UTC are converted, a floating time is taken as it stands. Invalid
// for a null or malformed time. A DATE is its midnight.
QDateTime localTime(const icaltimetype &t);

// A time property's time t (as libical's getter gave it) in the zone the property's TZID
// names, from the file's VTIMEZONE or the zone database. libical 3.0's getters of
// RECURRENCE-ID and RDATE leave the TZID unread and give the bare wall-clock time.
icaltimetype withOwnZone(icalproperty *p, icaltimetype t);

// The RECURRENCE-ID of a changed single repeat in its own zone; null when there is none.
icaltimetype recurrenceId(icalcomponent *event);

// The local minute as a floating iCalendar DATE-TIME.
icaltimetype icalTime(const QDateTime &local);

// The text of a property as Qt text, empty when the property is missing.
QString propertyText(icalcomponent *c, icalproperty_kind kind);

} // namespace Calendars
