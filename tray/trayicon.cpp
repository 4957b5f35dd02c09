/*
 * Builds the calendar's notification-area icon through frmSysTray and turns its clicks and menu
 * choices into this class's request signals. create must run first: it fills the menu, sets the
 * tooltip and the day-number icon, and connects the signals. followToday and remove act only while
 * the frmSysTray pointer is still set, and remove clears it, so calls before create or after
 * remove do nothing.
 */
#include "tray/trayicon.h"

#include "settings/version.h"
#include "settings/clock.h"
#include "tray/dayicon.h"
#include "tray/frmsystray.h"

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("trayIcon"));
}

void TrayIcon::create()
{
    // Parented to this object, so it is deleted along with it unless remove deletes it sooner.
    m_frmSysTray = new frmSysTray(this);
    m_frmSysTray->AddMenuItem(QStringLiteral("&APPOINTMENT MANAGER"), QStringLiteral("appointment"), true);
    m_frmSysTray->AddMenuItem(QStringLiteral("-"));
    m_frmSysTray->AddMenuItem(QStringLiteral("&Hide the calendar"), QStringLiteral("hide"), true);
    m_frmSysTray->AddMenuItem(QStringLiteral("-"));
    m_frmSysTray->AddMenuItem(QStringLiteral("&Show the calendar"), QStringLiteral("show"), true);
    m_frmSysTray->AddMenuItem(QStringLiteral("-"));
    m_frmSysTray->AddMenuItem(QStringLiteral("&About Vocadia"), QStringLiteral("about"), true);
    m_frmSysTray->AddMenuItem(QStringLiteral("-"));
    m_frmSysTray->AddMenuItem(QStringLiteral("&Exit"), QStringLiteral("exit"), true);
    // setToolTip keeps only the first 63 characters, so the end of a long version text is cut off.
    m_frmSysTray->setToolTip(QStringLiteral("Double click for appointment manager. Vocadia, version ") + Version::text());
    // The icon shows today's day number; the tick notices when midnight has passed.
    m_shownDay = Clock::today().day();
    m_frmSysTray->setIconHandle(dayIcon(m_shownDay));

    connect(m_frmSysTray, &frmSysTray::SysTrayMouseDown, this, &TrayIcon::trayMouseDown);
    connect(m_frmSysTray, &frmSysTray::SysTrayDoubleClick, this, [this](int) { emit appointmentManagerRequested(); });
    connect(m_frmSysTray, &frmSysTray::MenuClick, this, &TrayIcon::trayMenuClick);
}

void TrayIcon::followToday()
{
    const int day = Clock::today().day();
    // Only the day of the month is compared, so the icon changes once per day and the tick costs
    // nothing otherwise; the null check skips ticks before create or after remove.
    if (day != m_shownDay && m_frmSysTray) {
        m_shownDay = day;
        m_frmSysTray->setIconHandle(dayIcon(day));
    }
}

void TrayIcon::remove()
{
    if (m_frmSysTray)
        m_frmSysTray->remove();
    // Cleared at once so later ticks and clicks do nothing, even before the deferred delete runs.
    m_frmSysTray = nullptr;
}

void TrayIcon::trayMouseDown(int button)
{
    // 2 is frmSysTray's number for the right button; every other button asks for the date.
    if (button == 2 && m_frmSysTray)
        m_frmSysTray->ShowMenu();
    else
        emit dateRequested();
}

// Dispatches by the item's key rather than its index, so removing or reordering items keeps each
// action; separators and unknown keys emit nothing.
void TrayIcon::trayMenuClick(int, const QString &key)
{
    if (key == QLatin1String("appointment"))
        emit appointmentManagerRequested();
    else if (key == QLatin1String("about"))
        emit aboutRequested();
    else if (key == QLatin1String("hide"))
        emit hideCalendarRequested();
    else if (key == QLatin1String("show"))
        emit showCalendarRequested();
    else if (key == QLatin1String("exit"))
        emit exitRequested();
}
