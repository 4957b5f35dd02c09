// What the start-up scan reports: old messages, marked days and early warnings.
#include "scheduler/startupreport.h"
#include "store/scan.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Scheduler::StartupFindings;

namespace {

// 9 March 2026, 14:30: the scan's "now" in every row below.
const QDateTime Now(QDate(2026, 3, 9), QTime(14, 30, 20));

} // namespace

// Each row writes lines to a real data.ini, scans it, and passes the records with a fixed "now" to
// Scheduler::examine. The three resulting lists are compared in file order.
class tst_startupreport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The records as a scan of a real file reads them.
    QList<Alarms::AlarmRecord> records(const QStringList &lines)
    {
        // The same file in the temporary folder is rewritten on every call, so each row sees only
        // its own lines.
        const QString file = m_dir.filePath(QStringLiteral("data.ini"));
        QFile f(file);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // An empty string among the lines becomes an empty line in the section, as the
        // damaged-lines row needs.
        f.write("[alarms]\r\n" + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        f.close();
        return Alarms::scan(file, 1).records;
    }

private slots:
    void findings_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("old");
        // Days of the month, one per record that is taken into account, duplicates included.
        QTest::addColumn<QList<int>>("marked");
        QTest::addColumn<QStringList>("warnings");

        // The text has its code letter and trailing "}" removed: "TAn hour ago}" becomes "An hour
        // ago".
        QTest::newRow("yesterday and an hour ago, in file order")
            << QStringList{"09/00/08/03/2026=NYesterday", "13/30/09/03/2026=TAn hour ago}"}
            << QStringList{"Yesterday", "An hour ago"} << QList<int>{8, 9} << QStringList{};
        // 14:30 is old even though "now" is 14:30:20; 14:31 is not old, yet it still marks day 9 a
        // second time.
        QTest::newRow("the current minute is old, the next one is not")
            << QStringList{"14/30/09/03/2026=NNow", "14/31/09/03/2026=NSoon"} << QStringList{"Now"}
            << QList<int>{9, 9} << QStringList{};
        QTest::newRow("later today and later this month are only marked")
            << QStringList{"18/00/09/03/2026=NTonight", "08/00/31/03/2026=NMonth end"} << QStringList{}
            << QList<int>{9, 31} << QStringList{};
        // Only records of the current month and year take part.
        QTest::newRow("last month, next month and other years take no part")
            << QStringList{"09/00/28/02/2026=NFebruary", "09/00/01/04/2026=NApril",
                           "09/00/01/03/2025=NLast year", "09/00/20/03/2027=NNext year}"}
            << QStringList{} << QList<int>{} << QStringList{};
        // The retired value, the empty line, the line without a key, day 32, the one-digit hour
        // and the non-digit day are all dropped. Only 7 March remains, and it is both old and
        // marked.
        QTest::newRow("retired and damaged lines are passed over")
            << QStringList{"09/00/08/03/2026=nothing", "", "abc", "09/00/32/03/2026=NNo such day",
                           "9/00/08/03/2026=NShort key", "09/00/0x/03/2026=NNot a number", "09/00/07/03/2026=NKept"}
            << QStringList{"Kept"} << QList<int>{7} << QStringList{};
        // From 9 March, the 16th is 7 days ahead and the 12th is 3 days ahead. The warning text
        // drops the "}" mark and has a CRLF before the message.
        QTest::newRow("warnings exactly 7 and 3 days ahead, with the mark")
            << QStringList{"10/00/16/03/2026=NDentist}", "10/00/12/03/2026=NBoiler service}"}
            << QStringList{} << QList<int>{16, 12}
            << QStringList{"This appointment is due in 1 week:\r\nDentist",
                           "This appointment is due in 3 days:\r\nBoiler service"};
        QTest::newRow("no warning without the mark")
            << QStringList{"10/00/16/03/2026=NDentist", "10/00/12/03/2026=NBoiler"} << QStringList{}
            << QList<int>{16, 12} << QStringList{};
        // Days 13 to 15 are 4 to 6 days ahead: they are marked, but no warning is given.
        QTest::newRow("no warning 4 to 6 days ahead")
            << QStringList{"10/00/13/03/2026=Na}", "10/00/14/03/2026=Nb}", "10/00/15/03/2026=Nc}"}
            << QStringList{} << QList<int>{13, 14, 15} << QStringList{};
    }
    void findings()
    {
        QFETCH(QStringList, lines);
        const StartupFindings found = Scheduler::examine(records(lines), Now);
        QTEST(found.oldMessages, "old");
        QTEST(found.markedDays, "marked");
        QTEST(found.earlyWarnings, "warnings");
    }

    // The warning looks only at this month: an appointment early next month is not warned about.
    void noWarningAcrossTheYearEnd()
    {
        // 4 January 2027 is exactly 7 days after 28 December 2026, but it falls in another month,
        // so it is neither warned about nor marked.
        const StartupFindings found = Scheduler::examine(records({"10/00/04/01/2027=NNew year}"}),
                                                         QDateTime(QDate(2026, 12, 28), QTime(9, 0)));
        QVERIFY(found.earlyWarnings.isEmpty());
        QVERIFY(found.markedDays.isEmpty());
    }

    void oldMessageLine()
    {
        // The message is kept verbatim, "=" and "/" included, and the line ends in CRLF.
        QCOMPARE(Scheduler::oldMessageLine(2, QStringLiteral("Feed = the cat / dog")),
                 QStringLiteral("This is old message #2, Feed = the cat / dog\r\n"));
    }
};

QTEST_GUILESS_MAIN(tst_startupreport)
#include "tst_startupreport.moc"
