#pragma once
// The calendar window's side of iCalendar: the option-menu items "Import a calendar…",
// "Export my appointments…" and "Calendars I follow…", the marks refreshed when data.ini
// changes on disk, and the announcements of followed calendars. The program's composition
// root creates it and carries its requests to the character and the scheduler.

#include <QObject>

class QMenu;
class QTimer;
class CalendarFace;
class DataWatcher;
namespace Alarms {
class MonthDays;
}
namespace Calendars {
class FollowedCalendars;
}
namespace Sync {
class SyncService;
}

class CalendarsUi : public QObject {
    Q_OBJECT

public:
    // Adds the menu items to the option menu, follows the tick and starts watching; the
    // marks show on face. Owned by owner.
    static CalendarsUi *attach(QMenu *optionMenu, QTimer *tick, CalendarFace *face, QObject *owner);
    static CalendarsUi *instance();

    Calendars::FollowedCalendars *followed() const { return m_followed; }
    // Adds "Sync with a calendar server…" beside "Calendars I follow…"; the events of the
    // collection that a record cannot hold are marked and announced as followed ones are.
    void setSync(Sync::SyncService *sync);

    // The day marks of the current month from data.ini and the followed calendars; data.ini
    // is read again only when another program changed it, and then not on this thread.
    void refreshMarks();
    // Announces the followed events of the current minute, once; the tick's timer calls it.
    void minuteCheck();
    // The end of the program: nothing is marked or announced any more.
    void stop();

signals:
    void sayRequested(const QString &speech);
    void announceRequested(bool confirm, const QString &text);

private:
    CalendarsUi(QMenu *optionMenu, QTimer *tick, CalendarFace *face, QObject *owner);
    void importCalendar();
    void exportAppointments();
    void showFollowing();
    void showMarks();

    CalendarFace *m_face;
    QMenu *m_menu;
    bool m_stopped = false;
    DataWatcher *m_watcher = nullptr;
    Alarms::MonthDays *m_monthDays = nullptr;
    Calendars::FollowedCalendars *m_followed = nullptr;
    Sync::SyncService *m_sync = nullptr;
    QString m_lastMinute;
};
