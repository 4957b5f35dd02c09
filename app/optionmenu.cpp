/*
 * Builds the calendar's option menu and keeps each option's check mark in step with the settings
 * store. The constructor creates the items in display order and wires them up. Commands that
 * belong to other parts of the program become signals. The option toggles go through
 * connectOption(), which ignores clicks while the loading flag is set. setOptionMarks() and
 * showSoundEffectOption() set that flag while they copy stored values onto the marks. Each toggle
 * reads the store, saves the opposite value, sets its mark to match and usually answers through
 * the speaker.
 */
#include "app/optionmenu.h"

#include "app/frm_help.h"
#include "ui/msgbox.h"
#include "settings/version.h"
#include "settings/mod_clock.h"
#include "settings/paths.h"
#include "settings/settings.h"
#include "ui/speaker.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {

// The name is set as the action's object name; items are appended in call order.
QAction *menuItem(QMenu *menu, const char *name, const QString &caption, bool checkable = false)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(checkable);
    return action;
}

void menuSeparator(QMenu *menu, const char *name)
{
    menu->addSeparator()->setObjectName(QLatin1String(name));
}

// Store keys used by both the reads and the saves of their toggles.
const QString Hide = QStringLiteral("hide");
const QString SoundFx = QStringLiteral("soundfx");
const QString NotifyKey = QStringLiteral("notify");

} // namespace

OptionMenu::OptionMenu(QWidget *calendar, Speaker *speaker, QObject *parent)
    : QObject(parent)
    , m_calendar(calendar)
    , m_speaker(speaker)
{
    setObjectName(QStringLiteral("optionMenu"));
    // Parented to the calendar widget, so the menu is deleted with that window.
    mnu_settings = new QMenu(QStringLiteral("main options"), calendar);
    mnu_settings->setObjectName(QStringLiteral("mnu_settings"));

    QAction *setAlarm = menuItem(mnu_settings, "mnu_setalarm", QStringLiteral("&Appointment Manager"));
    menuSeparator(mnu_settings, "hyp3");

    QMenu *calendarOptions = mnu_settings->addMenu(QStringLiteral("&Calendar Options"));
    calendarOptions->setObjectName(QStringLiteral("mnu_calopts"));
    QAction *hideCalendarItem = menuItem(calendarOptions, "mnu_hidecal", QStringLiteral("&Hide the calendar"));
    mnu_dayflash = menuItem(calendarOptions, "mnu_dayflash", QStringLiteral("Make todays day flash"), true);
    mnu_delay = menuItem(calendarOptions, "mnu_delay", QStringLiteral("Delay"), true);
    mnu_load = menuItem(calendarOptions, "mnu_load", QStringLiteral("Start when I log in"), true);
    mnu_notify = menuItem(calendarOptions, "mnu_notify", QStringLiteral("Also show announcements as notifications"), true);
    QAction *about = menuItem(calendarOptions, "mnu_About", QStringLiteral("&About Vocadia"));

    menuSeparator(mnu_settings, "hypn1");
    QAction *select = menuItem(mnu_settings, "mnu_select", QStringLiteral("Choose a new colour scheme"));
    menuSeparator(mnu_settings, "hyp1");

    QMenu *characterOptions = mnu_settings->addMenu(QStringLiteral("Character options"));
    characterOptions->setObjectName(QStringLiteral("mnu_charopt"));
    QAction *moveHome = menuItem(characterOptions, "mnu_moveme", QStringLiteral("Move the character home"));
    mnu_fx = menuItem(characterOptions, "mnu_fx", QStringLiteral("Character sound effects"), true);
    mnu_hide = menuItem(characterOptions, "mnu_hide", QStringLiteral("Hide the Character after speaking"), true);

    menuSeparator(mnu_settings, "hyp5");
    QAction *history = menuItem(mnu_settings, "mnu_history", QStringLiteral("What did I miss?"));
    QAction *help = menuItem(mnu_settings, "mnu_help", QStringLiteral("How do I?"));
    menuSeparator(mnu_settings, "hyp100");
    QAction *exit = menuItem(mnu_settings, "mnu_exit", QStringLiteral("E&XIT"));

    // A check mark flips on its own when clicked; each command sets it from the store instead.
    connect(setAlarm, &QAction::triggered, this, &OptionMenu::appointmentManagerRequested);
    connect(hideCalendarItem, &QAction::triggered, this, &OptionMenu::hideCalendarRequested);
    // The option toggles go through connectOption(); mnu_load is connected directly, so its
    // handler works from the mark the click has already flipped.
    connectOption(mnu_dayflash, &OptionMenu::toggleDayFlash);
    connectOption(mnu_delay, &OptionMenu::toggleDelay);
    connect(mnu_load, &QAction::triggered, this, &OptionMenu::toggleLoadWithDesktop);
    connectOption(mnu_notify, &OptionMenu::toggleNotify);
    connect(about, &QAction::triggered, this, &OptionMenu::showAbout);
    connect(select, &QAction::triggered, this, &OptionMenu::schemeRequested);
    connect(moveHome, &QAction::triggered, this, [this] {
        say(QStringLiteral("Off I go!"));
        emit characterHomeRequested();
    });
    connectOption(mnu_hide, &OptionMenu::mnu_hide_Click);
    connectOption(mnu_fx, &OptionMenu::mnu_fx_Click);
    connect(history, &QAction::triggered, this, &OptionMenu::historyRequested);
    connect(help, &QAction::triggered, this, &OptionMenu::showHelp);
    connect(exit, &QAction::triggered, this, &OptionMenu::exitRequested);
}

