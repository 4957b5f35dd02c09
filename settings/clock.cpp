/*
 * Keeps one process-wide clock state: reads go to the system clock and a lazily started elapsed
 * timer until setNow switches to a stored time, which advance moves together with a manual
 * monotonic count; reset restores the default state.
 */
#include "settings/clock.h"

#include <QElapsedTimer>

#include <cstdlib>
#include <ctime>

namespace {

struct ClockState {
    bool manual = false;
    QDateTime manualNow;
    qint64 manualMonotonic = 0;
};

ClockState &state()
{
    static ClockState s;
    return s;
}

} // namespace

namespace Clock {

void settleZone()
{
    // A TZ that is already set, even to an empty value, is left alone.
    if (std::getenv("TZ"))
        return;
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

QDateTime now()
{
    return state().manual ? state().manualNow : QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

qint64 monotonicMs()
{
    if (state().manual)
        return state().manualMonotonic;
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

void setNow(const QDateTime &when)
{
    state().manual = true;
    state().manualNow = when;
}

void advance(qint64 ms)
{
    state().manualNow = state().manualNow.addMSecs(ms);
    state().manualMonotonic += ms;
}

bool isManual()
{
    return state().manual;
}

void reset()
{
    state() = ClockState{};
}

} // namespace Clock
