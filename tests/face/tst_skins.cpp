// The skin installer: its GIF writer, its pictures and the program itself.
#include "face/skins.h"
#include "gifwriter.h"
#include "skinart.h"
#include "settings/paths.h"
#include "testhome.h"

#include <QBuffer>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

namespace {

QImage readGif(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "gif");
    // Decodes from memory, then converts to RGB32 so the result compares pixel for pixel with an
    // RGB32 source.
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

QImage noise(int width, int height, int colours, quint32 seed)
{
    // A fixed seed makes each row's picture the same on every run.
    QRandomGenerator dice(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int n = int(dice.bounded(colours));
            // Each value n gives a distinct red channel, so up to 256 values of n give up to 256
            // distinct colours.
            image.setPixel(x, y, qRgb(n, (n * 7) & 0xFF, 255 - n));
        }
    }
    return image;
}

// Relative luminance and contrast ratio as the accessibility guidelines count them.
double luminance(const QColor &c)
{
    // Channels at or below 0.03928 are scaled linearly, and brighter ones follow the 2.4 power
    // curve.
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 for equal colours up to 21 for white on black: (1 + 0.05) / (0 +
    // 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class tst_skins : public QObject {
    Q_OBJECT
    TestHome m_home;

private slots:
    void init() { m_home.clear(); }

    void gifKeepsUpTo256ColoursExactly_data()
    {
        QTest::addColumn<QImage>("image");
        QImage single(1, 1, QImage::Format_RGB32);
        single.fill(qRgb(12, 34, 56));
        // A single pixel is the smallest picture the encoder has to handle.
        QTest::newRow("one pixel") << single;
        QTest::newRow("two colours") << noise(37, 5, 2, 1);
        // Random pixels fill the 4096-code table many times: the writer must reset it.
        QTest::newRow("256 colours, table resets") << noise(300, 200, 256, 2);
        // Widths such as 251 and 37 are odd, and heights go as low as 3, so rows do not line up
        // with any power of two.
        QTest::newRow("odd sizes, 5 colours") << noise(251, 3, 5, 3);
    }

    void gifKeepsUpTo256ColoursExactly()
    {
        QFETCH(QImage, image);
        const QImage back = readGif(Gif::encode(image));
        QCOMPARE(back.size(), image.size());
        // Up to 256 colours must come back exactly, with no drift at all.
        QCOMPARE(back, image.convertToFormat(QImage::Format_RGB32));
    }

    void skinsSurviveTheirPalette()
    {
        for (const QString &name : Skins::Names) {
            const QImage art = SkinArt::picture(name);
            // Every named skin is drawn at 250 by 215 pixels.
            QCOMPARE(art.size(), QSize(250, 215));
            const QImage back = readGif(Gif::encode(art));
            int worst = 0;
            for (int y = 0; y < art.height(); ++y) {
                for (int x = 0; x < art.width(); ++x) {
                    const QRgb a = art.pixel(x, y), b = back.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            }
            // Skin art can hold more colours than a GIF palette allows, so each channel may drift
            // after the round trip, but by no more than 16.
            QVERIFY2(worst <= 16, qPrintable(name + ": colours drift by " + QString::number(worst)));
        }
        // A name that is not a skin gives a null picture.
        QVERIFY(SkinArt::picture("mauve").isNull());
    }

    void textAndGridReadOnEverySkin()
    {
        // The default colours and the white grid over each day cell of every skin.
        for (const QString &name : Skins::Names) {
            const QImage art = SkinArt::picture(name);
            // Four corner cells and the middle cell of the day grid are sampled on each skin.
            for (const QPoint &cell : {QPoint(28, 55), QPoint(220, 55), QPoint(28, 175), QPoint(220, 175),
                                       QPoint(125, 115)}) {
                const QColor ground = art.pixelColor(cell);
                // Yellow day numbers and the white grid both need a contrast ratio of at least 3
                // against the cell's background.
                QVERIFY2(contrast(Qt::yellow, ground) >= 3.0, qPrintable(name + ": day numbers"));
                QVERIFY2(contrast(Qt::white, ground) >= 3.0, qPrintable(name + ": grid"));
            }
            const QColor header = art.pixelColor(40, 32);
            QVERIFY2(contrast(Qt::green, header) >= 3.0, qPrintable(name + ": weekday letters"));
        }
    }

    void installerWritesTheSixSkins()
    {
        // The skins folder is emptied and remade, so only the two files set up below exist before
        // the installer runs.
        QDir(Skins::folder()).removeRecursively();
        QDir().mkpath(Skins::folder());
        // A picture of the user's own under a skin's name stays.
        QImage own(10, 10, QImage::Format_RGB32);
        own.fill(Qt::magenta);
        QVERIFY(Gif::write(own, Skins::folder() + "/red.gif"));
        // A damaged one is written again.
        QFile damaged(Skins::folder() + "/pink.gif");
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("GIF89a but not really");
        damaged.close();

        QProcess installer;
        installer.start(Paths::companionProgram(Skins::InstallerProgram), {"/Q:A"});
        // The installer gets up to 60 seconds and must then end normally with exit code 0.
        QVERIFY(installer.waitForFinished(60000));
        QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(installer.exitCode(), 0);
        for (const QString &name : Skins::Names) {
            QVERIFY2(Skins::filePresent(name), qPrintable(name));
            const QImage picture(Skins::file(name));
            // The user's 10 by 10 red.gif survives, while every other skin, including the damaged
            // pink one, has the 250 by 215 art.
            QCOMPARE(picture.size(), name == "red" ? QSize(10, 10) : QSize(250, 215));
        }
    }

    void installerReportsAFolderItCannotMake()
    {
        QDir(Skins::folder()).removeRecursively();
        QFile blocker(Skins::folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        QProcess installer;
        installer.start(Paths::companionProgram(Skins::InstallerProgram), {"/q:a"});
        QVERIFY(installer.waitForFinished(60000));
        // When a plain file blocks the folder's place, the installer ends with exit code 1.
        QCOMPARE(installer.exitCode(), 1);
    }
};

QTEST_MAIN(tst_skins)
#include "tst_skins.moc"
