/*
 * Works out where top-level windows may open without hiding the calendar, the character or its
 * balloon. calendarAndCharacter collects those windows' frames by object name. clearSpot clamps
 * each candidate position to the screen with insideScreen and scores it by how much of the padded
 * rectangles it would cover. covers uses the same padding for a yes-or-no test, and screenArea
 * picks the screen to work in.
 */
#include "ui/placement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Room kept free around what must stay visible, for window frames and shadows.
constexpr int Margin = 8;
// How far the word balloon reaches beside and above the character.
constexpr int BalloonSide = 90;
constexpr int BalloonAbove = 110;

// Each rectangle's intersection is added separately, so an area where two kept rectangles overlap
// counts twice; 64-bit so large areas cannot overflow int. Example: a 20x10 intersection adds 200.
qint64 overlap(const QRect &a, const QList<QRect> &rects)
{
    qint64 area = 0;
    for (const QRect &r : rects) {
        const QRect both = a.intersected(r);
        if (!both.isEmpty())
            area += qint64(both.width()) * both.height();
    }
    return area;
}

} // namespace

namespace Placement {

bool covers(const QRect &window, const QList<QRect> &keepClear)
{
    for (const QRect &r : keepClear) {
        // Empty rectangles never count; the others grow by Margin on every side, so (100,100
        // 50x50) is tested as (92,92 66x66).
        if (!r.isEmpty() && window.intersects(r.adjusted(-Margin, -Margin, Margin, Margin)))
            return true;
    }
    return false;
}

QPoint insideScreen(const QPoint &topLeft, const QSize &size, const QRect &screen)
{
    // The max keeps the upper bound at least the lower one, as std::clamp requires, so a window
    // wider than the screen is pinned to its left edge. Example: a screen 0..1919 wide and width
    // 400 move x 1700 to 1520.
    const int x = std::clamp(topLeft.x(), screen.left(), std::max(screen.left(), screen.right() - size.width() + 1));
    const int y = std::clamp(topLeft.y(), screen.top(), std::max(screen.top(), screen.bottom() - size.height() + 1));
    return {x, y};
}

QPoint clearSpot(const QRect &screen, const QSize &window, const QList<QRect> &keepClear)
{
    QList<QRect> kept;
    QRect all;
    for (const QRect &r : keepClear) {
        if (r.isEmpty())
            continue;
        kept.append(r.adjusted(-Margin, -Margin, Margin, Margin));
        // all becomes the bounding box of the padded rectangles; uniting with an empty QRect
        // yields the other rectangle.
        all |= kept.last();
    }

    QList<QPoint> candidates = {
        screen.topLeft(),
        {screen.right() - window.width() + 1, screen.top()},
        {screen.left(), screen.bottom() - window.height() + 1},
        {screen.right() - window.width() + 1, screen.bottom() - window.height() + 1},
    };
    if (!all.isEmpty()) {
        // Spots beside the bounding box, tried after the four screen corners; insideScreen later
        // pulls any that fall off the screen back in.
        candidates.append({all.right() + 1, all.top()});
        candidates.append({all.left(), all.bottom() + 1});
        candidates.append({all.left() - window.width(), all.top()});
        candidates.append({all.left(), all.top() - window.height()});
    }

    // The screen's top-left starts as best and wins ties, since a later candidate replaces it only
    // with strictly less overlap.
    QPoint best = insideScreen(candidates.first(), window, screen);
    qint64 bestOverlap = overlap(QRect(best, window), kept);
    for (const QPoint &candidate : candidates) {
        const QPoint p = insideScreen(candidate, window, screen);
        const qint64 covered = overlap(QRect(p, window), kept);
        if (covered < bestOverlap) {
            best = p;
            bestOverlap = covered;
        }
        // Stops at the first fully clear place, so list order decides the preference.
        if (bestOverlap == 0)
            break;
    }
    return best;
}

QRect screenArea(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : nullptr;
    // A shown window uses the screen under the centre of its frame in place of widget->screen(),
    // when one is found there.
    if (widget && widget->isVisible()) {
        if (const QScreen *at = QGuiApplication::screenAt(widget->frameGeometry().center()))
            screen = at;
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Fixed 1024x768 area when there is no screen at all.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect withBalloonRoom(const QRect &character)
{
    return character.adjusted(-BalloonSide, -BalloonAbove, BalloonSide, 0);
}

QList<QRect> calendarAndCharacter(const QWidget *except)
{
    QList<QRect> rects;
    // The calendar first: it is known by its name, like the character's windows below.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Only the first visible window named frm_main counts.
        if (w != except && w->isVisible() && w->objectName() == QLatin1String("frm_main")) {
            rects.append(w->frameGeometry());
            break;
        }
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == except || !w->isVisible())
            continue;
        if (w->objectName() == QLatin1String("agentCharacter"))
            rects.append(withBalloonRoom(w->frameGeometry()));
        else if (w->objectName() == QLatin1String("agentBalloon"))
            rects.append(w->frameGeometry());
    }
    return rects;
}

void raiseCharacter()
{
    // Raises in the order the top-level list gives, for every visible window with either name.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible()
            && (w->objectName() == QLatin1String("agentCharacter") || w->objectName() == QLatin1String("agentBalloon")))
            w->raise();
    }
}

} // namespace Placement
