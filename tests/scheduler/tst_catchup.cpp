// Minutes no tick looked up: which appointments they held, and where the repeating ones go.
#include "scheduler/catchup.h"

#include <QtTest>

#include <ctime>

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

    // Regression: the hour a daylight-saving change skips was taken for minutes that passed
    // without a tick, and its appointments were reported as old and never spoken. Europe/Berlin
    // (set for this program): on 28 March 2027 the clocks go from 02:00 to 03:00.
    void springGap_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QDateTime>("lastHandled");
        QTest::addColumn<QDateTime>("current");
        QTest::addColumn<QStringList>("missed");
        QTest::addColumn<QStringList>("writes"); // [section] key=value, in order
        const QDate night(2027, 3, 28);
        // Each goes to the first free minute after the gap, where the tick announces it, and
        // a repeating one keeps the time it was set for.
        QTest::newRow("the tick right after the gap")
            << QStringList{"02/30/28/03/2027=TPills", "02/59/28/03/2027=NCall mum", "03/00/28/03/2027=NAlready here"}
            << QDateTime(night, QTime(1, 59)) << QDateTime(night, QTime(3, 0)) << QStringList{}
            << QStringList{"alarms 03/01/28/03/2027=TPills", "alarms 02/30/28/03/2027=nothing",
                           "chosen 03/01/28/03/2027=02/30/28", "alarms 03/02/28/03/2027=NCall mum",
                           "alarms 02/59/28/03/2027=nothing"};
        // Later that morning they were missed like any other minute without a tick.
        QTest::newRow("a start hours later") << QStringList{"02/30/28/03/2027=NCall mum"}
                                             << QDateTime(night, QTime(1, 59)) << QDateTime(night, QTime(9, 0))
                                             << QStringList{"Call mum"} << QStringList{};
    }
    void springGap()
    {
        QFETCH(QStringList, lines);
        QFETCH(QDateTime, lastHandled);
        QFETCH(QDateTime, current);
        QVERIFY2(!Scheduler::existsLocally(*Alarms::Due::fromKey(QStringLiteral("02/30/28/03/2027"))),
                 "the test program runs in Europe/Berlin");
        const Scheduler::CatchUp result = Scheduler::catchUp(records(lines), Scheduler::wallMinute(lastHandled) + 1,
                                                             Scheduler::wallMinute(current));
        QTEST(result.missed, "missed");
        QStringList writes;
        for (const Scheduler::Write &w : result.writes)
            writes.append(w.section + u' ' + w.key + u'=' + w.value);
        QTEST(writes, "writes");
    }

    // Regression: a one-off announced while data.ini could not be written stayed live, and
    // the next start reported it as not yet announced though it had been spoken.
    void announcedButNotWrittenIsRetired()
    {
        const QDate day(2026, 3, 9);
        const auto lines = records({"09/05/09/03/2026=NCall mum", "09/06/09/03/2026=HStretch",
                                    "09/07/09/03/2026=NMissed indeed"});
        const QSet<QString> announced{"09/05/09/03/2026", "09/06/09/03/2026"};
        const auto result = Scheduler::catchUp(lines, minuteAt(day, QTime(9, 5)), minuteAt(day, QTime(9, 30)), announced);
        QCOMPARE(result.missed, QStringList{"Missed indeed"});
        QStringList writes;
        for (const Scheduler::Write &w : result.writes)
            writes.append(w.key + u'=' + w.value);
        QCOMPARE(writes, (QStringList{"09/05/09/03/2026=nothing", "10/06/09/03/2026=HStretch",
                                      "09/06/09/03/2026=nothing"}));
        QCOMPARE(result.records.size(), 2); // the moved repeat and the missed one-off
    }

    // Suspended while running: what the skipped minutes held is to be spoken now, late, and
    // its one-offs retired, since they are spoken.
    void lateAnnouncements()
    {
        const QDate day(2026, 3, 9);
        const auto lines = records({"09/05/09/03/2026=NCall mum", "09/06/09/03/2026=TWater}", "09/30/09/03/2026=NLater"});
        const auto result =
            Scheduler::catchUp(lines, minuteAt(day, QTime(9, 5)), minuteAt(day, QTime(9, 10)), {}, true);
        QCOMPARE(result.late.size(), 2);
        QCOMPARE(result.late[0].key, QStringLiteral("09/05/09/03/2026"));
        QCOMPARE(result.late[1].value(), QStringLiteral("TWater}"));
        QStringList writes;
        for (const Scheduler::Write &w : result.writes)
            writes.append(w.key + u'=' + w.value);
        QCOMPARE(writes, (QStringList{"09/05/09/03/2026=nothing", "09/06/10/03/2026=TWater}", "09/06/09/03/2026=nothing"}));
        QCOMPARE(Scheduler::lateText(QStringLiteral("Call mum"), *lines[0].due(), day),
                 QStringLiteral("Call mum. This was due at 09:05"));
        QCOMPARE(Scheduler::lateText(QStringLiteral("Water, this alarm will be repeated tomorrow !"), *lines[1].due(),
                                     day.addDays(1)),
                 QStringLiteral("Water, this alarm will be repeated tomorrow ! This was due at 09:06 on 09/03/2026"));
    }

    // The start and the catch-up read only the records that take part and look the keys a
    // move must not land on up in the file: they must decide as a read of every record does.
    void partialScanDecidesAsTheWholeFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QDateTime>("lastHandled");
        QTest::addColumn<QDateTime>("current");
        QTest::addColumn<QStringList>("announced");
        QTest::addColumn<bool>("late");
        const QByteArray others = "10/00/01/01/2026=NOld one-off\r\n07/00/15/03/2026=N\r\n12/00/05/06/2026=NLater\r\n";
        // Spoken at 23:59 the day before, the move unwritten: retired, never missed.
        QTest::newRow("announced in the month before")
            << QByteArray("[alarms]\r\n23/59/28/02/2026=NCall mum\r\n09/00/01/03/2026=TPills\r\n"
                          "08/00/15/01/2026=TWater\r\n" + others)
            << QDateTime(QDate(2026, 3, 1), QTime(8, 0)) << QDateTime(QDate(2026, 3, 1), QTime(9, 30))
            << QStringList{"23/59/28/02/2026"} << true;
        // The daily repeat's next minute is held by a record of the next month.
        QTest::newRow("next minute held outside the month")
            << QByteArray("[alarms]\r\n08/00/15/01/2026=TWater\r\n08/00/01/04/2026=NDentist\r\n" + others
                          + "[chosen]\r\n08/00/15/01/2026=08/00/15\r\n")
            << QDateTime(QDate(2026, 3, 31), QTime(9, 0)) << QDateTime(QDate(2026, 3, 31), QTime(9, 30))
            << QStringList{} << false;
        QTest::newRow("a start") << QByteArray("[alarms]\r\n08/00/15/01/2026=XRent\r\n09/00/15/03/2026=NCall\r\n" + others)
                                 << QDateTime(QDate(2026, 3, 20), QTime(9, 29)) << QDateTime(QDate(2026, 3, 20), QTime(9, 30))
                                 << QStringList{} << false;
    }
    void partialScanDecidesAsTheWholeFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QDateTime, lastHandled);
        QFETCH(QDateTime, current);
        QFETCH(QStringList, announced);
        QFETCH(bool, late);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("data.ini"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        const qint64 from = Scheduler::wallMinute(lastHandled) + 1, now = Scheduler::wallMinute(current);
        const QSet<QString> keys(announced.begin(), announced.end());
        const auto shown = [](const Scheduler::CatchUp &c) {
            QStringList lines = c.missed;
            for (const Alarms::AlarmRecord &r : c.late)
                lines.append(QStringLiteral("late ") + r.key);
            for (const Scheduler::Write &w : c.writes)
                lines.append(w.section + u' ' + w.key + u'=' + w.value);
            return lines;
        };
        const Scheduler::CatchUp whole = Scheduler::catchUp(Alarms::scan(file, 1).records, from, now, keys, late);
        const Alarms::ScanResult part = Scheduler::scanForCatchUp(file, 1, current.date(), from, now, keys);
        QVERIFY(part.opened);
        const Scheduler::CatchUp partial = Scheduler::catchUp(part.records, from, now, keys, late, [&file](const QString &key) {
            return Scheduler::isLiveIn(file, key);
        });
        QVERIFY(!shown(whole).isEmpty());
        QCOMPARE(shown(partial), shown(whole));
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

int main(int argc, char **argv)
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QCoreApplication app(argc, argv);
    tst_catchup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_catchup.moc"
