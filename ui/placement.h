#pragma once
// Where a window that keeps itself on top opens: at the top left corner of the screen as
// designed, unless it would cover the calendar or the character there; then in the first
// place on the screen that covers neither. Also keeps the character's home on the screen.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace Placement {

// The top-left corner for a window of size on screen that overlaps none of keepClear
// where the screen has room: the screen's top left corner first, then its other corners,
// then the places right of, below, left of and above what is kept clear. When no place is
// clear, the one that covers the least of it. Always inside the screen as far as the
// window's size allows.
QPoint clearSpot(const QRect &screen, const QSize &window, const QList<QRect> &keepClear);

// Whether window overlaps any of keepClear, with the room kept around them.
bool covers(const QRect &window, const QList<QRect> &keepClear);

// topLeft moved the least so that a window of size lies inside screen.
QPoint insideScreen(const QPoint &topLeft, const QSize &size, const QRect &screen);

// The part of the screen of widget that windows may use (without panels); the primary
// screen's when the widget is on none.
QRect screenArea(const QWidget *widget);

// The room the character needs: its window and, above it, the word balloon it speaks in.
QRect withBalloonRoom(const QRect &character);

// What a window opening now must not cover: the calendar and the character with its word
// balloon, those of them that are shown; never the window itself.
QList<QRect> calendarAndCharacter(const QWidget *except);

// Puts the character and its word balloon back above the windows that keep themselves on top.
void raiseCharacter();

} // namespace Placement
