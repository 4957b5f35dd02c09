/*
 * Builds the calendar's rooms, wires their signals to one another, and runs start-up and
 * shut-down. open shows the face first and loads the rest only after its first paint, while load
 * does both at once. unload stops the scheduler, the character and the calendars, removes the
 * icon, hides every top-level window and emits unloaded; it ends the event loop only when
 * setUnloadEndsProcess asked for it. restart hands this process's id to the restarter before
 * unloading.
 */
#include "app/application.h"

#include "agent/characterhost.h"
#include "app/firstpaint.h"
#include "app/optionmenu.h"
#include "app/singleinstance.h"
#include "calendars/calendarsui.h"
#include "face/frm_main.h"
#include "face/frm_scheme.h"
#include "history/announcementhistory.h"
#include "manager/appointmentmanager.h"
#include "notify/notificationmirror.h"
#include "scheduler/appointmentscheduler.h"
#include "settings/clock.h"
#include "settings/mod_clock.h"
#include "settings/paths.h"
#include "settings/settings.h"
#include "tray/trayicon.h"
#include "ui/twips.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace {
// Guarded, so instance() gives null once the object is gone; a second Application takes the place
// of the first.
QPointer<Application> theApplication;
// Read by unload: false leaves the event loop running after unloading.
bool unloadEndsProcess = false;
} // namespace

void Application::setUnloadEndsProcess(bool ends)
{
    unloadEndsProcess = ends;
}

Application::Application()
{
    setObjectName(QStringLiteral("application"));
    theApplication = this;

    // Every room, in the order they were made when the calendar window held them all.
    m_face = new frm_main;
    m_character = new CharacterHost(m_face, this);
    m_face->setSpeaker(m_character);
    m_options = new OptionMenu(m_face, m_character, this);
    m_scheduler = new AppointmentScheduler(m_face, m_character, this);
    m_notifier = new NotificationMirror(this);
    m_history = new AnnouncementHistory(m_face, m_character, this);
    m_manager = new AppointmentManager(m_character, this);
    m_tray = new TrayIcon(this);
    connectRooms();
}

Application::~Application()
{
    // The other rooms are children of this object and go with it; the face is not, so it is
    // deleted here.
    delete m_face;
}

Application *Application::instance()
{
    return theApplication;
}

void Application::connectRooms()
{
    // The calendar's face.
    connect(m_face, &frm_main::inspectDay, this, [this](int day, bool marked) { showday(day, marked, dayInspection()); });
    connect(m_face, &frm_main::dateRequested, m_character, &CharacterHost::saydate);
    connect(m_face, &frm_main::calendarMoved, m_character, &CharacterHost::moveme);
    connect(m_face, &frm_main::optionMenuRequested, m_options, &OptionMenu::popupAt);
    connect(m_face, &frm_main::restartRequested, this, &Application::restart);

    // The option menu.
    connect(m_options, &OptionMenu::appointmentManagerRequested, m_manager, &AppointmentManager::showAppointmentManager);
    connect(m_options, &OptionMenu::hideCalendarRequested, m_face, &frm_main::hideCalendar);
    connect(m_options, &OptionMenu::schemeRequested, m_face, [this] { frm_scheme::showScheme(m_face, m_character); });
    connect(m_options, &OptionMenu::characterHomeRequested, m_character, &CharacterHost::moveme);
    connect(m_options, &OptionMenu::historyRequested, m_history, &AnnouncementHistory::showHistory);
    connect(m_options, &OptionMenu::exitRequested, this, &Application::unload);
    connect(m_options, &OptionMenu::restartNeeded, this, [this] { m_scheduler->needrestart = true; });
    connect(m_options, &OptionMenu::soundEffectsChanged, m_character, &CharacterHost::setSoundEffects);

    // The character.
    connect(m_character, &CharacterHost::exitRequested, this, &Application::unload);
    connect(m_character, &CharacterHost::characterChanged, m_options, &OptionMenu::showSoundEffectOption);

    // The scheduler; the notifier and the history follow its announcements, in this order.
    connect(m_scheduler, &AppointmentScheduler::restartRequested, this, &Application::restart);
    connect(m_scheduler, &AppointmentScheduler::appointmentManagerRequested, m_manager,
            &AppointmentManager::showAppointmentManager);
    connect(m_scheduler, &AppointmentScheduler::announced, m_notifier, &NotificationMirror::announced);
    connect(m_scheduler, &AppointmentScheduler::announcementAcknowledged, m_notifier,
            &NotificationMirror::announcementAcknowledged);
    connect(m_notifier, &NotificationMirror::readRequested, m_scheduler, &AppointmentScheduler::readWaitingMessage);
    connect(m_scheduler, &AppointmentScheduler::announced, m_history, &AnnouncementHistory::announced);
    connect(m_scheduler, &AppointmentScheduler::announcementAcknowledged, m_history,
            &AnnouncementHistory::announcementAcknowledged);

    // The Appointment Manager.
    connect(m_manager, &AppointmentManager::restartRequested, this, &Application::restart);
    connect(m_manager, &AppointmentManager::markRequested, m_face, [this](int day) { m_face->setMark(day, true); });
    // A request after unloading brings no hidden window back.
    connect(m_manager, &AppointmentManager::calendarShowRequested, m_face, [this] {
        if (!m_unloaded)
            m_face->show();
    });

    // The tray icon.
    connect(m_tray, &TrayIcon::appointmentManagerRequested, m_manager, &AppointmentManager::showAppointmentManager);
    connect(m_tray, &TrayIcon::aboutRequested, m_options, &OptionMenu::showAbout);
    connect(m_tray, &TrayIcon::hideCalendarRequested, m_face, &frm_main::hideCalendar);
    connect(m_tray, &TrayIcon::showCalendarRequested, m_face, &frm_main::showCalendar);
    connect(m_tray, &TrayIcon::exitRequested, this, &Application::unload);
    connect(m_tray, &TrayIcon::dateRequested, m_character, &CharacterHost::saydate);

    // A later start of the program asked for this copy.
    if (SingleInstance *single = SingleInstance::current()) {
        connect(single, &SingleInstance::showRequested, m_face, [this] {
            if (!m_unloaded)
                m_face->showRunningCopy();
        });
    }
}

