/*
 * Start-up and shut-down of the calendar window. The constructor builds the timers and each
 * subsystem's parts, then records itself as the process's one window. open runs loadFace at once,
 * shows the window, and defers loadRest until the first paint; load runs both in a row. loadRest
 * stops early when unload has already run, since events can be served before it and during
 * underline. unload runs once: it stops the timers, the character and the icon, hides every
 * top-level window, emits unloaded, and ends the event loop only after setUnloadEndsProcess(true).
 */
#include "app/frm_main.h"

#include "app/firstpaint.h"
#include "app/singleinstance.h"
#include "ui/twips.h"
#include "calendars/calendarsui.h"
#include "face/calendarmod.h"
#include "settings/version.h"
#include "settings/clock.h"
#include "settings/mod_clock.h"
#include "settings/settings.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

namespace {
// Cleared only by the destructor of the window it points to, so an older window dying does not
// clear a newer one.
frm_main *theMainWindow = nullptr;
bool unloadEndsProcess = false;
} // namespace

void frm_main::setUnloadEndsProcess(bool ends)
{
    unloadEndsProcess = ends;
}

frm_main::frm_main(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frm_main"));
    setWindowTitle(ProgramTitle);
    theMainWindow = this;

    blink = new QTimer(this);
    blink->setObjectName(QStringLiteral("blink"));
    // A coarse timer may fire a tenth of a second late; an appointment is due at the first
    // tick of its minute.
    blink->setTimerType(Qt::PreciseTimer);
    timersaid = new QTimer(this);
    timersaid->setObjectName(QStringLiteral("timersaid"));
    timersaid->setSingleShot(true);

    createFace();
    createOptionMenu();
    createCharacter();
    createNotifier();
    createHistory();

    connect(blink, &QTimer::timeout, this, &frm_main::blink_Timer);
    connect(this, &frm_main::inspectDay, this, [](int day, bool marked) { showday(day, marked); });
    connect(this, &frm_main::appointmentManagerRequested, this, &frm_main::showAppointmentManager);
    // Without a SingleInstance, a later start has nothing to bring this copy back through.
    if (SingleInstance *single = SingleInstance::current())
        connect(single, &SingleInstance::showRequested, this, &frm_main::showRunningCopy);
}

frm_main::~frm_main()
{
    if (theMainWindow == this)
        theMainWindow = nullptr;
}

frm_main *frm_main::instance()
{
    return theMainWindow;
}

frm_main *frm_main::open(bool quietStart)
{
    auto *window = new frm_main;
    window->loadFace();
    // The face's steps may already have unloaded the program: the window is then returned hidden
    // and loadRest never runs.
    if (window->isUnloaded())
        return window;
    window->show();
    // The rest of the start-up, in its order, once the calendar is on the screen: the user
    // need not wait for the character, the scan's pause or the icon to see it.
    FirstPaint::then(window, [window, quietStart] { window->loadRest(quietStart); });
    return window;
}

void frm_main::load(bool quietStart)
{
    loadFace();
    loadRest(quietStart);
}

void frm_main::loadFace()
{
    startedAt = Clock::now();
    Settings::save(QStringLiteral("lastreboot"), Clock::today().toString(QStringLiteral("dd/MM/yyyy")));
    setdays();
    checkSkins();
    applySkin();
    applyColours();
    showLongDate();
    placeWindow();
    markAppointmentDays();
}

void frm_main::loadRest(bool quietStart)
{
    if (m_unloaded)
        return;
    loadcharacter();
    // "hide" defaults to "False": the character shows unless the store says true, and a true value
    // hides it after the marks are set.
    if (Settings::isFalse(QStringLiteral("hide"), QStringLiteral("False")))
        showCharacter();
    playGesture(QStringLiteral("Pleased"));

    oldcount = 0;
    setOptionMarks();
    if (Settings::isTrue(QStringLiteral("hide"), QStringLiteral("False")))
        hideCharacter();
    // Checked when the stored run entry has two or more characters; a missing entry reads as empty
    // and leaves it unchecked.
    mnu_load->setChecked(RegRead(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QString()).size() >= 2);
    gesturecount = 0;

    underline();
    // The scan's pause serves window events: the user may have ended the program meanwhile.
    if (m_unloaded)
        return;
    CalendarsUi::attach(this);
    // The calendar's current position in twips, once the start-up has placed it.
    downleft = Twips::fromPixelsX(x(), this);
    downtop = Twips::fromPixelsY(y(), this);
    createTrayIcon();
    startTick();

    if (!quietStart)
        say(QStringLiteral("\\emp\\Welcome to Vocadia !"));
}

void frm_main::setOptionMarks()
{
    // While loading is true, the toggles connected through connectOption change nothing, so
    // setting the marks here does not run their commands.
    loading = true;
    applySoundEffectOption();

    const bool delay = Settings::isTrue(QStringLiteral("delay"), QStringLiteral("False"));
    mnu_delay->setChecked(delay);
    mnu_delay->setText(delay ? QStringLiteral("Delay on") : QStringLiteral("Delay off"));

    mnu_hide->setChecked(Settings::isTrue(QStringLiteral("hide"), QStringLiteral("False")));
    // Both "flash" and "notify" default to on when the store has no value.
    mnu_dayflash->setChecked(Settings::isTrue(QStringLiteral("flash"), QStringLiteral("True")));
    mnu_notify->setChecked(Settings::isTrue(QStringLiteral("notify"), QStringLiteral("True")));
    loading = false;
}

void frm_main::unload()
{
    // A second call does nothing.
    if (m_unloaded)
        return;
    m_unloaded = true;
    blink->stop();
    timersaid->stop();
    unloadCharacter();
    removeTrayIcon();
    // Every other window goes without its own closing events.
    for (QWidget *w : QApplication::topLevelWidgets())
        w->hide();
    emit unloaded();
    // Off by default, so the event loop keeps running unless main() asked otherwise.
    if (unloadEndsProcess)
        QCoreApplication::exit(0);
}
