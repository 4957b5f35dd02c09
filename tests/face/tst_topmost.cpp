// Windows that keep themselves above the others: place, size in twips, the on-top hint.
#include "ui/topmost.h"
#include "ui/twips.h"

#include <QWidget>
#include <QtTest>

class tst_topmost : public QObject {
    Q_OBJECT

private slots:
    void placesTheWindowsOfTheTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("twips");
        // At 96 DPI, 6345 by 1215 twips is 423 by 81 pixels, at 15 twips per pixel.
        QTest::newRow("installer") << "frm_wait" << QSize(6345, 1215);
        QTest::newRow("Appointment Manager") << "frm_set" << QSize(7275, 7320);
        QTest::newRow("announcement") << "frm_message" << QSize(8205, 2385);
        QTest::newRow("early warnings") << "frm_early" << QSize(5730, 4065);
    }

    void placesTheWindowsOfTheTable()
    {
        QFETCH(QString, name);
        QFETCH(QSize, twips);
        QWidget window;
        window.setObjectName(name);
        window.move(300, 200);
        // Windows are matched by object name, so setting the name first is what puts this window
        // in the table.
        Topmost::place(&window);
        QVERIFY(window.isVisible());
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        // The window is moved to (300, 200) first, so the check at the origin shows that place
        // moved it.
        QCOMPARE(window.pos(), QPoint(0, 0));
        // The expected size uses the same twips conversion for the window's own screen, so the
        // check also holds at other DPIs.
        QCOMPARE(window.size(), QSize(Twips::toPixelsX(twips.width(), &window), Twips::toPixelsY(twips.height(), &window)));
        if (window.logicalDpiX() == 96)
            QCOMPARE(window.size(), twips / 15);
    }

    void otherWindowsKeepTheirSize()
    {
        QWidget window;
        window.setObjectName("frm_scheme");
        window.resize(123, 45);
        Topmost::place(&window);
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        // A name that is not in the table still gets the on-top hint but keeps its own size.
        QCOMPARE(window.size(), QSize(123, 45));
        // The test also expects a null window to return without crashing.
        Topmost::place(nullptr);
    }
};

QTEST_MAIN(tst_topmost)
#include "tst_topmost.moc"
