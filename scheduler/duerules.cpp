#include "scheduler/duerules.h"

#include "app/version.h"
#include "store/inifuncs.h"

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
    return Announcement{text + QLatin1String(code->suffix), code->confirm};
}

QList<Write> rescheduleWrites(const QString &oldKey, const QString &value)
{
    const auto code = value.isEmpty() ? std::nullopt : Alarms::codeFor(value.front());
    const auto due = Alarms::Due::fromKey(oldKey);
    if (!code || !due)
        return {};
    QList<Write> writes;
    if (const auto next = Alarms::nextOccurrence(*due, code->repeat))
        writes.append({next->key(), value});
    writes.append({oldKey, Alarms::Nothing});
    return writes;
}

bool applyWrites(const QList<Write> &writes,
                 const std::function<bool(const QString &, const QString &)> &write)
{
    for (const Write &w : writes) {
        if (!write(w.key, w.value))
            return false;
    }
    return true;
}

bool applyWrites(const QString &dataFile, const QList<Write> &writes)
{
    return applyWrites(writes, [&](const QString &key, const QString &value) {
        return WriteINI(dataFile, Alarms::Section, key, value);
    });
}

} // namespace Scheduler
