/*
 * Turns the clock and the values read from data.ini into the tick's decisions. Minutes are counted
 * as Julian day times 1440 plus the minute of the day, so keys compare and subtract as plain
 * integers, and dueOfWallMinute turns such a count back into a Due. rescheduleWrites finds a
 * repeating record's next place through nextFreeOccurrence. applyWrites and prepareWrites hand
 * that list of writes to the profile store as entries of the alarms section.
 */
#include "scheduler/duerules.h"

#include "settings/version.h"
#include "store/profile.h"

#include <QLocale>

namespace Scheduler {

QString welcomeText()
{
    return QStringLiteral(
               "\\emp\\Welcome to Vocadia from Brellic. \\emp\\To get started, here are a couple of "
               "helpers for you. You can drag the calendar around the screen by, \\emp\\Left clicking "
               "it with your mouse in any corner and just dragging it. \\emp\\You can access the menus "
               "and appointment manager, \\emp\\by Right clicking the calendar with your mouse. "
               "\\emp\\If you come across any problems with the calendar, then please email, \\emp\\")
        + SupportEmail
        + QStringLiteral(" with as much information as possible. \\emp\\Enjoy the calendar, please "
                         "click on OK to continue.");
}

QString minuteOf(const QDateTime &now)
{
    return now.toString(QStringLiteral("mm"));
}

QString dueKey(const QDateTime &now)
{
    const QTime t = now.time();
    return Alarms::Due{t.hour(), t.minute(), now.date()}.key();
}

QString timeCaption(const QDateTime &now)
{
    return QStringLiteral("The time is ") + QLocale::c().toString(now.time(), QStringLiteral("h:mm AP"));
}

QList<int> missingDays(const QDate &today)
{
    QList<int> days;
    // Starts one past the month's last day: a 28-day February gives 29, 30 and 31, and a 31-day
    // month gives an empty list.
    for (int day = today.daysInMonth() + 1; day <= 31; ++day)
        days.append(day);
    return days;
}

bool isNewDay(const QDate &today, const QString &lastReboot)
{
    // A plain text comparison, so a stored date written without leading zeros, or in any other
    // form, counts as a new day.
    return today.toString(QStringLiteral("dd/MM/yyyy")) != lastReboot;
}

std::optional<Announcement> announcementFor(const QString &value)
{
    if (value.isEmpty() || value == Alarms::Nothing)
        return std::nullopt;
    // The first character picks the code and the rest is the text. A trailing early mark is
    // dropped before the code's suffix is appended.
    const auto code = Alarms::codeFor(value.front());
    if (!code)
        return std::nullopt;
    QString text = value.mid(1);
    if (text.endsWith(Alarms::EarlyMark))
        text.chop(1);
    return Announcement{text + QLatin1String(code->suffix), code->confirm};
}

qint64 wallMinute(const QDate &date, int hour, int minute)
{
    return date.toJulianDay() * 1440 + hour * 60 + minute;
}

qint64 wallMinute(const QDateTime &now)
{
    return wallMinute(now.date(), now.time().hour(), now.time().minute());
}

qint64 wallMinute(const Alarms::Due &due)
{
    return wallMinute(due.date, due.hour, due.minute);
}

Alarms::Due dueOfWallMinute(qint64 minute)
{
    // Floor division, so minutes before day zero still land on 00:00 to 23:59. Minute -1 gives day
    // (-1 - 1439) / 1440 = -1 and inDay 1439, which is 23:59 of Julian day -1.
    const qint64 day = minute >= 0 ? minute / 1440 : (minute - 1439) / 1440;
    const int inDay = int(minute - day * 1440);
    return Alarms::Due{inDay / 60, inDay % 60, QDate::fromJulianDay(day)};
}

int msToNextMinute(const QDateTime &now)
{
    const QTime t = now.time();
    // At second 0, msec 0 this is the full 60000; at 59.999 seconds it is 1.
    return 60000 - (t.second() * 1000 + t.msec());
}

std::optional<Alarms::Due> nextFreeOccurrence(const Alarms::Due &due, Alarms::Repeat repeat,
                                              qint64 notBefore,
                                              const std::function<bool(const QString &)> &isTaken)
{
    // An hourly record stranded for years takes tens of thousands of steps; beyond this
    // many the record is left where it is rather than the program hang.
    constexpr int MostSteps = 2'000'000;
    Alarms::Due at = due;
    for (int step = 0; step < MostSteps; ++step) {
        const auto next = Alarms::nextOccurrence(at, repeat);
        if (!next || !next->date.isValid() || next->date.year() > 9999)
            return std::nullopt;
        at = *next;
        // Each occurrence is stepped from the previous one. Occurrences before notBefore, or under
        // a key isTaken reports, are only passed through.
        if (wallMinute(at) >= notBefore && !isTaken(at.key()))
            return at;
    }
    return std::nullopt;
}

QList<Write> rescheduleWrites(const QString &oldKey, const QString &value,
                              const std::function<bool(const QString &)> &isTaken)
{
    const auto code = value.isEmpty() ? std::nullopt : Alarms::codeFor(value.front());
    const auto due = Alarms::Due::fromKey(oldKey);
    if (!code || !due)
        return {};
    if (code->repeat == Alarms::Repeat::Once)
        return {{oldKey, Alarms::Nothing}};
    // Searching from one minute after the old key means the old key itself can never be the
    // result, even when isTaken does not report it.
    const auto next = nextFreeOccurrence(*due, code->repeat, wallMinute(*due) + 1, isTaken);
    if (!next)
        return {};
    // The new key comes before the old one is retired, and both go through one write. An empty
    // list leaves the appointment live under its old key.
    return {{next->key(), value}, {oldKey, Alarms::Nothing}};
}

static QList<Profile::Entry> entriesOf(const QList<Write> &writes)
{
    QList<Profile::Entry> entries;
    entries.reserve(writes.size());
    for (const Write &w : writes)
        entries.append({w.key, w.value});
    return entries;
}

bool applyWrites(const QString &dataFile, const QList<Write> &writes)
{
    return Profile::writeMany(dataFile, Alarms::Section, entriesOf(writes));
}

std::shared_ptr<Profile::PreparedWrite> prepareWrites(const QString &dataFile, const QList<Write> &writes)
{
    if (writes.isEmpty())
        return nullptr;
    auto prepared = std::make_shared<Profile::PreparedWrite>(dataFile, Alarms::Section, entriesOf(writes));
    return prepared->isPrepared() ? prepared : nullptr;
}

bool isLive(const QString &value)
{
    return !value.isEmpty() && value != Alarms::Nothing;
}

} // namespace Scheduler
