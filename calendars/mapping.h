#pragma once
// An appointment record and an iCalendar VEVENT, both ways. The event starts at the
// record's minute (local time), its RRULE is the repeat of the code letter, the
// confirmation travels as X-VOCADIA-CONFIRM:TRUE, the early-warning mark as two alarms a
// week and three days ahead, and SUMMARY (with DESCRIPTION after it) is the message.

#include "calendars/ical.h"
#include "store/alarmrecord.h"

#include <QList>

#include <optional>

namespace Calendars {

inline constexpr const char *ConfirmProperty = "X-VOCADIA-CONFIRM";

// One VEVENT for a live record; stamp is the DTSTAMP (the moment of the export).
Component eventFor(const Alarms::AlarmRecord &record, const QDateTime &stamp);
// Writes what the record holds into an existing event in place: start (an end moves with
// it), summary, repeat, confirmation, the early warnings and DTSTAMP. Everything else the
// event carries (its UID, location, other alarms, properties of other programs) is kept.
// False, with the event untouched, for a record without a valid key or code letter.
bool applyRecord(icalcomponent *event, const Alarms::AlarmRecord &record, const QDateTime &stamp);
// A whole VCALENDAR with one VEVENT per record.
QByteArray calendarText(const QList<Alarms::AlarmRecord> &records, const QDateTime &stamp);

// What an event (or a to-do with a due time) of a file says, read as the record format sees it.
struct EventShape {
    QDateTime start;                       // local minute; invalid when the event has none
    bool allDay = false;
    std::optional<Alarms::Repeat> repeat;  // the repeat when a code letter holds it
    bool confirm = false;
    bool early = false;
    QString text;                          // SUMMARY, then DESCRIPTION after a blank
    // Why one record cannot hold the event; empty when it can. Such events are expanded
    // into one-off records instead.
    QString notExact;
};
EventShape shapeOf(icalcomponent *event);

// The record an event maps to when it fits exactly, keyed at its DTSTART.
std::optional<Alarms::AlarmRecord> recordFor(icalcomponent *event);

// A record under the minute `at` with the given repeat, confirmation, mark and message.
Alarms::AlarmRecord makeRecord(const QDateTime &at, Alarms::Repeat repeat, bool confirm, bool early,
                               const QString &message);

} // namespace Calendars
