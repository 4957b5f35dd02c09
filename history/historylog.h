#pragma once
// The announcement history: every announcement as one line of history.log in the program
// folder, so the user can look up what was said while nobody listened. Written through the
// same locked whole-file replacement as data.ini, so two running copies never mix lines.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace History {

struct Entry {
    QDateTime time;      // when it was announced
    QString key;         // the minute key of its appointment, hh/mm/dd/mm/yyyy
    QString text;        // what was announced
    bool confirmed = false; // the user pressed OK on it
    // Written, and on the disk, before its record is moved on, and cleared once it has been
    // shown and spoken: an entry still due at a start was lost to a crash in between, and is
    // owed to the user. Its third field reads "due"; older readers pass such a line over.
    bool due = false;
    bool operator==(const Entry &) const = default;
};

// The oldest entries go once the file holds this many.
inline constexpr int KeptEntries = 1000;
// How many entries the history window shows.
inline constexpr int ShownEntries = 100;

// history.log in the program folder.
QString file();

// One line: time, key, "yes"/"no", text, separated by tabs. Tabs and line breaks in the
// text become blanks.
QString formatLine(const Entry &entry);
// Nothing for a line that is not one of ours; the history is read, never trusted.
std::optional<Entry> parseLine(const QString &line);

// Adds entry at the end. False, leaving the file as it was, when it could not be written.
bool append(const QString &file, const Entry &entry);
// Marks the newest unconfirmed entry of key as confirmed. True when one was marked.
bool confirm(const QString &file, const QString &key);
// Adds entry as due (see Entry::due); the call returns once it is on the disk.
bool appendDue(const QString &file, const Entry &entry);
// The newest due entry of key is now announced: an ordinary unconfirmed entry. True when one
// was changed.
bool markAnnounced(const QString &file, const QString &key);
// Every entry still due, oldest first, each then marked announced: the caller reports them.
QList<Entry> takeDue(const QString &file);
// The last `count` entries, newest first.
QList<Entry> newestFirst(const QString &file, int count);
// The last `count` entries nobody answered (not confirmed), newest first: what "What did I
// miss?" lists.
QList<Entry> unansweredNewestFirst(const QString &file, int count);
// The entries of `entries` (newest first) announced after `since` that nobody answered,
// oldest first: what the character reads out. An invalid `since` takes them all.
QList<Entry> missedSince(const QList<Entry> &entries, const QDateTime &since);
// What the character says of `missed` (oldest first): how many, then each text as a
// sentence of its own, so that the voice pauses between them.
QString readOut(const QList<Entry> &missed);

} // namespace History
