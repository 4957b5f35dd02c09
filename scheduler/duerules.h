#pragma once
// What the tick decides, as plain functions of the time and of the text read from data.ini,
// so every rule can be checked without a screen. The windows and the tick only act on it.

#include "store/alarmrecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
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

// One profile write of the rescheduling.
struct Write {
    QString key;
    QString value;
    bool operator==(const Write &) const = default;
};

// The writes that follow an announcement, in the order they must happen: a repeating value
// is copied unchanged under its next key first, and only then is the old key retired, so a
// failed first write leaves the appointment where it was. A one-off is only retired.
QList<Write> rescheduleWrites(const QString &oldKey, const QString &value);

// Carries out writes in order and stops at the first that fails. Returns true when all
// of them were made.
bool applyWrites(const QList<Write> &writes,
                 const std::function<bool(const QString &key, const QString &value)> &write);
// The same on data.ini's section [alarms].
bool applyWrites(const QString &dataFile, const QList<Write> &writes);

} // namespace Scheduler
