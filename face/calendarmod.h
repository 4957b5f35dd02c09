#pragma once
// A click on a day of the month grid: tell that day's appointments, offer to read their
// messages, and offer to open the Appointment Manager on that date.

// day: 1 to 31 of the current month; marked: the day's appointment mark is showing.
void showday(int day, bool marked);

class QDate;

// How many appointments date holds: those of data.ini and of the followed calendars, as a
// click on the day counts them; -1 when data.ini could not be read.
int appointmentCount(const QDate &date);
