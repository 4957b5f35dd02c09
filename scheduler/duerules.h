#pragma once
// What the tick decides, as plain functions of the time and of the text read from data.ini,
// so every rule can be checked without a screen. The windows and the tick only act on it.

#include "store/alarmrecord.h"
#include "store/profile.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Scheduler {

// Spoken before the window of an appointment that asks for confirmation.
inline const QString AttentionSentence = QStringLiteral(
    "Attention, please come over to the computer!. You have an announcement waiting for you. "
    "Please click on OK to listen to it");

// The first start's welcome, shown and spoken once.
QString welcomeText();

// "00" to "59": the minute the tick remembers so that each minute is looked up once.
QString minuteOf(const QDateTime &now);
// The key of the minute `now` falls in, hour/minute/day/month/year.
QString dueKey(const QDateTime &now);

// "The time is 9:05 AM".
QString timeCaption(const QDateTime &now);

// The day cells a month lacks (29 to 31), Gregorian: February 2100 has 28 days.
QList<int> missingDays(const QDate &today);

// The daily restart: true when today differs from the date of the last start
// ("dd/mm/yyyy"). A missing date reads as today.
bool isNewDay(const QDate &today, const QString &lastReboot);

// An appointment to announce: the text with its suffix, and whether it waits for an OK.
struct Announcement {
    QString text;
    bool confirm = false;
};
// Nothing for "nothing", an empty value, or a first letter outside the code table: such a
// value is neither announced nor rewritten.
std::optional<Announcement> announcementFor(const QString &value);

// Minutes as the wall clock shows them (local date, hour and minute), counted on one scale so
// that keys can be ordered and gaps measured. A daylight-saving jump forward shows up as a
// gap of skipped minutes, exactly as the keys of that hour were never reached.
qint64 wallMinute(const QDate &date, int hour, int minute);
qint64 wallMinute(const QDateTime &now);
qint64 wallMinute(const Alarms::Due &due);
Alarms::Due dueOfWallMinute(qint64 minute);

// Milliseconds from now to the start of the next minute, 1 to 60000.
int msToNextMinute(const QDateTime &now);

// Whether the local clock shows this minute on its date: not in the hour a daylight-saving
// change skips (02:00 to 02:59 on the last Sunday of March in central Europe).
bool existsLocally(const Alarms::Due &due);
// The minute itself when the local clock shows it, else the first one after it that it shows.
Alarms::Due firstExistingMinute(const Alarms::Due &due);

// An occurrence of a repeating record: where it lands, and what the user chose for it.
struct Occurrence {
    Alarms::Due due;
    Alarms::Chosen chosen;
    // Whether the key alone says the choice; else it is kept in [chosen].
    bool keyTellsChoice() const { return Alarms::Chosen::of(due) == chosen; }
};

// Where a repeating record goes: its first occurrence, stepping by its own period from due
// by the user's choice (chosen; by default what due says), that lies at or after the wall
// minute notBefore and whose key holds no live record (isTaken). An occurrence in a minute
// the local clock skips lands on the first minute after it that exists. Nothing for a
// one-off, or when no free key is found within reach (year 9999).
std::optional<Occurrence> nextFreeOccurrence(const Alarms::Due &due, Alarms::Repeat repeat, qint64 notBefore,
                                             const std::function<bool(const QString &key)> &isTaken,
                                             const std::optional<Alarms::Chosen> &chosen = std::nullopt);

// One profile write of the rescheduling, into [alarms] unless another section is named.
struct Write {
    QString key;
    QString value;
    QString section = Alarms::Section;
    bool operator==(const Write &) const = default;
};

// The writes that go with a record's move from oldKey to next: its line in [chosen] follows
// it (or is retired), so the choice travels with the record.
QList<Write> chosenWrites(const QString &oldKey, bool hadChosen, const Occurrence &next);

// The writes that follow an announcement: a repeating value is copied unchanged under its
// next free key and the old key is retired; a one-off is only retired. Another appointment
// is never overwritten: an occupied next key is passed over by the record's own period.
// chosen is the old key's line in [chosen], if it has one. Empty when the value is not
// announced, or when a repeating one finds no free key.
QList<Write> rescheduleWrites(const QString &oldKey, const QString &value,
                              const std::function<bool(const QString &key)> &isTaken,
                              const std::optional<Alarms::Chosen> &chosen = std::nullopt);

// The occurrence a repeating value passes over after oldKey because another appointment holds
// its minute (an hourly 10:01 beside a one-off at 11:01); nothing when the next occurrence is
// free or the value does not repeat.
std::optional<Alarms::Due> occupiedNextOccurrence(const QString &oldKey, const QString &value,
                                                  const std::function<bool(const QString &key)> &isTaken,
                                                  const std::optional<Alarms::Chosen> &chosen = std::nullopt);

// What the user is told when a write problem keeps an announced appointment from its next
// date: the data file could not be written, or another appointment holds that minute.
QString moveFailedText(const QString &message);
QString moveSkippedText(const QString &message, const Alarms::Due &skipped, const Alarms::Due &landed);

// An announcement spoken after its minute says so: "Call mum. This was due at 10:01" (with
// the date when it was due on another day than today).
QString lateText(const QString &text, const Alarms::Due &due, const QDate &today);
// Late enough to say so: two minutes on the clock after its own. The first tick of a start, a
// few seconds into the next minute, is not.
bool isLate(const Alarms::Due &due, const QDateTime &now);

// Makes the writes in one replacement of data.ini's section [alarms]: after a crash either
// all of them are there or none is. False, with the file unchanged, when it failed.
bool applyWrites(const QString &dataFile, const QList<Write> &writes);

// The same writes made ahead into a new copy of data.ini, for a later commit() that only
// renames it into place; nothing when there is nothing to write or it could not be made.
std::shared_ptr<Profile::PreparedWrite> prepareWrites(const QString &dataFile, const QList<Write> &writes);

// Whether a value read by key holds an appointment (anything but "nothing" or empty).
bool isLive(const QString &value);

} // namespace Scheduler
