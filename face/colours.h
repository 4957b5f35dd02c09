#pragma once
// The calendar's two text colours as the settings keep them: red + 256 × green + 65536 × blue,
// as decimal text ("65535" is yellow).

#include <QColor>
#include <QString>

#include <optional>

namespace Colours {

inline const QString DayKey = QStringLiteral("font");
inline const QString DayDefault = QStringLiteral("65535");
inline const QString OtherKey = QStringLiteral("fontother");
inline const QString OtherDefault = QStringLiteral("65280");

// Nothing for a text that is not a whole number from 0 to 16777215.
std::optional<QColor> fromSetting(const QString &text);
QString toSetting(const QColor &colour);

} // namespace Colours
