#include "face/calendarmod.h"

#include "ui/msgbox.h"
#include "ui/speaker.h"
#include "settings/clock.h"
#include "settings/paths.h"
#include "store/scan.h"

#include <QFileInfo>

namespace {

bool sameDay(const Alarms::AlarmRecord &r, const QString &day, const QString &month, const QString &year)
{
    return r.day == day && r.month == month && r.year == year;
}

} // namespace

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
    const QDate clicked(today.year(), today.month(), day);
    const QString dd = QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
    const QString mm = QStringLiteral("%1").arg(today.month(), 2, 10, QLatin1Char('0'));
    const QString yyyy = QStringLiteral("%1").arg(today.year(), 4, 10, QLatin1Char('0'));
    const bool todayOrLater = day >= today.day();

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

    // Only the clicked day's records are made: a decade of appointments is one pass.
    const QByteArray dayOfKey = QString(dd + u'/' + mm + u'/' + yyyy).toLatin1();
    const auto onDay = [&dayOfKey](const Alarms::RecordLine &line) { return line.key.sliced(6) == dayOfKey; };
    const Alarms::ScanResult counted = haveFile ? Alarms::scan(file, 1, {}, onDay) : Alarms::ScanResult{true, {}};
    if (counted.opened) {
        qsizetype count = followed.size();
        for (const Alarms::AlarmRecord &r : counted.records)
            count += sameDay(r, dd, mm, yyyy);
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
        if (!look) {
            if (todayOrLater
                && MsgBox::ask(QStringLiteral("Would you like to make an appointment for this date?"), QStringLiteral("Would you?")))
                openManagerOn(clicked);
            return;
        }
    }

    const Alarms::ScanResult listed = haveFile ? Alarms::scan(file, 10, {}, onDay) : Alarms::ScanResult{true, {}};
    if (!listed.opened) {
        MsgBox::info(QStringLiteral(
            "I am having trouble openening your data file, I have tried 10 times. You need to re start Vocadia"));
        return;
    }
    QStringList lines;
    for (const Alarms::AlarmRecord &r : listed.records) {
        if (sameDay(r, dd, mm, yyyy))
            lines << QStringLiteral("Message ") + QString::number(lines.size() + 1) + QStringLiteral(" reads:  ") + r.message;
    }
    for (const Calendars::FollowedEvent &e : followed)
        lines << QStringLiteral("Message %1 reads:  %2 (at %3, from the calendar %4, read-only)")
                     .arg(lines.size() + 1).arg(e.text, e.at.toString(QStringLiteral("HH:mm")), e.calendar);
    // One entry a line; the box shows "\n" as a line break, a CR would show as a stray mark.
    if (!lines.isEmpty())
        MsgBox::info(lines.join(u'\n'));
}
