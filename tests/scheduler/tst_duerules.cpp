// The tick's rules: the key of a minute, what is announced, and how data.ini is rewritten.
#include "filefixture.h"
#include "scheduler/duerules.h"
#include "store/inifuncs.h"
#include "testhome.h"

#include <QFile>
#include <QtTest>

using Scheduler::Write;

class tst_duerules : public QObject {
    Q_OBJECT
    TestHome m_home;
    QString m_file;

    void put(const QByteArray &content) { QVERIFY(writeFile(m_file, content)); }
    QByteArray contents() const { return readFile(m_file); }

private slots:
    void init()
    {
        m_home.clear();
        m_file = m_home.programFolder() + QStringLiteral("/data.ini");
    }

    void keyOfTheMinute_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("caption");
        QTest::newRow("afternoon") << QDateTime(QDate(1999, 12, 5), QTime(14, 30, 59)) << "14/30/05/12/1999"
                                   << "30" << "The time is 2:30 PM";
        QTest::newRow("just after midnight") << QDateTime(QDate(2000, 1, 1), QTime(0, 0, 1)) << "00/00/01/01/2000"
                                             << "00" << "The time is 12:00 AM";
        QTest::newRow("morning") << QDateTime(QDate(2026, 3, 9), QTime(9, 5)) << "09/05/09/03/2026" << "05"
                                 << "The time is 9:05 AM";
    }
    void keyOfTheMinute()
    {
        QFETCH(QDateTime, now);
        QTEST(Scheduler::dueKey(now), "key");
        QTEST(Scheduler::minuteOf(now), "minute");
        QTEST(Scheduler::timeCaption(now), "caption");
    }

    void announcement_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("N has no suffix") << "NCall mum" << true << "Call mum" << false;
        QTest::newRow("R") << "RCall mum" << true << "Call mum, This announcement will not be repeated" << true;
        QTest::newRow("C with the warning mark") << "CPay the rent}" << true
                                                 << "Pay the rent, this alarm will be repeated in 1 month !" << true;
        QTest::newRow("H") << "Hx" << true << "x, this alarm will be repeated in 1 hour !" << false;
        QTest::newRow("T") << "Tx" << true << "x, this alarm will be repeated tomorrow !" << false;
        QTest::newRow("V") << "Vx" << true << "x, this alarm will be repeated in 1 week !" << true;
        QTest::newRow("I") << "Ix" << true << "x, this alarm will be repeated in 3 months !" << false;
        QTest::newRow("J says next year") << "Jx" << true << "x, this alarm will be repeated next year !" << true;
        QTest::newRow("L says in 1 year") << "Lx" << true << "x, this alarm will be repeated in 1 year !" << false;
        QTest::newRow("only the last mark goes") << "N}a}}" << true << "}a}" << false;
        QTest::newRow("lowercase letter") << "nCall mum" << false << "" << false;
        QTest::newRow("unknown letter") << "BCall mum" << false << "" << false;
        QTest::newRow("retired") << "nothing" << false << "" << false;
        QTest::newRow("empty") << "" << false << "" << false;
    }
    void announcement()
    {
        QFETCH(QString, value);
        QFETCH(bool, announced);
        const auto a = Scheduler::announcementFor(value);
        QCOMPARE(a.has_value(), announced);
        if (a) {
            QTEST(a->text, "text");
            QTEST(a->confirm, "confirm");
        }
        // A value that is not announced is not rewritten either.
        QCOMPARE(Scheduler::rescheduleWrites(QStringLiteral("09/05/09/03/2026"), value).isEmpty(), !announced);
    }

    void rescheduling_data()
    {
        QTest::addColumn<QString>("oldKey");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("newKey"); // empty: only retired
        QTest::newRow("N retired") << "09/05/24/12/1999" << "Nx" << "";
        QTest::newRow("R retired") << "09/05/24/12/1999" << "Rx}" << "";
        QTest::newRow("H 09:05") << "09/05/24/12/1999" << "Hx" << "10/05/24/12/1999";
        QTest::newRow("A 22:59") << "22/59/24/12/1999" << "Ax" << "23/59/24/12/1999";
        // Left in place it would fall due again after the restart in the same minute.
        QTest::newRow("H 23:59 moves to the next day") << "23/59/31/12/1999" << "Hx" << "00/59/01/01/2000";
        QTest::newRow("T across the year") << "23/15/31/12/1999" << "Tx" << "23/15/01/01/2000";
        QTest::newRow("Y") << "08/00/28/02/2001" << "Yx" << "08/00/01/03/2001";
        QTest::newRow("Z") << "08/00/28/12/2026" << "Zx" << "08/00/04/01/2027";
        QTest::newRow("V") << "08/00/01/03/2026" << "Vx" << "08/00/08/03/2026";
        // A month step keeps the day, clamped to the end of a shorter month.
        QTest::newRow("X 31 January of a leap year") << "12/00/31/01/2000" << "Xx" << "12/00/29/02/2000";
        QTest::newRow("C then stays on the 29th") << "12/00/29/02/2000" << "Cx" << "12/00/29/03/2000";
        QTest::newRow("X in 2100, no leap year") << "12/00/31/01/2100" << "Xx" << "12/00/28/02/2100";
        QTest::newRow("I") << "12/00/30/11/2026" << "Ix" << "12/00/28/02/2027";
        QTest::newRow("Q") << "12/00/31/03/2026" << "Qx" << "12/00/30/06/2026";
        QTest::newRow("L 29 February") << "07/30/29/02/2000" << "Lx" << "07/30/28/02/2001";
        QTest::newRow("J keeps the mark") << "07/30/15/06/2026" << "JBirthday}" << "07/30/15/06/2027";
    }
    void rescheduling()
    {
        QFETCH(QString, oldKey);
        QFETCH(QString, value);
        QFETCH(QString, newKey);
        QList<Write> expected;
        if (!newKey.isEmpty())
            expected.append({newKey, value}); // the value travels character for character
        expected.append({oldKey, QStringLiteral("nothing")});
        QCOMPARE(Scheduler::rescheduleWrites(oldKey, value), expected);

        put("[alarms]\r\n" + oldKey.toUtf8() + '=' + value.toUtf8() + "\r\n");
        QVERIFY(Scheduler::applyWrites(m_file, Scheduler::rescheduleWrites(oldKey, value)));
        QCOMPARE(GetINI(m_file, QStringLiteral("alarms"), oldKey, QString()), QStringLiteral("nothing"));
        if (!newKey.isEmpty())
            QCOMPARE(GetINI(m_file, QStringLiteral("alarms"), newKey, QString()), value);
    }

    void movedRecordOverwritesTheNextMinute()
    {
        put("[alarms]\r\n08/00/01/03/2026=ZWeekly}\r\n08/00/08/03/2026=NDentist\r\n");
        QVERIFY(Scheduler::applyWrites(m_file, Scheduler::rescheduleWrites(QStringLiteral("08/00/01/03/2026"),
                                                                           QStringLiteral("ZWeekly}"))));
        QCOMPARE(contents(), QByteArray("[alarms]\r\n08/00/01/03/2026=nothing\r\n08/00/08/03/2026=ZWeekly}\r\n"));
    }

    // A failed first write must not be followed by the retirement: the appointment would
    // be gone from both keys.
    void failedMoveKeepsTheAppointment_data()
    {
        QTest::addColumn<int>("failingWrite");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QStringList>("attempted");
        QTest::newRow("new key fails") << 0 << false << QStringList{"10/05/09/03/2026"};
        QTest::newRow("retirement fails") << 1 << false << QStringList{"10/05/09/03/2026", "09/05/09/03/2026"};
        QTest::newRow("both succeed") << -1 << true << QStringList{"10/05/09/03/2026", "09/05/09/03/2026"};
    }
    void failedMoveKeepsTheAppointment()
    {
        QFETCH(int, failingWrite);
        QStringList attempted;
        const bool done = Scheduler::applyWrites(
            Scheduler::rescheduleWrites(QStringLiteral("09/05/09/03/2026"), QStringLiteral("Hx")),
            [&](const QString &key, const QString &) {
                attempted.append(key);
                return attempted.size() - 1 != failingWrite;
            });
        QTEST(done, "done");
        QTEST(attempted, "attempted");
    }

    void writeToAnUnwritableFolderKeepsTheFile()
    {
        put("[alarms]\r\n09/05/09/03/2026=Hx\r\n");
        // A directory where the lock file should go makes every write fail.
        QVERIFY(QDir().mkpath(m_file + QStringLiteral(".lock")));
        QVERIFY(!Scheduler::applyWrites(m_file, Scheduler::rescheduleWrites(QStringLiteral("09/05/09/03/2026"),
                                                                            QStringLiteral("Hx"))));
        QCOMPARE(contents(), QByteArray("[alarms]\r\n09/05/09/03/2026=Hx\r\n"));
        QDir(m_file + QStringLiteral(".lock")).removeRecursively();
    }

    void missingDayCells_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QList<int>>("missing");
        QTest::newRow("January") << QDate(2026, 1, 9) << QList<int>{};
        QTest::newRow("April") << QDate(2026, 4, 9) << QList<int>{31};
        QTest::newRow("February 2024") << QDate(2024, 2, 9) << QList<int>{30, 31};
        QTest::newRow("February 2026") << QDate(2026, 2, 9) << QList<int>{29, 30, 31};
        QTest::newRow("February 2000, leap") << QDate(2000, 2, 9) << QList<int>{30, 31};
        QTest::newRow("February 2100, not leap") << QDate(2100, 2, 9) << QList<int>{29, 30, 31};
    }
    void missingDayCells()
    {
        QFETCH(QDate, today);
        QTEST(Scheduler::missingDays(today), "missing");
    }

    void newDay_data()
    {
        QTest::addColumn<QString>("lastReboot");
        QTest::addColumn<bool>("restart");
        QTest::newRow("same day") << "09/03/2026" << false;
        QTest::newRow("yesterday") << "08/03/2026" << true;
        QTest::newRow("clock put back") << "10/03/2026" << true;
        QTest::newRow("other format") << "9/3/2026" << true;
    }
    void newDay()
    {
        QFETCH(QString, lastReboot);
        QTEST(Scheduler::isNewDay(QDate(2026, 3, 9), lastReboot), "restart");
    }
};

QTEST_GUILESS_MAIN(tst_duerules)
#include "tst_duerules.moc"
