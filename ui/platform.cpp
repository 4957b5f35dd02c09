/*
 * Decides from environment variables whether the program should start on Qt's xcb platform, adds
 * that choice to the arguments given to QApplication, and later reports whether it is running
 * through XWayland.
 */
#include "ui/platform.h"

#include <QGuiApplication>
#include <QtGlobal>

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
        // Both are inserted at index 1, the second one first, so the list reads program name,
        // -platform, xcb, then the user's own arguments.
        arguments.insert(1, QByteArrayLiteral("xcb"));
        arguments.insert(1, QByteArrayLiteral("-platform"));
    }
    return arguments;
}

bool underXWayland()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace Platform
