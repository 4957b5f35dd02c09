/*
 * Builds the spoken date with an English ordinal suffix, and turns the calendar's rectangle in
 * twips into the character's home position in pixels, refusing any position that does not fit a
 * 16-bit coordinate.
 */
#include "agent/speechrules.h"

#include <QLocale>

#include <cfenv>
#include <cmath>
#include <limits>

// Only the listed days take "st", "nd" or "rd", so 11, 12 and 13 fall to "th", as does any value
// outside 1 to 31, such as 0.
QString daySuffix(int day)
{
    switch (day) {
    case 1: case 21: case 31: return QStringLiteral("st");
    case 2: case 22: return QStringLiteral("nd");
    case 3: case 23: return QStringLiteral("rd");
    default: return QStringLiteral("th");
    }
}

QString spokenDate(const QDate &date)
{
    // Month names are English whatever the desktop's language: the voice speaks English.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("The date is, the %1%2 of %3, %4")
        .arg(date.day())
        .arg(daySuffix(date.day()), english.monthName(date.month()),
             date.toString(QStringLiteral("yyyy")));
}

namespace {

std::optional<qint16> toCoordinate(double value)
{
    // Rounding to nearest sends halves to the even neighbour (2.5 gives 2, 3.5 gives 4), and the
    // caller's rounding mode is put back afterwards.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(previous);
    // NaN and the infinities fail isfinite, and values outside -32768 to 32767 are refused rather
    // than wrapped.
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<qint16>::min()
        || rounded > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(rounded);
}

} // namespace

std::optional<QPoint> homePosition(const QRectF &calendar, const QSize &character,
                                   double twipsPerPixelX, double twipsPerPixelY)
{
    // Example: a calendar at left 0 and 9000 twips wide, at 15 twips per pixel, with a character
    // 64 wide gives 10000 / 15 - 32 = 634.67, rounded to 635.
    const auto x = toCoordinate((calendar.left() + calendar.width() + 1000) / twipsPerPixelX
                                - character.width() / 2.0);
    const auto y = toCoordinate((calendar.top() + calendar.height() - 900) / twipsPerPixelY
                                - character.height() / 2.0);
    if (!x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}
