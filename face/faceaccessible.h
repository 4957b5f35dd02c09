#pragma once
// What a screen reader finds on the calendar face: the long date, the weekdays over the
// columns by their full names, the days of the month, each with its weekday and how many
// appointments it holds, and the time. The grid lines and the red marks are pictures of
// what the cells already say, so they are left out.

namespace FaceAccessible {

// Makes the face read that way; the skin picture calls it before its children exist.
void install();

} // namespace FaceAccessible
