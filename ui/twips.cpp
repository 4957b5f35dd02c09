/*
 * Converts between twips and pixels using the logical DPI of the widget's screen, or of the
 * primary screen, or 96 dpi when there is no screen.
 */
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {

const QScreen *screenOf(const QWidget *widget)
{
    if (widget && widget->screen())
        return widget->screen();
    return QGuiApplication::primaryScreen();
}

double dpiX(const QWidget *widget)
{
    const QScreen *s = screenOf(widget);
    return s ? s->logicalDotsPerInchX() : 96.0;
}

double dpiY(const QWidget *widget)
{
    const QScreen *s = screenOf(widget);
    return s ? s->logicalDotsPerInchY() : 96.0;
}

} // namespace

namespace Twips {

double perPixelX(const QWidget *widget) { return 1440.0 / dpiX(widget); }
double perPixelY(const QWidget *widget) { return 1440.0 / dpiY(widget); }
// Rounds to the nearest pixel: at 96 dpi a pixel is 15 twips, so 6345 twips give 423 pixels; at
// 120 dpi a pixel is 12 twips, so 6345 twips give 528.75, rounded to 529.
int toPixelsX(double twips, const QWidget *widget) { return int(std::lround(twips / perPixelX(widget))); }
int toPixelsY(double twips, const QWidget *widget) { return int(std::lround(twips / perPixelY(widget))); }
double fromPixelsX(int pixels, const QWidget *widget) { return pixels * perPixelX(widget); }
double fromPixelsY(int pixels, const QWidget *widget) { return pixels * perPixelY(widget); }

} // namespace Twips
