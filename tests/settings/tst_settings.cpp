// The settings store, the autostart entry, the user's data folder and the pause.
#include "settings/clock.h"
#include "settings/mod_clock.h"
#include "settings/paths.h"
#include "settings/settings.h"
#include "filefixture.h"
#include "testhome.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

// Qt Test suite for the settings store, the autostart entry, the folders and Pause. m_home is
// emptied before each test, so every test starts with no store file and no autostart entry. Clock
// is reset after each test, so a time faked by one test never reaches the next.
class tst_settings : public QObject {
    Q_OBJECT
    TestHome m_home;

private slots:
    // Each test starts from an empty home: no store file, autostart entry or data folder carried
    // over from the test before.
    void init() { m_home.clear(); }
    // Undoes Clock::setNow, which the pause test uses, so later tests see the real clock again.
    void cleanup() { Clock::reset(); }

    // One key written and read through three spellings of the section and key, and through both
    // APIs: the application-wide GetSetting/SaveSetting and the shorter Settings calls, which this
    // test expects to use the "Calendar" store.
    void sectionsAndKeysIgnoreCase()
    {
        QVERIFY(SaveSetting(QStringLiteral("Calendar"), QStringLiteral("Data"), QStringLiteral("FormX"), QStringLiteral("1000")));
        // Settings::get takes no section, yet it finds the key written under "Data", and it
        // matches "formx" against "FormX".
        QCOMPARE(Settings::get(QStringLiteral("formx"), QStringLiteral("0")), QStringLiteral("1000"));
        QCOMPARE(GetSetting(QStringLiteral("Calendar"), QStringLiteral("DATA"), QStringLiteral("FORMX"), QStringLiteral("0")),
                 QStringLiteral("1000"));
        // Written under "data" again: still one key in one section.
        Settings::save(QStringLiteral("FormX"), QStringLiteral("2000"));
        QFile f(Settings::storeFile(QStringLiteral("Calendar")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The bytes must match exactly. A second header or a second key line would fail here, and
        // the spelling from the first write ("[Data]", "FormX") is the one kept on disk.
        QCOMPARE(f.readAll(), QByteArray("[Data]\r\nFormX=2000\r\n"));
    }

    // init removed every store file, so each lookup falls back to the default passed in.
    void absentKeysReadTheirDefault()
    {
        QCOMPARE(Settings::get(QStringLiteral("background"), QStringLiteral("black")), QStringLiteral("black"));
        // A store of another application is a file of its own, so it holds nothing from this one.
        QCOMPARE(GetSetting(QStringLiteral("Other"), QStringLiteral("data"), QStringLiteral("x"), QStringLiteral("d")),
                 QStringLiteral("d"));
    }

    // Only the exact text "True" counts as true, and only the exact text "False" counts as false.
    // Other spellings and the empty string are neither, so both checks answer false for them.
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
        // The value is saved first, so the empty row tests a stored empty value, not an absent
        // key.
        Settings::save(QStringLiteral("soundfx"), stored);
        QTEST(Settings::isTrue(QStringLiteral("soundfx"), QStringLiteral("True")), "isTrue");
        QTEST(Settings::isFalse(QStringLiteral("soundfx"), QStringLiteral("True")), "isFalse");
    }

    // Settings written by hand are read as the desktop's profile functions read them.
    void handWrittenFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // Blanks around the key and the value are dropped when the file is read.
        QTest::newRow("blanks around key and value") << QByteArray("[data]\r\ndelay = True\r\n") << "delay" << "True";
        // Regression: the mark hid [data], and the returning user got the first-run installer.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[data]\r\n2run=False\r\n") << "2run" << "False";
        // A section header that differs only in case reopens the earlier section, so "formx" is
        // found under the second header.
        QTest::newRow("[Data] after [data]") << QByteArray("[data]\r\na=1\r\n[Data]\r\nFormX=500\r\n") << "formx" << "500";
        // LF alone ends a line, and CR alone ends a line (next row), just as CR LF does.
        QTest::newRow("LF line ends") << QByteArray("[data]\nflash=False\n") << "flash" << "False";
        QTest::newRow("CR line ends") << QByteArray("[data]\rflash=False\r") << "flash" << "False";
        // A key that comes before any header belongs to no section, so the read falls back to the
        // default.
        QTest::newRow("key before the header") << QByteArray("flash=False\r\n[data]\r\n") << "flash" << "default";
    }

