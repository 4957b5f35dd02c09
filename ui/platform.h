#pragma once
// The windowing platform: the calendar, the character's walks and the balloons place their
// own windows, which a Wayland compositor does not allow its clients. Where XWayland runs
// beside it, the program goes through it (Qt's xcb platform) unless the user chose a
// platform in QT_QPA_PLATFORM.

#include <QByteArray>
#include <QList>

namespace Platform {

// True when WAYLAND_DISPLAY and DISPLAY (XWayland) are both set and QT_QPA_PLATFORM is not.
bool wantsXWayland();

// argv for QApplication: the program's own arguments, plus "-platform xcb" when
// wantsXWayland(). Given as an argument, the choice does not pass on to the programs this
// one starts (a text viewer keeps the desktop's own platform).
QList<QByteArray> applicationArguments(int argc, char *argv[]);

// True when the program runs through XWayland. A Wayland compositor's X window manager
// (weston's, at least) ignores where a mapped window asks to move, so the windows that walk
// (the character, its balloon) are placed by the program alone there.
bool underXWayland();

} // namespace Platform
