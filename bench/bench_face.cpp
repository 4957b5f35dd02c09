// Prints what the calendar face costs: one drag step (the window moves and its position is
// stored), one paint of the whole face, and drawing and writing the six skins. Run by hand:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_face      (QT_SCALE_FACTOR=2 for 192 dpi)
#include "ui/fonts.h"
#include "face/frm_main.h"
#include "face/skins.h"
#include "gifwriter.h"
#include "skinart.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    for (const char *sub : {"config", "data", "home"})
        QDir(home.path()).mkpath(QLatin1String(sub));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    qputenv("VOCADIA_HOME", QFile::encodeName(home.path() + "/home"));
    QApplication app(argc, argv);
    mapDesignFonts();

    QElapsedTimer timer;
    timer.start();
    SkinArt::installMissing(Skins::folder(), true);
    std::printf("draw and write the six skins: %.1f ms\n", timer.nsecsElapsed() / 1e6);

    frm_main window;
    window.applySkin();
    window.show();
    // Painting a window that never showed measures nothing worth printing.
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the calendar window was never shown\n");
        return 1;
    }

    constexpr int Paints = 200;
    timer.restart();
    for (int i = 0; i < Paints; ++i)
        window.grab();
    std::printf("paint the face (%.0fx): %.3f ms\n", window.devicePixelRatioF(),
                timer.nsecsElapsed() / 1e6 / Paints);

    constexpr int Steps = 200;
    const QPoint grab(5, 150);
    QTest::mousePress(window.picture1, Qt::LeftButton, {}, grab);
    timer.restart();
    for (int i = 0; i < Steps; ++i)
        QTest::mouseMove(window.picture1, grab + QPoint(1, 0));
    std::printf("one drag step, position stored: %.3f ms\n", timer.nsecsElapsed() / 1e6 / Steps);
    QTest::mouseRelease(window.picture1, Qt::LeftButton, {}, grab);
    return 0;
}
