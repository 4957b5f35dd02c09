#include "ui/platform.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdlib>

namespace Platform {

bool wantsXWayland()
{
    return !qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY");
}

QList<QByteArray> applicationArguments(int argc, char *argv[])
{
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    if (wantsXWayland() && !arguments.isEmpty()) {
        arguments.insert(1, QByteArrayLiteral("xcb"));
        arguments.insert(1, QByteArrayLiteral("-platform"));
    }
    return arguments;
}

bool underXWayland()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QPoint shownPosition(const QWidget *window)
{
    const QPoint known = window->pos();
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window->windowHandle() || !window->testAttribute(Qt::WA_WState_Created))
        return known;
    const auto id = xcb_window_t(window->winId());
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (!geometry)
        return known;
    xcb_translate_coordinates_reply_t *onRoot = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr);
    std::free(geometry);
    if (!onRoot)
        return known;
    // The server counts device pixels; Qt's positions are independent of the device.
    const qreal ratio = window->devicePixelRatioF();
    const QPoint shown(qRound(onRoot->dst_x / ratio), qRound(onRoot->dst_y / ratio));
    std::free(onRoot);
    return shown;
}

} // namespace Platform
