// The calendar's icon in the notification area and what its clicks and menu do.
#include "app/frm_main.h"

#include "settings/version.h"
#include "settings/clock.h"
#include "tray/dayicon.h"
#include "tray/frmsystray.h"

#include <QTimer>

#include <memory>


void frm_main::createTrayIcon()
{
    // The tray object is made with this form as its parent.
    m_frmSysTray = new frmSysTray(this);
    // The second argument is the key that trayMenuClick matches; the "-" entries are separators.
    m_frmSysTray->AddMenuItem(QStringLiteral("&APPOINTMENT MANAGER"), QStringLiteral("appointment"), true);
    m_frmSysTray->AddMenuItem(QStringLiteral("-"));
    m_frmSysTray->AddMenuItem(QStringLiteral("&Hide the calendar"), QStringLiteral("hide"), true);
    m_frmSysTray->AddMenuItem(QStringLiteral("-"));
    m_frmSysTray->AddMenuItem(QStringLiteral("&Show the calendar"), QStringLiteral("show"), true);
    m_frmSysTray->AddMenuItem(QStringLiteral("-"));
    m_frmSysTray->AddMenuItem(QStringLiteral("&About Vocadia"), QStringLiteral("about"), true);
    m_frmSysTray->AddMenuItem(QStringLiteral("-"));
    m_frmSysTray->AddMenuItem(QStringLiteral("&Exit"), QStringLiteral("exit"), true);
    m_frmSysTray->setToolTip(QStringLiteral("Double click for appointment manager. Vocadia, version ") + Version::text());
    // The icon shows today's day number; the tick notices when midnight has passed.
    auto shownDay = std::make_shared<int>(Clock::today().day());
    m_frmSysTray->setIconHandle(dayIcon(*shownDay));
    // Runs on each blink tick with the tray object as context, so the connection ends when that
    // object goes. Only a change of day number redraws the icon.
    connect(blink, &QTimer::timeout, m_frmSysTray, [this, shownDay] {
        const int day = Clock::today().day();
        if (day != *shownDay && m_frmSysTray) {
            *shownDay = day;
            m_frmSysTray->setIconHandle(dayIcon(day));
        }
    });

    connect(m_frmSysTray, &frmSysTray::SysTrayMouseDown, this, &frm_main::trayMouseDown);
    connect(m_frmSysTray, &frmSysTray::SysTrayDoubleClick, this, [this](int) { showAppointmentManager(); });
    connect(m_frmSysTray, &frmSysTray::MenuClick, this, &frm_main::trayMenuClick);
}

// Clearing the pointer makes the tick lambda and trayMouseDown skip the removed tray.
void frm_main::removeTrayIcon()
{
    if (m_frmSysTray)
        m_frmSysTray->remove();
    m_frmSysTray = nullptr;
}

void frm_main::trayMouseDown(int button)
{
    // Button 2 opens the menu. Any other button, or button 2 when there is no tray, speaks the
    // date.
    if (button == 2 && m_frmSysTray)
        m_frmSysTray->ShowMenu();
    else
        saydate();
}

void frm_main::trayMenuClick(int, const QString &key)
{
    // Keys not listed here are ignored.
    if (key == QLatin1String("appointment"))
        showAppointmentManager();
    else if (key == QLatin1String("about"))
        showAbout();
    else if (key == QLatin1String("hide"))
        hideCalendar();
    else if (key == QLatin1String("show"))
        showCalendar();
    else if (key == QLatin1String("exit"))
        unload();
}
