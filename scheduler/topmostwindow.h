#pragma once
// Puts one of the scheduler's windows on top of the others at the screen's top-left corner,
// with its size given in twips, without taking the focus from what the user is doing.

#include "app/twips.h"

#include <QWidget>

namespace Scheduler {

inline void makeTopmost(QWidget *window, int widthTwips, int heightTwips)
{
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->move(0, 0);
    window->resize(Twips::toPixelsX(widthTwips, window), Twips::toPixelsY(heightTwips, window));
}

} // namespace Scheduler
