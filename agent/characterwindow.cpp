#include "agent/characterwindow.h"

#include "agent/listenkey.h"
#include "ui/platform.h"

#include <QBitmap>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLine>

#include <cmath>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace {

constexpr Qt::WindowFlags FloatingFlags = Qt::Tool | Qt::FramelessWindowHint
    | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;

// Through XWayland, a window the program moves must not be managed by the compositor.
Qt::WindowFlags floatingFlags(Qt::WindowFlags extra = {})
{
    return FloatingFlags | extra | (Platform::underXWayland() ? Qt::X11BypassWindowManagerHint : Qt::WindowFlags());
}

void makeFloating(QWidget *w)
{
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
}

// The picture at half its width and height, each pixel the mean of the four it replaces
// (in premultiplied colour, so see-through pixels do not darken their neighbours). Qt's
// smooth scaling would paint it through its helper threads, waking them for every frame.
QImage halved(const QImage &picture)
{
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage half(source.width() / 2, source.height() / 2, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < half.height(); ++y) {
        const auto *top = reinterpret_cast<const QRgb *>(source.constScanLine(2 * y));
        const auto *bottom = reinterpret_cast<const QRgb *>(source.constScanLine(2 * y + 1));
        auto *out = reinterpret_cast<QRgb *>(half.scanLine(y));
        for (int x = 0; x < half.width(); ++x) {
            const QRgb a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
            const auto mean = [&](int shift) {
                return ((((a >> shift) & 0xff) + ((b >> shift) & 0xff) + ((c >> shift) & 0xff)
                         + ((d >> shift) & 0xff) + 2) / 4) << shift;
            };
            out[x] = mean(24) | mean(16) | mean(8) | mean(0);
        }
    }
    return half;
}

// Draws picture at the painter's top left. Qt's raster engine hands a picture of more than
// about a hundred rows to helper threads, waking them at every frame; bands of 64 rows are
// drawn on this thread alone.
void drawInBands(QPainter &p, const QPixmap &picture)
{
    const qreal ratio = picture.devicePixelRatio();
    if (ratio != std::floor(ratio)) {
        p.drawPixmap(0, 0, picture);
        return;
    }
    constexpr int Band = 64;
    for (int top = 0; top < picture.height(); top += Band) {
        const int rows = qMin(Band, picture.height() - top);
        p.drawPixmap(QRectF(0, top / ratio, picture.width() / ratio, rows / ratio), picture,
                     QRectF(0, top, picture.width(), rows));
    }
}

} // namespace

bool CharacterWindow::desktopComposites()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true; // Wayland always composites; offscreen has nothing to cut
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenNumber = screen ? int(QGuiApplication::screens().indexOf(screen)) : 0;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        free(owner);
    }
    free(atom);
    return owned;
}

CharacterWindow::CharacterWindow(const QSize &size)
    : QWidget(nullptr, floatingFlags())
    , m_shaped(!desktopComposites())
    , m_listenKey(new ListenKey(this))
{
    connect(m_listenKey, &ListenKey::changed, this, &CharacterWindow::listenKey);
    setObjectName(QStringLiteral("agentCharacter"));
    makeFloating(this);
    setFixedSize(size);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
}

CharacterWindow::Frame CharacterWindow::prepare(QImage image) const
{
    Frame frame;
    if (image.isNull())
        return frame;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (image.size() == pixels * 2)
        image = halved(image);
    else if (image.size() != pixels)
        image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (m_shaped) {
        // Without a compositor half-transparent pixels would show over black: every pixel
        // is made either solid, in its own colour, or cut away.
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qAlpha(line[x]) >= 128 ? (line[x] | 0xff000000u) : 0u;
        }
        // Solid or nothing, every pixel is already its own premultiplied value: so marked,
        // the picture needs no conversion on its way to the screen, which Qt would otherwise
        // spread over its worker threads, waking them for each new frame.
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        // The outline is in the window's own (logical) pixels, whatever the screen's density.
        const QImage outline = image.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        frame.outline = QRegion(QBitmap::fromImage(outline.createAlphaMask()));
        // An empty mask would mean no mask at all, a black square; a region wholly outside
        // the window shows nothing instead.
        if (frame.outline.isEmpty())
            frame.outline = QRegion(-1, -1, 1, 1);
    } else {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    frame.picture = QPixmap::fromImage(std::move(image));
    frame.picture.setDevicePixelRatio(ratio);
    return frame;
}

