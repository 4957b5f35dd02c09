// The tick's rules: the key of a minute, what is announced, and how data.ini is rewritten.
#include "filefixture.h"
#include "scheduler/duerules.h"
#include "store/inifuncs.h"
#include "store/scan.h"
#include "testhome.h"

#include <QFile>
#include <QtTest>

#include <ctime>

using Scheduler::Write;

class tst_duerules : public QObject {
    Q_OBJECT
    TestHome m_home;
    QString m_file;

    void put(const QByteArray &content) { QVERIFY(writeFile(m_file, content)); }
    QByteArray contents() const { return readFile(m_file); }
    static bool noneTaken(const QString &) { return false; }
    // As the tick asks: a key is taken when the keyed read finds a live record under it.
    std::function<bool(const QString &)> takenInFile() const
    {
        return [file = m_file](const QString &key) {
            return Scheduler::isLive(GetINI(file, QStringLiteral("alarms"), key, QStringLiteral("nothing")));
        };
    }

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
        // Damage: no save writes a code without a message. Neither spoken nor moved away.
        QTest::newRow("code letter alone") << "Q" << false << "" << false;
        QTest::newRow("code letter and mark alone") << "C}" << false << "" << false;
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
        QCOMPARE(Scheduler::rescheduleWrites(QStringLiteral("09/05/09/03/2026"), value, noneTaken).isEmpty(), !announced);
    }

    void rescheduling_data()
    {
        QTest::addColumn<QString>("oldKey");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("newKey"); // empty: only retired
        QTest::addColumn<QString>("chosen"); // the new key's line in [chosen]; empty: none
        QTest::newRow("N retired") << "09/05/24/12/1999" << "Nx" << "" << "";
        QTest::newRow("R retired") << "09/05/24/12/1999" << "Rx}" << "" << "";
        QTest::newRow("H 09:05") << "09/05/24/12/1999" << "Hx" << "10/05/24/12/1999" << "";
        QTest::newRow("A 22:59") << "22/59/24/12/1999" << "Ax" << "23/59/24/12/1999" << "";
        // Left in place it would fall due again after the restart in the same minute.
        QTest::newRow("H 23:59 moves to the next day") << "23/59/31/12/1999" << "Hx" << "00/59/01/01/2000" << "";
        QTest::newRow("T across the year") << "23/15/31/12/1999" << "Tx" << "23/15/01/01/2000" << "";
        QTest::newRow("Y") << "08/00/28/02/2001" << "Yx" << "08/00/01/03/2001" << "";
        QTest::newRow("Z") << "08/00/28/12/2026" << "Zx" << "08/00/04/01/2027" << "";
        QTest::newRow("V") << "08/00/01/03/2026" << "Vx" << "08/00/08/03/2026" << "";
        // A month step keeps the day, clamped to the end of a shorter month; the day chosen
        // is remembered beside the record, so the next step goes back to it.
        QTest::newRow("X 31 January of a leap year") << "12/00/31/01/2000" << "Xx" << "12/00/29/02/2000"
                                                     << "12/00/31";
        QTest::newRow("C on 29 February stays on the 29th") << "12/00/29/02/2000" << "Cx" << "12/00/29/03/2000"
                                                            << "";
        QTest::newRow("X in 2100, no leap year") << "12/00/31/01/2100" << "Xx" << "12/00/28/02/2100" << "12/00/31";
        QTest::newRow("I") << "12/00/30/11/2026" << "Ix" << "12/00/28/02/2027" << "12/00/30";
        QTest::newRow("Q") << "12/00/31/03/2026" << "Qx" << "12/00/30/06/2026" << "12/00/31";
        QTest::newRow("L 29 February") << "07/30/29/02/2000" << "Lx" << "07/30/28/02/2001" << "07/30/29";
        QTest::newRow("J keeps the mark") << "07/30/15/06/2026" << "JBirthday}" << "07/30/15/06/2027" << "";
    }
    void rescheduling()
    {
        QFETCH(QString, oldKey);
        QFETCH(QString, value);
        QFETCH(QString, newKey);
        QFETCH(QString, chosen);
        QList<Write> expected;
        if (!newKey.isEmpty())
            expected.append({newKey, value}); // the value travels character for character
        expected.append({oldKey, QStringLiteral("nothing")});
        if (!chosen.isEmpty())
            expected.append({newKey, chosen, QStringLiteral("chosen")});
        QCOMPARE(Scheduler::rescheduleWrites(oldKey, value, noneTaken), expected);

        put("[alarms]\r\n" + oldKey.toUtf8() + '=' + value.toUtf8() + "\r\n");
        QVERIFY(Scheduler::applyWrites(m_file, Scheduler::rescheduleWrites(oldKey, value, takenInFile())));
        QCOMPARE(GetINI(m_file, QStringLiteral("alarms"), oldKey, QString()), QStringLiteral("nothing"));
        if (!newKey.isEmpty())
            QCOMPARE(GetINI(m_file, QStringLiteral("alarms"), newKey, QString()), value);
        // The record line keeps its form; the choice stands in a section of its own.
        if (!chosen.isEmpty())
            QCOMPARE(GetINI(m_file, QStringLiteral("chosen"), newKey, QString()), chosen);
    }

    // Regression: a monthly record on the 31st went to 28 February, then 28 March, and stayed
    // on the 28th for good; a yearly one on 29 February stayed on the 28th. Each row follows
    // a record through its moves, as the tick makes them one after another in data.ini.
    void chosenDayComesBack_data()
    {
        QTest::addColumn<QString>("firstKey");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("keys"); // where it stands after each move
        QTest::newRow("monthly on the 31st") << "10/00/31/01/2027" << "XRent"
            << QStringList{"10/00/28/02/2027", "10/00/31/03/2027", "10/00/30/04/2027", "10/00/31/05/2027"};
        QTest::newRow("monthly with confirmation on the 30th, through a leap February") << "10/00/30/01/2028"
            << "CRent}" << QStringList{"10/00/29/02/2028", "10/00/30/03/2028"};
        QTest::newRow("quarterly on the 31st") << "10/00/31/08/2027" << "QBoiler"
            << QStringList{"10/00/30/11/2027", "10/00/29/02/2028", "10/00/31/05/2028", "10/00/31/08/2028"};
        // 29 February: the 28th in common years, the 29th again in a leap year.
        QTest::newRow("yearly on 29 February") << "07/30/29/02/2024" << "LBirthday"
            << QStringList{"07/30/28/02/2025", "07/30/28/02/2026", "07/30/28/02/2027", "07/30/29/02/2028"};
    }
    void chosenDayComesBack()
    {
        QFETCH(QString, firstKey);
        QFETCH(QString, value);
        QFETCH(QStringList, keys);
        put("[alarms]\r\n" + firstKey.toUtf8() + '=' + value.toUtf8() + "\r\n");
        QString key = firstKey;
        for (const QString &next : keys) {
            const auto chosen = Alarms::Chosen::fromText(GetINI(m_file, QStringLiteral("chosen"), key, QString()));
            QVERIFY(Scheduler::applyWrites(m_file, Scheduler::rescheduleWrites(key, value, takenInFile(), chosen)));
            QCOMPARE(GetINI(m_file, QStringLiteral("alarms"), next, QString()), value);
            QCOMPARE(GetINI(m_file, QStringLiteral("alarms"), key, QString()), QStringLiteral("nothing"));
            // The old key's choice goes with the record.
            QCOMPARE(GetINI(m_file, QStringLiteral("chosen"), key, QStringLiteral("nothing")), QStringLiteral("nothing"));
            key = next;
        }
        // The scan hands the choice to the record, so the catch-up and the Manager see it too.
        const auto scanned = Alarms::scan(m_file, 1);
        QCOMPARE(scanned.records.size(), 1);
        QCOMPARE(scanned.records.first().key, keys.last());
        QCOMPARE(scanned.records.first().message, value.mid(1).remove(QLatin1Char('}')));
    }

    // Europe/Berlin (set for this whole program): on 28 March 2027 the clocks go from 02:00
    // to 03:00, on 31 October 2027 from 03:00 back to 02:00.
    void daylightSaving_data()
    {
        QTest::addColumn<QString>("oldKey");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("newKey");
        QTest::addColumn<QString>("chosen"); // under newKey; empty: none
        QTest::addColumn<QString>("afterThat"); // the next move, by the choice kept
        // Regression: it went to 02:59, a minute that does not exist, and was then reported old.
        QTest::newRow("hourly at 01:59 on the spring night") << "01/59/28/03/2027" << "HStretch" << "03/00/28/03/2027"
                                                             << "02/59/28" << "03/59/28/03/2027";
        QTest::newRow("daily at 02:30 the day before") << "02/30/27/03/2027" << "TPills" << "03/00/28/03/2027"
                                                       << "02/30/28" << "02/30/29/03/2027";
        QTest::newRow("monthly at 02:15 on the 28th") << "02/15/28/02/2027" << "CRent" << "03/00/28/03/2027"
                                                      << "02/15/28" << "02/15/28/04/2027";
        // The autumn night's repeated hour is one hour of keys: each is looked up once.
        QTest::newRow("hourly into the autumn night's repeated hour") << "01/30/31/10/2027" << "HStretch"
                                                                      << "02/30/31/10/2027" << "" << "03/30/31/10/2027";
        QTest::newRow("daily at 02:30 on the autumn night") << "02/30/30/10/2027" << "TPills" << "02/30/31/10/2027"
                                                            << "" << "02/30/01/11/2027";
    }
    void daylightSaving()
    {
        QFETCH(QString, oldKey);
        QFETCH(QString, value);
        QFETCH(QString, newKey);
        QFETCH(QString, chosen);
        QFETCH(QString, afterThat);
        QVERIFY2(!Scheduler::existsLocally(*Alarms::Due::fromKey(QStringLiteral("02/30/28/03/2027"))),
                 "the test program runs in Europe/Berlin");
        put("[alarms]\r\n" + oldKey.toUtf8() + '=' + value.toUtf8() + "\r\n");
        QVERIFY(Scheduler::applyWrites(m_file, Scheduler::rescheduleWrites(oldKey, value, takenInFile())));
        QCOMPARE(GetINI(m_file, QStringLiteral("alarms"), newKey, QString()), value);
        QCOMPARE(GetINI(m_file, QStringLiteral("chosen"), newKey, QString()), chosen);
        const auto kept = Alarms::Chosen::fromText(chosen);
        QVERIFY(Scheduler::applyWrites(m_file, Scheduler::rescheduleWrites(newKey, value, takenInFile(), kept)));
        QCOMPARE(GetINI(m_file, QStringLiteral("alarms"), afterThat, QString()), value);
        QCOMPARE(GetINI(m_file, QStringLiteral("alarms"), newKey, QString()), QStringLiteral("nothing"));
    }

    // A moved record never replaces another appointment: it moves on by its own period
    // until the key is free. Each row holds the live records in the way of the move.
    void collisionChains_data()
    {
        QTest::addColumn<QString>("oldKey");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("inTheWay");
        QTest::addColumn<QString>("newKey");
        QTest::newRow("hourly: 10:02 must not overwrite 11:02")
            << "10/02/09/03/2026" << "HStretch" << QStringList{"11/02/09/03/2026"} << "12/02/09/03/2026";
        QTest::newRow("hourly with confirmation, on past midnight")
            << "22/02/09/03/2026" << "AStretch" << QStringList{"23/02/09/03/2026"} << "00/02/10/03/2026";
        QTest::newRow("daily, two days taken")
            << "08/00/09/03/2026" << "TPills}" << QStringList{"08/00/10/03/2026", "08/00/11/03/2026"}
            << "08/00/12/03/2026";
        QTest::newRow("daily with confirmation across the year")
            << "23/15/30/12/1999" << "YPills" << QStringList{"23/15/31/12/1999"} << "23/15/01/01/2000";
        QTest::newRow("weekly") << "08/00/01/03/2026" << "ZChoir" << QStringList{"08/00/08/03/2026"}
                                << "08/00/15/03/2026";
        QTest::newRow("weekly with confirmation") << "08/00/01/03/2026" << "VChoir"
                                                  << QStringList{"08/00/08/03/2026", "08/00/15/03/2026"}
                                                  << "08/00/22/03/2026";
        // The chain steps by the day chosen, not by the clamped day it passed over.
        QTest::newRow("monthly from 31 January 2000")
            << "12/00/31/01/2000" << "XRent" << QStringList{"12/00/29/02/2000"} << "12/00/31/03/2000";
        QTest::newRow("monthly with confirmation") << "12/00/15/06/2026" << "CRent}"
                                                   << QStringList{"12/00/15/07/2026"} << "12/00/15/08/2026";
        QTest::newRow("quarterly") << "12/00/30/11/2026" << "IBoiler" << QStringList{"12/00/28/02/2027"}
                                   << "12/00/30/05/2027";
        QTest::newRow("quarterly with confirmation") << "12/00/31/03/2026" << "QBoiler"
                                                     << QStringList{"12/00/30/06/2026"} << "12/00/30/09/2026";
        QTest::newRow("yearly from 29 February")
            << "07/30/29/02/2000" << "LBirthday" << QStringList{"07/30/28/02/2001"} << "07/30/28/02/2002";
        QTest::newRow("yearly from 29 February, on to the next leap year") << "07/30/29/02/2000" << "LBirthday"
            << QStringList{"07/30/28/02/2001", "07/30/28/02/2002", "07/30/28/02/2003"} << "07/30/29/02/2004";
        QTest::newRow("yearly with confirmation")
            << "07/30/15/06/2026" << "JBirthday}" << QStringList{"07/30/15/06/2027", "07/30/15/06/2028"}
            << "07/30/15/06/2029";
        QTest::newRow("a retired key is free") << "10/02/09/03/2026" << "HStretch" << QStringList{}
                                               << "11/02/09/03/2026";
    }
    void collisionChains()
    {
        QFETCH(QString, oldKey);
        QFETCH(QString, value);
        QFETCH(QStringList, inTheWay);
        QFETCH(QString, newKey);
        QByteArray content = "[alarms]\r\n" + oldKey.toUtf8() + '=' + value.toUtf8() + "\r\n";
        for (int i = 0; i < inTheWay.size(); ++i)
            content += inTheWay[i].toUtf8() + "=NOther appointment " + QByteArray::number(i) + "\r\n";
        // Left by an earlier move: the key holds no appointment any more.
        if (inTheWay.isEmpty())
            content += "11/02/09/03/2026=nothing\r\n";
        put(content);

        QVERIFY(Scheduler::applyWrites(m_file, Scheduler::rescheduleWrites(oldKey, value, takenInFile())));
        QCOMPARE(GetINI(m_file, QStringLiteral("alarms"), newKey, QString()), value);
        QCOMPARE(GetINI(m_file, QStringLiteral("alarms"), oldKey, QString()), QStringLiteral("nothing"));
        for (int i = 0; i < inTheWay.size(); ++i)
            QCOMPARE(GetINI(m_file, QStringLiteral("alarms"), inTheWay[i], QString()),
                     QStringLiteral("NOther appointment %1").arg(i));
    }

    // A repeat that has to pass over an occupied minute is told about, so the occurrence it
    // skips is not lost without a word.
    void skippedOccurrenceIsNamed()
    {
        const auto taken = [](const QString &key) { return key == QLatin1String("11/01/09/03/2026"); };
        const auto skipped = Scheduler::occupiedNextOccurrence(QStringLiteral("10/01/09/03/2026"),
                                                               QStringLiteral("HStretch"), taken);
        QVERIFY(skipped);
        QCOMPARE(skipped->key(), QStringLiteral("11/01/09/03/2026"));
        const auto writes = Scheduler::rescheduleWrites(QStringLiteral("10/01/09/03/2026"), QStringLiteral("HStretch"), taken);
        QCOMPARE(writes.first().key, QStringLiteral("12/01/09/03/2026"));
        QCOMPARE(Scheduler::moveSkippedText(QStringLiteral("Stretch"), *skipped, *Alarms::Due::fromKey(writes.first().key)),
                 QStringLiteral("This appointment could not be moved on to its next date, because another appointment "
                                "is set for 11:01 on 09/03/2026; it comes again at 12:01 on 09/03/2026: Stretch"));
        // Free, or a one-off: nothing to tell.
        QVERIFY(!Scheduler::occupiedNextOccurrence(QStringLiteral("09/01/09/03/2026"), QStringLiteral("HStretch"), taken));
        QVERIFY(!Scheduler::occupiedNextOccurrence(QStringLiteral("10/01/09/03/2026"), QStringLiteral("NStretch"), taken));
    }

    void wallMinutes_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("msToNextMinute");
        QTest::newRow("on the boundary") << QDateTime(QDate(2026, 3, 9), QTime(9, 5)) << 60000;
        QTest::newRow("ten seconds before") << QDateTime(QDate(2026, 3, 9), QTime(9, 4, 50)) << 10000;
        QTest::newRow("a millisecond before midnight")
            << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)) << 1;
    }
    void wallMinutes()
    {
        QFETCH(QDateTime, now);
        QTEST(Scheduler::msToNextMinute(now), "msToNextMinute");
        const qint64 minute = Scheduler::wallMinute(now);
        QCOMPARE(Scheduler::dueOfWallMinute(minute).key(), Scheduler::dueKey(now));
        QCOMPARE(Scheduler::wallMinute(Scheduler::dueOfWallMinute(minute + 1)), minute + 1);
        QCOMPARE(Scheduler::dueOfWallMinute(minute + 1).key(), Scheduler::dueKey(now.addSecs(60)));
    }

    void writeToAnUnwritableFolderKeepsTheFile()
    {
        put("[alarms]\r\n09/05/09/03/2026=Hx\r\n");
        // A directory where the lock file should go makes every write fail.
        QVERIFY(QDir().mkpath(m_file + QStringLiteral(".lock")));
        QVERIFY(!Scheduler::applyWrites(m_file, Scheduler::rescheduleWrites(QStringLiteral("09/05/09/03/2026"),
                                                                            QStringLiteral("Hx"), noneTaken)));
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

int main(int argc, char **argv)
{
    // Before anything reads the zone: the daylight-saving rows need a zone that has it.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QCoreApplication app(argc, argv);
    tst_duerules test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_duerules.moc"
