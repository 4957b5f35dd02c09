// The settings store, the autostart entry, the user's data folder and the pause.
#include "settings/clock.h"
#include "settings/mod_clock.h"
#include "settings/paths.h"
#include "settings/settings.h"
#include "testhome.h"

#include <QFile>
#include <QTimer>
#include <QtTest>

class tst_settings : public QObject {
    Q_OBJECT
    TestHome m_home;

private slots:
    void init() { m_home.clear(); }
    void cleanup() { Clock::reset(); }

    void sectionsAndKeysIgnoreCase()
    {
        QVERIFY(SaveSetting(QStringLiteral("Calendar"), QStringLiteral("Data"), QStringLiteral("FormX"), QStringLiteral("1000")));
        QCOMPARE(Settings::get(QStringLiteral("formx"), QStringLiteral("0")), QStringLiteral("1000"));
        QCOMPARE(GetSetting(QStringLiteral("Calendar"), QStringLiteral("DATA"), QStringLiteral("FORMX"), QStringLiteral("0")),
                 QStringLiteral("1000"));
        // Written under "data" again: still one key in one section.
        Settings::save(QStringLiteral("FormX"), QStringLiteral("2000"));
        QFile f(Settings::storeFile(QStringLiteral("Calendar")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("[Data]\r\nFormX=2000\r\n"));
    }

    void absentKeysReadTheirDefault()
    {
        QCOMPARE(Settings::get(QStringLiteral("background"), QStringLiteral("black")), QStringLiteral("black"));
        QCOMPARE(GetSetting(QStringLiteral("Other"), QStringLiteral("data"), QStringLiteral("x"), QStringLiteral("d")),
                 QStringLiteral("d"));
    }

    void flagsCompareExactly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("isTrue");
        QTest::addColumn<bool>("isFalse");
        QTest::newRow("True") << "True" << true << false;
        QTest::newRow("False") << "False" << false << true;
        QTest::newRow("lower-case true") << "true" << false << false;
        QTest::newRow("TRUE") << "TRUE" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void flagsCompareExactly()
    {
        QFETCH(QString, stored);
        Settings::save(QStringLiteral("soundfx"), stored);
        QTEST(Settings::isTrue(QStringLiteral("soundfx"), QStringLiteral("True")), "isTrue");
        QTEST(Settings::isFalse(QStringLiteral("soundfx"), QStringLiteral("True")), "isFalse");
    }

    void secondCopySeesWritesAtOnce()
    {
        Settings::save(QStringLiteral("visible"), QStringLiteral("False"));
        // Another process writes the file behind our back; the next read sees it.
        QFile f(Settings::storeFile(QStringLiteral("Calendar")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[data]\r\nvisible=True\r\n");
        f.close();
        QCOMPARE(Settings::get(QStringLiteral("visible"), QStringLiteral("True")), QStringLiteral("True"));
    }

    void autostartRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain path") << "/usr/bin/vocadia";
        QTest::newRow("path with blanks and quotes") << "/home/a b/it's \"here\"/vocadia";
        QTest::newRow("backslash") << "/opt/odd\\name/vocadia";
        QTest::newRow("empty") << "";
    }

    void autostartRoundTrip()
    {
        QFETCH(QString, value);
        RegWrite(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, value);
        QVERIFY(QFile::exists(autostartFile()));
        QCOMPARE(RegRead(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QStringLiteral("default")), value);
        QFile f(autostartFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().contains("Hidden=true"), value.isEmpty());
    }

    void autostartAbsentReadsDefault()
    {
        QCOMPARE(RegRead(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QStringLiteral("")), QString());
        QCOMPARE(RegRead(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QStringLiteral("x")), QStringLiteral("x"));
    }

    void otherRegistryKeysLiveInAUserFile()
    {
        RegWrite(HKEY_CURRENT_USER, QStringLiteral("Software\\Vocadia"), QStringLiteral("a"), QStringLiteral("1"));
        QCOMPARE(RegRead(HKEY_CURRENT_USER, QStringLiteral("software\\vocadia"), QStringLiteral("A")), QStringLiteral("1"));
        QCOMPARE(RegRead(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vocadia"), QStringLiteral("a"), QStringLiteral("d")),
                 QStringLiteral("d"));
    }

    void foldersFollowTheEnvironment()
    {
        QCOMPARE(WindowsDir(), m_home.path() + QStringLiteral("/data"));
        QCOMPARE(Paths::programFolder(), m_home.programFolder());
        QCOMPARE(Paths::characterFolder(), m_home.path() + QStringLiteral("/data/msagent/chars"));
    }

    void programFolderGetsDeliveredFiles()
    {
        Paths::ensureProgramFolder();
        QVERIFY(QFile::exists(m_home.programFolder() + QStringLiteral("/instructions.txt")));
    }

    void exactFileLookupMindsCase()
    {
        const QString folder = m_home.programFolder();
        QFile f(folder + QStringLiteral("/Black.gif"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(Paths::exactFileExists(folder, QStringLiteral("Black.gif")));
        QVERIFY(!Paths::exactFileExists(folder, QStringLiteral("black.gif")));
        QVERIFY(!Paths::exactFileExists(folder, QStringLiteral("*.gif")));
        QVERIFY(!Paths::exactFileExists(folder, QStringLiteral("../home/Black.gif")));
    }

    // A pause spanning midnight measures elapsed time; a timer keeps firing during it.
    void pauseServesEventsAndSpansMidnight()
    {
        Clock::setNow(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)));
        bool fired = false;
        QTimer::singleShot(0, this, [&] { fired = true; });
        Pause(3);
        QVERIFY(fired);
        QCOMPARE(Clock::now(), QDateTime(QDate(2000, 1, 1), QTime(0, 0, 2)));
    }

    void pauseOnTheRealClockWaits()
    {
        const qint64 start = Clock::monotonicMs();
        Pause(0);
        Pause(256); // taken as a byte: 0
        QVERIFY(Clock::monotonicMs() - start < 1000);
    }
};

QTEST_GUILESS_MAIN(tst_settings)
#include "tst_settings.moc"
