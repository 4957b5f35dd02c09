#include "face/dayflash.h"

#include <QLabel>

namespace {
constexpr char DarkProperty[] = "dayFlashDark";
}

namespace DayFlash {

void toggle(QLabel *cell)
{
    if (!cell)
        return;
    const bool dark = !isDark(cell);
    cell->setProperty(DarkProperty, dark);
    // Only the number's colour goes clear: a colour scheme chosen meanwhile keeps its hue.
    QPalette palette = cell->palette();
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlpha(dark ? 0 : 255);
    palette.setColor(QPalette::WindowText, colour);
    cell->setPalette(palette);
}

bool isDark(const QLabel *cell)
{
    return cell && cell->property(DarkProperty).toBool();
}

} // namespace DayFlash
