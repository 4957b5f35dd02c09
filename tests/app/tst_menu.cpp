// The option menu's commands and the notification-area icon.
#include "agent/characterhost.h"
#include "app/application.h"
#include "app/optionmenu.h"
#include "face/frm_main.h"
#include "scheduler/appointmentscheduler.h"
#include "tray/trayicon.h"
#include "settings/clock.h"
#include "settings/mod_clock.h"
#include "settings/settings.h"
#include "testhome.h"
#include "tray/dayicon.h"
#include "tray/frmsystray.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QtTest>

// Each test starts from a home cleared at TestDay and ends with the clock reset, since some tests
// move it.
class tst_menu : public QObject {
    Q_OBJECT
    TestHome m_home;

    // Finds an item of the settings menu by object name; null when there is none by that name.
    QAction *action(Application &window, const char *name)
    {
        return window.options()->mnu_settings->findChild<QAction *>(QLatin1String(name));
    }

private slots:
    void init() { m_home.clearAt(TestDay); }
    void cleanup() { Clock::reset(); }

    void togglesWriteTheStoreAndTheMark_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("key");
        // before, after and the mark follow one click: before sets the stored value, after is read
        // back with "absent" as its default.
        QTest::addColumn<QString>("before");   // stored before the click; empty: absent
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("caption"); // empty: caption not checked

