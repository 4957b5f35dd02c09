#pragma once
// The one clock of the program. Everything that needs the date or the time asks here;
// tests set it, and end-to-end runs move the real one with faketime.

#include <QDate>
#include <QDateTime>

namespace Clock {

QDateTime now();
QDate today();

// Milliseconds on a monotonic scale; only differences mean anything. A manual clock moves
// this scale together with now().
qint64 monotonicMs();

// Test control: from setNow() on, the clock stands still until advance() moves it.
void setNow(const QDateTime &when);
void advance(qint64 ms);
bool isManual();
// Back to the system's clock.
void reset();

} // namespace Clock
