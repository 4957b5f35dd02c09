/*
 * Paints the six skin pictures and stores them as GIF files. picture looks the name up in Themes,
 * then paints layers with one QPainter: the gradient ground, the theme's pattern, a glow and a
 * vignette, darker areas where the face puts its date, weekday and time, the emblem, and a
 * bevelled rim. The result loses its alpha as RGB32. installMissing makes the folder, then writes
 * a picture through Gif::write for each name in Skins::Names, unless a readable file is already
 * there.
 */
#include "skinart.h"

#include "face/skins.h"
#include "settings/paths.h"
#include "gifwriter.h"

#include <QDir>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace SkinArt {

namespace {

// One drawing style per theme, chosen in drawPattern's switch.
enum class Pattern { Weave, Stripes, Rays, Bubbles, Petals, Waves };

struct Theme {
    const char *name;
    QColor top;
    QColor bottom;
    Pattern pattern;
};

// picture matches names against these exactly, letter case included.
const Theme Themes[] = {
    {"black", QColor(0x3c, 0x42, 0x4c), QColor(0x0c, 0x0e, 0x12), Pattern::Weave},
    {"red", QColor(0xb0, 0x24, 0x2a), QColor(0x48, 0x08, 0x0c), Pattern::Stripes},
    {"yellow", QColor(0xa2, 0x74, 0x0a), QColor(0x4a, 0x30, 0x00), Pattern::Rays},
    {"green", QColor(0x2a, 0x78, 0x4a), QColor(0x0a, 0x2c, 0x18), Pattern::Bubbles},
    {"pink", QColor(0xbe, 0x3e, 0x7e), QColor(0x5a, 0x10, 0x36), Pattern::Petals},
    {"blue", QColor(0x2a, 0x5c, 0xae), QColor(0x0a, 0x20, 0x4e), Pattern::Waves},
};

// Where the face lays its parts, in skin pixels (twips / 15).
const QRectF GridArea(11, 21, 223, 171);
// The weekday row is the top 21 pixels of the grid area; the date band spans the full width above
// it.
const QRectF HeaderRow(11, 21, 223, 21);
const QRectF DateBand(0, 0, Width, 21);
// Starts just below the grid area's bottom edge at 192 and runs to the foot at 215.
const QRectF TimeBand(0, 193, Width, 22);
const QRectF TimePlate(46, 195, 158, 17);

QColor withAlpha(const QColor &colour, int alpha)
{
    QColor c = colour;
    c.setAlpha(alpha);
    return c;
}

// A small deterministic generator, so every installation draws the same pictures.
class Dice {
public:
    // The same seed gives the same sequence: Bubbles uses 7 and Petals uses 11.
    explicit Dice(quint32 seed)
        : m_state(seed)
    {
    }
    double next()
    {
        // A linear congruential step; unsigned overflow wraps modulo 2^32.
        m_state = m_state * 1664525u + 1013904223u;
        // Keeps the top 24 bits, so the result runs from 0 up to (2^24 − 1) / 2^24 and stays below
        // 1.
        return double(m_state >> 8) / double(1u << 24);
    }

private:
    quint32 m_state;
};

void drawPattern(QPainter &p, Pattern pattern, const QColor &light)
{
    // Saving, clipping to the picture and restoring keep the pattern's pen, brush and transform
    // changes from reaching the later layers.
    p.save();
    p.setClipRect(QRectF(0, 0, Width, Height));
    switch (pattern) {
    case Pattern::Weave: // a fine carbon weave
        for (int y = 0; y < Height; y += 4) {
            // Rows are 4 pixels apart and alternate their start between 0 and 4: y 4 gives (1 % 2)
            // × 4 = 4, which makes a checker of light and dark tiles.
            for (int x = (y / 4) % 2 * 4; x < Width; x += 8) {
                p.fillRect(QRectF(x, y, 4, 2), QColor(255, 255, 255, 10));
                p.fillRect(QRectF(x + 4, y + 2, 4, 2), QColor(0, 0, 0, 22));
            }
        }
        break;
    case Pattern::Stripes: // soft diagonal satin stripes
        p.setPen(Qt::NoPen);
        // Each band leans Height pixels across its height, so starting at −Height lets the bands
        // reach the left edge. Each band is 9 pixels wide, with one every 22.
        for (int x = -Height; x < Width; x += 22) {
            QPainterPath band;
            band.moveTo(x, Height);
            band.lineTo(x + Height, 0);
            band.lineTo(x + Height + 9, 0);
            band.lineTo(x + 9, Height);
            band.closeSubpath();
            p.fillPath(band, QColor(255, 255, 255, 12));
        }
        break;
    case Pattern::Rays: { // a low sun in the top left corner
        const QPointF sun(-10, -10);
        // 18 wedges 2.5° wide, one every 5°, fan from 0° to 87.5° into the picture (y runs down).
        // A length of 400 pixels outruns the picture's diagonal of about 330.
        for (int i = 0; i < 18; ++i) {
            const double a0 = qDegreesToRadians(i * 5.0);
            const double a1 = qDegreesToRadians(i * 5.0 + 2.5);
            QPainterPath ray;
            ray.moveTo(sun);
            ray.lineTo(sun + QPointF(std::cos(a0), std::sin(a0)) * 400);
            ray.lineTo(sun + QPointF(std::cos(a1), std::sin(a1)) * 400);
            ray.closeSubpath();
            p.fillPath(ray, QColor(255, 230, 150, 14));
        }
        break;
    }
    case Pattern::Bubbles: { // soft out-of-focus lights
        Dice dice(7);
        for (int i = 0; i < 26; ++i) {
            const QPointF centre(dice.next() * Width, dice.next() * Height);
            // Radii run from 6 to just under 28 pixels.
            const double radius = 6 + dice.next() * 22;
            QRadialGradient glow(centre, radius);
            glow.setColorAt(0, withAlpha(light, 26));
            glow.setColorAt(0.8, withAlpha(light, 14));
            glow.setColorAt(1, withAlpha(light, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(centre, radius, radius);
        }
        break;
    }
    case Pattern::Petals: { // five-petalled blossoms scattered lightly
        Dice dice(11);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 14; ++i) {
            const QPointF centre(dice.next() * Width, dice.next() * Height);
            const double size = 7 + dice.next() * 12;
            // Five petals repeat every 72°, so a turn below 72 covers every distinct orientation.
            const double turn = dice.next() * 72;
            p.save();
            p.translate(centre);
            p.rotate(turn);
            p.setBrush(QColor(255, 255, 255, 16));
            for (int petal = 0; petal < 5; ++petal) {
                // Rotations add up: five steps of 72 make a full circle around the blossom centre.
                p.rotate(72);
                p.drawEllipse(QPointF(0, -size * 0.55), size * 0.32, size * 0.55);
            }
            p.setBrush(QColor(255, 255, 255, 22));
            p.drawEllipse(QPointF(0, 0), size * 0.18, size * 0.18);
            p.restore();
        }
        break;
    }
    case Pattern::Waves: { // gentle swell lines
        p.setBrush(Qt::NoBrush);
        for (int row = 0; row < 14; ++row) {
            QPainterPath wave;
            // Rows sit at 8, 24, … 216, and each line is phase-shifted by 19 pixels per row so the
            // crests do not line up.
            const double base = 8 + row * 16;
            wave.moveTo(0, base);
            for (int x = 0; x <= Width; x += 2)
                wave.lineTo(x, base + 4 * std::sin((x + row * 19) / 18.0));
            p.setPen(QPen(QColor(200, 225, 255, 18), 3));
            p.drawPath(wave);
        }
        break;
    }
    }
    p.restore();
}

// A small speech balloon holding a calendar leaf: the talking calendar's mark.
void drawEmblem(QPainter &p, const QColor &ink)
{
    // Sits in the top right corner, inside the 21-pixel date band.
    const QRectF bubble(207, 3, 30, 16);
    QPainterPath balloon;
    balloon.addRoundedRect(bubble, 5, 5);
    QPainterPath tail;
    tail.moveTo(213, 18);
    tail.lineTo(209, 22);
    tail.lineTo(219, 18);
    tail.closeSubpath();
    // Uniting the tail with the rounded box gives one outline, so the stroke does not cross where
    // they meet.
    balloon = balloon.united(tail);
    p.setPen(QPen(QColor(255, 255, 255, 170), 1.2));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawPath(balloon);
    // the leaf: a red top strip and three little rows
    const QRectF leaf(216, 6, 12, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 210));
    p.drawRoundedRect(leaf, 1.5, 1.5);
    p.setBrush(QColor(0xe0, 0x3c, 0x3c));
    p.drawRect(QRectF(leaf.left(), leaf.top(), leaf.width(), 3));
    p.setBrush(ink);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(leaf.left() + 1.5 + col * 3.5, leaf.top() + 4.5 + row * 2.5, 2, 1.5));
    }
}

} // namespace

