#pragma once
// A click on a day of the month grid: tell that day's appointments, offer to read their
// messages, and offer to open the Appointment Manager on that date.

#include "calendars/followed.h"

#include <QDate>
#include <QList>

#include <functional>

class Speaker;

// What the day inspection needs of the rest of the program.
struct DayInspection {
    Speaker *speaker = nullptr;
    std::function<void(const QDate &)> openManagerOn;
    // The events of followed calendars on a day; they live in memory only.
    std::function<QList<Calendars::FollowedEvent>(const QDate &)> followedOn;
};

// day: 1 to 31 of the current month; marked: the day's appointment mark is showing.
void showday(int day, bool marked, const DayInspection &with);
