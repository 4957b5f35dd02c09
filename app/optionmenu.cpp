// The option menu, popped up on the calendar by a right click.
#include "app/frm_main.h"

#include "app/frm_help.h"
#include "ui/msgbox.h"
#include "settings/version.h"
#include "settings/mod_clock.h"
#include "settings/paths.h"
#include "settings/settings.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

namespace {

QAction *addItem(QMenu *menu, const char *name, const QString &caption, bool checkable = false)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(checkable);
    return action;
}

void addSeparator(QMenu *menu, const char *name)
{
    menu->addSeparator()->setObjectName(QLatin1String(name));
}

} // namespace

void frm_main::createOptionMenu()
{
    mnu_settings = new QMenu(QStringLiteral("main options"), this);
    mnu_settings->setObjectName(QStringLiteral("mnu_settings"));

    QAction *setAlarm = addItem(mnu_settings, "mnu_setalarm", QStringLiteral("&Appointment Manager"));
    addSeparator(mnu_settings, "hyp3");

    QMenu *calendarOptions = mnu_settings->addMenu(QStringLiteral("&Calendar Options"));
    calendarOptions->setObjectName(QStringLiteral("mnu_calopts"));
    QAction *hideCalendarItem = addItem(calendarOptions, "mnu_hidecal", QStringLiteral("&Hide the calendar"));
    mnu_dayflash = addItem(calendarOptions, "mnu_dayflash", QStringLiteral("Make todays day flash"), true);
    mnu_delay = addItem(calendarOptions, "mnu_delay", QStringLiteral("Delay"), true);
    mnu_load = addItem(calendarOptions, "mnu_load", QStringLiteral("Start when I log in"), true);
    mnu_notify = addItem(calendarOptions, "mnu_notify", QStringLiteral("Also show announcements as notifications"), true);
    QAction *about = addItem(calendarOptions, "mnu_About", QStringLiteral("&About Vocadia"));

    addSeparator(mnu_settings, "hypn1");
    QAction *select = addItem(mnu_settings, "mnu_select", QStringLiteral("Choose a new colour scheme"));
    addSeparator(mnu_settings, "hyp1");

    QMenu *characterOptions = mnu_settings->addMenu(QStringLiteral("Character options"));
    characterOptions->setObjectName(QStringLiteral("mnu_charopt"));
    QAction *moveHome = addItem(characterOptions, "mnu_moveme", QStringLiteral("Move the character home"));
    mnu_fx = addItem(characterOptions, "mnu_fx", QStringLiteral("Character sound effects"), true);
    mnu_hide = addItem(characterOptions, "mnu_hide", QStringLiteral("Hide the Character after speaking"), true);

    addSeparator(mnu_settings, "hyp5");
    QAction *history = addItem(mnu_settings, "mnu_history", QStringLiteral("What did I miss?"));
    QAction *help = addItem(mnu_settings, "mnu_help", QStringLiteral("How do I?"));
    addSeparator(mnu_settings, "hyp100");
    QAction *exit = addItem(mnu_settings, "mnu_exit", QStringLiteral("E&XIT"));

    // A check mark flips on its own when clicked; each command sets it from the store instead.
    connect(setAlarm, &QAction::triggered, this, &frm_main::showAppointmentManager);
    connect(hideCalendarItem, &QAction::triggered, this, &frm_main::hideCalendar);
    connectOption(mnu_dayflash, &frm_main::toggleDayFlash);
    connectOption(mnu_delay, &frm_main::toggleDelay);
    connect(mnu_load, &QAction::triggered, this, &frm_main::toggleLoadWithDesktop);
    connectOption(mnu_notify, &frm_main::toggleNotify);
    connect(about, &QAction::triggered, this, &frm_main::showAbout);
    connect(select, &QAction::triggered, this, &frm_main::showScheme);
    connect(moveHome, &QAction::triggered, this, [this] {
        say(QStringLiteral("Off I go!"));
        moveme();
    });
    // mnu_fx and mnu_hide belong to the character's options and are connected with it.
    connect(history, &QAction::triggered, this, &frm_main::showHistory);
    connect(help, &QAction::triggered, this, &frm_main::showHelp);
    connect(exit, &QAction::triggered, this, &frm_main::unload);
}

void frm_main::connectOption(QAction *item, void (frm_main::*command)())
{
    connect(item, &QAction::triggered, this, [this, item, command] {
        if (loading)
            item->setChecked(!item->isChecked());
        else
            (this->*command)();
    });
}

void frm_main::toggleDayFlash()
{
    const bool on = Settings::isTrue(QStringLiteral("flash"), QStringLiteral("True"));
    Settings::save(QStringLiteral("flash"), on ? QStringLiteral("False") : QStringLiteral("True"));
    mnu_dayflash->setChecked(!on);
    needrestart = true;
}

void frm_main::toggleDelay()
{
    const bool on = Settings::isTrue(QStringLiteral("delay"), QStringLiteral("False"));
    mnu_delay->setChecked(!on);
    mnu_delay->setText(on ? QStringLiteral("Delay off") : QStringLiteral("Delay on"));
    Settings::save(QStringLiteral("delay"), on ? QStringLiteral("False") : QStringLiteral("True"));
    say(on ? QStringLiteral("The delay is now off!") : QStringLiteral("The delay is now on!"));
}

void frm_main::toggleLoadWithDesktop()
{
    // The triggered action has already flipped its mark: the state before the click is the opposite.
    const bool wasChecked = !mnu_load->isChecked();
    if (wasChecked) {
        RegWrite(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QString());
        say(QStringLiteral("Vocadia will no longer start when you log in!"));
    } else {
        RegWrite(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QCoreApplication::applicationFilePath());
        say(QStringLiteral("Vocadia will now start when you log in!"));
    }
    mnu_load->setChecked(!wasChecked);
}

void frm_main::showAbout()
{
    MsgBox::info(QStringLiteral("This is version %1, %2, %3 of Vocadia, the talking calendar. "
                                "You will find the latest version at %4")
                     .arg(Version::Major)
                     .arg(Version::Minor)
                     .arg(Version::Revision)
                     .arg(MakerSite),
                 this);
}

void frm_main::showHelp()
{
    const QString file = Paths::inProgramFolder(QStringLiteral("instructions.txt"));
    // Without a text viewer the help would be a beep alone.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        frm_help::showFile(file, this);
    QApplication::beep();
}
