// The start window: the first-run decision and the installer's countdown.
#include "app/application.h"
#include "face/frm_main.h"
#include "app/frm_wait.h"
#include "settings/clock.h"
#include "settings/paths.h"
#include "settings/settings.h"
#include "testhome.h"

#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// cleanup unloads and deletes any Application that the countdown or the splash created. This way
// Application::instance() is null when the next test starts.
class tst_wait : public QObject {
    Q_OBJECT
    TestHome m_home;

private slots:
    void init() { m_home.clearAt(TestDay); }
    void cleanup()
    {
        if (Application *main = Application::instance()) {
            main->unload();
            delete main;
        }
        Clock::reset();
    }

    void firstRunDecision_data()
    {
        QTest::addColumn<QString>("run2");
        QTest::addColumn<QString>("run1");
        QTest::addColumn<bool>("firstRun");
        // Only a store with neither key counts as the first run in these rows. A lower-case "true"
        // in 2run, or any value in 1run, ends it.
        QTest::newRow("both absent") << "" << "" << true;
        QTest::newRow("welcome already shown") << "False" << "" << false;
        QTest::newRow("installer turned off from outside") << "" << "no" << false;
        QTest::newRow("lower-case true is not True") << "true" << "" << false;
    }

    void firstRunDecision()
    {
        QFETCH(QString, run2);
        QFETCH(QString, run1);
        // An empty column means the key is left out of the store, not saved empty.
        if (!run2.isEmpty())
            Settings::save(QStringLiteral("2run"), run2);
        if (!run1.isEmpty())
            Settings::save(QStringLiteral("1run"), run1);
        QTEST(frm_wait::isFirstRun(), "firstRun");
    }

    void countdownInstallsThenOpensTheCalendar()
    {
        // A max.acs in the program folder, which the countdown copies into the character folder
        // partway through.
        QFile character(m_home.programFolder() + QStringLiteral("/max.acs"));
        QVERIFY(character.open(QIODevice::WriteOnly));
        character.write("our character");
        character.close();

        // The installers it starts would outlive this test; without them at hand they are
        // passed over, as a missing installer is.
        QTemporaryDir noPrograms;
        // The old value is restored by the scope guard, even when a QVERIFY returns early.
        const QByteArray programs = qgetenv("VOCADIA_BIN_DIR");
        qputenv("VOCADIA_BIN_DIR", QFile::encodeName(noPrograms.path()));
        auto restorePrograms = qScopeGuard([&] { qputenv("VOCADIA_BIN_DIR", programs); });

        auto *wait = new frm_wait(true);
        QSignalSpy handedOver(wait, &frm_wait::handedOver);
        wait->start();
        QVERIFY(wait->isVisible());
        QCOMPARE(wait->pos(), QPoint(0, 0));
        QVERIFY(wait->Timer1->isActive());
        wait->Timer1->stop(); // the test takes the steps itself instead of waiting 21 seconds

        QStringList shown;
        // Steps are taken until 21 have run or handedOver has fired. The label reads 21 on the
        // first step, so step index 9 shows "12".
        for (int step = 0; step < 21 && handedOver.isEmpty(); ++step) {
            wait->countdownStep();
            shown << wait->lab_secs->text();
            // The copy happens on step index 9: the file is still absent after index 8 and present
            // after index 9.
            if (step == 8)
                QVERIFY(!QFile::exists(Paths::characterFolder() + QStringLiteral("/max.acs")));
            if (step == 9)
                QVERIFY(QFile::exists(Paths::characterFolder() + QStringLiteral("/max.acs")));
        }
        QCOMPARE(shown.first(), QStringLiteral("21"));
        QCOMPARE(shown.last(), QStringLiteral("1"));
        // Exactly 21 labels: the hand-over comes on the step that showed "1", and it comes only
        // once.
        QCOMPARE(shown.size(), 21);
        QCOMPARE(handedOver.count(), 1);
        // After the hand-over, the calendar application exists and its face is on screen.
        QVERIFY(Application::instance());
        QVERIFY(Application::instance()->face()->isVisible());
    }

    void laterRunsGoStraightToTheSplash()
    {
        Settings::save(QStringLiteral("2run"), QStringLiteral("False"));
        // With 2run set to "False", start emits handedOver at once and never shows the window.
        auto *wait = new frm_wait(false);
        QSignalSpy handedOver(wait, &frm_wait::handedOver);
        wait->start();
        QCOMPARE(handedOver.count(), 1);
        QVERIFY(!wait->isVisible());
        QVERIFY(!Application::instance()); // the splash opens it two seconds later
    }
};

QTEST_MAIN(tst_wait)
#include "tst_wait.moc"
