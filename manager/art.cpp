/*
 * Paints the Appointment Manager's pictures with QPainter at run time instead of loading image
 * files: a gradient background scaled to the window, and 64-pixel disc icons for the save and
 * close buttons.
 */
#include "manager/art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace ManagerArt {

QPixmap backgroundPicture(const QSize &size)
{
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0.0, QColor(214, 228, 250));
    sky.setColorAt(1.0, QColor(150, 182, 228));
    p.fillRect(picture.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    // The panels are laid out on a 485 by 488 grid and scaled to the real size, so a window twice
    // as wide doubles every x and width.
    const double sx = size.width() / 485.0, sy = size.height() / 488.0;
    for (const QRectF &r : {QRectF(6, 2, 236, 276), QRectF(242, 2, 238, 276), QRectF(6, 282, 474, 170)})
        p.drawRoundedRect(QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy), 10, 10);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(60, 90, 150), 2));
    // The 2-pixel pen is centred on a rectangle inset by one pixel, so the whole border stays
    // inside the picture.
    p.drawRect(QRectF(1, 1, size.width() - 2, size.height() - 2));
    return picture;
}

QIcon discIcon(const QColor &colour, bool tick)
{
    QPixmap icon(64, 64);
    // The icon starts transparent, so the corners outside the disc show whatever lies behind it.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc is lighter towards the upper left and darker at its rim.
    QRadialGradient shade(QPointF(24, 22), 40);
    shade.setColorAt(0, colour.lighter(150));
    shade.setColorAt(1, colour.darker(130));
    p.setBrush(shade);
    p.setPen(QPen(colour.darker(180), 2));
    p.drawEllipse(QRectF(4, 4, 56, 56));
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (tick) {
        QPainterPath path;
        path.moveTo(18, 33);
        path.lineTo(28, 43);
        path.lineTo(46, 21);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    } else {
        p.drawLine(QPointF(21, 21), QPointF(43, 43));
        p.drawLine(QPointF(43, 21), QPointF(21, 43));
    }
    return QIcon(icon);
}

} // namespace ManagerArt
