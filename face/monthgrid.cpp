/*
 * Date and text helpers for the month grid that use no widget and do not depend on one another.
 * weekdayLetters and weekdayNames produce the same column order, starting at the weekday of the
 * month's first day, and every name is English whatever the system locale is.
 */
#include "face/monthgrid.h"

#include <QLocale>

namespace MonthGrid {

QStringList weekdayLetters(const QDate &dayInMonth)
{
    static const QStringList sundayFirst = {"S", "M", "T", "W", "T", "F", "S"};
    if (!dayInMonth.isValid())
        return sundayFirst;
    const QDate first(dayInMonth.year(), dayInMonth.month(), 1);
    // Example: a month starting on Wednesday (3) gives shift 3, so the row reads W T F S S M T.
    const int shift = first.dayOfWeek() % 7; // Sunday 0, Monday 1 .. Saturday 6
    QStringList letters;
    for (int column = 0; column < 7; ++column)
        letters << sundayFirst[(shift + column) % 7];
    return letters;
}

QStringList weekdayNames(const QDate &dayInMonth)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // 2026-03-01 is a Sunday: the design's Sunday-first row when no month is given.
    const QDate first = dayInMonth.isValid() ? QDate(dayInMonth.year(), dayInMonth.month(), 1) : QDate(2026, 3, 1);
    QStringList names;
    for (int column = 0; column < 7; ++column)
        names << english.dayName(first.addDays(column).dayOfWeek(), QLocale::LongFormat);
    return names;
}

QString dayCellName(const QDate &date, int appointments)
{
    QString held;
    // A negative count gives no number; 2 gives "2 appointments".
    if (appointments < 0)
        held = QStringLiteral("has appointments");
    else if (appointments == 0)
        held = QStringLiteral("no appointments");
    else if (appointments == 1)
        held = QStringLiteral("one appointment");
    else
        held = QStringLiteral("%1 appointments").arg(appointments);
    return QStringLiteral("%1, %2, %3")
        .arg(date.day())
        .arg(QLocale(QLocale::English, QLocale::UnitedStates).dayName(date.dayOfWeek(), QLocale::LongFormat), held);
}

QString longDate(const QDate &day)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("dddd, MMMM d, yyyy"));
}

bool movedFarEnough(double downLeft, double downTop, double left, double top)
{
    // Example: pressed at (100, 100) and now at (151, 100), 100 < 101 so it counts; at (150, 150)
    // every test fails.
    return downLeft < left - 50 || downTop < top - 50 || downLeft > left + 50 || downTop > top + 50;
}

} // namespace MonthGrid