DayInspection Application::dayInspection() const
{
    DayInspection with;
    with.speaker = m_character;
    // Guarded pointers: a stored inspection that outlives the manager does nothing, and followedOn
    // gives an empty list before the calendars are attached or after they are gone.
    with.openManagerOn = [manager = QPointer<AppointmentManager>(m_manager)](const QDate &date) {
        if (manager)
            manager->showOn(date);
    };
    with.followedOn = [calendars = QPointer<CalendarsUi>(m_calendars)](const QDate &date) {
        return calendars ? calendars->followed()->onDay(date) : QList<Calendars::FollowedEvent>();
    };
    return with;
}

Application *Application::open(bool quietStart)
{
    auto *application = new Application;
    application->loadFace();
    // When loading the face ended the program, the window is not shown and the rest never loads;
    // the caller still gets the object.
    if (application->isUnloaded())
        return application;
    frm_main *window = application->m_face;
    window->show();
    // The rest of the start-up, in its order, once the calendar is on the screen: the user
    // need not wait for the character, the scan's pause or the icon to see it.
    FirstPaint::then(window, [application, quietStart] { application->loadRest(quietStart); });
    return application;
}

void Application::load(bool quietStart)
{
    // Everything at once, without waiting for a paint.
    loadFace();
    loadRest(quietStart);
}

void Application::loadFace()
{
    m_scheduler->startedAt = Clock::now();
    // Today is saved as day/month/year, for instance 05/03/2024.
    Settings::save(QStringLiteral("lastreboot"), Clock::today().toString(QStringLiteral("dd/MM/yyyy")));
    m_face->setdays();
    m_face->checkSkins();
    m_face->applySkin();
    m_face->applyColours();
    m_face->showLongDate();
    m_face->placeWindow();
    m_scheduler->markAppointmentDays();
}

void Application::loadRest(bool quietStart)
{
    // loadRest comes late, after the first paint, and the user may have ended the program by then.
    if (m_unloaded)
        return;
    m_character->loadcharacter();
    // With no "hide" setting the default "False" applies, so the character shows and greets; a
    // true setting hides it again once the option marks are set.
    if (Settings::isFalse(QStringLiteral("hide"), QStringLiteral("False")))
        m_character->showCharacter();
    m_character->playGesture(QStringLiteral("Pleased"));

    m_scheduler->oldcount = 0;
    m_options->setOptionMarks();
    if (Settings::isTrue(QStringLiteral("hide"), QStringLiteral("False")))
        m_character->hideCharacter();
    // The start-with-the-system item is checked only when the run entry holds at least two
    // characters; an empty or one-character value counts as absent.
    m_options->mnu_load->setChecked(RegRead(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QString()).size() >= 2);
    m_character->gesturecount = 0;

    m_scheduler->underline();
    // The scan's pause serves window events: the user may have ended the program meanwhile.
    if (m_unloaded)
        return;
    m_calendars = CalendarsUi::attach(m_options->mnu_settings, m_scheduler->blink, m_face, this);
    // UniqueConnection keeps a second loadRest, given the same calendars object, from doubling the
    // say and announce connections.
    connect(m_calendars, &CalendarsUi::sayRequested, m_character, &CharacterHost::say, Qt::UniqueConnection);
    connect(m_calendars, &CalendarsUi::announceRequested, m_scheduler, &AppointmentScheduler::announce,
            Qt::UniqueConnection);
    // The window's place is kept in twips, measured after it was placed and shown.
    m_face->downleft = Twips::fromPixelsX(m_face->x(), m_face);
    m_face->downtop = Twips::fromPixelsY(m_face->y(), m_face);
    m_tray->create();
    // The icon follows the day at each tick, after the scheduler and the calendars.
    connect(m_scheduler->blink, &QTimer::timeout, m_tray, &TrayIcon::followToday);
    // The tick starts last, once the icon and its connection exist, so the first tick reaches
    // every room.
    m_scheduler->startTick();

    // A quiet start skips only the greeting.
    if (!quietStart)
        m_character->say(QStringLiteral("\\emp\\Welcome to Vocadia !"));
}

void Application::unload()
{
    // Unloading happens once; a later exit request from the tray, the menu or the character does
    // nothing.
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_scheduler->stop();
    m_character->stop();
    if (m_calendars)
        m_calendars->stop();
    m_character->unloadCharacter();
    m_tray->remove();
    // Every other window goes without its own closing events.
    for (QWidget *w : QApplication::topLevelWidgets())
        w->hide();
    emit unloaded();
    // Only when setUnloadEndsProcess asked for it does the event loop end, with code 0.
    if (unloadEndsProcess)
        QCoreApplication::exit(0);
}

// The restarter is told this process's id and starts the new instance only once this one
// has ended, so two calendars never run side by side. Without the restarter the program
// simply ends.
void Application::restart()
{
    // An unloaded program starts no restarter, so an exit already under way never turns into a new
    // start.
    if (m_unloaded)
        return;
    // The process id is the restarter's only argument.
    QProcess::startDetached(Paths::companionProgram(QStringLiteral("vocadia-reboot")),
                            {QString::number(QCoreApplication::applicationPid())});
    unload();
}
