#include "face/skinpicture.h"

#include "ui/twips.h"

#include <QImageReader>
#include <QPainter>

namespace {
// The skins are drawn at 96 dpi: 15 twips to their pixel.
constexpr int TwipsPerSkinPixel = 15;
} // namespace

SkinPicture::SkinPicture(QWidget *parent)
    : QLabel(parent)
{
}

bool SkinPicture::load(const QString &file)
{
    if (file.isEmpty())
        return false;
    QImageReader reader(file);
    QImage image = reader.read();
    if (image.isNull())
        return false;
    // An opaque skin is copied to the screen as it is; only one with see-through pixels
    // has to be blended, which Qt spreads over its worker threads at every repaint.
    m_image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                            : QImage::Format_RGB32);
    m_file = file;
    m_scaled = QPixmap();
    update();
    return true;
}

void SkinPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Without a skin the text still needs a dark ground to be read on.
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    const QSize logical(Twips::toPixelsX(m_image.width() * TwipsPerSkinPixel, this),
                        Twips::toPixelsY(m_image.height() * TwipsPerSkinPixel, this));
    const qreal ratio = devicePixelRatioF();
    const QSize device = (QSizeF(logical) * ratio).toSize();
    if (m_scaled.isNull() || m_scaled.size() != device || m_scaled.devicePixelRatio() != ratio) {
        m_scaled = device == m_image.size()
            ? QPixmap::fromImage(m_image)
            : QPixmap::fromImage(m_image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
    }
    painter.drawPixmap(0, 0, m_scaled);
}
