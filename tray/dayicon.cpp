/*
 * Paints a calendar leaf with a red cap and the day number at six pixel sizes into one QIcon, so a
 * panel can take the size it needs.
 */
#include "tray/dayicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon dayIcon(int day)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        const QRectF leaf(s * 0.08, s * 0.1, s * 0.84, s * 0.82);
        // The outline is at least 1 pixel wide and grows by s / 24, giving 2 at size 48.
        p.setPen(QPen(QColor(0x33, 0x33, 0x33), qMax(1.0, s / 24)));
        p.setBrush(Qt::white);
        p.drawRoundedRect(leaf, s * 0.12, s * 0.12);
        QPainterPath top;
        top.addRoundedRect(QRectF(leaf.left(), leaf.top(), leaf.width(), s * 0.28), s * 0.12, s * 0.12);
        // The square rect covers the lower half of the rounded cap, so only its top corners stay
        // rounded; simplified merges the two into one outline.
        top.addRect(QRectF(leaf.left(), leaf.top() + s * 0.14, leaf.width(), s * 0.14));
        p.setBrush(QColor(0xd6, 0x30, 0x30));
        p.drawPath(top.simplified());
        p.setPen(QColor(0x22, 0x22, 0x22));
        QFont font(QStringLiteral("Arial"));
        // Never below 7 pixels: at size 16, 0.48 × 16 = 7.68 gives 7.
        font.setPixelSize(qMax(7, int(s * 0.48)));
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(leaf.left(), leaf.top() + s * 0.26, leaf.width(), leaf.height() - s * 0.26),
                   Qt::AlignCenter, QString::number(day));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
