// The option menu, popped up on the calendar by a right click.
#include "app/frm_main.h"

#include <QAction>
#include <QMenu>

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

    addItem(mnu_settings, "mnu_setalarm", QStringLiteral("&Appointment Manager"));
    addSeparator(mnu_settings, "hyp3");

    QMenu *calendarOptions = mnu_settings->addMenu(QStringLiteral("&Calendar Options"));
    calendarOptions->setObjectName(QStringLiteral("mnu_calopts"));
    QAction *hidecal = addItem(calendarOptions, "mnu_hidecal", QStringLiteral("&Hide the calendar"));
    connect(hidecal, &QAction::triggered, this, &frm_main::hideCalendar);
    mnu_dayflash = addItem(calendarOptions, "mnu_dayflash", QStringLiteral("Make todays day flash"), true);
    mnu_delay = addItem(calendarOptions, "mnu_delay", QStringLiteral("Delay"), true);
    mnu_load = addItem(calendarOptions, "mnu_load", QStringLiteral("Load with Windows"), true);
    addItem(calendarOptions, "mnu_About", QStringLiteral("&About Vocadia"));

    addSeparator(mnu_settings, "hypn1");
    QAction *select = addItem(mnu_settings, "mnu_select", QStringLiteral("Choose a new colour scheme"));
    connect(select, &QAction::triggered, this, &frm_main::openScheme);
    addSeparator(mnu_settings, "hyp1");

    QMenu *characterOptions = mnu_settings->addMenu(QStringLiteral("Character options"));
    characterOptions->setObjectName(QStringLiteral("mnu_charopt"));
    addItem(characterOptions, "mnu_moveme", QStringLiteral("Move the character home"));
    mnu_fx = addItem(characterOptions, "mnu_fx", QStringLiteral("Character sound effects"), true);
    mnu_hide = addItem(characterOptions, "mnu_hide", QStringLiteral("Hide the Character after speaking"), true);

    addSeparator(mnu_settings, "hyp5");
    addItem(mnu_settings, "mnu_help", QStringLiteral("How do I?"));
    addSeparator(mnu_settings, "hyp100");
    QAction *exit = addItem(mnu_settings, "mnu_exit", QStringLiteral("E&XIT"));
    connect(exit, &QAction::triggered, this, &frm_main::unload);
}