void OptionMenu::say(const QString &speech)
{
    // With no speaker, the change is made silently.
    if (m_speaker)
        m_speaker->say(speech);
}

void OptionMenu::popupAt(const QPoint &globalPos)
{
    // adjustSize() runs first so that sizeHint() is current; with globalPos at x 500 and a
    // 240-wide menu, the menu opens at x 380, centred under the click.
    mnu_settings->adjustSize();
    mnu_settings->popup(QPoint(globalPos.x() - mnu_settings->sizeHint().width() / 2, globalPos.y()));
}

void OptionMenu::setOptionMarks()
{
    // Set around the whole update, so a click arriving meanwhile is undone by connectOption()
    // rather than saved.
    loading = true;
    // Also emits soundEffectsChanged, so loading the marks applies the stored effect setting too.
    applySoundEffectOption();

    // The second argument differs per key: delay and hide are passed "False", flash and notify
    // "True".
    const bool delay = Settings::isTrue(QStringLiteral("delay"), QStringLiteral("False"));
    mnu_delay->setChecked(delay);
    mnu_delay->setText(delay ? QStringLiteral("Delay on") : QStringLiteral("Delay off"));

    mnu_hide->setChecked(Settings::isTrue(QStringLiteral("hide"), QStringLiteral("False")));
    mnu_dayflash->setChecked(Settings::isTrue(QStringLiteral("flash"), QStringLiteral("True")));
    mnu_notify->setChecked(Settings::isTrue(QStringLiteral("notify"), QStringLiteral("True")));
    loading = false;
}

void OptionMenu::showSoundEffectOption()
{
    loading = true;
    applySoundEffectOption();
    loading = false;
}

void OptionMenu::applySoundEffectOption()
{
    // Emits on every call, including after each click on mnu_fx, so listeners follow the stored
    // value.
    const bool on = Settings::isTrue(SoundFx, QStringLiteral("True"));
    mnu_fx->setChecked(on);
    mnu_fx->setText(on ? QStringLiteral("Character sound effects are on")
                       : QStringLiteral("Character sound effects are off"));
    emit soundEffectsChanged(on);
}

void OptionMenu::mnu_hide_Click()
{
    // Works from the stored value, not the mark, and sets the mark explicitly: stored "True" gives
    // an unchecked mark and a saved "False".
    if (Settings::isTrue(Hide, QStringLiteral("False"))) {
        mnu_hide->setChecked(false);
        Settings::save(Hide, QStringLiteral("False"));
        say(QStringLiteral("I will no longer hide after speaking!"));
    } else {
        mnu_hide->setChecked(true);
        Settings::save(Hide, QStringLiteral("True"));
        say(QStringLiteral("I will hide 5 seconds after speaking!"));
    }
}

