// Start-up and shut-down of the calendar window.
#include "app/frm_main.h"
#include "app/frm_splash.h"
#include "agent/agenttestkit.h"
#include "tray/frmsystray.h"
#include "settings/clock.h"
#include "settings/settings.h"
#include "testhome.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

class tst_startup : public QObject {
    Q_OBJECT
    TestHome m_home;

private slots:
    void init() { m_home.clearAt(TestDay); }
    void cleanup() { Clock::reset(); }

    void quietStartIsExactlySlashN_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("quiet");
        QTest::newRow("/n") << QStringList{"/n"} << true;
        QTest::newRow("/N") << QStringList{"/N"} << false;
        QTest::newRow("/n x") << QStringList{"/n", "x"} << false;
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("/n with a blank") << QStringList{"/n "} << false;
    }

    void quietStartIsExactlySlashN()
    {
        QFETCH(QStringList, arguments);
        QTEST(isQuietStart(arguments), "quiet");
    }

    void emptyStoreGivesTheDefaults()
    {
        frm_main window;
        window.load(true);
        window.show();
        QCOMPARE(window.pos(), QPoint(0, 0));
        QCOMPARE(Settings::get(QStringLiteral("lastreboot"), QString()), QStringLiteral("05/12/2026"));
        QVERIFY(window.mnu_fx->isChecked());
        QCOMPARE(window.mnu_fx->text(), QStringLiteral("Character sound effects are on"));
        QVERIFY(!window.mnu_delay->isChecked());
        QCOMPARE(window.mnu_delay->text(), QStringLiteral("Delay off"));
        QVERIFY(!window.mnu_hide->isChecked());
        QVERIFY(window.mnu_dayflash->isChecked());
        QVERIFY(!window.mnu_load->isChecked());
        QVERIFY(!window.loading);
        QVERIFY(window.blink->isActive());
        QCOMPARE(window.blink->interval(), 2000);
        window.unload();
    }

    void optionMarksFollowTheStore()
    {
        Settings::save(QStringLiteral("soundfx"), QStringLiteral("true")); // not "True": off
        Settings::save(QStringLiteral("delay"), QStringLiteral("True"));
        Settings::save(QStringLiteral("hide"), QStringLiteral("True"));
        Settings::save(QStringLiteral("flash"), QStringLiteral("False"));
        frm_main window;
        window.load(true);
        QVERIFY(!window.mnu_fx->isChecked());
        QCOMPARE(window.mnu_fx->text(), QStringLiteral("Character sound effects are off"));
        QVERIFY(window.mnu_delay->isChecked());
        QCOMPARE(window.mnu_delay->text(), QStringLiteral("Delay on"));
        QVERIFY(window.mnu_hide->isChecked());
        QVERIFY(!window.mnu_dayflash->isChecked());
        window.unload();
    }

    void unloadStopsEverything()
    {
        frm_main window;
        window.load(true);
        QSignalSpy spy(&window, &frm_main::unloaded);
        window.unload();
        window.unload();
        QCOMPARE(spy.count(), 1);
        QVERIFY(!window.blink->isActive());
        QVERIFY(!window.isVisible());
    }

    // The calendar once appeared only after the character, the scan's one-second pause and
    // the icon were done. It shows with its face and marks first; the rest of the start-up
    // follows in its order, and the window answers meanwhile.
    void theCalendarShowsBeforeTheRestOfTheStartUp()
    {
        QFile data(m_home.programFolder() + QStringLiteral("/data.ini"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("[alarms]\r\n23/10/20/12/2026=NChoir\r\n");
        data.close();
        installMax();

        frm_main *window = frm_main::open(true);
        QVERIFY(window->isVisible());
        QVERIFY(window->isMarked(20));
        QVERIFY(!window->isMarked(21));
        QVERIFY(!window->agentchar);
        QVERIFY(!window->m_frmSysTray);
        QVERIFY(!window->blink->isActive());

        QTRY_VERIFY(window->blink->isActive());
        QVERIFY(window->agentchar);
        QVERIFY(window->m_frmSysTray);
        QVERIFY(window->isMarked(20));
        window->unload();
        delete window;
    }

    // The scan's pause serves window events; ending the program then ends the start-up.
    void anEndDuringTheStartUpEndsIt()
    {
        frm_main *window = frm_main::open(true);
        window->unload();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!window->blink->isActive());
        QVERIFY(!window->agentchar);
        delete window;
    }

    void splashShowsTheVersion()
    {
        frm_splash splash(false);
        splash.start();
        QCOMPARE(splash.lab_version->text(), QStringLiteral("This is version 1.0.0"));
        QCOMPARE(splash.Timer1->interval(), 2000);
        QVERIFY(splash.Timer1->isActive());
        splash.Timer1->stop();
    }
};

QTEST_MAIN(tst_startup)
#include "tst_startup.moc"
