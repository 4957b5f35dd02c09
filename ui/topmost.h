#pragma once
// Windows kept above all others (the installer, the Appointment Manager, the announcement
// and the early warnings) put themselves at the top left corner of the screen with a size
// of their own in twips while they load; where the calendar or the character stands there,
// they open in the first place that leaves both in view.

#include <QSize>
#include <QString>

class QWidget;

namespace Topmost {

// Width and height in twips of each window that keeps itself on top, by window name;
// an empty size for any other name.
QSize sizeInTwips(const QString &windowName);

// Keeps window above the others, gives it the size in twips, moves it to the top left
// corner or the first place clear of the calendar and the character, and shows it.
void place(QWidget *window, const QSize &twips);
// The same with the size of the table, looked up by the window's objectName.
void place(QWidget *window);

} // namespace Topmost
