// The calendar's icon in the notification area and what its clicks and menu do.
#include "app/frm_main.h"

#include "app/version.h"
#include "tray/frmsystray.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace {

// imgicon: a small calendar leaf with a red top, drawn for each size the panel may ask.
QIcon calendarIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        const QRectF leaf(s * 0.08, s * 0.1, s * 0.84, s * 0.82);
        p.setPen(QPen(QColor(0x33, 0x33, 0x33), qMax(1.0, s / 24)));
        p.setBrush(Qt::white);
        p.drawRoundedRect(leaf, s * 0.12, s * 0.12);
        QPainterPath top;
        top.addRoundedRect(QRectF(leaf.left(), leaf.top(), leaf.width(), s * 0.28), s * 0.12, s * 0.12);
        top.addRect(QRectF(leaf.left(), leaf.top() + s * 0.14, leaf.width(), s * 0.14));
        p.setBrush(QColor(0xd6, 0x30, 0x30));
        p.drawPath(top.simplified());
        p.setPen(QColor(0x22, 0x22, 0x22));
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(qMax(7, int(s * 0.48)));
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(leaf.left(), leaf.top() + s * 0.26, leaf.width(), leaf.height() - s * 0.26),
                   Qt::AlignCenter, QStringLiteral("12"));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

void frm_main::createTrayIcon()
{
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
    m_frmSysTray->setToolTip(QStringLiteral("Double click for appointment manager. Vocadia, version ") + Version::text());
    m_frmSysTray->setIconHandle(calendarIcon());

    connect(m_frmSysTray, &frmSysTray::SysTrayMouseDown, this, &frm_main::trayMouseDown);
    connect(m_frmSysTray, &frmSysTray::SysTrayDoubleClick, this, [this](int) { showAppointmentManager(); });
    connect(m_frmSysTray, &frmSysTray::MenuClick, this, &frm_main::trayMenuClick);
}

void frm_main::removeTrayIcon()
{
    delete m_frmSysTray;
    m_frmSysTray = nullptr;
}

void frm_main::trayMouseDown(int button)
{
    if (button == 2 && m_frmSysTray)
        m_frmSysTray->ShowMenu();
    else
        saydate();
}

void frm_main::trayMenuClick(int, const QString &key)
{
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
