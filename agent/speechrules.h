#pragma once
// Small rules of the calendar's speech, kept apart from any window so they can be checked
// on their own: the gesture rotation, the spoken date and the character's home position.

#include <QDate>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

// The gestures that follow each speech, by the value of gesturecount.
inline const std::array<QString, 8> GestureRotation = {
    QStringLiteral("Pleased"), QStringLiteral("Search"), QStringLiteral("Explain"),
    QStringLiteral("Read"), QStringLiteral("Decline"), QStringLiteral("Greet"),
    QStringLiteral("Confused"), QStringLiteral("Suggest"),
};

// "st", "nd", "rd" or "th" for a day of the month.
QString daySuffix(int day);
// "The date is, the 3rd of June, 2026" (3 June 2026).
QString spokenDate(const QDate &date);

// Where the character's top-left corner goes so that its centre stands 1000 twips right of
// the calendar's right edge and 900 twips above its bottom edge. calendar is in twips, the
// character's size in pixels; halves round to the even neighbour. Empty when the result
// does not fit a 16-bit screen coordinate.
std::optional<QPoint> homePosition(const QRectF &calendarTwips, const QSize &character,
                                   double twipsPerPixelX, double twipsPerPixelY);
