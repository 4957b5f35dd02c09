/*
 * Turns the settings' decimal colour number into a QColor and back; red is the lowest byte.
 */
#include "face/colours.h"

#include <cmath>

namespace Colours {

std::optional<QColor> fromSetting(const QString &text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    // Rounding accepts "65535.4" as 65535, which gives red 255, green 255, blue 0.
    const long long value = std::llround(number);
    if (value < 0 || value > 0xFFFFFF)
        return std::nullopt;
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QString toSetting(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return QString::number(rgb.red() + 256 * rgb.green() + 65536 * rgb.blue());
}

} // namespace Colours
