// Where the windows that keep themselves on top open, and where the character's home is,
// for calendars all over a 1366 x 768 screen: neither window covers the calendar or the
// character (with the room of his word balloon) where the screen has room, and the
// character stays on the screen.
#include "agent/speechrules.h"
#include "ui/placement.h"

#include <QtTest>

namespace {

const QRect Screen(0, 0, 1366, 768);
// The calendar, the character Max and the two windows in pixels at 15 twips a pixel.
const QSize Calendar(3735 / 15, 3225 / 15);
const QSize Character(128, 128);
const QSize Announcement(8205 / 15, 2385 / 15);
const QSize EarlyWarnings(5730 / 15, 4065 / 15);

QPoint home(const QPoint &calendar)
{
    const auto formula = homePosition(QRectF(calendar.x() * 15.0, calendar.y() * 15.0, Calendar.width() * 15.0,
                                             Calendar.height() * 15.0),
                                      Character, 15, 15);
    return Placement::insideScreen(formula.value_or(QPoint()), Character, Screen);
}

} // namespace

class tst_placement : public QObject {
    Q_OBJECT

private slots:
    void windowsLeaveCalendarAndCharacterInView_data()
    {
        QTest::addColumn<QPoint>("calendar");
        QTest::addColumn<QPoint>("character");    // his home
        QTest::addColumn<QPoint>("announcement"); // frm_message
        QTest::addColumn<QPoint>("earlyWarnings");  // frm_early

        // The first start puts the calendar at the corner where both windows were designed
        // to open: they go to the other top corner.
        QTest::newRow("top left corner") << QPoint(0, 0) << QPoint(252, 91) << QPoint(819, 0) << QPoint(984, 0);
        QTest::newRow("middle") << QPoint(500, 300) << QPoint(752, 391) << QPoint(0, 0) << QPoint(0, 0);
        // The formula would put him at 1369, beyond the screen's 1366 pixels.
        QTest::newRow("right edge") << QPoint(1117, 0) << QPoint(1238, 91) << QPoint(0, 0) << QPoint(0, 0);
        QTest::newRow("bottom right corner") << QPoint(1117, 553) << QPoint(1238, 640) << QPoint(0, 0)
                                             << QPoint(0, 0);
        // Near the bottom his home would reach 4 pixels below the screen.
        QTest::newRow("bottom left corner") << QPoint(0, 553) << QPoint(252, 640) << QPoint(0, 0) << QPoint(0, 0);
        // Near the top edge the balloon room above him reaches off the screen.
        QTest::newRow("top, a little right") << QPoint(200, 10) << QPoint(452, 101) << QPoint(819, 0)
                                             << QPoint(984, 0);
        QTest::newRow("top right, character clamped") << QPoint(1000, 0) << QPoint(1238, 91) << QPoint(0, 0)
                                                      << QPoint(0, 0);
        // Dragged off the screen: he stays on it.
        QTest::newRow("off the left edge") << QPoint(-600, -400) << QPoint(0, 0) << QPoint(819, 0) << QPoint(984, 0);
        QTest::newRow("off the bottom") << QPoint(400, 900) << QPoint(652, 640) << QPoint(0, 0) << QPoint(0, 0);
    }

    void windowsLeaveCalendarAndCharacterInView()
    {
        QFETCH(QPoint, calendar);
        QFETCH(QPoint, character);
        const QPoint standsAt = home(calendar);
        QCOMPARE(standsAt, character);
        QVERIFY(Screen.contains(QRect(standsAt, Character)));

        const QList<QRect> keepClear = {QRect(calendar, Calendar),
                                        Placement::withBalloonRoom(QRect(standsAt, Character))};
        QFETCH(QPoint, announcement);
        QFETCH(QPoint, earlyWarnings);
        const struct {
            const char *name;
            QSize size;
            QPoint expected;
        } windows[] = {{"frm_message", Announcement, announcement}, {"frm_early", EarlyWarnings, earlyWarnings}};
        for (const auto &w : windows) {
            const QPoint at = Placement::clearSpot(Screen, w.size, keepClear);
            QVERIFY2(Screen.contains(QRect(at, w.size)), w.name);
            QVERIFY2(!Placement::covers(QRect(at, w.size), keepClear), w.name);
            QCOMPARE(at, w.expected);
        }
    }

    // A screen with no clear place: the window covers the least it can, and stays on it.
    void crowdedScreenCoversTheLeast()
    {
        const QRect small(0, 0, 600, 400);
        const QList<QRect> keepClear = {QRect(0, 0, 249, 215), QRect(300, 150, 128, 128)};
        const QPoint at = Placement::clearSpot(small, Announcement, keepClear);
        QVERIFY(small.contains(QRect(at, Announcement)));
        QCOMPARE(at, QPoint(0, 241));
        // A window larger than the screen starts at its top left corner.
        QCOMPARE(Placement::clearSpot(QRect(0, 0, 300, 100), Announcement, {}), QPoint(0, 0));
    }
};

QTEST_MAIN(tst_placement)
#include "tst_placement.moc"
