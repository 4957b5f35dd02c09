#pragma once
// What the two-way sync remembers between exchanges, in sync.json beside data.ini (the
// program's folder, readable by the user only); data.ini itself stays as it always was, so
// older versions read it unchanged and never look at this file.
//
// Each appointment that the server also holds is tied to its event: the record's key and
// value as both sides last agreed on them, the event's UID, its href and ETag, and the
// event's text as the server last had it (changes are made to that text, so what Vocadia
// does not own survives). Events that a record cannot hold are remembered apart, untouched.
// The journal lists the exchanges decided on but perhaps not yet made; it is written to
// the disk before any of them is made, and each is made so that making it twice does no
// harm, so a crash, a kill or a power cut loses nothing and sends nothing twice.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace Sync {

struct Tie {
    QString key;      // the record's key when both sides last agreed
    QString value;    // its value then
    QString uid;
    QString href;     // path on the server, as decoded
    QString etag;     // empty: not known, read the event again at the next exchange
    QByteArray ics;   // the event's text as the server has it
};

// An event of the collection that is not in data.ini: one a record cannot hold (followed
// read-only), one that lies in the past, or one whose minute holds another appointment.
struct Foreign {
    QString href;
    QString etag;
    QString uid;
    QString reason;
    QByteArray ics;
};

// One exchange decided on. Put: the event's text to href (If-None-Match: * when ifMatch is
// empty, else If-Match), and then the tie for key/value. Delete: href If-Match. Apply: a
// server change written into data.ini where the record is still as seen, and then the tie.
struct Pending {
    enum Kind { Put, Delete, Apply };
    Kind kind = Put;
    QString key;
    QString value;
    QString uid;
    QString href;
    QString ifMatch;
    QByteArray ics;
    // Apply only: the writes into data.ini (key, value seen, new value); the tie's new key
    // and value are key and value above, none when key is empty.
    struct Write {
        QString key, expected, value;
    };
    QList<Write> writes;
    QString etag;
};

// A change of this calendar's that the server refused for good (a 403 or a 413, say): it is not
// sent again while the appointment stays as it is (value: nothing for a delete).
struct Refusal {
    QString key;
    QString value;
    QString text;   // what the user was told
};

struct Conflict {
    QDateTime at;
    QString text;
};

struct State {
    // The collection and the sign-in; the password lives in the secret store.
    QString address;
    QString user;
    int everyMinutes = 5;

    QString syncToken;
    QDateTime lastExchange;   // the last exchange that went through
    QString lastError;        // empty when the last try went through

    QList<Tie> ties;
    QList<Foreign> foreign;
    QList<Pending> journal;
    QList<Conflict> conflicts;   // the latest ones, for --status
    QList<Refusal> refused;

    bool configured() const { return !address.isEmpty(); }
    int tieByHref(const QString &href) const;
    int tieByKey(const QString &key) const;
    int foreignByHref(const QString &href) const;
    bool isRefused(const QString &key, const QString &value) const;
};

// $VOCADIA_HOME/sync.json
QString stateFile();

// False, with *error, for a file that exists but cannot be read or understood; a missing
// file is a state with nothing configured.
bool load(const QString &file, State *state, QString *error);
// Writes the whole state through a flushed temporary file renamed into place. The file is
// made readable by the user only. False when the write failed; the old file stays whole.
bool save(const QString &file, const State &state);

// Sets up syncing of data.ini with the collection at address (an http(s) address; webcal://
// is https://), signed in as user; a password goes to the secret store. Another collection
// than before starts afresh: nothing known of the old one counts there. everyMinutes 0 keeps
// the poll as it was. An exchange under way is waited for, so neither change is lost under
// the other. False, with *error in plain words, when it cannot be set up.
bool configure(const QString &stateFile, const QString &address, const QString &user, const QString &password,
               int everyMinutes, QString *error);
// Stops syncing once no exchange is under way: the state and the password are removed;
// data.ini stays as it is.
bool stop(const QString &stateFile, QString *error);

} // namespace Sync
