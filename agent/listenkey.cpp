#include "agent/listenkey.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace {

// Whether the X server holds the key (an X key code) down; nothing when not on X11.
std::optional<bool> heldOnX11(quint32 keycode)
{
    if (keycode == 0 || keycode > 255 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    // The round trip also lets the server carry out the press that follows a repeat's release.
    xcb_query_keymap_reply_t *map = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (!map)
        return std::nullopt;
    const bool held = (map->keys[keycode / 8] >> (keycode % 8)) & 1;
    std::free(map);
    return held;
}

} // namespace

ListenKey::ListenKey(QObject *parent)
    : QObject(parent)
    , m_pendingRelease(new QTimer(this))
{
    m_pendingRelease->setSingleShot(true);
    m_pendingRelease->setInterval(RepeatGapMs);
    connect(m_pendingRelease, &QTimer::timeout, this, &ListenKey::up);
}

void ListenKey::press(const QKeyEvent &event)
{
    if (m_pendingRelease->isActive()) {
        // The release just before was half of a repeat.
        m_pendingRelease->stop();
        return;
    }
    if (event.isAutoRepeat() || m_down)
        return;
    m_down = true;
    emit changed(true);
}

void ListenKey::release(const QKeyEvent &event)
{
    if (event.isAutoRepeat() || !m_down || m_pendingRelease->isActive())
        return;
    if (const std::optional<bool> held = heldOnX11(event.nativeScanCode())) {
        if (!*held)
            up();
        return;
    }
    m_pendingRelease->start();
}

void ListenKey::lost()
{
    if (m_down || m_pendingRelease->isActive())
        up();
}

void ListenKey::up()
{
    m_pendingRelease->stop();
    if (!m_down)
        return;
    m_down = false;
    emit changed(false);
}
