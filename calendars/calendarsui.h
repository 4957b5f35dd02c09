#pragma once
// The calendar window's side of iCalendar: the option-menu items "Import a calendar…",
// "Export my appointments…" and "Calendars I follow…", the marks refreshed when data.ini
// changes on disk, and the announcements of followed calendars. frm_main only creates it.

#include <QObject>

class frm_main;
class DataWatcher;
namespace Alarms {
class MonthDays;
}
namespace Calendars {
class FollowedCalendars;
}

class CalendarsUi : public QObject {
    Q_OBJECT

public:
    // Adds the menu items to main's option menu and starts watching; owned by main.
    static CalendarsUi *attach(frm_main *main);
    static CalendarsUi *instance();

    Calendars::FollowedCalendars *followed() const { return m_followed; }

    // The day marks of the current month from data.ini and the followed calendars; data.ini
    // is read again only when another program changed it, and then not on this thread.
    void refreshMarks();
    // Announces the followed events of the current minute, once; the tick's timer calls it.
    void minuteCheck();

private:
    explicit CalendarsUi(frm_main *main);
    void importCalendar();
    void exportAppointments();
    void showFollowing();
    void showMarks();

    frm_main *m_main;
    DataWatcher *m_watcher = nullptr;
    Alarms::MonthDays *m_monthDays = nullptr;
    Calendars::FollowedCalendars *m_followed = nullptr;
    QString m_lastMinute;
};
