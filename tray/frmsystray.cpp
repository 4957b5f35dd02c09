#include "tray/frmsystray.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {
constexpr int LeftButton = 1;
constexpr int RightButton = 2;
constexpr int MaxTipLength = 63;
} // namespace

frmSysTray::frmSysTray(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("frmSysTray"));
    m_popup = new QMenu(QStringLiteral("&Popup"));
    m_popup->setObjectName(QStringLiteral("mnuPopup"));

    m_icon_ = new QSystemTrayIcon(this);
    m_tip = QStringLiteral("Vocadia talking calendar");
    m_icon_->setToolTip(m_tip);
    // The menu is popped up by our own right-button handler, as the calendar decides.
    connect(m_icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            emit SysTrayMouseDown(LeftButton);
            emit SysTrayMouseUp(LeftButton);
            break;
        case QSystemTrayIcon::DoubleClick:
            emit SysTrayDoubleClick(LeftButton);
            break;
        case QSystemTrayIcon::Context:
            emit SysTrayMouseDown(RightButton);
            emit SysTrayMouseUp(RightButton);
            break;
        default:
            break;
        }
    });
}

frmSysTray::~frmSysTray()
{
    m_icon_->hide();
    delete m_popup;
}

void frmSysTray::remove()
{
    m_icon_->hide();
    m_popup->hide();
    disconnect(this, nullptr, nullptr, nullptr);
    // The menu may be the one whose item asked for this: it is still running that item's
    // signal, so the object goes once control is back in the event loop.
    deleteLater();
}

void frmSysTray::setToolTip(const QString &tip)
{
    const QString cut = tip.left(MaxTipLength);
    if (cut == m_tip)
        return;
    m_tip = cut;
    m_icon_->setToolTip(m_tip);
}

void frmSysTray::setIconHandle(const QIcon &icon)
{
    if (icon.cacheKey() == m_icon.cacheKey())
        return;
    m_icon = icon;
    m_icon_->setIcon(icon);
    // The icon appears in the notification area once it has a picture to show.
    m_icon_->show();
}

int frmSysTray::AddMenuItem(const QString &caption, const QString &key, bool isDefault)
{
    const bool separator = caption == QLatin1String("-");
    // A separator keeps no caption: the menu would draw the "-" beside its line.
    auto *action = new QAction(separator ? QString() : caption, m_popup);
    action->setObjectName(QStringLiteral("mnuSysTray_%1").arg(m_items.size()));
    action->setData(key);
    action->setSeparator(separator);
    m_popup->addAction(action);
    m_items.append(action);
    const int index = int(m_items.size()) - 1;
    connect(action, &QAction::triggered, this, [this, action] {
        emit MenuClick(int(m_items.indexOf(action)), action->data().toString());
    });
    if (isDefault)
        m_defaultIndex = index;
    updateDefault();
    return index;
}

void frmSysTray::EnableMenuItem(int index, bool enabled)
{
    if (validIndex(index))
        m_items[index]->setEnabled(enabled);
}

int frmSysTray::RemoveMenuItem(int index)
{
    if (!validIndex(index))
        return -1;
    delete m_items.takeAt(index);
    if (m_defaultIndex >= int(m_items.size()))
        m_defaultIndex = 0;
    updateDefault();
    return index;
}

void frmSysTray::setDefaultMenuIndex(int index)
{
    m_defaultIndex = validIndex(index) ? index : 0;
    updateDefault();
}

void frmSysTray::updateDefault()
{
    m_popup->setDefaultAction(validIndex(m_defaultIndex) ? m_items[m_defaultIndex] : nullptr);
}

void frmSysTray::ShowMenu()
{
    m_popup->popup(QCursor::pos());
}

QAction *frmSysTray::item(int index) const
{
    return validIndex(index) ? m_items[index] : nullptr;
}
