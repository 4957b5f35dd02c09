#pragma once
// Which application the desktop opens a kind of file with, read from the freedesktop.org
// lists (mimeapps.list in the configuration and data folders, then the mimeinfo.cache of
// the installed applications), as `xdg-mime query default` finds it.

#include <QString>

namespace MimeApps {

// The desktop entry id ("org.gnome.TextEditor.desktop") of the desktop's default application
// for mimeType, or empty when the desktop names none that is installed.
QString defaultApplication(const QString &mimeType);

// True when the installed desktop entry desktopId runs in a terminal (Terminal=true), as a
// text editor like vim does.
bool runsInTerminal(const QString &desktopId);

} // namespace MimeApps
