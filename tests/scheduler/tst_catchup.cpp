// Minutes no tick looked up: which appointments they held, and where the repeating ones go.
#include "scheduler/catchup.h"

#include <QtTest>

namespace {

QList<Alarms::AlarmRecord> records(const QStringList &lines)
{
    QList<Alarms::AlarmRecord> result;
    for (const QString &line : lines) {
        if (auto record = Alarms::AlarmRecord::fromLine(line))
            result.append(*record);
    }
    return result;
}

qint64 minuteAt(const QDate &date, const QTime &time)
{
    return Scheduler::wallMinute(date, time.hour(), time.minute());
}

} // namespace

class tst_catchup : public QObject {
    Q_OBJECT

private slots:
    void skippedMinutes_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QTime>("lastHandled"); // on 9 March 2026
        QTest::addColumn<QTime>("current");
        QTest::addColumn<QStringList>("missed");
        QTest::addColumn<QStringList>("writes"); // key=value, in order
        QTest::newRow("three minutes")
            << QStringList{"09/05/09/03/2026=HStretch", "09/06/09/03/2026=NCall mum", "09/07/09/03/2026=TWater}",
                           "09/08/09/03/2026=NNow, not missed", "09/04/09/03/2026=NHandled already"}
            << QTime(9, 4) << QTime(9, 8) << QStringList{"Stretch", "Call mum", "Water"}
            << QStringList{"10/05/09/03/2026=HStretch", "09/05/09/03/2026=nothing",
                           "09/07/10/03/2026=TWater}", "09/07/09/03/2026=nothing"};
        // The hourly one's occurrence at the current minute is its next one: the tick
        // announces it right after.
        QTest::newRow("eight hours")
            << QStringList{"09/05/09/03/2026=HStretch", "12/00/09/03/2026=YLunch", "03/00/08/03/2026=TYesterday"}
            << QTime(9, 4) << QTime(17, 5) << QStringList{"Stretch", "Lunch"}
            << QStringList{"17/05/09/03/2026=HStretch", "09/05/09/03/2026=nothing", "12/00/10/03/2026=YLunch",
                           "12/00/09/03/2026=nothing", "03/00/10/03/2026=TYesterday", "03/00/08/03/2026=nothing"};
        QTest::newRow("the way is blocked")
            << QStringList{"09/05/09/03/2026=HStretch", "10/05/09/03/2026=NDentist"} << QTime(9, 4)
            << QTime(9, 30) << QStringList{"Stretch"}
            << QStringList{"11/05/09/03/2026=HStretch", "09/05/09/03/2026=nothing"};
        // Both land on 10 March 09:05; the second in the file goes on by its own week.
        QTest::newRow("two moved records never share a key")
            << QStringList{"09/05/08/03/2026=TDaily", "09/05/03/03/2026=ZWeekly"} << QTime(9, 4) << QTime(9, 30)
            << QStringList{}
            << QStringList{"09/05/10/03/2026=TDaily", "09/05/08/03/2026=nothing", "09/05/17/03/2026=ZWeekly",
                           "09/05/03/03/2026=nothing"};
        QTest::newRow("a key listed twice is moved once")
            << QStringList{"08/00/08/03/2026=TPills", "08/00/08/03/2026=TPills"} << QTime(9, 4) << QTime(9, 5)
            << QStringList{} << QStringList{"08/00/10/03/2026=TPills", "08/00/08/03/2026=nothing"};
        QTest::newRow("nothing skipped, nothing past") << QStringList{"09/05/09/03/2026=HStretch"} << QTime(9, 4)
                                                       << QTime(9, 5) << QStringList{} << QStringList{};
    }
    void skippedMinutes()
    {
        QFETCH(QStringList, lines);
        QFETCH(QTime, lastHandled);
        QFETCH(QTime, current);
        const QDate day(2026, 3, 9);
        const Scheduler::CatchUp result =
            Scheduler::catchUp(records(lines), minuteAt(day, lastHandled) + 1, minuteAt(day, current));
        QTEST(result.missed, "missed");
        QStringList writes;
        for (const Scheduler::Write &w : result.writes)
            writes.append(w.key + u'=' + w.value);
        QTEST(writes, "writes");
    }

    // A file full of stranded records is moved on a part at a time.
    void manyMovesAreSpread()
    {
        QStringList lines;
        for (int i = 0; i <= Scheduler::MostMovesAtOnce; ++i)
            lines.append(Alarms::Due{8, 0, QDate(2026, 1, 1).addDays(i)}.key() + QStringLiteral("=TPills"));
        const QDate today(2026, 3, 9);
        const auto result = Scheduler::catchUp(records(lines), minuteAt(today, QTime(9, 5)), minuteAt(today, QTime(9, 5)));
        QCOMPARE(result.writes.size(), 2 * Scheduler::MostMovesAtOnce);
        QVERIFY(result.more);
    }
};

QTEST_GUILESS_MAIN(tst_catchup)
#include "tst_catchup.moc"