        QTest::newRow("delay absent turns on") << "mnu_delay" << "delay" << "" << "True" << true << "Delay on";
        QTest::newRow("delay on turns off") << "mnu_delay" << "delay" << "True" << "False" << false << "Delay off";
        // Only "True" reads as on: "yes" is taken as off, so the click turns the delay on and
        // writes "True".
        QTest::newRow("odd delay value counts as off") << "mnu_delay" << "delay" << "yes" << "True" << true << "Delay on";
        // Sound effects that were never stored count as on, so the first click turns them off and
        // says so in the caption.
        QTest::newRow("sound effects absent turn off") << "mnu_fx" << "soundfx" << "" << "False" << false
                                                       << "Character sound effects are off";
        QTest::newRow("sound effects off turn on") << "mnu_fx" << "soundfx" << "False" << "True" << true
                                                   << "Character sound effects are on";
        QTest::newRow("hide absent turns on") << "mnu_hide" << "hide" << "" << "True" << true << "";
        // The day flash that was never stored counts as on, so the first click writes "False".
        QTest::newRow("day flash absent turns off") << "mnu_dayflash" << "flash" << "" << "False" << false << "";
    }

    void togglesWriteTheStoreAndTheMark()
    {
        QFETCH(QString, item);
        QFETCH(QString, key);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, checked);
        QFETCH(QString, caption);
        // An empty before writes nothing, so the click starts from the item's own default.
        if (!before.isEmpty())
            Settings::save(key, before);
        Application window;
        window.load(true);
        QAction *a = action(window, item.toLatin1().constData());
        QVERIFY(a);
        a->trigger();
        // The default "absent" tells a missing key apart from one written empty.
        QCOMPARE(Settings::get(key, QStringLiteral("absent")), after);
        QCOMPARE(a->isChecked(), checked);
        if (!caption.isEmpty())
            QCOMPARE(a->text(), caption);
        // Of the four toggles, only the day flash asks the scheduler for a restart.
        QCOMPARE(window.scheduler()->needrestart, item == QLatin1String("mnu_dayflash"));
        window.unload();
    }

    void togglesDoNothingWhileLoading()
    {
        Application window;
        window.load(true);
        // While loading is set, a click changes nothing: each mark is as it was before, nothing is
        // stored and no restart is asked for.
        window.options()->loading = true;
        for (const char *name : {"mnu_delay", "mnu_fx", "mnu_hide", "mnu_dayflash"}) {
            QAction *a = action(window, name);
            const bool was = a->isChecked();
            a->trigger();
            QCOMPARE(a->isChecked(), was);
        }
        QCOMPARE(Settings::get(QStringLiteral("delay"), QStringLiteral("absent")), QStringLiteral("absent"));
        QVERIFY(!window.scheduler()->needrestart);
        window.unload();
    }

    void loadWithDesktopFollowsTheMark()
    {
        Application window;
        window.load(true);
        // A cleared home has no autostart entry, so the mark starts off.
        QVERIFY(!window.options()->mnu_load->isChecked());
        window.options()->mnu_load->trigger();
        QVERIFY(window.options()->mnu_load->isChecked());
        // Switched on, the run value holds the program's own path.
        QCOMPARE(RegRead(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName), QCoreApplication::applicationFilePath());
        window.options()->mnu_load->trigger();
        QVERIFY(!window.options()->mnu_load->isChecked());
        // Switched off, the entry stays, empty.
        QVERIFY(QFile::exists(autostartFile()));
        // The value reads back empty, not as the default "absent", which tells an empty value
        // apart from a missing one.
        QCOMPARE(RegRead(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QStringLiteral("absent")), QString());
        window.unload();

        // A one-character value reads as off at the next start.
        RegWrite(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QStringLiteral("x"));
        Application again;
        again.load(true);
        QVERIFY(!again.options()->mnu_load->isChecked());
        again.unload();
    }

    void trayMenuAndTooltip()
    {
        Application window;
        window.load(true);
        frmSysTray *tray = window.tray()->m_frmSysTray;
        QVERIFY(tray);
        // Five commands with a separator between each pair: nine items.
        QCOMPARE(tray->itemCount(), 9);
        const QStringList captions = {"&APPOINTMENT MANAGER", "-", "&Hide the calendar", "-", "&Show the calendar",
                                      "-", "&About Vocadia", "-", "&Exit"};
        for (int i = 0; i < 9; ++i) {
            QCOMPARE(tray->item(i)->isSeparator(), captions[i] == QLatin1String("-"));
            // A separator is only its line: no "-" drawn beside it.
            QCOMPARE(tray->item(i)->text(), tray->item(i)->isSeparator() ? QString() : captions[i]);
        }
        // Index 8 is "&Exit"; the popup's default action is that same item.
        QCOMPARE(tray->DefaultMenuIndex(), 8);
        QCOMPARE(tray->mnuPopup()->defaultAction(), tray->item(8));
        QCOMPARE(tray->ToolTip(), QStringLiteral("Double click for appointment manager. Vocadia, version 1.0.0"));

        tray->setToolTip(QString(70, u'x'));
        // A tooltip is kept to 63 characters: 70 x's read back as 63.
        QCOMPARE(tray->ToolTip(), QString(63, u'x'));
        tray->setDefaultMenuIndex(42);
        // An index past the nine items falls back to 0.
        QCOMPARE(tray->DefaultMenuIndex(), 0);

        QSignalSpy unloaded(&window, &Application::unloaded);
        tray->item(1)->trigger(); // a separator: nothing
        QCOMPARE(unloaded.count(), 0);
        // "&Exit" removes the icon whose menu is still running the item's signal: the object
        // goes only once control is back in the event loop.
        QPointer<frmSysTray> removed = tray;
        tray->item(8)->trigger();
        QCOMPARE(unloaded.count(), 1);
        QVERIFY(!window.tray()->m_frmSysTray);
        // Right after the trigger the object still exists, since its deletion waits for the event
        // loop.
        QVERIFY(removed);
        // QTRY_VERIFY runs the event loop until the deferred deletion has happened.
        QTRY_VERIFY(!removed);
    }

    void trayIconShowsTodayAndFollowsMidnight()
    {
        // One second before midnight on the 5th, so the advance below crosses into the 6th.
        Clock::setNow(QDateTime(QDate(2026, 12, 5), QTime(23, 59, 59)));
        Settings::save(QStringLiteral("2run"), QStringLiteral("False"));
        Application window;
        window.load(true);
        const auto shows = [&](int day) {
            // Compares the tray icon and dayIcon(day) by their 32-pixel images.
            return window.tray()->m_frmSysTray->IconHandle().pixmap(32).toImage() == dayIcon(day).pixmap(32).toImage();
        };
        QVERIFY(shows(5));
        // A different day's icon does not match, so the comparison tells the days apart.
        QVERIFY(!shows(12));
        // Advancing by 2000 moves the clock past midnight into 6 December.
        Clock::advance(2000);
        // The restart of a new day is not what is looked at here.
        Settings::save(QStringLiteral("lastreboot"), QStringLiteral("06/12/2026"));
        // start(0) makes the blink timer fire on the next pass of the event loop instead of after
        // its interval; QTRY_VERIFY runs that loop until the icon shows the 6th.
        window.scheduler()->blink->start(0);
        QTRY_VERIFY(shows(6));
        window.unload();
    }
};

QTEST_MAIN(tst_menu)
#include "tst_menu.moc"
