#pragma once
// What the month grid shows, worked out without a screen: the weekday letters over the
// columns and the long date line.

#include <QDate>
#include <QDateTime>
#include <QStringList>

namespace MonthGrid {

// The letters over the seven columns. Day 1 always sits in the first column, so the
// Sunday-first row S M T W T F S is rotated to begin at the weekday of the month's first day.
QStringList weekdayLetters(const QDate &dayInMonth);

// The full English names of the weekdays over the seven columns, in the order of
// weekdayLetters: what a screen reader says for "T" and "S".
QStringList weekdayNames(const QDate &dayInMonth);

// What a screen reader says for the cell of `date`: the day, its weekday and its
// appointments ("20, Sunday, one appointment", "21, Monday, no appointments"). A negative
// count means the day holds appointments that could not be counted.
QString dayCellName(const QDate &date, int appointments);

// "dddd, mmmm d, yyyy" in English: Saturday, December 5, 2026.
QString longDate(const QDate &day);

// The drag rule: the calendar counts as moved when it went more than 50 twips from where it
// was at the last press, on either axis; exactly 50 does not count.
bool movedFarEnough(double downLeft, double downTop, double left, double top);

} // namespace MonthGrid
