/*
 * Tells what a clicked day of the current month holds, from the data file and from followed
 * calendars, and turns it into spoken prompts and dialogs. appointmentCount filters the file with
 * the onDay predicate, rechecks each record with sameDay and adds the followed events; it returns
 * -1 when the file cannot be opened. showday uses that count to choose its dialogs, then scans the
 * file again with 10 tries to list the messages, file records first and followed events after
 * them.
 */
#include "face/calendarmod.h"

#include "ui/msgbox.h"
#include "ui/speaker.h"
#include "settings/clock.h"
#include "settings/paths.h"
#include "store/scan.h"

#include <QFileInfo>

namespace {

// Compares zero-padded text, so 5 March 2024 must be stored as "05", "03" and "2024"; "5" or "3"
// would not match.
bool sameDay(const Alarms::AlarmRecord &r, const QDate &date)
{
    return r.day == QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'))
        && r.month == QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'))
        && r.year == QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

// Only the records of one day are made: a decade of appointments is one pass.
std::function<bool(const Alarms::RecordLine &)> onDay(const QDate &date)
{
    // For 5 March 2024 this gives "05/03/2024" as Latin-1 bytes.
    const QByteArray dayOfKey = QStringLiteral("%1/%2/%3")
                                    .arg(date.day(), 2, 10, QLatin1Char('0'))
                                    .arg(date.month(), 2, 10, QLatin1Char('0'))
                                    .arg(date.year(), 4, 10, QLatin1Char('0'))
                                    .toLatin1();
    // The key must equal that date exactly from its seventh byte on; the first six bytes are
    // ignored.
    return [dayOfKey](const Alarms::RecordLine &line) { return line.key.sliced(6) == dayOfKey; };
}

} // namespace

// Followed events count first, so a day with no data file still counts them.
int appointmentCount(const QDate &date, const QList<Calendars::FollowedEvent> &followed)
{
    int count = int(followed.size());
    const QString file = Paths::dataFile();
    if (!QFileInfo::exists(file))
        return count;
    // The scan gets 1 here and 10 for the listing below, the number the listing's error message
    // gives as its tries.
    const Alarms::ScanResult scan = Alarms::scan(file, 1, {}, onDay(date));
    if (!scan.opened)
        return -1;
    for (const Alarms::AlarmRecord &r : scan.records)
        count += sameDay(r, date);
    return count;
}

void showday(int day, bool marked, const DayInspection &with)
{
    const auto say = [&with](const QString &speech) {
        if (with.speaker)
            with.speaker->say(speech);
    };
    const auto openManagerOn = [&with](const QDate &date) {
        if (with.openManagerOn)
            with.openManagerOn(date);
    };
    const QDate today = Clock::today();
    // The clicked day is taken in today's month and year; day must be valid for that month.
    const QDate clicked(today.year(), today.month(), day);
    // Only day numbers are compared: with today the 15th, clicking 15 or 20 counts as today or
    // later.
    const bool todayOrLater = day >= today.day();

    // An unmarked day from today on is not looked up at all; it only offers the Appointment
    // Manager.
    if (todayOrLater && !marked) {
        say(QStringLiteral("\\emp\\You dont have any appointments set for this day, \\emp\\do you want to set one now?"));
        if (MsgBox::ask(QStringLiteral("You don`t have any appointments set for this date, do you want to set one now?"),
                        QStringLiteral("Attention!")))
            openManagerOn(clicked);
        return;
    }

    // Without a data file there are no appointments, and nothing is wrong with the file.
    const QString file = Paths::dataFile();
    const bool haveFile = QFileInfo::exists(file);
    const QList<Calendars::FollowedEvent> followed =
        with.followedOn ? with.followedOn(clicked) : QList<Calendars::FollowedEvent>();
    if (!haveFile && followed.isEmpty())
        return;

    // A negative count skips the questions below and goes straight to the listing, which reports
    // the failed open.
    const int count = appointmentCount(clicked, followed);
    if (count >= 0) {
        // A marked past day with nothing on it ends here without a message.
        if (count == 0)
            return;
        const QString dayText = QString::number(day);
        bool look;
        if (count == 1) {
            say(QStringLiteral("\\emp\\You have 1 appointment set for this date"));
            look = MsgBox::ask(QStringLiteral("You have 1 message set for day ") + dayText
                                   + QStringLiteral(". Would you like to have a quick look at it?"),
                               QStringLiteral("Messages!"));
        } else {
            say(QStringLiteral("\\emp\\You have ") + QString::number(count) + QStringLiteral(" appointments set for this date"));
            look = MsgBox::ask(QStringLiteral("You have ") + QString::number(count) + QStringLiteral(" message(s) set for day ")
                                   + dayText + QStringLiteral(". Would you like to have a quick look at them"),
                               QStringLiteral("Messages!"));
        }
        // Declining the look offers a new appointment, but only for today or later.
        if (!look) {
            if (todayOrLater
                && MsgBox::ask(QStringLiteral("Would you like to make an appointment for this date?"), QStringLiteral("Would you?")))
                openManagerOn(clicked);
            return;
        }
    }

    // With no file an opened, empty result stands in, so followed events are still listed.
    const Alarms::ScanResult listed = haveFile ? Alarms::scan(file, 10, {}, onDay(clicked)) : Alarms::ScanResult{true, {}};
    if (!listed.opened) {
        MsgBox::info(QStringLiteral(
            "I am having trouble openening your data file, I have tried 10 times. You need to re start Vocadia"));
        return;
    }
    QStringList lines;
    for (const Alarms::AlarmRecord &r : listed.records) {
        if (sameDay(r, clicked))
            lines << QStringLiteral("Message ") + QString::number(lines.size() + 1) + QStringLiteral(" reads:  ") + r.message;
    }
    for (const Calendars::FollowedEvent &e : followed)
        lines << QStringLiteral("Message %1 reads:  %2 (at %3, from the calendar %4, read-only)")
                     .arg(lines.size() + 1).arg(e.text, e.at.toString(QStringLiteral("HH:mm")), e.calendar);
    // One entry a line; the box shows "\n" as a line break, a CR would show as a stray mark.
    if (!lines.isEmpty())
        MsgBox::info(lines.join(u'\n'));
}
