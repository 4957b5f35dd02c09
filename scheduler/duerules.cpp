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
    for (int day = today.daysInMonth() + 1; day <= 31; ++day)
        days.append(day);
    return days;
}

bool isNewDay(const QDate &today, const QString &lastReboot)
{
    return today.toString(QStringLiteral("dd/MM/yyyy")) != lastReboot;
}

std::optional<Announcement> announcementFor(const QString &value)
{
    if (value.isEmpty() || value == Alarms::Nothing)
        return std::nullopt;
    const auto code = Alarms::codeFor(value.front());
    if (!code)
        return std::nullopt;
    QString text = value.mid(1);
    if (text.endsWith(Alarms::EarlyMark))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt; // damage, not an appointment: "Q" alone says nothing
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
    const qint64 day = minute >= 0 ? minute / 1440 : (minute - 1439) / 1440;
    const int inDay = int(minute - day * 1440);
    return Alarms::Due{inDay / 60, inDay % 60, QDate::fromJulianDay(day)};
}

int msToNextMinute(const QDateTime &now)
{
    const QTime t = now.time();
    return 60000 - (t.second() * 1000 + t.msec());
}

bool existsLocally(const Alarms::Due &due)
{
    const QTime time(due.hour, due.minute);
    const QDateTime local(due.date, time);
    return local.isValid() && local.date() == due.date && local.time() == time;
}

Alarms::Due firstExistingMinute(const Alarms::Due &due)
{
    // No zone skips more than a day.
    const qint64 minute = wallMinute(due);
    for (qint64 later = minute; later <= minute + 1440; ++later) {
        const Alarms::Due at = dueOfWallMinute(later);
        if (existsLocally(at))
            return at;
    }
    return due;
}

// Whether chosen can be the choice of a record under due: a line left behind by a record
// deleted from that key must not steer one saved there later.
static bool fits(const Alarms::Chosen &chosen, const Alarms::Due &due)
{
    const int day = due.date.day();
    const bool dayFits = chosen.day == day || (chosen.day > day && day == due.date.daysInMonth());
    const Alarms::Due meant{chosen.hour, chosen.minute, due.date};
    const qint64 putOff = wallMinute(due) - wallMinute(meant);
    const bool timeFits = putOff == 0 || (putOff > 0 && putOff <= 180 && !existsLocally(meant));
    return dayFits && timeFits;
}

std::optional<Occurrence> nextFreeOccurrence(const Alarms::Due &due, Alarms::Repeat repeat, qint64 notBefore,
                                             const std::function<bool(const QString &)> &isTaken,
                                             const std::optional<Alarms::Chosen> &chosen)
{
    // An hourly record stranded for years takes tens of thousands of steps; beyond this
    // many the record is left where it is rather than the program hang.
    constexpr int MostSteps = 2'000'000;
    Alarms::Due meant = due;
    Alarms::Chosen choice = chosen && fits(*chosen, due) ? *chosen : Alarms::Chosen::of(due);
    for (int step = 0; step < MostSteps; ++step) {
        const auto next = Alarms::nextOccurrence(meant, repeat, choice);
        if (!next || !next->date.isValid() || next->date.year() > 9999)
            return std::nullopt;
        meant = *next;
        // The day of the month is the user's for month steps; the others keep their own.
        const bool monthly = repeat == Alarms::Repeat::Monthly || repeat == Alarms::Repeat::Quarterly
            || repeat == Alarms::Repeat::Yearly;
        choice = Alarms::Chosen{meant.hour, meant.minute, monthly ? choice.day : meant.date.day()};
        const Alarms::Due at = firstExistingMinute(meant);
        if (wallMinute(at) >= notBefore && !isTaken(at.key()))
            return Occurrence{at, choice};
    }
    return std::nullopt;
}

QList<Write> chosenWrites(const QString &oldKey, bool hadChosen, const Occurrence &next)
{
    QList<Write> writes;
    if (!next.keyTellsChoice())
        writes.append({next.due.key(), next.chosen.text(), Alarms::ChosenSection});
    if (hadChosen)
        writes.append({oldKey, Alarms::Nothing, Alarms::ChosenSection});
    return writes;
}

QList<Write> rescheduleWrites(const QString &oldKey, const QString &value,
                              const std::function<bool(const QString &)> &isTaken,
                              const std::optional<Alarms::Chosen> &chosen)
{
    const auto code = value.isEmpty() ? std::nullopt : Alarms::codeFor(value.front());
    const auto due = Alarms::Due::fromKey(oldKey);
    if (!code || !due || !announcementFor(value))
        return {};
    if (code->repeat == Alarms::Repeat::Once)
        return {{oldKey, Alarms::Nothing}};
    const auto next = nextFreeOccurrence(*due, code->repeat, wallMinute(*due) + 1, isTaken, chosen);
    if (!next)
        return {};
    return QList<Write>{{next->due.key(), value}, {oldKey, Alarms::Nothing}}
        + chosenWrites(oldKey, chosen.has_value(), *next);
}

std::optional<Alarms::Due> occupiedNextOccurrence(const QString &oldKey, const QString &value,
                                                  const std::function<bool(const QString &)> &isTaken,
                                                  const std::optional<Alarms::Chosen> &chosen)
{
    const auto code = value.isEmpty() ? std::nullopt : Alarms::codeFor(value.front());
    const auto due = Alarms::Due::fromKey(oldKey);
    if (!code || !due || code->repeat == Alarms::Repeat::Once)
        return std::nullopt;
    const auto next = nextFreeOccurrence(*due, code->repeat, wallMinute(*due) + 1,
                                         [](const QString &) { return false; }, chosen);
    if (!next || !isTaken(next->due.key()))
        return std::nullopt;
    return next->due;
}

static QString whenText(const Alarms::Due &due)
{
    return QDateTime(due.date, QTime(due.hour, due.minute)).toString(QStringLiteral("HH:mm' on 'dd/MM/yyyy"));
}

QString moveFailedText(const QString &message)
{
    return QStringLiteral("This appointment could not be moved on to its next date, because the data file could "
                          "not be written: ")
        + message;
}

QString moveSkippedText(const QString &message, const Alarms::Due &skipped, const Alarms::Due &landed)
{
    return QStringLiteral("This appointment could not be moved on to its next date, because another appointment "
                          "is set for %1; it comes again at %2: ")
               .arg(whenText(skipped), whenText(landed))
        + message;
}

QString lateText(const QString &text, const Alarms::Due &due, const QDate &today)
{
    QString notice = QStringLiteral("This was due at ") + QTime(due.hour, due.minute).toString(QStringLiteral("HH:mm"));
    if (due.date != today)
        notice += QStringLiteral(" on ") + due.date.toString(QStringLiteral("dd/MM/yyyy"));
    const QString trimmed = text.trimmed();
    const bool ended = trimmed.endsWith(u'!') || trimmed.endsWith(u'.') || trimmed.endsWith(u'?');
    return trimmed + (ended ? QStringLiteral(" ") : QStringLiteral(". ")) + notice;
}

bool isLate(const Alarms::Due &due, const QDateTime &now)
{
    return wallMinute(now) - wallMinute(due) >= 2;
}

static QList<Profile::Entry> entriesOf(const QList<Write> &writes)
{
    QList<Profile::Entry> entries;
    entries.reserve(writes.size());
    for (const Write &w : writes)
        entries.append({w.key, w.value, w.section});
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
