#include "ui/topmost.h"

#include "ui/placement.h"
#include "ui/twips.h"

#include <QTimer>
#include <QWidget>

#include <array>

namespace Topmost {

namespace {

struct Entry {
    const char *name;
    int width;
    int height;
};

constexpr std::array<Entry, 4> Table{{
    {"frm_wait", 6345, 1215},
    {"frm_set", 7275, 7320},
    {"frm_message", 8205, 2385},
    {"frm_early", 5730, 4065},
}};

} // namespace

QSize sizeInTwips(const QString &windowName)
{
    for (const Entry &entry : Table) {
        if (windowName == QLatin1String(entry.name))
            return {entry.width, entry.height};
    }
    return {};
}

void place(QWidget *window, const QSize &twips)
{
    if (!window)
        return;
    // Changing the flags of a shown window hides it, so they are set first.
    if (!(window->windowFlags() & Qt::WindowStaysOnTopHint))
        window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (twips.isValid())
        window->resize(Twips::toPixelsX(twips.width(), window), Twips::toPixelsY(twips.height(), window));
    // The top left corner of the screen, unless the calendar or the character is there.
    window->move(Placement::clearSpot(Placement::screenArea(window), window->size(),
                                      Placement::calendarAndCharacter(window)));
    window->show();
    // The character talks about what the window shows: he stays in front of it. Queued, so
    // that the window's own raise right after this comes first.
    QTimer::singleShot(0, window, &Placement::raiseCharacter);
}

void place(QWidget *window)
{
    if (window)
        place(window, sizeInTwips(window->objectName()));
}

} // namespace Topmost
