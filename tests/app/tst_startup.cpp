// Start-up and shut-down of the calendar window.
#include "agent/characterhost.h"
#include "app/application.h"
#include "app/optionmenu.h"
#include "face/frm_main.h"
#include "scheduler/appointmentscheduler.h"
#include "tray/trayicon.h"
#include "app/frm_splash.h"
#include "agent/agenttestkit.h"
#include "tray/frmsystray.h"
#include "settings/clock.h"
#include "settings/settings.h"
#include "testhome.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

// init clears the test home at TestDay before every test. cleanup resets Clock after it, so a test
// that moves the clock leaves no trace in the next one.
class tst_startup : public QObject {
    Q_OBJECT
    TestHome m_home;

private slots:
    void init() { m_home.clearAt(TestDay); }
    void cleanup() { Clock::reset(); }

    // Only a single argument that is exactly "/n" makes a quiet start. Upper case, an extra
    // argument and a trailing blank all give a normal start.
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

    // With an empty store, load(true) must place the face at the screen origin and set the option
    // menu to its default marks and texts. It must also start the blink timer.
    void emptyStoreGivesTheDefaults()
    {
        Application window;
        window.load(true);
        window.face()->show();
        QCOMPARE(window.face()->pos(), QPoint(0, 0));
        // load writes lastreboot even into an empty store, day first, from the test clock's day.
        QCOMPARE(Settings::get(QStringLiteral("lastreboot"), QString()), QStringLiteral("05/12/2026"));
        QVERIFY(window.options()->mnu_fx->isChecked());
        QCOMPARE(window.options()->mnu_fx->text(), QStringLiteral("Character sound effects are on"));
        QVERIFY(!window.options()->mnu_delay->isChecked());
        QCOMPARE(window.options()->mnu_delay->text(), QStringLiteral("Delay off"));
        QVERIFY(!window.options()->mnu_hide->isChecked());
        QVERIFY(window.options()->mnu_dayflash->isChecked());
        QVERIFY(!window.options()->mnu_load->isChecked());
        QVERIFY(!window.options()->loading);
        QVERIFY(window.scheduler()->blink->isActive());
        // The blink timer fires every 2000 ms once load has run.
        QCOMPARE(window.scheduler()->blink->interval(), 2000);
        window.unload();
    }

    void optionMarksFollowTheStore()
    {
        Settings::save(QStringLiteral("soundfx"), QStringLiteral("true")); // not "True": off
        Settings::save(QStringLiteral("delay"), QStringLiteral("True"));
        Settings::save(QStringLiteral("hide"), QStringLiteral("True"));
        Settings::save(QStringLiteral("flash"), QStringLiteral("False"));
        Application window;
        window.load(true);
        QVERIFY(!window.options()->mnu_fx->isChecked());
        QCOMPARE(window.options()->mnu_fx->text(), QStringLiteral("Character sound effects are off"));
        QVERIFY(window.options()->mnu_delay->isChecked());
        QCOMPARE(window.options()->mnu_delay->text(), QStringLiteral("Delay on"));
        QVERIFY(window.options()->mnu_hide->isChecked());
        QVERIFY(!window.options()->mnu_dayflash->isChecked());
        window.unload();
    }

    void unloadStopsEverything()
    {
        Application window;
        window.load(true);
        QSignalSpy spy(&window, &Application::unloaded);
        // The second unload must do nothing: unloaded is counted only once, and the timer stays
        // stopped.
        window.unload();
        window.unload();
        QCOMPARE(spy.count(), 1);
        QVERIFY(!window.scheduler()->blink->isActive());
        QVERIFY(!window.face()->isVisible());
    }

    // The calendar once appeared only after the character, the scan's one-second pause and
    // the icon were done. It shows with its face and marks first; the rest of the start-up
    // follows in its order, and the window answers meanwhile.
    void theCalendarShowsBeforeTheRestOfTheStartUp()
    {
        // The store holds one alarm, key hour/minute/day/month/year: 23:10 on day 20. So day 20
        // must be marked and day 21 must not.
        QFile data(m_home.programFolder() + QStringLiteral("/data.ini"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("[alarms]\r\n23/10/20/12/2026=NChoir\r\n");
        data.close();
        // Puts a character in place, so the deferred part of the start-up can set agentchar.
        installMax();

        // open returns with the face already shown and marked, while the character, the tray form
        // and the blink timer are still unset. Those come later from the event loop.
        Application *window = Application::open(true);
        QVERIFY(window->face()->isVisible());
        QVERIFY(window->face()->isMarked(20));
        QVERIFY(!window->face()->isMarked(21));
        QVERIFY(!window->character()->agentchar);
        QVERIFY(!window->tray()->m_frmSysTray);
        QVERIFY(!window->scheduler()->blink->isActive());

        // QTRY_VERIFY turns the event loop until blink runs. By then the character and the tray
        // form must exist too, and the day mark must still be there.
        QTRY_VERIFY(window->scheduler()->blink->isActive());
        QVERIFY(window->character()->agentchar);
        QVERIFY(window->tray()->m_frmSysTray);
        QVERIFY(window->face()->isMarked(20));
        window->unload();
        // The caller of open deletes the window, after unload.
        delete window;
    }

    // The scan's pause serves window events; ending the program then ends the start-up.
    void anEndDuringTheStartUpEndsIt()
    {
        // unload comes before any deferred step has run. The two processEvents calls give queued
        // steps their chance, and they must find the program ended and start neither the timer nor
        // the character.
        Application *window = Application::open(true);
        window->unload();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!window->scheduler()->blink->isActive());
        QVERIFY(!window->character()->agentchar);
        delete window;
    }

    void splashShowsTheVersion()
    {
        // Timer1 is stopped at the end, so it cannot fire after the splash object is gone.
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
