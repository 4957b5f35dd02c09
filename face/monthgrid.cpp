#include "face/monthgrid.h"

#include <QLocale>

namespace MonthGrid {

QStringList weekdayLetters(const QDate &dayInMonth)
{
    static const QStringList sundayFirst = {"S", "M", "T", "W", "T", "F", "S"};
    if (!dayInMonth.isValid())
        return sundayFirst;
    const QDate first(dayInMonth.year(), dayInMonth.month(), 1);
    const int shift = first.dayOfWeek() % 7; // Sunday 0, Monday 1 .. Saturday 6
    QStringList letters;
    for (int column = 0; column < 7; ++column)
        letters << sundayFirst[(shift + column) % 7];
    return letters;
}

QString longDate(const QDate &day)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("dddd, MMMM d, yyyy"));
}

bool movedFarEnough(double downLeft, double downTop, double left, double top)
{
    return downLeft < left - 50 || downTop < top - 50 || downLeft > left + 50 || downTop > top + 50;
}

} // namespace MonthGrid
