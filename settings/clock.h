#pragma once
// The one clock of the program. Everything that needs the date or the time asks here;
// tests set it, and end-to-end runs move the real one with faketime.

#include <QDate>
#include <QDateTime>

namespace Clock {

// Settles the time zone for the run, before any other thread starts: with no TZ set, the C
// library looks at /etc/localtime again at every conversion of a local time (a stat for
// each, and a listing of a decade of appointments makes millions). TZ then names that same
// file, which is read once; programs started from here read it afresh at their own start.
void settleZone();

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