void OptionMenu::mnu_fx_Click()
{
    if (Settings::isTrue(SoundFx, QStringLiteral("True"))) {
        // Saved before applySoundEffectOption(), which reads the store back to set the mark, the
        // caption and the signal.
        Settings::save(SoundFx, QStringLiteral("False"));
        applySoundEffectOption();
        say(QStringLiteral("Sound effects off!"));
    } else {
        Settings::save(SoundFx, QStringLiteral("True"));
        applySoundEffectOption();
        say(QStringLiteral("Sound effects on!"));
    }
}

void OptionMenu::toggleNotify()
{
    const bool on = Settings::isTrue(NotifyKey, QStringLiteral("True"));
    Settings::save(NotifyKey, on ? QStringLiteral("False") : QStringLiteral("True"));
    // The mark takes the new value: with notify stored "True", the mark is unchecked and "False"
    // is saved.
    mnu_notify->setChecked(!on);
    say(on ? QStringLiteral("Announcements will no longer show as notifications!")
           : QStringLiteral("Announcements will also show as notifications!"));
}

void OptionMenu::connectOption(QAction *item, void (OptionMenu::*command)())
{
    connect(item, &QAction::triggered, this, [this, item, command] {
        // (this->*command)() calls the member handed to connectOption(), such as
        // &OptionMenu::toggleDelay for mnu_delay.
        if (loading)
            item->setChecked(!item->isChecked());
        else
            (this->*command)();
    });
}

void OptionMenu::toggleDayFlash()
{
    const bool on = Settings::isTrue(QStringLiteral("flash"), QStringLiteral("True"));
    Settings::save(QStringLiteral("flash"), on ? QStringLiteral("False") : QStringLiteral("True"));
    mnu_dayflash->setChecked(!on);
    // No speech here; the restart is left to whoever handles restartNeeded().
    emit restartNeeded();
}

void OptionMenu::toggleDelay()
{
    const bool on = Settings::isTrue(QStringLiteral("delay"), QStringLiteral("False"));
    mnu_delay->setChecked(!on);
    // The caption names the new state: with delay stored "False", the mark turns on and the
    // caption reads "Delay on".
    mnu_delay->setText(on ? QStringLiteral("Delay off") : QStringLiteral("Delay on"));
    Settings::save(QStringLiteral("delay"), on ? QStringLiteral("False") : QStringLiteral("True"));
    say(on ? QStringLiteral("The delay is now off!") : QStringLiteral("The delay is now on!"));
}

void OptionMenu::toggleLoadWithDesktop()
{
    // The triggered action has already flipped its mark: the state before the click is the opposite.
    const bool wasChecked = !mnu_load->isChecked();
    // Turning off writes an empty value under RunValueName; turning on writes this executable's
    // full path.
    if (wasChecked) {
        RegWrite(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QString());
        say(QStringLiteral("Vocadia will no longer start when you log in!"));
    } else {
        RegWrite(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QCoreApplication::applicationFilePath());
        say(QStringLiteral("Vocadia will now start when you log in!"));
    }
    // Leaves the mark checked exactly when the path was written.
    mnu_load->setChecked(!wasChecked);
}

void OptionMenu::showAbout()
{
    // The chained arg() calls fill %1 to %4 in order; the box belongs to the calendar window.
    MsgBox::info(QStringLiteral("This is version %1, %2, %3 of Vocadia, the talking calendar. "
                                "You will find the latest version at %4")
                     .arg(Version::Major)
                     .arg(Version::Minor)
                     .arg(Version::Revision)
                     .arg(MakerSite),
                 m_calendar);
}

void OptionMenu::showHelp()
{
    // The file is looked up in the program folder; the beep follows the call to openHelpFile().
    frm_help::openHelpFile(Paths::inProgramFolder(QStringLiteral("instructions.txt")), m_calendar);
    QApplication::beep();
}
