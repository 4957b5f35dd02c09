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

// The local minute as a floating iCalendar DATE-TIME.
icaltimetype icalTime(const QDateTime &local);

// The text of a property as Qt text, empty when the property is missing.
QString propertyText(icalcomponent *c, icalproperty_kind kind);

} // namespace Calendars
