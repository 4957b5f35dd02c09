#pragma once
// picture1 of the calendar: the skin picture at its natural size (its pixels taken at 96 dpi,
// so it covers the same twips on every screen), scaled smoothly to the screen's resolution.

#include <QImage>
#include <QLabel>
#include <QPixmap>

class SkinPicture : public QLabel {
    Q_OBJECT

public:
    explicit SkinPicture(QWidget *parent = nullptr);

    // Shows the picture in file. A file that cannot be read leaves the picture as it was.
    bool load(const QString &file);
    bool hasSkin() const { return !m_image.isNull(); }
    // The file of the picture shown, empty while there is none.
    QString skinFile() const { return m_file; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QString m_file;
    QPixmap m_scaled; // m_image at the screen's resolution, made again when that changes
};
