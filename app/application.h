#pragma once
// The composition root: makes the calendar window and every subsystem in the start-up
// order, connects what each asks for to the one that answers it, and runs the shut-down
// and the restart. It is the only place that knows them all; none of them knows it.
// docs/architecture.md draws who tells whom.

#include "face/calendarmod.h"

#include <QObject>

class AnnouncementHistory;
class AppointmentManager;
class AppointmentScheduler;
class CalendarsUi;
class CharacterHost;
class NotificationMirror;
class OptionMenu;
class TrayIcon;
class frm_main;

class Application : public QObject {
    Q_OBJECT

public:
    Application();
    ~Application() override;

    // The program's one running calendar, or null.
    static Application *instance();
    // Makes the program and shows the calendar as soon as its face is ready (unless the
    // start-up ended it); the rest of the start-up follows from the event loop.
    static Application *open(bool quietStart);

    // Form_Load: the whole start-up sequence at once, in its order. quietStart is the "/n"
    // command line.
    void load(bool quietStart);
    // Form_Unload: the shut-down. Ends the program: every window closes, no timer fires again.
    void unload();
    // Whether unload() ends the event loops of the process. The program's main() turns it on;
    // tests leave it off, so that one test's unload does not end every later event loop.
    static void setUnloadEndsProcess(bool ends);
    bool isUnloaded() const { return m_unloaded; }
    // Starts the restarter, which waits for this process to end, and ends the program.
    void restart();

    frm_main *face() const { return m_face; }
    CharacterHost *character() const { return m_character; }
    AppointmentScheduler *scheduler() const { return m_scheduler; }
    OptionMenu *options() const { return m_options; }
    TrayIcon *tray() const { return m_tray; }
    AppointmentManager *manager() const { return m_manager; }
    AnnouncementHistory *history() const { return m_history; }
    // What a click on a day is answered with.
    DayInspection dayInspection() const;

signals:
    void unloaded();

private:
    // The start-up in two parts: what the calendar shows (settings, letters, skin, colours,
    // position, the days' marks), then the rest (character, options, scan, icon, tick).
    void loadFace();
    void loadRest(bool quietStart);
    void connectRooms();

    frm_main *m_face = nullptr;
    CharacterHost *m_character = nullptr;
    OptionMenu *m_options = nullptr;
    AppointmentScheduler *m_scheduler = nullptr;
    NotificationMirror *m_notifier = nullptr;
    AnnouncementHistory *m_history = nullptr;
    AppointmentManager *m_manager = nullptr;
    TrayIcon *m_tray = nullptr;
    CalendarsUi *m_calendars = nullptr;
    bool m_unloaded = false;
};
