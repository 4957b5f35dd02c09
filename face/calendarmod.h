#pragma once
// A click on a day of the month grid: tell that day's appointments, offer to read their
// messages, and offer to open the Appointment Manager on that date.

// day: 1 to 31 of the current month; marked: the day's appointment mark is showing.
void showday(int day, bool marked);