    // The raw bytes go straight to the store's path, so the file's own parser is tested, not a
    // file that was written by save.
    void handWrittenFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        // Writes the row's raw bytes to the "Calendar" store file, bypassing Settings::save.
        QVERIFY(writeFile(Settings::storeFile(QStringLiteral("Calendar")), content));
        // QTEST compares the value read against the row's "expected" column.
        QTEST(Settings::get(key, QStringLiteral("default")), "expected");
    }

    // The file is kept in memory, but a change on disk is seen at the next read.
    void secondCopySeesWritesAtOnce_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rewritten in place") << true << QByteArray("[data]\r\nvisible=True\r\n") << "True";
        // "Fa1se" is the same length as "False", so the new file has the same byte count as the
        // old one. A change check based on size alone would miss it. The rename also puts a
        // different file at the path.
        QTest::newRow("replaced by a file of the same size") << false << QByteArray("[data]\r\nvisible=Fa1se\r\n") << "Fa1se";
        // A null content means the file is only deleted. The next read must then give the default,
        // not the value still held in memory.
        QTest::newRow("removed") << false << QByteArray() << "default";
    }

    void secondCopySeesWritesAtOnce()
    {
        QFETCH(bool, inPlace);
        QFETCH(QByteArray, content);
        const QString file = Settings::storeFile(QStringLiteral("Calendar"));
        // The save and the read that follows put the store into memory before the outside change.
        Settings::save(QStringLiteral("visible"), QStringLiteral("False"));
        QCOMPARE(Settings::get(QStringLiteral("visible"), QStringLiteral("default")), QStringLiteral("False"));
        // Another process changes the file behind our back; the next read sees it.
        if (inPlace) {
            QVERIFY(writeFile(file, content));
        } else {
            // The old file is removed and a new one is renamed into place. The path then names
            // another file, unlike the in-place row.
            QFile::remove(file);
            if (!content.isEmpty()) {
                QVERIFY(writeFile(file + QStringLiteral(".other"), content));
                QVERIFY(QFile::rename(file + QStringLiteral(".other"), file));
            }
        }
        // Rows differ only in how the file changed; each must be seen at this very next read.
        QTEST(Settings::get(QStringLiteral("visible"), QStringLiteral("default")), "expected");
    }

    void autostartRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        // The test expects each value to read back unchanged, so any quoting applied to blanks,
        // quotes or backslashes when the entry is written must be undone when it is read.
        QTest::newRow("plain path") << "/usr/bin/vocadia";
        QTest::newRow("path with blanks and quotes") << "/home/a b/it's \"here\"/vocadia";
        QTest::newRow("backslash") << "/opt/odd\\name/vocadia";
        // An empty value means autostart is off. The entry still exists but is marked hidden (see
        // the check below).
        QTest::newRow("empty") << "";
    }

    void autostartRoundTrip()
    {
        QFETCH(QString, value);
        // The Run value of HKEY_LOCAL_MACHINE is kept in the desktop autostart entry, not in a
        // registry file.
        RegWrite(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, value);
        // The entry is created even for the empty value, so switching off leaves a file behind.
        QVERIFY(QFile::exists(autostartFile()));
        QCOMPARE(RegRead(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QStringLiteral("default")), value);
        QFile f(autostartFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // "Hidden=true" is present exactly when the value written was empty.
        QCOMPARE(f.readAll().contains("Hidden=true"), value.isEmpty());
    }

    void autostartSwitchedOffByTheDesktopReadsOff_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("read");
        // A minimal entry of the kind a desktop writes, with Exec holding the command.
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Vocadia\nExec=/usr/bin/vocadia\n";
        QTest::newRow("on") << head << "/usr/bin/vocadia";
        // Any of these switches reads as off, giving an empty string rather than the default.
        QTest::newRow("Hidden=true") << head + "Hidden=true\n" << "";
        QTest::newRow("GNOME's switch off") << head + "X-GNOME-Autostart-enabled=false\n" << "";
        // An explicit enabled=true together with Hidden=false reads as on.
        QTest::newRow("GNOME's switch on") << head + "X-GNOME-Autostart-enabled=true\nHidden=false\n" << "/usr/bin/vocadia";
        // Blanks around "=" do not hide the key.
        QTest::newRow("blanks around the value") << head + "Hidden = true\n" << "";
        // Only keys of the [Desktop Entry] group count. A Hidden key under an action group leaves
        // autostart on.
        QTest::newRow("Hidden in another group") << head + "[Desktop Action x]\nHidden=true\n" << "/usr/bin/vocadia";
    }
    void autostartSwitchedOffByTheDesktopReadsOff()
    {
        QFETCH(QByteArray, entry);
        // After init the autostart folder may not exist, so it is created before the entry is
        // written by hand.
        QDir().mkpath(QFileInfo(autostartFile()).absolutePath());
        QFile f(autostartFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(entry);
        f.close();
        // The read must honour the desktop's own switches, not only the Exec line.
        QTEST(RegRead(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QStringLiteral("default")), "read");
    }

    // Rewriting the entry changes only what the program owns: the command, the icon and the
    // switches. The desktop's and the user's own keys stay.
    void autostartRewriteKeepsKeysItDoesNotOwn()
    {
        // A hand-written entry with a comment, a translated name, a second Exec line, a desktop
        // switch set to off and a second group that has an Exec of its own.
        const QByteArray handWritten = "[Desktop Entry]\n# written by hand\nType=Application\nActions=extra;\nName=Mein Kalender\n"
                                       "Name[de]=Kalender\nExec=/old/vocadia\nIcon=/nowhere/icon.png\n"
                                       "X-KDE-autostart-after=panel\nX-GNOME-Autostart-enabled=false\n"
                                       "X-GNOME-Autostart-Delay=10\nExec=/duplicate\n\n[Desktop Action extra]\nName=Extra\nExec=true\n";
        QDir().mkpath(QFileInfo(autostartFile()).absolutePath());
        QFile f(autostartFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(handWritten);
        f.close();

        // Writing the command over this entry must replace the owned keys and also turn the
        // desktop switch back on.
        RegWrite(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QStringLiteral("/usr/bin/vocadia"));
        // The entry held enabled=false, which reads as off; after the write it reads the command
        // again.
        QCOMPARE(RegRead(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName), QStringLiteral("/usr/bin/vocadia"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        f.close();
        // The comment, the translated and the desktop-specific keys and the action group with its
        // own Exec all survive the rewrite.
        for (const char *kept : {"# written by hand", "Name=Mein Kalender", "Name[de]=Kalender", "X-KDE-autostart-after=panel",
                                 "X-GNOME-Autostart-Delay=10", "[Desktop Action extra]", "Exec=true"})
            QVERIFY2(lines.contains(QLatin1String(kept)), kept);
        // Each owned key appears exactly once, so both old Exec lines were replaced, not joined by
        // a third.
        for (const char *owned : {"Exec=/usr/bin/vocadia", "Icon=vocadia", "X-GNOME-Autostart-enabled=true", "Hidden=false"})
            QCOMPARE(lines.count(QLatin1String(owned)), 1);
        QVERIFY(!lines.contains(QStringLiteral("Exec=/old/vocadia")) && !lines.contains(QStringLiteral("Exec=/duplicate")));
        // The owned keys stay inside their group, before the next one.
        QVERIFY(lines.indexOf(QStringLiteral("Hidden=false")) < lines.indexOf(QStringLiteral("[Desktop Action extra]")));

        // When the desktop-entry validator is installed, the rewritten file must pass it, and its
        // output is shown on failure. Without the tool this check is skipped.
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (!validator.isEmpty()) {
            QProcess check;
            check.start(validator, {autostartFile()});
            QVERIFY(check.waitForFinished());
            QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
        }

        // An empty value switches autostart off in the same file that was rewritten above.
        RegWrite(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QString());
        // Off reads as empty even though "x" is passed as the default: the entry exists but is
        // hidden.
        QCOMPARE(RegRead(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QStringLiteral("x")), QString());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Switching off also keeps the user's own keys.
        QVERIFY(f.readAll().contains("Name[de]=Kalender"));
    }

    void autostartAbsentReadsDefault()
    {
        // With no entry at all, the default is returned. Compare the switched-off case above,
        // which gives an empty string whatever the default.
        QCOMPARE(RegRead(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QStringLiteral("")), QString());
        QCOMPARE(RegRead(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QStringLiteral("x")), QStringLiteral("x"));
    }

    void otherRegistryKeysLiveInAUserFile()
    {
        // Any key path other than the Run key is stored in a file under the user's home.
        RegWrite(HKEY_CURRENT_USER, QStringLiteral("Software\\Vocadia"), QStringLiteral("a"), QStringLiteral("1"));
        // Both the key path and the value name are matched ignoring case.
        QCOMPARE(RegRead(HKEY_CURRENT_USER, QStringLiteral("software\\vocadia"), QStringLiteral("A")), QStringLiteral("1"));
        // The same path under HKEY_LOCAL_MACHINE is a separate store, so nothing written under the
        // current user shows there.
        QCOMPARE(RegRead(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vocadia"), QStringLiteral("a"), QStringLiteral("d")),
                 QStringLiteral("d"));
    }

    void foldersFollowTheEnvironment()
    {
        // Every folder is derived from the test home that m_home provides, so tests never touch
        // the real home.
        QCOMPARE(WindowsDir(), m_home.path() + QStringLiteral("/data"));
        QCOMPARE(Paths::programFolder(), m_home.programFolder());
        QCOMPARE(Paths::characterFolder(), m_home.path() + QStringLiteral("/data/msagent/chars"));
    }

    void programFolderGetsDeliveredFiles()
    {
        // What a crash in the middle of a write of data.ini leaves behind goes at the start.
        QVERIFY(writeFile(Paths::dataFile() + QStringLiteral(".new"), "[alarms]\r\n09/0"));
        // Expected both to copy in the delivered files and to delete the ".new" leftover of an
        // interrupted write of the data file.
        Paths::ensureProgramFolder();
        QVERIFY(QFile::exists(m_home.programFolder() + QStringLiteral("/instructions.txt")));
        QVERIFY(!QFile::exists(Paths::dataFile() + QStringLiteral(".new")));
    }

    void exactFileLookupMindsCase()
    {
        const QString folder = m_home.programFolder();
        // Creates an empty file whose name has a capital first letter.
        QFile f(folder + QStringLiteral("/Black.gif"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(Paths::exactFileExists(folder, QStringLiteral("Black.gif")));
        // Differs only in case, so it is not found, even though a case-insensitive lookup would
        // match.
        QVERIFY(!Paths::exactFileExists(folder, QStringLiteral("black.gif")));
        // Wildcards are not expanded, so "*.gif" names no file.
        QVERIFY(!Paths::exactFileExists(folder, QStringLiteral("*.gif")));
        // A name holding a path part is not followed outside the folder given.
        QVERIFY(!Paths::exactFileExists(folder, QStringLiteral("../home/Black.gif")));
    }

    // A pause spanning midnight measures elapsed time; a timer keeps firing during it.
    void pauseServesEventsAndSpansMidnight()
    {
        // The faked clock starts one second before midnight.
        Clock::setNow(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)));
        bool fired = false;
        // A zero-delay timer fires only if Pause runs the event loop while it waits.
        QTimer::singleShot(0, this, [&] { fired = true; });
        // Under the faked clock, three seconds have to pass as measured time: 23:59:59 plus 3 s
        // gives 00:00:02 of the next day. Comparing times of day alone would see a negative span.
        Pause(3);
        QVERIFY(fired);
        // Exactly three seconds later, so Pause moved the faked clock by the whole pause and no
        // more.
        QCOMPARE(Clock::now(), QDateTime(QDate(2000, 1, 1), QTime(0, 0, 2)));
    }

    void pauseOnTheRealClockWaits()
    {
        // The monotonic clock measures real time passing, unaffected by any faked wall time.
        const qint64 start = Clock::monotonicMs();
        // A zero pause returns at once.
        Pause(0);
        Pause(256); // taken as a byte: 0
        // The two pauses together stay well below one second, so 256 did not turn into a wait of
        // minutes.
        QVERIFY(Clock::monotonicMs() - start < 1000);
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, which is enough for the timers and the event loop
// that Pause runs.
QTEST_GUILESS_MAIN(tst_settings)
#include "tst_settings.moc"
