#pragma once
// The flash of today's cell: its number goes dark and comes back at every tick. The cell
// itself stays shown, so it can be clicked and read by a screen reader while it blinks.

class QLabel;

namespace DayFlash {
// Turns the number dark when it shows, and back when it is dark.
void toggle(QLabel *cell);
bool isDark(const QLabel *cell);
} // namespace DayFlash