void CharacterWindow::setFrame(const Frame &frame)
{
    if (frame.picture.cacheKey() == m_frame.cacheKey())
        return;
    m_frame = frame.picture;
    if (m_shaped)
        setMask(frame.outline);
    update();
}

void CharacterWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The frame covers the whole window and brings its own transparency: copied, not blended.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    drawInBands(p, m_frame);
}

void CharacterWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_grab = event->globalPosition().toPoint() - pos();
        m_dragging = true;
    }
}

void CharacterWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        emit dragged(event->globalPosition().toPoint() - m_grab);
}

void CharacterWindow::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

void CharacterWindow::contextMenuEvent(QContextMenuEvent *event)
{
    emit menuRequested(event->globalPos());
}

void CharacterWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_ScrollLock) {
        m_listenKey->press(*event);
        return;
    }
    // The menu is reachable without a mouse: the Menu key, Shift+F10, Enter or Space.
    const bool menuKey = event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier)
        || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_Space;
    if (menuKey)
        emit menuRequested(mapToGlobal(rect().center()));
    else
        QWidget::keyPressEvent(event);
}

void CharacterWindow::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_ScrollLock) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    m_listenKey->release(*event);
}

void CharacterWindow::focusOutEvent(QFocusEvent *event)
{
    // The key's release goes to another window now: listening ends here.
    m_listenKey->lost();
    QWidget::focusOutEvent(event);
}

// ---- The balloon ----

namespace {
constexpr int MaxTextWidth = 240;
constexpr int MaxLines = 6;   // a longer speech scrolls, keeping the voice's line in view
constexpr int LayoutStretch = 2000; // characters laid out at a time
constexpr int Padding = 10;
constexpr int Tail = 14;
constexpr int Corner = 12;
const QColor BalloonFill(255, 255, 225);
const QColor BalloonLine(40, 40, 40);
} // namespace

BalloonWindow::BalloonWindow()
    : QWidget(nullptr, floatingFlags(Qt::WindowTransparentForInput))
    , m_font(QStringLiteral("Comic Sans MS"), 10)
    , m_shaped(!CharacterWindow::desktopComposites())
{
    setObjectName(QStringLiteral("agentBalloon"));
    makeFloating(this);
}

QRect BalloonWindow::textRect() const
{
    const int top = m_tailDown ? Padding : Padding + Tail;
    return QRect(Padding, top, width() - 2 * Padding, height() - 2 * Padding - Tail);
}

void BalloonWindow::layOut(int from)
{
    // A long text is laid out a stretch at a time, from the line the voice is on: laying out
    // a message of a hundred pages would keep the window from its events for a while.
    m_layoutStart = from;
    m_layout.clearLayout();
    m_layout.setText(m_text.mid(from, LayoutStretch));
    m_layout.setFont(m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    m_layout.beginLayout();
    for (;;) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(MaxTextWidth);
        line.setPosition(QPointF(0, m_layout.lineCount() > 1
                                        ? m_layout.lineAt(m_layout.lineCount() - 2).rect().bottom()
                                        : 0));
    }
    m_layout.endLayout();
    m_firstLine = 0;
}

void BalloonWindow::present(const QString &text, const QRect &character)
{
    m_text = text;
    m_revealed = 0;
    const QFontMetrics metrics(m_font);
    layOut(0);
    qreal widest = 0;
    for (int i = 0; i < m_layout.lineCount(); ++i)
        widest = qMax(widest, m_layout.lineAt(i).naturalTextWidth());
    const int lines = qBound(1, m_layout.lineCount(), MaxLines);
    const QSize size(qMax(int(std::ceil(widest)), 40) + 2 * Padding,
                     lines * metrics.lineSpacing() + 2 * Padding + Tail);

    const QScreen *screen = QGuiApplication::screenAt(character.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);

    // Above the character when there is room, below it otherwise; always wholly on screen.
    m_tailDown = character.top() - size.height() >= area.top();
    int x = character.center().x() - size.width() / 2;
    int y = m_tailDown ? character.top() - size.height() + 4 : character.bottom() - 4;
    x = qBound(area.left(), x, qMax(area.left(), area.right() - size.width() + 1));
    y = qBound(area.top(), y, qMax(area.top(), area.bottom() - size.height() + 1));
    m_tailX = qBound(Corner + Tail, character.center().x() - x, size.width() - Corner - Tail);

    setGeometry(QRect(QPoint(x, y), size));
    m_body = QPixmap();
    if (m_shaped) {
        QBitmap shape(size);
        shape.fill(Qt::color0);
        QPainter p(&shape);
        p.setPen(Qt::color1);
        p.setBrush(Qt::color1);
        p.drawRoundedRect(QRect(0, m_tailDown ? 0 : Tail, size.width(), size.height() - Tail), Corner, Corner);
        p.drawPolygon(QPolygon({QPoint(m_tailX - Tail, m_tailDown ? size.height() - Tail : Tail),
                                QPoint(m_tailX + Tail / 2, m_tailDown ? size.height() - Tail : Tail),
                                QPoint(m_tailX, m_tailDown ? size.height() : 0)}));
        setMask(shape);
    }
    setAccessibleName(text);
    update();
}

