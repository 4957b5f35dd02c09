#pragma once
// Positions and sizes are kept in twips, 1440 to the inch: 15 twips a pixel at 96 dpi.

#include <QPoint>
#include <QSize>

class QWidget;

namespace Twips {
// Twips per pixel of the screen the widget is on (the primary screen without one).
double perPixelX(const QWidget *widget = nullptr);
double perPixelY(const QWidget *widget = nullptr);
int toPixelsX(double twips, const QWidget *widget = nullptr);
int toPixelsY(double twips, const QWidget *widget = nullptr);
double fromPixelsX(int pixels, const QWidget *widget = nullptr);
double fromPixelsY(int pixels, const QWidget *widget = nullptr);
} // namespace Twips
