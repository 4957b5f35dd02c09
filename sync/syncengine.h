#pragma once
// One exchange between data.ini and the CalDAV collection the user syncs with: first the
// exchanges a crash left undone (the journal), then the server's changes (a sync-collection
// REPORT with the last sync-token where the server offers it, else a listing of ETags), then
// Vocadia's own changes, found by comparing data.ini with what both sides last agreed on.
// Every write to the server is conditional (If-None-Match: * for a new event, If-Match with
// the known ETag for a change or a delete); a 412 or a change on both sides is a conflict:
// the server's version wins for the event, and the local one is kept as a new appointment
// whose message ends "(conflict)". An event a record cannot hold is never written.
//
// The exchange blocks until it is done, serving its own network in a local event loop: the
// command line runs it directly, the running calendar on a thread of its own.

#include "store/alarmrecord.h"
#include "sync/syncstate.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace Sync {

inline const QString ConflictMark = QStringLiteral(" (conflict)");

struct Report {
    bool ok = false;
    bool busy = false;        // another exchange was under way; nothing was done
    QString error;            // why the exchange stopped, in plain words
    int sent = 0;             // events made or changed on the server
    int removedThere = 0;     // events deleted on the server
    int received = 0;         // appointments made or changed here
    int removedHere = 0;      // appointments deleted here
    QStringList conflicts;    // what the user is told
    QStringList refused;      // changes the server refused for good this time, told once
    // What the running calendar needs besides, read with the state so that it need not
    // read the state itself: whether a collection is set up, the poll, and the texts of the
    // events followed read-only.
    bool configured = false;
    int everyMinutes = 5;
    QList<QByteArray> readOnlyEvents;

    // Events of the collection followed read-only.
    int readOnly() const { return int(readOnlyEvents.size()); }
};

// Makes one exchange for dataFile with the collection configured in stateFile.
Report exchange(const QString &dataFile, const QString &stateFile);

// How many of data.ini's changes wait to be sent to the server (a quick look, no network).
int waitingChanges(const QString &dataFile, const State &state);

// What --status and the sync window show: the collection, the last successful exchange, the
// last failure, what waits to be sent, the events followed read-only and the conflicts.
QString statusText(const QString &dataFile, const QString &stateFile);
// The outcome of an exchange in a sentence or a few.
QString summary(const Report &report);

// What an event's text means to data.ini: the record (its first minute at or after `from`
// for a repeating event), or why no record holds it. uid is the event's UID either way.
struct Mapped {
    std::optional<Alarms::AlarmRecord> record;
    QString uid;
    QString reason;
};
Mapped mapEvent(const QByteArray &ics, const QDateTime &from);

// The text of a new event for record with the given UID.
QByteArray newEventText(const Alarms::AlarmRecord &record, const QString &uid, const QDateTime &stamp);
// The server's text with what the record holds written into its event; everything else stays.
QByteArray changedEventText(const QByteArray &ics, const Alarms::AlarmRecord &record, const QDateTime &stamp);

} // namespace Sync
