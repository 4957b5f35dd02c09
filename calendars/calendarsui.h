#pragma once
// The calendar window's side of iCalendar: the option-menu items "Import a calendar…",
// "Export my appointments…" and "Calendars I follow…", the marks refreshed when data.ini
// changes on disk, and the announcements of followed calendars. frm_main only creates it.

#include <QObject>

class frm_main;
class DataWatcher;
namespace Calendars {
class FollowedCalendars;
}
namespace Sync {
class SyncService;
}

class CalendarsUi : public QObject {
    Q_OBJECT

public:
    // Adds the menu items to main's option menu and starts watching; owned by main.
    static CalendarsUi *attach(frm_main *main);
    static CalendarsUi *instance();

    Calendars::FollowedCalendars *followed() const { return m_followed; }
    // Adds "Sync with a calendar server…" beside "Calendars I follow…"; the events of the
    // collection that a record cannot hold are marked and announced as followed ones are.
    void setSync(Sync::SyncService *sync);

    // The day marks of the current month from data.ini and the followed calendars.
    void refreshMarks();
    // Announces the followed events of the current minute, once; the tick's timer calls it.
    void minuteCheck();

private:
    explicit CalendarsUi(frm_main *main);
    void importCalendar();
    void exportAppointments();
    void showFollowing();

    frm_main *m_main;
    DataWatcher *m_watcher = nullptr;
    Calendars::FollowedCalendars *m_followed = nullptr;
    Sync::SyncService *m_sync = nullptr;
    QString m_lastMinute;
};
