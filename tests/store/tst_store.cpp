// The profile functions, the record layout and the scan of data.ini.
#include "filefixture.h"
#include "store/alarmrecord.h"
#include "store/inifuncs.h"
#include "store/scan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Alarms;

class tst_store : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_file;

    void put(const QByteArray &content) { QVERIFY(writeFile(m_file, content)); }
    QByteArray contents() const { return readFile(m_file); }

private slots:
    void init()
    {
        m_file = m_dir.filePath(QStringLiteral("data.ini"));
        QFile::remove(m_file);
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QByteArray file = "[alarms]\r\n09/05/24/12/1999=NPay the rent\r\n10/00/24/12/1999=Ta=b/c}\r\n";
        QTest::newRow("hit") << file << "alarms" << "09/05/24/12/1999" << "NPay the rent";
        QTest::newRow("mixed-case section and key") << QByteArray("[Data]\r\nFormX=100\r\n") << "data" << "formx" << "100";
        QTest::newRow("value holding = and /") << file << "alarms" << "10/00/24/12/1999" << "Ta=b/c}";
        QTest::newRow("key absent") << file << "alarms" << "11/00/24/12/1999" << "nothing";
        QTest::newRow("section absent") << file << "other" << "09/05/24/12/1999" << "nothing";
        QTest::newRow("first match wins") << QByteArray("[a]\r\nk=1\r\nK=2\r\n[A]\r\nk=3\r\n") << "a" << "k" << "1";
        QTest::newRow("LF-only file") << QByteArray("[a]\nk=1\n") << "a" << "k" << "1";
        const QString longMessage = QString(300, u'x');
        QTest::newRow("value over 254 characters read whole")
            << QByteArray("[alarms]\r\n09/05/24/12/1999=N") + longMessage.toUtf8() + "}\r\n"
            << "alarms" << "09/05/24/12/1999" << QString(u'N' + longMessage + u'}');
    }

    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        put(content);
        QCOMPARE(GetINI(m_file, section, key, QStringLiteral("nothing")), expected);
    }

    void readWithoutFile()
    {
        QCOMPARE(GetINI(m_file, QStringLiteral("alarms"), QStringLiteral("k"), QStringLiteral("nothing")),
                 QStringLiteral("nothing"));
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("file absent: created with its section")
            << QByteArray() << "alarms" << "09/05/24/12/1999" << "Nhello"
            << QByteArray("[alarms]\r\n09/05/24/12/1999=Nhello\r\n");
        QTest::newRow("replace in place keeps line order")
            << QByteArray("[alarms]\r\na=1\r\nb=2\r\nc=3\r\n") << "ALARMS" << "B" << "nothing"
            << QByteArray("[alarms]\r\na=1\r\nB=nothing\r\nc=3\r\n");
        QTest::newRow("new key appended at the end of its section")
            << QByteArray("[alarms]\r\na=1\r\n\r\n[other]\r\nx=9\r\n") << "alarms" << "b" << "2"
            << QByteArray("[alarms]\r\na=1\r\nb=2\r\n\r\n[other]\r\nx=9\r\n");
        QTest::newRow("section absent: added at the end")
            << QByteArray("[other]\r\nx=9\r\n") << "alarms" << "a" << "1"
            << QByteArray("[other]\r\nx=9\r\n[alarms]\r\na=1\r\n");
        QTest::newRow("CR and LF inside a value become blanks")
            << QByteArray() << "alarms" << "a" << "one\r\ntwo\nthree"
            << QByteArray("[alarms]\r\na=one  two three\r\n");
        QTest::newRow("LF-only lines come back as CR LF")
            << QByteArray("[alarms]\na=1\n") << "alarms" << "a" << "2"
            << QByteArray("[alarms]\r\na=2\r\n");
        QTest::newRow("lines it does not change keep their bytes")
            << QByteArray("[alarms]\r\nbad=\xff\xfe\r\n") << "alarms" << "a" << "1"
            << QByteArray("[alarms]\r\nbad=\xff\xfe\r\na=1\r\n");
    }

    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        if (!before.isNull())
            put(before);
        QVERIFY(WriteINI(m_file, section, key, value));
        QCOMPARE(contents(), after);
    }

    // Regression: a write that cannot finish must leave the old file byte for byte and say so.
    // As root permissions stop nothing, a directory stands where the temporary file goes.
    void failedWriteKeepsOldFile()
    {
        const QByteArray before = "[alarms]\r\n09/05/24/12/1999=NPay the rent}\r\n";
        put(before);
        QVERIFY(QDir().mkpath(m_file + QStringLiteral(".new/blocker")));
        QVERIFY(!WriteINI(m_file, QStringLiteral("alarms"), QStringLiteral("09/05/24/12/1999"), QStringLiteral("nothing")));
        QCOMPARE(contents(), before);
        QDir(m_file + QStringLiteral(".new")).removeRecursively();
    }

    void savedTwiceForOneMinuteLeavesOneLine()
    {
        const QString file = m_file;
        WriteINI(file, Section, QStringLiteral("09/05/24/12/1999"), QStringLiteral("Nfirst"));
        WriteINI(file, Section, QStringLiteral("10/05/24/12/1999"), QStringLiteral("Nother"));
        WriteINI(file, Section, QStringLiteral("09/05/24/12/1999"), QStringLiteral("Nsecond"));
        WriteINI(file, Section, QStringLiteral("10/05/24/12/1999"), Nothing);
        WriteINI(file, Section, QStringLiteral("10/05/24/12/1999"), QStringLiteral("Trevived"));
        QCOMPARE(contents(), QByteArray("[alarms]\r\n09/05/24/12/1999=Nsecond\r\n10/05/24/12/1999=Trevived\r\n"));
    }

    void parseLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("early");

        QTest::newRow("plain") << "09/05/24/12/1999=NPay the rent" << true << "N" << "Pay the rent" << false;
        QTest::newRow("early warning") << "09/05/24/12/1999=CPay the rent}" << true << "C" << "Pay the rent" << true;
        QTest::newRow("message with = and /") << "09/05/24/12/1999=Ta=b/c" << true << "T" << "a=b/c" << false;
        QTest::newRow("empty message") << "09/05/24/12/1999=N" << true << "N" << "" << false;
        QTest::newRow("retired") << "09/05/24/12/1999=nothing" << false << "" << "" << false;
        QTest::newRow("header") << "[alarms]" << false << "" << "" << false;
        QTest::newRow("short") << "abcd" << false << "" << "" << false;
        QTest::newRow("fields not numbers") << "xx/05/24/12/1999=Nhello" << false << "" << "" << false;
        QTest::newRow("no such date") << "09/05/31/02/1999=Nhello" << false << "" << "" << false;
        QTest::newRow("hour 24") << "24/05/24/12/1999=Nhello" << false << "" << "" << false;
    }

    void parseLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, live);
        const auto record = AlarmRecord::fromLine(line);
        QCOMPARE(record.has_value(), live);
        if (!live)
            return;
        QTEST(QString(record->code), "code");
        QTEST(record->message, "message");
        QTEST(record->earlyWarning, "early");
        QCOMPARE(record->key + u'=' + record->value(), line);
    }

    void codeTable()
    {
        QCOMPARE(codes().size(), 14);
        for (const Code &c : codes()) {
            QCOMPARE(codeFor(QLatin1Char(c.letter))->letter, c.letter);
            QCOMPARE(codeFor(c.repeat, c.confirm).letter, c.letter);
        }
        QVERIFY(!codeFor(u'n'));
        QVERIFY(!codeFor(u'B'));
    }

    void nextOccurrence_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<char>("code");
        QTest::addColumn<QString>("next");

        // Month steps keep the day, clamped to the end of a shorter month.
        QTest::newRow("monthly 31 January 2000") << "08/00/31/01/2000" << 'X' << "08/00/29/02/2000";
        QTest::newRow("yearly 29 February 2000") << "08/00/29/02/2000" << 'L' << "08/00/28/02/2001";
        QTest::newRow("quarterly 30 November") << "08/00/30/11/1999" << 'I' << "08/00/29/02/2000";
        // 2100 is not a leap year.
        QTest::newRow("monthly into February 2100") << "08/00/31/01/2100" << 'C' << "08/00/28/02/2100";
        QTest::newRow("daily across the year") << "23/15/31/12/1999" << 'T' << "23/15/01/01/2000";
        QTest::newRow("weekly across the month") << "07/30/28/02/2000" << 'Z' << "07/30/06/03/2000";
        QTest::newRow("hourly") << "09/05/24/12/1999" << 'H' << "10/05/24/12/1999";
        QTest::newRow("hourly 22:59") << "22/59/24/12/1999" << 'A' << "23/59/24/12/1999";
        // Left under its old key it would be due again after the restart in the same minute.
        QTest::newRow("hourly in the last hour") << "23/59/31/12/1999" << 'H' << "00/59/01/01/2000";
        QTest::newRow("once") << "09/05/24/12/1999" << 'N' << "";
        QTest::newRow("once with confirmation") << "09/05/24/12/1999" << 'R' << "";
    }

    void nextOccurrence()
    {
        QFETCH(QString, key);
        QFETCH(char, code);
        QFETCH(QString, next);
        const auto due = Due::fromKey(key);
        QVERIFY(due);
        const auto moved = Alarms::nextOccurrence(*due, codeFor(QLatin1Char(code))->repeat);
        QCOMPARE(moved ? moved->key() : QString(), next);
    }

    void scanPassesOverDamagedLines()
    {
        put("[alarms]\r\n"
            "09/05/24/12/1999=NFirst}\r\n"
            "\r\n"
            "garbage line without fields\r\n"
            "ab/cd/ef/gh/ijkl=Nnot numbers\r\n"
            "10/00/24/12/1999=nothing\r\n"
            "11/00/24/12/1999=TSecond\n"
            "12/00/24/12/1999=T");
        const ScanResult result = scan(m_file, 10);
        QVERIFY(result.opened);
        QCOMPARE(result.records.size(), 3);
        QCOMPARE(result.records[0].message, QStringLiteral("First"));
        QVERIFY(result.records[0].earlyWarning);
        QCOMPARE(result.records[1].key, QStringLiteral("11/00/24/12/1999"));
        QCOMPARE(result.records[2].message, QString());
    }

    void scanRetriesThenGivesUp()
    {
        int pauses = 0;
        const ScanResult result = scan(m_file, 11, [&] { ++pauses; });
        QVERIFY(!result.opened);
        QCOMPARE(pauses, 10);
    }
};

QTEST_GUILESS_MAIN(tst_store)
#include "tst_store.moc"
