// Draws Max, the calendar's default character, and writes him as a character file.
// Max is a round little owl with a red bow tie. Every frame is drawn here from a pose
// (where the wings are, how open the eyes and the beak are, what he holds), so the whole
// character is reproducible from this one program.
//
// Usage: vocadia-maxgen <output.acs> [contact-sheet.png]
// The contact sheet shows every animation as a row of frames, for looking at the art.

#include "agent/acsfile.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>
#include <functional>

namespace {

// Each frame is a square image of Side * Scale pixels, 256 here, while the contact sheet shows
// frames in Side-sized cells.
constexpr int Side = 128;     // the character's size in pixels at 96 dpi
// drawFrame scales the painter by this factor, so all drawing coordinates below are in the
// 128-unit space, not in image pixels.
constexpr int Scale = 2;      // frames are drawn at twice that
// Stored as the file's frame rate; at 12 frames a second the six frames of Show last half a
// second.
constexpr int Fps = 12;

const QColor Ink(0x24, 0x2a, 0x45);
const QColor Feather(0x5b, 0x8d, 0xd9);
const QColor FeatherDark(0x3a, 0x63, 0xb0);
const QColor Face(0xfd, 0xf6, 0xe8);
const QColor Belly(0xf6, 0xe2, 0xbd);
const QColor BellyMark(0xd9, 0xb9, 0x83);
const QColor Beak(0xf5, 0xa3, 0x2a);
const QColor Tie(0xd9, 0x3a, 0x4e);
const QColor Cheek(0xf4, 0x8f, 0x9e, 150);
const QColor Iris(0x3b, 0x24, 0x14);

// A pose holds at most one prop. drawFrame draws Puff behind the figure, Book and Glass inside the
// figure's transform, and Bulb, Question, Exclaim and Sparkles after that transform is undone, so
// those last four neither tilt nor scale with him.
enum class Prop { None, Glass, Book, Bulb, Question, Sparkles, Puff, Exclaim };

// Every field defaults to the resting pose, so each script starts from Pose{} and sets only what
// moves.
struct Pose {
    double x = 0, y = 0;          // the figure's offset
    double scale = 1, squash = 1; // overall size; squash < 1 flattens, > 1 stretches
    double tilt = 0;              // degrees, clockwise
    double lookX = 0, lookY = 0;  // where the eyes look, -1 to 1
    double eyes = 1;              // 1 open, 0 shut
    bool happyEyes = false;       // the closed, smiling eyes of delight
    double brow = 0;              // -1 cross, 0 calm, 1 raised
    double beak = 0;              // 0 shut, 1 wide open
    double leftWing = 0, rightWing = 0; // degrees raised from hanging down
    double leftFoot = 0, rightFoot = 0; // lift in pixels
    bool blush = true;
    Prop prop = Prop::None;
    double propPhase = 0;         // 0 to 1, how far the prop's own motion has gone
    double opacity = 1;
};

double clamp01(double t) { return std::clamp(t, 0.0, 1.0); }
// Smoothstep of the clamped input, 3t² - 2t³: ease(0.25) = 0.15625 and ease(0.5) = 0.5. Because it
// clamps, callers may pass ramps such as (t - 0.4) / 0.55, which stay at 0 before t = 0.4 and at 1
// after t = 0.95.
double ease(double t) { t = clamp01(t); return t * t * (3 - 2 * t); }
// 0 before a, rising to 1 at b, held to c, falling to 0 at d.
double envelope(double t, double a, double b, double c, double d)
{
    // The early returns mean each division below runs only when its interval has width, so b == c
    // (a single peak) or a == b cannot divide by zero. Example: envelope(0.25, 0.1, 0.35, 0.6,
    // 0.8) = ease(0.6) = 0.648.
    if (t <= a || t >= d) return 0;
    if (t < b) return ease((t - a) / (b - a));
    if (t <= c) return 1;
    return 1 - ease((t - c) / (d - c));
}
// cycles full sine periods as t runs from 0 to 1; wave(0.25, 1) = 1.
double wave(double t, double cycles) { return std::sin(t * cycles * 2 * M_PI); }

// About 18 units wide and 29 long; the last curve arches slightly above the shoulder to close the
// outline.
QPainterPath wingPath()
{
    // Hangs from the shoulder at (0, 0), pointing down.
    QPainterPath p;
    p.moveTo(-6, 0);
    p.cubicTo(-9, 10, -6, 24, 0, 29);
    p.cubicTo(6, 24, 9, 10, 6, 0);
    p.cubicTo(3, -3, -3, -3, -6, 0);
    return p;
}

// Each wing turns about its shoulder. The left wing rotates by +angle and the right by -angle, so
// equal angles swing both tips outward alike: 90 points sideways and 180 straight up.
void drawWing(QPainter &p, QPointF shoulder, double angle, bool left, const Pose &pose)
{
    p.save();
    p.translate(shoulder);
    p.rotate(left ? angle : -angle);
    p.setPen(QPen(Ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient g(0, 0, 0, 29);
    g.setColorAt(0, Feather);
    g.setColorAt(1, FeatherDark);
    p.setBrush(g);
    p.drawPath(wingPath());
    // Feather tips.
    p.setPen(QPen(Ink.lighter(160), 1.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-3, 17), QPointF(-1, 24));
    p.drawLine(QPointF(3, 17), QPointF(1, 24));
    // What the right wing holds sits at its tip.
    if (!left && pose.prop == Prop::Glass) {
        // Moves to the wing tip, then undoes the wing's rotation plus a quarter turn. The net
        // rotation is always -90 degrees, so the glass keeps one orientation however far the wing
        // is raised.
        p.translate(0, 30);
        p.rotate(angle - 90);
        p.setPen(QPen(Ink, 1.6));
        p.setBrush(QColor(0x8b, 0x5a, 0x2b));
        p.drawRoundedRect(QRectF(-2.5, -4, 5, 14), 2, 2);
        // The lens centre sits 13 units along the handle. With radius 10, its rim reaches the
        // handle's end at -4 and overlaps it by one unit.
        p.translate(0, -13);
        p.setBrush(QColor(0xbf, 0xe6, 0xff, 170));
        p.setPen(QPen(QColor(0x6d, 0x6f, 0x78), 3));
        p.drawEllipse(QPointF(0, 0), 10, 10);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        // Qt arc angles are in sixteenths of a degree: this highlight starts at 100° and spans
        // 60°.
        p.drawArc(QRectF(-6, -6, 12, 12), 100 * 16, 60 * 16);
    }
    p.restore();
}

// The foot's origin is the middle of its toe line. It is drawn upward to y = -5, and the three
// scallops along the bottom read as toes.
void drawFoot(QPainter &p, QPointF at)
{
    p.save();
    p.translate(at);
    p.setPen(QPen(Ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Beak);
    QPainterPath foot;
    foot.moveTo(-8, 0);
    foot.quadTo(-8, -5, 0, -5);
    foot.quadTo(8, -5, 8, 0);
    foot.quadTo(5, 1.5, 3, 0);
    foot.quadTo(0, 1.5, -3, 0);
    foot.quadTo(-5, 1.5, -8, 0);
    p.drawPath(foot);
    p.restore();
}

// Happy eyes win over everything, then eyes below 0.2 draw as a shut line. Both cases return
// before the brow is drawn, so closed eyes have no brow.
void drawEye(QPainter &p, QPointF c, const Pose &pose, bool left)
{
    const double r = 11;
    p.setPen(QPen(Ink, 1.6));
    if (pose.happyEyes) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Ink, 2.6, Qt::SolidLine, Qt::RoundCap));
        QPainterPath arc;
        arc.moveTo(c + QPointF(-7, 2));
        arc.quadTo(c + QPointF(0, -8), c + QPointF(7, 2));
        p.drawPath(arc);
        return;
    }
    // Any value under 0.2 counts as shut, so a lid never covers more than about 80 per cent of an
    // open eye.
    if (pose.eyes < 0.2) {
        // Shut: the lashes of a sleepy, contented eye.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Ink, 2.4, Qt::SolidLine, Qt::RoundCap));
        QPainterPath shut;
        shut.moveTo(c + QPointF(-7, -1));
        shut.quadTo(c + QPointF(0, 5), c + QPointF(7, -1));
        p.drawPath(shut);
        return;
    }
    p.setBrush(Qt::white);
    p.drawEllipse(c, r, r);
    // The pupil moves at most 4 units sideways and 3.5 vertically. At lookX = 1 the iris edge
    // reaches 4 + 6.5 = 10.5, still inside the white of radius 11.
    const QPointF look(pose.lookX * 4.0, pose.lookY * 3.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Iris);
    p.drawEllipse(c + look, 6.5, 6.5);
    p.setBrush(Qt::black);
    p.drawEllipse(c + look, 3.6, 3.6);
    p.setBrush(Qt::white);
    p.drawEllipse(c + look + QPointF(-2.2, -2.6), 2.2, 2.2);
    p.drawEllipse(c + look + QPointF(2.2, 2.2), 1.0, 1.0);

    // A fully open eye skips the lid, clip and second outline.
    if (pose.eyes < 0.999) {
        // The lid comes down from above.
        p.save();
        QPainterPath eye;
        eye.addEllipse(c, r, r);
        p.setClipPath(eye);
        // The lid's lower edge falls from the eye's top at eyes = 1 to its bottom at 0. For
        // example, eyes = 0.75 gives c.y - 11 + 5.5 = c.y - 5.5.
        const double lidBottom = c.y() - r + 2 * r * (1 - pose.eyes);
        p.setBrush(Feather);
        // The rectangle starts one unit above the eye, so the clipped lid leaves no pale sliver at
        // the top. The clip rounds it to the eye's shape.
        p.drawRect(QRectF(c.x() - r, c.y() - r - 1, 2 * r, lidBottom - (c.y() - r) + 1));
        p.setPen(QPen(Ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() - r, lidBottom), QPointF(c.x() + r, lidBottom));
        p.restore();
        // The lid covered the inner half of the first outline, so the outline is drawn again on
        // top.
        p.setPen(QPen(Ink, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
    }

    // Brow: a short feather line whose slant shows the mood.
    const double slant = pose.brow * 4.0;
    // Raised brows lift up to 3 units more. Cross brows keep the base height, r + 4 above the eye
    // centre.
    const double lift = -r - 4 - std::max(0.0, pose.brow) * 3.0;
    const double inner = left ? 1 : -1; // towards the middle of the face
    p.setPen(QPen(Ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    // Worked values. brow = -1 gives lift -15, an outer end at -14.2 and an inner end at -11, so
    // the line slopes down toward the beak. brow = 1 gives lift -18, an outer end at -18 and an
    // inner end at -16.4.
    p.drawLine(c + QPointF(-7 * inner, lift + (pose.brow < 0 ? -slant * 0.2 : 0)),
               c + QPointF(6 * inner, lift - slant * (pose.brow < 0 ? 1 : -0.4)));
}

void drawBeak(QPainter &p, QPointF top, double open)
{
    p.setPen(QPen(Ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double gap = open * 6.0;
    // The mouth and lower beak appear only once open exceeds 0.05. They are drawn first so the
    // upper beak overlaps them. At open = 1 the gap is 6 and the upper tip rises from 10 to 8.2.
    if (gap > 0.3) {
        p.setBrush(QColor(0x6b, 0x1d, 0x2a));
        QPainterPath mouth;
        mouth.moveTo(top + QPointF(-5, 4));
        mouth.quadTo(top + QPointF(0, 6 + gap), top + QPointF(5, 4));
        mouth.closeSubpath();
        p.drawPath(mouth);
        // Lower beak.
        p.setBrush(Beak.darker(110));
        QPainterPath lower;
        lower.moveTo(top + QPointF(-4.5, 4 + gap * 0.6));
        lower.quadTo(top + QPointF(0, 9 + gap), top + QPointF(4.5, 4 + gap * 0.6));
        lower.closeSubpath();
        p.drawPath(lower);
    }
    p.setBrush(Beak);
    QPainterPath upper;
    upper.moveTo(top + QPointF(-6, 0));
    upper.quadTo(top + QPointF(0, -3), top + QPointF(6, 0));
    upper.quadTo(top + QPointF(2, 6), top + QPointF(0, 10 - gap * 0.3));
    upper.quadTo(top + QPointF(-2, 6), top + QPointF(-6, 0));
    p.drawPath(upper);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawEllipse(top + QPointF(-2, 1.5), 1.6, 1.0);
}

// Eight points alternate between radius r and 0.35 r, starting straight up, which gives a
// four-pointed star.
void drawStar(QPainter &p, QPointF c, double r, const QColor &colour)
{
    QPainterPath star;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4 - M_PI / 2;
        const double rr = (i % 2) ? r * 0.35 : r;
        const QPointF pt = c + QPointF(std::cos(a) * rr, std::sin(a) * rr);
        if (i == 0) star.moveTo(pt); else star.lineTo(pt);
    }
    star.closeSubpath();
    p.setPen(QPen(colour.darker(140), 0.8));
    p.setBrush(colour);
    p.drawPath(star);
}

// Drawn inside the figure's transform after the bow tie and before the wings, so it tilts with him
// and the wings overlap it. The shift of -27 centres it on the belly.
void drawBook(QPainter &p, double phase)
{
    // Held open in front of the belly; a page turns half way.
    p.save();
    p.translate(0, -27);
    p.setPen(QPen(Ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0x2f, 0x8f, 0x5b));
    p.drawRoundedRect(QRectF(-25, -10, 50, 22), 3, 3);
    p.setBrush(QColor(0xff, 0xfd, 0xf4));
    QPainterPath left, right;
    left.moveTo(0, -8);
    left.quadTo(-12, -12, -23, -8);
    left.lineTo(-23, 9);
    left.quadTo(-12, 5, 0, 9);
    left.closeSubpath();
    // The right page is the left one mirrored about the spine at x = 0.
    right = QTransform::fromScale(-1, 1).map(left);
    p.drawPath(left);
    p.drawPath(right);
    p.setPen(QPen(QColor(0x9a, 0xa0, 0xb5), 1.0));
    for (int i = 0; i < 4; ++i) {
        p.drawLine(QPointF(-20, -4 + i * 3.5), QPointF(-4, -4 + i * 3.5));
        p.drawLine(QPointF(4, -4 + i * 3.5), QPointF(20, -4 + i * 3.5));
    }
    // turn rises between phase 0.45 and 0.6, then falls by 0.75. The free page's edge w = 22
    // cos(turn π) lies over the right page at turn 0, stands upright at 0.5 and lies over the left
    // page at 1. It lifts by 6 sin(turn π), most at mid-turn.
    const double turn = envelope(phase, 0.45, 0.6, 0.6, 0.75);
    if (turn > 0) {
        p.setPen(QPen(Ink, 1.2));
        p.setBrush(QColor(0xff, 0xff, 0xff));
        const double w = 22 * std::cos(turn * M_PI);
        QPainterPath page;
        page.moveTo(0, -8);
        page.quadTo(w / 2, -14, w, -8 - 6 * std::sin(turn * M_PI));
        page.lineTo(w, 9 - 6 * std::sin(turn * M_PI));
        page.quadTo(w / 2, 5, 0, 9);
        page.closeSubpath();
        p.drawPath(page);
    }
    p.restore();
}

void drawBulb(QPainter &p, double phase)
{
    // Drawn after the figure's transform is undone, at (38, -100) from the feet, so the bulb
    // ignores the pose's offset, scale and tilt.
    const double glow = envelope(phase, 0.25, 0.35, 0.85, 1.0);
    // The bulb grows over the first 0.2 of phase and shrinks over the last 0.15. For example,
    // phase 0.1 gives scale ease(0.5) = 0.5, and the second factor stays 1 until 0.85.
    const double appear = ease(phase / 0.2) * (1 - ease((phase - 0.85) / 0.15));
    if (appear <= 0.01)
        return;
    p.save();
    p.translate(38, -100);
    p.scale(appear, appear);
    if (glow > 0) {
        QRadialGradient halo(QPointF(0, 0), 18);
        halo.setColorAt(0, QColor(255, 240, 120, int(200 * glow)));
        halo.setColorAt(1, QColor(255, 240, 120, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(QPointF(0, 0), 18, 18);
        p.setPen(QPen(QColor(0xf2, 0xb7, 0x05, int(255 * glow)), 1.8, Qt::SolidLine, Qt::RoundCap));
        // Seven rays from -π to 0 in steps of π/6 fan over the upper half, from left through top
        // to right.
        for (int i = 0; i < 7; ++i) {
            const double a = -M_PI + i * M_PI / 6;
            p.drawLine(QPointF(std::cos(a) * 12, std::sin(a) * 12), QPointF(std::cos(a) * 17, std::sin(a) * 17));
        }
    }
    p.setPen(QPen(Ink, 1.4));
    // The glass turns yellow only once the glow passes one half.
    p.setBrush(glow > 0.5 ? QColor(0xff, 0xf0, 0x7a) : QColor(0xf4, 0xf4, 0xea));
    QPainterPath bulb;
    bulb.addEllipse(QPointF(0, -2), 8, 8);
    bulb.addRect(QRectF(-4, 4, 8, 5));
    // simplified() merges the circle and neck into one outline, so no seam line shows where they
    // meet.
    p.drawPath(bulb.simplified());
    p.setBrush(QColor(0x9a, 0x9a, 0xa5));
    p.drawRoundedRect(QRectF(-4.5, 8, 9, 5), 1.5, 1.5);
    p.restore();
}

void drawSymbol(QPainter &p, const QString &symbol, QPointF at, double size, double phase, const QColor &colour)
{
    // Same grow and shrink timing as the bulb. The symbol also bobs 1.5 units, twice over the
    // phase.
    const double appear = ease(phase / 0.2) * (1 - ease((phase - 0.85) / 0.15));
    if (appear <= 0.01)
        return;
    QPainterPath path;
    if (symbol == QLatin1String("!")) {
        // Drawn, not set in type: a font's exclamation mark is too thin to read at this size.
        QPainterPath bar;
        bar.moveTo(-4.5, -size);
        bar.lineTo(4.5, -size);
        bar.lineTo(2, -size * 0.3);
        bar.lineTo(-2, -size * 0.3);
        bar.closeSubpath();
        path.addPath(bar);
        path.addEllipse(QPointF(0, -size * 0.08), 3.4, 3.4);
    } else {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setBold(true);
        font.setPixelSize(int(size));
        // Text is set from its baseline. The box centring below puts both kinds of symbol centred
        // on at, whatever the font's metrics.
        path.addText(0, 0, font, symbol);
    }
    const QRectF box = path.boundingRect();
    p.save();
    p.translate(at + QPointF(0, std::sin(phase * 4 * M_PI) * 1.5));
    p.scale(appear, appear);
    // Moving by the box centre after scaling makes the symbol grow about its own middle.
    p.translate(-box.center());
    p.setPen(QPen(Ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(path);
    p.restore();
}

void drawPuff(QPainter &p, double phase)
{
    // A ring of little clouds that grows and fades: the magic of coming and going.
    const double grow = ease(phase);
    // Opacity falls from 230 at phase 0 to 0 at phase 1, where nothing is drawn.
    const int alpha = int(230 * (1 - phase));
    if (alpha <= 0)
        return;
    p.save();
    p.setPen(QPen(QColor(0xb8, 0xc4, 0xe0, alpha), 1.2));
    p.setBrush(QColor(0xf2, 0xf5, 0xff, alpha));
    for (int i = 0; i < 9; ++i) {
        // Adding phase turns the ring a little as it spreads. The ring is centred 40 units above
        // the feet and flattened to 0.8 in height.
        const double a = i * 2 * M_PI / 9 + phase;
        const double r = 14 + 30 * grow;
        const QPointF c(std::cos(a) * r, -40 + std::sin(a) * r * 0.8);
        p.drawEllipse(c, 6 + 5 * (1 - grow), 6 + 5 * (1 - grow));
    }
    for (int i = 0; i < 5; ++i) {
        const double a = i * 2 * M_PI / 5 + 0.6 + phase * 2;
        const double r = 22 + 34 * grow;
        drawStar(p, QPointF(std::cos(a) * r, -42 + std::sin(a) * r * 0.8), 4.5 * (1 - phase * 0.6),
                 QColor(255, 214, 80, alpha));
    }
    p.restore();
}

QImage drawFrame(const Pose &pose)
{
    QImage image(Side * Scale, Side * Scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
    // Opacity applies to everything drawn in the frame, puff and props included.
    p.setOpacity(pose.opacity);

    // Feet stand at (64, 124); everything else is drawn from there, y upwards negative.
    p.translate(64, 124);

    // The puff is drawn before the figure's transform, so it sits behind him and stays visible
    // while his scale is 0, at the start of Show and the end of Hide.
    if (pose.prop == Prop::Puff) {
        drawPuff(p, pose.propPhase);
    }

    p.save();
    p.translate(pose.x, pose.y);
    // squash stretches height and narrows width by its square root. squash 1.21 gives a height of
    // 1.21 and a width of 1/1.1, about 0.91.
    p.scale(pose.scale / std::sqrt(pose.squash), pose.scale * pose.squash);
    // Below this scale the figure is skipped. So is every prop in the switch below, because the
    // function returns first. Restoring first keeps save and restore paired.
    if (pose.scale < 0.02) {
        p.restore();
        return image;
    }

    // Feet are drawn before the tilt, so they stay level on the ground; a lift raises a foot by
    // that many units.
    drawFoot(p, QPointF(-11, -1 - pose.leftFoot));
    drawFoot(p, QPointF(11, -1 - pose.rightFoot));

    // The body pivots 4 units above the feet, and the tilt turns about that point.
    p.translate(0, -4);
    p.rotate(pose.tilt);

    // Ear tufts behind the head.
    p.setPen(QPen(Ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(FeatherDark);
    for (int side : {-1, 1}) {
        QPainterPath tuft;
        tuft.moveTo(side * 16, -78);
        tuft.quadTo(side * 30, -86, side * 33, -96);
        tuft.quadTo(side * 34, -82, side * 29, -70);
        tuft.closeSubpath();
        p.drawPath(tuft);
    }

    // Body: one round shape, head and all.
    QPainterPath body;
    // One outline from the crown at -84 down to the feet at 0, 74 units wide.
    body.moveTo(0, -84);
    body.cubicTo(24, -84, 37, -66, 37, -44);
    body.cubicTo(37, -18, 26, 0, 0, 0);
    body.cubicTo(-26, 0, -37, -18, -37, -44);
    body.cubicTo(-37, -66, -24, -84, 0, -84);
    QLinearGradient shade(-30, -80, 30, 0);
    shade.setColorAt(0, Feather.lighter(115));
    shade.setColorAt(1, FeatherDark);
    p.setBrush(shade);
    p.drawPath(body);

    // Belly with its feather marks.
    p.setPen(Qt::NoPen);
    p.setBrush(Belly);
    p.drawEllipse(QPointF(0, -17), 22, 16);
    p.setPen(QPen(BellyMark, 1.4, Qt::SolidLine, Qt::RoundCap));
    // Row 0 has marks at x = -10, 0 and 10, y = -21. Row 1 is shifted by 5 to x = -5 and 5, y =
    // -13; the continue drops the third mark, which would fall at 15.
    for (int row = 0; row < 2; ++row) {
        for (int i = -1; i <= 1; ++i) {
            const QPointF c(i * 10 + (row ? 5 : 0), -21 + row * 8);
            if (row && i == 1) continue;
            QPainterPath mark;
            mark.moveTo(c + QPointF(-3, -1.5));
            mark.quadTo(c + QPointF(0, 2), c + QPointF(3, -1.5));
            p.drawPath(mark);
        }
    }

    // Face: a pale heart around the eyes.
    p.setPen(Qt::NoPen);
    p.setBrush(Face);
    QPainterPath face;
    // Two overlapping circles merged into one outline; each eye centre at ±12 sits inside its
    // circle at ±13.
    face.addEllipse(QPointF(-13, -55), 16, 15);
    face.addEllipse(QPointF(13, -55), 16, 15);
    p.drawPath(face.simplified());

    if (pose.blush) {
        p.setBrush(Cheek);
        p.drawEllipse(QPointF(-23, -44), 5, 3);
        p.drawEllipse(QPointF(23, -44), 5, 3);
    }

    drawEye(p, QPointF(-12, -56), pose, true);
    drawEye(p, QPointF(12, -56), pose, false);
    drawBeak(p, QPointF(0, -48), pose.beak);

    // Bow tie.
    p.setPen(QPen(Ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Tie);
    QPainterPath tie;
    tie.moveTo(0, -34);
    tie.lineTo(-10, -39);
    tie.quadTo(-12, -34, -10, -29);
    tie.closeSubpath();
    tie.moveTo(0, -34);
    tie.lineTo(10, -39);
    tie.quadTo(12, -34, 10, -29);
    tie.closeSubpath();
    p.drawPath(tie);
    p.drawEllipse(QPointF(0, -34), 3, 3);

    if (pose.prop == Prop::Book)
        drawBook(p, pose.propPhase);

    // Wings come last inside the figure, so they overlap the body and the book; the right wing,
    // with its glass, is on top.
    drawWing(p, QPointF(-31, -42), pose.leftWing, true, pose);
    drawWing(p, QPointF(31, -42), pose.rightWing, false, pose);

    // Props drawn after this ignore the pose's offset, scale and tilt and are placed relative to
    // the feet.
    p.restore();

    switch (pose.prop) {
    case Prop::Bulb: drawBulb(p, pose.propPhase); break;
    case Prop::Question: drawSymbol(p, QStringLiteral("?"), QPointF(32, -104), 26, pose.propPhase, QColor(0xff, 0xc8, 0x3d)); break;
    case Prop::Exclaim: drawSymbol(p, QStringLiteral("!"), QPointF(-40, -96), 26, pose.propPhase, QColor(0x6e, 0xd1, 0x8a)); break;
    case Prop::Sparkles: {
        const double t = pose.propPhase;
        // Four stars fan about ±1.05 radians around straight up, 52 ± 6 units from a point 50
        // above the feet. Their size and alpha follow a; even-numbered stars are full size, odd
        // ones 0.7.
        const double a = envelope(t, 0.05, 0.25, 0.75, 0.95);
        for (int i = 0; i < 4; ++i) {
            const double angle = -M_PI / 2 + (i - 1.5) * 0.7;
            const double r = 52 + 6 * std::sin(t * 6 * M_PI + i);
            drawStar(p, QPointF(std::cos(angle) * r * 1.1, -50 + std::sin(angle) * r), (3 + 3 * a) * (0.7 + 0.3 * ((i + 1) % 2)),
                     QColor(255, 210, 60, int(255 * a)));
        }
        break;
    }
    default: break;
    }
    return image;
}

// ---- The animations ----

using Script = std::function<Pose(double t)>;

// Builds the file while sharing frames: seen maps a hash of each frame's pixels to its index, so
// identical frames are stored once and reused by every animation.
struct Generated {
    CharacterFile file;
    QHash<QByteArray, int> seen;

    int addFrame(const QImage &image)
    {
        // Frames are shared only when every pixel byte matches. Idle's first frame equals the rest
        // pose (no blink yet, no look, no tilt, squash 1), so it reuses RestPose's frame.
        const QByteArray key = QCryptographicHash::hash(
            QByteArrayView(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()),
            QCryptographicHash::Sha1);
        const auto it = seen.constFind(key);
        if (it != seen.constEnd())
            return it.value();
        file.appendFrame(image);
        // The new frame's index is taken as frameCount() - 1 right after the append.
        const int index = file.frameCount() - 1;
        seen.insert(key, index);
        return index;
    }

    void add(const QString &name, int frames, const Script &script, const QString &sound = {})
    {
        CharacterAnimation animation;
        animation.sound = sound;
        for (int i = 0; i < frames; ++i) {
            // Frame times are spread evenly and include both ends: six frames give t = 0, 0.2, …,
            // 1. A single frame gets t = 0.
            const double t = frames == 1 ? 0 : double(i) / (frames - 1);
            animation.frames.append(addFrame(drawFrame(script(t))));
        }
        file.animations.insert(name, animation);
    }
};

Pose rest() { return Pose{}; }

// A blink at time b (0 to 1) lasting w.
double blinkAt(double t, double b, double w = 0.08)
{
    // A dip with b == c, so eyes close toward 0 at b and reopen within w / 2 either side. Idle's
    // 30 frames step by 1/29, about 0.034, so they land near b at about 0.37 and 0.42 and show
    // half-lowered lids, not a shut eye.
    return 1 - envelope(t, b - w / 2, b, b, b + w / 2);
}

CharacterSound chirp(double from, double to, double seconds, bool sparkle)
{
    // Mono 16-bit samples, two bytes each in pcm. Example: 0.45 s gives int(0.45 × 22050) = 9922
    // samples.
    CharacterSound s;
    s.sampleRate = 22050;
    const int n = int(seconds * s.sampleRate);
    s.pcm.resize(n * 2);
    auto *out = reinterpret_cast<qint16 *>(s.pcm.data());
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / n;
        // The pitch glides exponentially. The appear sound, 520 to 1560 Hz, passes 520 × √3 ≈ 900
        // Hz at its midpoint.
        const double f = from * std::pow(to / from, t);
        // Phase is accumulated rather than computed as f × time, so the wave stays continuous
        // while the frequency changes.
        phase += 2 * M_PI * f / s.sampleRate;
        // A fast attack over the first 5 per cent, then a decay as (1 - t)^1.6 down to silence at
        // the end.
        const double env = std::min(1.0, t * 20) * std::pow(1 - t, 1.6);
        double v = 0.55 * std::sin(phase) + 0.18 * std::sin(2 * phase);
        if (sparkle)
            v += 0.15 * std::sin(phase * 3.01) * (0.5 + 0.5 * std::sin(t * 60));
        // Clamped to ±1 and scaled to 12000, well inside the 16-bit range.
        out[i] = qint16(std::clamp(v * env, -1.0, 1.0) * 12000);
    }
    return s;
}

CharacterFile makeMax()
{
    Generated g;
    // f refers to g.file, so the frames appended by g.add and the fields set here all end up in
    // the file returned below.
    CharacterFile &f = g.file;
    f.name = QStringLiteral("Max");
    f.description = QStringLiteral("Max, a round little owl with a red bow tie");
    f.size = QSize(Side, Side);
    f.scale = Scale;
    f.framesPerSecond = Fps;
    // These names are what the sound argument of g.add refers to.
    f.sounds.insert(QStringLiteral("appear"), chirp(520, 1560, 0.45, true));
    f.sounds.insert(QStringLiteral("vanish"), chirp(1400, 420, 0.45, true));

    g.add(QStringLiteral("RestPose"), 1, [](double) { return rest(); });

    // Half a second: the character is there as soon as the calendar, and the first words
    // follow at once.
    g.add(QStringLiteral("Show"), 6, [](double t) {
        Pose p;
        p.prop = Prop::Puff;
        p.propPhase = t;
        // At t = 0 the scale is 0, so only the puff shows. The scale overshoots by up to 12 per
        // cent, peaking at t = 0.6 with 1 × 1.12.
        const double grow = ease(t / 0.6);
        p.scale = grow * (1 + 0.12 * std::sin(clamp01((t - 0.35) / 0.5) * M_PI));
        // One full wobble over t = 0 to 0.7, damped by (1 - t).
        p.squash = 1 + 0.15 * std::sin(clamp01(t / 0.7) * 2 * M_PI) * (1 - t);
        p.opacity = clamp01(t * 3);
        // 0.1 is below drawEye's 0.2 limit, so he arrives with eyes shut.
        p.eyes = t < 0.4 ? 0.1 : 1;
        p.leftWing = p.rightWing = 60 * envelope(t, 0.5, 0.7, 0.8, 1.0);
        return p;
    }, QStringLiteral("appear"));

    g.add(QStringLiteral("Hide"), 14, [](double t) {
        Pose p;
        p.prop = Prop::Puff;
        p.propPhase = clamp01((t - 0.35) / 0.65);
        // A 140-degree wave of the right wing, with 12-degree waggles between t = 0.1 and 0.4.
        p.rightWing = 140 * envelope(t, 0.0, 0.15, 0.35, 0.5) + 12 * wave(t, 3) * envelope(t, 0.1, 0.2, 0.3, 0.4);
        p.happyEyes = t < 0.45;
        // The scale shrinks from t = 0.4 and reaches 0 at 0.95. The puff starts at 0.35, so the
        // last frames show only the cloud.
        p.scale = 1 - ease((t - 0.4) / 0.55);
        p.squash = 1 + 0.2 * envelope(t, 0.4, 0.5, 0.5, 0.6);
        p.opacity = 1 - ease((t - 0.6) / 0.4);
        return p;
    }, QStringLiteral("vanish"));

    g.add(QStringLiteral("Idle"), 30, [](double t) {
        Pose p;
        // Taking the smaller of two blinks puts both in one loop.
        p.eyes = std::min(blinkAt(t, 0.12), blinkAt(t, 0.8));
        // Looks left with the head tilted left, then right with it tilted right.
        p.lookX = -1 * envelope(t, 0.2, 0.3, 0.42, 0.5) + 1 * envelope(t, 0.5, 0.58, 0.68, 0.76);
        p.lookY = -0.3 * envelope(t, 0.2, 0.3, 0.7, 0.76);
        p.tilt = -4 * envelope(t, 0.2, 0.3, 0.42, 0.5) + 4 * envelope(t, 0.5, 0.58, 0.68, 0.76);
        // Two slow breaths of 1.5 per cent each.
        p.squash = 1 + 0.015 * wave(t, 2);
        return p;
    });

    // A long stretch with a yawn, wings up.
    g.add(QStringLiteral("IdleStretch"), 30, [](double t) {
        Pose p;
        const double stretch = envelope(t, 0.1, 0.35, 0.6, 0.8);
        p.leftWing = p.rightWing = 150 * stretch + 6 * wave(t, 3) * stretch;
        p.squash = 1 + 0.08 * stretch;
        p.beak = 0.9 * envelope(t, 0.2, 0.35, 0.55, 0.65);
        // At the peak eyes fall to 0.05, below 0.2, so the yawn shows shut eyes.
        p.eyes = 1 - 0.95 * envelope(t, 0.15, 0.3, 0.6, 0.75);
        p.tilt = 2 * wave(t, 1) * stretch;
        p.brow = 0.4 * stretch;
        return p;
    });

    // A glance at the calendar beside him, with a little nod.
    g.add(QStringLiteral("IdleGlance"), 24, [](double t) {
        Pose p;
        const double look = envelope(t, 0.1, 0.25, 0.7, 0.85);
        p.lookX = -1.0 * look;
        p.lookY = 0.2 * look;
        p.tilt = -6 * look;
        // Positive y is down: two 2-unit dips make a double nod.
        p.y = 2 * envelope(t, 0.4, 0.45, 0.45, 0.5) + 2 * envelope(t, 0.52, 0.57, 0.57, 0.62);
        p.eyes = blinkAt(t, 0.92);
        p.brow = 0.3 * look;
        return p;
    });

    g.add(QStringLiteral("Speak"), 8, [](double t) {
        Pose p;
        static const double beak[8] = {0.15, 0.7, 1.0, 0.45, 0.85, 0.25, 0.6, 0.1};
        // Eight frames have t = i/7, so t × 7 + 0.5 rounds to i despite floating error, and the
        // min keeps the index at 7 or below.
        p.beak = beak[std::min(7, int(t * 7 + 0.5))];
        p.squash = 1 + 0.02 * p.beak;
        p.brow = 0.25;
        p.tilt = 1.5 * wave(t, 1);
        return p;
    });

    for (int direction : {-1, 1}) {
        g.add(direction < 0 ? QStringLiteral("WalkLeft") : QStringLiteral("WalkRight"), 8,
              [direction](double t) {
            Pose p;
            // Frames have t = i/7, so t × 7/8 = i/8. The eight frames cover one stride in eighths,
            // and frame 7 leads straight back into frame 0 without repeating it.
            const double step = wave(t * 7.0 / 8.0, 1); // one full stride over the loop
            // Each foot lifts only on its half of the stride. The body rises twice per stride,
            // once for each step.
            p.leftFoot = std::max(0.0, step) * 8;
            p.rightFoot = std::max(0.0, -step) * 8;
            p.y = -std::abs(step) * 4;
            p.x = direction * 2;
            p.tilt = direction * 5 + step * 6;
            p.squash = 1 + 0.03 * std::abs(step);
            p.lookX = direction * 0.9;
            // The wings swing against the feet, as arms do.
            p.leftWing = 22 + 16 * step;
            p.rightWing = 22 - 16 * step;
            p.brow = 0.3;
            p.beak = 0.1;
            return p;
        });
    }

    g.add(QStringLiteral("Pleased"), 20, [](double t) {
        Pose p;
        const double joy = envelope(t, 0.05, 0.2, 0.8, 0.95);
        p.happyEyes = joy > 0.3;
        p.leftWing = p.rightWing = 120 * joy + 15 * wave(t, 3) * joy;
        // One sine over t = 0.25 to 0.75, clipped to its positive half, so the hop takes 0.25 to
        // 0.5. The squash term before it is a crouch at about 0.24.
        const double hop = std::max(0.0, std::sin(clamp01((t - 0.25) / 0.5) * 2 * M_PI));
        p.y = -8 * hop;
        p.squash = 1 + 0.08 * hop - 0.06 * envelope(t, 0.18, 0.24, 0.24, 0.3);
        p.beak = 0.35 * joy;
        p.prop = Prop::Sparkles;
        p.propPhase = t;
        return p;
    });

    g.add(QStringLiteral("Search"), 28, [](double t) {
        Pose p;
        const double hold = envelope(t, 0.0, 0.15, 0.85, 1.0);
        // The glass appears only once hold passes 0.4, while the wing is above 38 degrees.
        p.prop = hold > 0.4 ? Prop::Glass : Prop::None;
        p.rightWing = 95 * hold;
        // One and a half sweeps while held, with the head tilting the same way.
        const double scan = wave(clamp01((t - 0.15) / 0.7), 1.5);
        p.lookX = 0.9 * scan * hold;
        p.lookY = 0.3 * hold;
        p.tilt = 6 * scan * hold;
        p.brow = 0.6 * hold;
        p.eyes = blinkAt(t, 0.9);
        return p;
    });

    g.add(QStringLiteral("Explain"), 24, [](double t) {
        Pose p;
        const double right = envelope(t, 0.0, 0.15, 0.45, 0.6);
        // The two wing envelopes overlap between 0.35 and 0.6, so the second wing rises as the
        // first one falls.
        const double left = envelope(t, 0.35, 0.5, 0.85, 1.0);
        p.rightWing = 80 * right + 8 * wave(t, 2) * right;
        p.leftWing = 80 * left + 8 * wave(t, 2) * left;
        p.tilt = 4 * right - 4 * left;
        p.lookX = 0.4 * right - 0.4 * left;
        p.brow = 0.7 * envelope(t, 0.05, 0.2, 0.8, 0.95);
        p.beak = 0.3 * envelope(t, 0.1, 0.2, 0.3, 0.4) + 0.3 * envelope(t, 0.55, 0.65, 0.75, 0.85);
        p.prop = Prop::Exclaim;
        p.propPhase = t;
        return p;
    });

    g.add(QStringLiteral("Read"), 30, [](double t) {
        Pose p;
        const double hold = envelope(t, 0.0, 0.12, 0.88, 1.0);
        // The book shows only once hold passes 0.3.
        p.prop = hold > 0.3 ? Prop::Book : Prop::None;
        p.propPhase = t;
        p.leftWing = p.rightWing = 40 * hold;
        p.lookY = 0.9 * hold;
        // fmod(x × 2, 1) runs 0 to 1 twice, so the eyes sweep from -0.7 to 0.7 and jump back,
        // reading two lines.
        p.lookX = hold * (-0.7 + 1.4 * std::fmod(clamp01((t - 0.12) / 0.76) * 2, 1.0));
        p.eyes = 1 - 0.25 * hold;
        p.tilt = 3 * hold;
        return p;
    });

    g.add(QStringLiteral("Decline"), 22, [](double t) {
        Pose p;
        const double no = envelope(t, 0.05, 0.2, 0.75, 0.9);
        // Two and a half shakes, with the eyes turning against the head.
        p.tilt = 8 * wave(t, 2.5) * no;
        p.lookX = -0.6 * wave(t, 2.5) * no;
        p.brow = -0.9 * no;
        p.blush = false;
        p.rightWing = 70 * no + 20 * wave(t, 3) * no;
        p.leftWing = 10 * no;
        return p;
    });

    g.add(QStringLiteral("Greet"), 22, [](double t) {
        Pose p;
        const double up = envelope(t, 0.0, 0.15, 0.8, 0.95);
        p.rightWing = 130 * up + 22 * wave(t, 3) * up;
        p.tilt = -3 * up;
        // Happy eyes only in the middle of the wave, while the wing is more than half raised.
        p.happyEyes = up > 0.5 && t > 0.3 && t < 0.7;
        p.brow = 0.5 * up;
        p.beak = 0.4 * envelope(t, 0.2, 0.3, 0.5, 0.6);
        return p;
    });

    g.add(QStringLiteral("Confused"), 24, [](double t) {
        Pose p;
        const double puzzle = envelope(t, 0.0, 0.2, 0.8, 1.0);
        p.tilt = 12 * puzzle;
        // The left wing reaches 150 degrees, above the head; from 0.3 to 0.7 it also waggles four
        // times.
        p.leftWing = 150 * envelope(t, 0.15, 0.3, 0.7, 0.85); // scratching the head
        p.leftWing += 8 * wave(t, 4) * envelope(t, 0.3, 0.35, 0.65, 0.7);
        p.lookX = 0.6 * puzzle;
        p.lookY = -0.7 * puzzle;
        p.brow = 0.9 * puzzle;
        p.prop = Prop::Question;
        p.propPhase = t;
        return p;
    });

    g.add(QStringLiteral("Suggest"), 24, [](double t) {
        Pose p;
        const double idea = envelope(t, 0.1, 0.3, 0.85, 1.0);
        p.rightWing = 150 * idea;
        p.lookX = 0.6 * idea;
        p.lookY = -0.9 * idea;
        p.brow = 1.0 * idea;
        p.beak = 0.5 * envelope(t, 0.3, 0.4, 0.5, 0.6);
        // A 4-unit bob as the idea comes.
        p.y = -4 * envelope(t, 0.3, 0.38, 0.38, 0.46);
        p.prop = Prop::Bulb;
        p.propPhase = t;
        return p;
    });

    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform lets it run without a display; the GUI application is still needed
    // for painting text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    // Exit code 2 means wrong usage and 1 means the file could not be written.
    if (args.size() < 2 || args.size() > 3) {
        qWarning("usage: vocadia-maxgen <output.acs> [contact-sheet.png]");
        return 2;
    }
    const CharacterFile max = makeMax();
    if (!writeCharacterFile(args.at(1), max)) {
        qWarning("cannot write %s", qPrintable(args.at(1)));
        return 1;
    }
    if (args.size() == 3) {
        QStringList names = max.animations.keys();
        // Rows follow the animation names in alphabetical order.
        names.sort();
        int columns = 0;
        for (const QString &name : names)
            columns = std::max(columns, int(max.animations[name].frames.size()));
        // At most 16 columns, so a 30-frame animation such as Idle wraps onto ceil(30/16) = 2
        // rows.
        columns = std::min(columns, 16);
        int rows = 0;
        for (const QString &name : names)
            rows += (int(max.animations[name].frames.size()) + columns - 1) / columns;
        QImage sheet(columns * Side, rows * Side, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(0xdd, 0xe4, 0xee));
        QPainter p(&sheet);
        // Frames are 256 pixels and are drawn into 128-pixel cells, so smooth scaling keeps the
        // halved art clean.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        int row = 0;
        for (const QString &name : names) {
            const auto &frames = max.animations[name].frames;
            for (int i = 0; i < frames.size(); ++i) {
                // Frame i goes to column i % columns on row row + i / columns; the name is written
                // only in each animation's first cell.
                const QRect cell((i % columns) * Side, (row + i / columns) * Side, Side, Side);
                p.drawImage(cell, max.frame(frames.at(i)));
                if (i == 0)
                    p.drawText(cell.adjusted(2, 2, 0, 0), name);
            }
            row += (int(frames.size()) + columns - 1) / columns;
        }
        sheet.save(args.at(2));
    }
    return 0;
}