QImage picture(const QString &name)
{
    const Theme *theme = nullptr;
    // A name not in Themes leaves theme null, and the picture is then a null image.
    for (const Theme &t : Themes) {
        if (name == QLatin1String(t.name))
            theme = &t;
    }
    if (!theme)
        return {};

    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The ground: a diagonal fall from the light top to the deep bottom.
    QLinearGradient ground(0, 0, 70, Height);
    ground.setColorAt(0, theme->top);
    ground.setColorAt(1, theme->bottom);
    p.fillRect(image.rect(), ground);

    // The pattern's light is the theme's top colour lightened to 170 percent; only Bubbles uses
    // it.
    const QColor light = theme->top.lighter(170);
    drawPattern(p, theme->pattern, light);

    // Light falling in from the top left, shade gathering in the corners.
    QRadialGradient glow(QPointF(50, 20), 200);
    glow.setColorAt(0, QColor(255, 255, 255, 34));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), glow);
    QRadialGradient vignette(QPointF(Width / 2.0, Height / 2.0), 170);
    vignette.setColorAt(0.55, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(0, 0, 0, 90));
    p.fillRect(image.rect(), vignette);

    // The date band and the weekday row sit a shade deeper, so their text stands out.
    QLinearGradient band(0, 0, 0, DateBand.bottom());
    band.setColorAt(0, QColor(0, 0, 0, 30));
    band.setColorAt(1, QColor(0, 0, 0, 70));
    p.fillRect(DateBand, band);
    p.fillRect(HeaderRow, QColor(0, 0, 0, 60));
    // A faint sheen over the day rows, like glass over the page.
    QLinearGradient sheen(GridArea.topLeft(), GridArea.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, 18));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 4));
    sheen.setColorAt(1, QColor(0, 0, 0, 18));
    // The sheen starts under the weekday row, which has its own darker fill.
    p.fillRect(GridArea.adjusted(0, HeaderRow.height(), 0, 0), sheen);

    // The time rests on a small plate at the foot.
    p.fillRect(TimeBand, QColor(0, 0, 0, 50));
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    p.setBrush(QColor(0, 0, 0, 55));
    p.drawRoundedRect(TimePlate.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    drawEmblem(p, theme->bottom);

    // A bevelled edge: a dark rim with a bright line just inside it.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(0, 0, 0, 170));
    // Width − 1 and Height − 1 put the outline on the outermost pixel rows and columns.
    p.drawRect(0, 0, Width - 1, Height - 1);
    p.setPen(QColor(255, 255, 255, 70));
    p.drawLine(1, 1, Width - 2, 1);
    p.drawLine(1, 1, 1, Height - 2);
    p.setPen(QColor(0, 0, 0, 80));
    p.drawLine(2, Height - 2, Width - 2, Height - 2);
    p.drawLine(Width - 2, 2, Width - 2, Height - 2);
    p.end();
    // Dropping alpha here matches Gif::encode, which treats every pixel as opaque.
    return image.convertToFormat(QImage::Format_RGB32);
}

Result installMissing(const QString &folder, bool overwrite)
{
    Result result;
    // Without the folder no skin is tried, and the one failure names the folder.
    if (!QDir().mkpath(folder)) {
        result.failed << folder + QStringLiteral(": the folder could not be made");
        return result;
    }
    for (const QString &name : Skins::Names) {
        const QString file = folder + u'/' + name + QStringLiteral(".gif");
        // An existing file is kept only when it also decodes as an image, so a damaged file is
        // written again.
        if (!overwrite && Paths::exactFileExists(folder, name + QStringLiteral(".gif"))
            && !QImageReader(file).read().isNull())
            continue;
        QString error;
        // A failure is recorded with its reason, and the loop goes on with the next skin.
        if (Gif::write(picture(name), file, &error))
            result.written << file;
        else
            result.failed << file + QStringLiteral(": ") + error;
    }
    return result;
}

} // namespace SkinArt
