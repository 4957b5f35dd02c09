#pragma once
// What the scheduler and the marks need of the calendar's face: the calendar window is one,
// a test's stand-in another.

class QString;
class QWidget;

class CalendarFace {
public:
    virtual ~CalendarFace() = default;
    // The red mark under a day of the current month (1 to 31).
    virtual void setMark(int day, bool visible) = 0;
    virtual bool isMarked(int day) const = 0;
    // The time caption under the grid.
    virtual void showTime(const QString &caption) = 0;
    // A day the current month does not have.
    virtual void hideDay(int day) = 0;
    // Today's number, turned on or off at each tick.
    virtual void flashDay(int day) = 0;
    // The "visible" setting says the calendar is hidden: it stays so.
    virtual void stayHidden() = 0;
    // The window the scheduler's windows belong to; may be null.
    virtual QWidget *calendarWindow() = 0;
};
