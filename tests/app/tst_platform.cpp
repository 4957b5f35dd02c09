// The platform choice on a Wayland desktop: XWayland when it is there, never over the
// user's own QT_QPA_PLATFORM.
#include "ui/platform.h"

#include <QtTest>

// Sets WAYLAND_DISPLAY, DISPLAY and QT_QPA_PLATFORM for each row, then checks which argument list
// Platform::applicationArguments builds from a fixed argv. "-platform xcb" is expected only when a
// Wayland session and an X display are both present and the user set no platform.
class tst_platform : public QObject {
    Q_OBJECT

private slots:
    void xcbOnlyWhereXWaylandRunsAndTheUserChoseNothing_data()
    {
        // The value "-" means the variable is removed from the environment. An empty value is
        // still set, as the "empty WAYLAND_DISPLAY" row needs.
        QTest::addColumn<QByteArray>("wayland");  // WAYLAND_DISPLAY; "-" unset
        QTest::addColumn<QByteArray>("display");  // DISPLAY
        QTest::addColumn<QByteArray>("platform"); // QT_QPA_PLATFORM
        QTest::addColumn<QStringList>("arguments");
        const QStringList plain{"vocadia", "/n"};
        // The two words go between the program name and the user's own arguments, so "/n" stays
        // last.
        const QStringList xcb{"vocadia", "-platform", "xcb", "/n"};
        QTest::newRow("Wayland with XWayland") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("-") << xcb;
        QTest::newRow("Wayland without XWayland") << QByteArray("wayland-0") << QByteArray("-") << QByteArray("-") << plain;
        QTest::newRow("X11 desktop") << QByteArray("-") << QByteArray(":0") << QByteArray("-") << plain;
        QTest::newRow("user chose wayland") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("wayland") << plain;
        QTest::newRow("user chose offscreen") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("offscreen") << plain;
        // WAYLAND_DISPLAY is set but empty: this counts as no Wayland session, so no xcb is added
        // even though DISPLAY is set.
        QTest::newRow("empty WAYLAND_DISPLAY") << QByteArray("") << QByteArray(":0") << QByteArray("-") << plain;
    }
    void xcbOnlyWhereXWaylandRunsAndTheUserChoseNothing()
    {
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, platform);
        // "-" unsets the variable; any other value, including an empty one, is put into the
        // environment as it stands.
        const auto set = [](const char *name, const QByteArray &value) {
            if (value == "-")
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        // Only QT_QPA_PLATFORM is saved and put back; WAYLAND_DISPLAY and DISPLAY keep the last
        // row's values.
        const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
        set("WAYLAND_DISPLAY", wayland);
        set("DISPLAY", display);
        set("QT_QPA_PLATFORM", platform);
        // Writable char arrays, because argv is char** and a string literal may not bind to it.
        // The count passed below is 2, so the trailing nullptr is not counted.
        char program[] = "vocadia";
        char quiet[] = "/n";
        char *argv[] = {program, quiet, nullptr};
        QStringList arguments;
        // The returned byte arrays are decoded with the local 8-bit codec, so they can be compared
        // with the QStringList column.
        for (const QByteArray &argument : Platform::applicationArguments(2, argv))
            arguments << QString::fromLocal8Bit(argument);
        // Put back before QTEST, because a failed comparison returns from the function at once.
        qputenv("QT_QPA_PLATFORM", saved);
        QTEST(arguments, "arguments");
    }
};

QTEST_MAIN(tst_platform)
#include "tst_platform.moc"