void BalloonWindow::reveal(int characters)
{
    if (characters == m_revealed)
        return;
    m_revealed = characters;
    // The line holding the last word heard is the balloon's last visible line.
    const int at = qMax(0, characters - 1) - m_layoutStart;
    QTextLine current = m_layout.lineForTextPosition(qBound(0, at, qMax(0, m_layout.text().size() - 1)));
    // Near the end of the stretch laid out, the next one is laid out from the current line
    // (the last line of a stretch may end inside a word).
    const bool more = m_layoutStart + m_layout.text().size() < m_text.size();
    if (more && current.isValid() && current.lineNumber() >= m_layout.lineCount() - 2) {
        const int keep = qMax(0, current.lineNumber() - MaxLines + 1);
        layOut(m_layoutStart + m_layout.lineAt(keep).textStart());
        current = m_layout.lineForTextPosition(qMax(0, characters - 1 - m_layoutStart));
    }
    if (current.isValid())
        m_firstLine = qMax(0, current.lineNumber() - MaxLines + 1);
    update();
}

QPixmap BalloonWindow::drawBody() const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap body(size() * ratio);
    body.setDevicePixelRatio(ratio);
    body.fill(Qt::transparent);
    QPainter p(&body);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = m_tailDown ? QRectF(0.5, 0.5, width() - 1, height() - Tail - 1)
                                    : QRectF(0.5, Tail + 0.5, width() - 1, height() - Tail - 1);
    QPainterPath path;
    path.addRoundedRect(frame, Corner, Corner);
    QPolygonF tail;
    if (m_tailDown)
        tail << QPointF(m_tailX - Tail, frame.bottom() - 1) << QPointF(m_tailX + Tail / 2.0, frame.bottom() - 1)
             << QPointF(m_tailX, height() - 0.5);
    else
        tail << QPointF(m_tailX - Tail, frame.top() + 1) << QPointF(m_tailX + Tail / 2.0, frame.top() + 1)
             << QPointF(m_tailX, 0.5);
    QPainterPath tailPath;
    tailPath.addPolygon(tail);
    tailPath.closeSubpath();
    path = path.united(tailPath);

    p.setPen(QPen(BalloonLine, 1.2));
    p.setBrush(BalloonFill);
    p.drawPath(path);
    return body;
}

void BalloonWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The balloon itself is drawn once per text; each word heard only adds its letters.
    if (m_body.isNull() || m_body.size() != size() * devicePixelRatioF())
        m_body = drawBody();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    drawInBands(p, m_body);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    p.setPen(Qt::black);
    const QRect area = textRect();
    p.setClipRect(area);
    const qreal scrolled = m_firstLine < m_layout.lineCount() ? m_layout.lineAt(m_firstLine).y() : 0;
    for (int i = m_firstLine; i < m_layout.lineCount() && i < m_firstLine + MaxLines; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        const int shown = qBound(0, m_revealed - m_layoutStart - line.textStart(), line.textLength());
        if (shown <= 0)
            break;
        // Only the words heard so far: the line is cut where the voice has got to.
        const qreal cut = line.cursorToX(line.textStart() + shown);
        p.save();
        p.setClipRect(QRectF(area.left(), area.top() + line.y() - scrolled, cut + 1, line.height()),
                      Qt::IntersectClip);
        line.draw(&p, QPointF(area.left(), area.top() - scrolled));
        p.restore();
    }
}
