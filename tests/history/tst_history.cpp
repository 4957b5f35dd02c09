// The announcement history: its lines, the locked file, and "What did I miss?".
#include "agent/agent.h"
#include "agent/characterhost.h"
#include "app/application.h"
#include "app/optionmenu.h"
#include "face/frm_main.h"
#include "scheduler/appointmentscheduler.h"
#include "tray/trayicon.h"
#include "history/frm_history.h"
#include "history/historylog.h"
#include "scheduler/frm_message.h"
#include "settings/clock.h"
#include "settings/settings.h"
#include "runningcalendar.h"
#include "../agent/agenttestkit.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using History::Entry;

namespace {
using RunningCalendar::Start;

Entry entry(int minute, const QString &text, bool confirmed = false)
{
    // The key pads the minute to two digits, so entry(5, ...) has the key "09/05/09/03/2026" and
    // the time 09:05:01 on that day.
    return {QDateTime(QDate(2026, 3, 9), QTime(9, minute, 1)),
            QStringLiteral("09/%1/09/03/2026").arg(minute, 2, 10, QLatin1Char('0')), text, confirmed};
}
} // namespace

class tst_history : public QObject {
    Q_OBJECT
    TestHome m_home;

    QString log() const { return m_home.programFolder() + QStringLiteral("/history.log"); }
    QByteArray logContent() const
    {
        // Returns an empty array when the log does not exist yet.
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase() { RunningCalendar::withoutCompanions(m_home); }
    // Each test starts from a freshly prepared home and is tidied up afterwards, so log files and
    // settings never carry over.
    void init() { RunningCalendar::prepare(m_home); }
    void cleanup() { RunningCalendar::tidyUp(); }

    void linesAreReadBackOrPassedOver_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        // A line has exactly four tab-separated fields: time, key, a yes/no confirmed flag, and
        // the text.
        QTest::newRow("ours") << "2026-03-09 09:05:01\t09/05/09/03/2026\tyes\tPay the rent" << true << "Pay the rent";
        // An empty text field still counts as a valid line.
        QTest::newRow("empty text") << "2026-03-09 09:05:01\t09/05/09/03/2026\tno\t" << true << "";
        QTest::newRow("too few fields") << "2026-03-09 09:05:01\t09/05/09/03/2026\tno" << false << "";
        // A tab inside the text makes a fifth field, so the line is rejected rather than having
        // its text rejoined.
        QTest::newRow("tab in the text") << "2026-03-09 09:05:01\tk\tno\ta\tb" << false << "";
        QTest::newRow("bad time") << "yesterday\tk\tno\tx" << false << "";
        QTest::newRow("bad flag") << "2026-03-09 09:05:01\tk\tmaybe\tx" << false << "";
        QTest::newRow("binary junk") << QString::fromLatin1("\x01\x02\xff") << false << "";
    }
    void linesAreReadBackOrPassedOver()
    {
        QFETCH(QString, line);
        const std::optional<Entry> parsed = History::parseLine(line);
        QTEST(parsed.has_value(), "valid");
        if (parsed)
            QTEST(parsed->text, "text");
    }

    void breaksInTheTextStayOnOneLine()
    {
        const Entry e = entry(5, QStringLiteral("Line one\nline\ttwo\r"));
        QVERIFY(History::append(log(), e));
        const QList<Entry> back = History::newestFirst(log(), 10);
        QCOMPARE(back.size(), 1);
        // Each newline, tab and carriage return becomes one space, so "Line one\nline\ttwo\r" is
        // read back as "Line one line two ".
        QCOMPARE(back.first().text, QStringLiteral("Line one line two "));
        QVERIFY(logContent().endsWith("\r\n"));
        QCOMPARE(logContent().count('\n'), 1);
    }

    void fileKeepsOrderConfirmationAndItsSize()
    {
        // A damaged line in the middle is passed over, never fatal.
        QFile f(log());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A valid line is followed by a garbage line, and the appends after it must still work.
        f.write(History::formatLine(entry(1, QStringLiteral("one"))).toUtf8() + "\r\ngarbage\r\n");
        f.close();
        QVERIFY(History::append(log(), entry(2, QStringLiteral("two"))));
        QVERIFY(History::append(log(), entry(3, QStringLiteral("three"))));
        // A limit of 2 returns only the two newest, and the garbage line is passed over.
        QCOMPARE(History::newestFirst(log(), 2), (QList<Entry>{entry(3, QStringLiteral("three")), entry(2, QStringLiteral("two"))}));

        QVERIFY(History::confirm(log(), entry(2, QString()).key));
        // Confirming a key a second time, or a key that is not in the log, returns false.
        QVERIFY(!History::confirm(log(), entry(2, QString()).key)); // already confirmed
        QVERIFY(!History::confirm(log(), QStringLiteral("no/such/key")));
        const QList<Entry> all = History::newestFirst(log(), 10);
        QCOMPARE(all.size(), 3);
        // Newest first: three, two (now confirmed), one.
        QVERIFY(!all[0].confirmed && all[1].confirmed && !all[2].confirmed);

        for (int i = 0; i < History::KeptEntries; ++i)
            QVERIFY(History::append(log(), entry(4, QStringLiteral("many"))));
        // After 3 + KeptEntries appends, only KeptEntries lines remain, and the ".new" working
        // file is gone.
        QCOMPARE(History::newestFirst(log(), 5000).size(), History::KeptEntries);
        QVERIFY(!QFile::exists(log() + QStringLiteral(".new")));
    }

    void missedSinceReadsOldestFirst()
    {
        const QList<Entry> newest = {entry(9, QStringLiteral("c")), entry(7, QStringLiteral("b")), entry(5, QStringLiteral("a"))};
        // Only entries strictly after the given time count, and they come back oldest first: b at
        // :07 and then c at :09.
        QCOMPARE(History::missedSince(newest, entry(6, QString()).time), (QList<Entry>{newest[1], newest[0]}));
        // An invalid time counts every entry as missed, and an entry at exactly the given time
        // does not count.
        QCOMPARE(History::missedSince(newest, QDateTime()).size(), 3);
        QVERIFY(History::missedSince(newest, entry(9, QString()).time).isEmpty());
    }

    void announcementIsLoggedAndConfirmedByItsOk()
    {
        QFile f(m_home.programFolder() + QStringLiteral("/data.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[alarms]\r\n09/05/09/03/2026=CPay the rent}\r\n");
        f.close();
        Application calendar;
        calendar.load(true);
        // The blink timer is stopped so it cannot fire on its own; the test calls its handler
        // once, at the alarm's minute.
        calendar.scheduler()->blink->stop();
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 5, 1)));
        calendar.scheduler()->blink_Timer();
        QList<Entry> logged = History::newestFirst(log(), 10);
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().key, QStringLiteral("09/05/09/03/2026"));
        // The logged text carries the repeat notice, and the entry starts out unconfirmed.
        QCOMPARE(logged.first().text, QStringLiteral("Pay the rent, this alarm will be repeated in 1 month !"));
        QCOMPARE(logged.first().time, Clock::now());
        QVERIFY(!logged.first().confirmed);

        // Clicking the message window's Command1 marks the logged entry confirmed.
        frm_message::instance()->Command1->click();
        QVERIFY(History::newestFirst(log(), 10).first().confirmed);
        calendar.unload();
    }

    void whatDidIMissShowsNewestFirstAndReadsTheUnseen()
    {
        for (int i = 0; i < 120; ++i)
            QVERIFY(History::append(log(), {Start.addSecs(i * 60), QStringLiteral("k%1").arg(i), QStringLiteral("Message %1").arg(i), false}));
        Clock::setNow(Start.addSecs(200 * 60));
        // Looked at the history after the 118th.
        Settings::save(QStringLiteral("historyseen"), Start.addSecs(117 * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        installMax();
        Application calendar;
        calendar.load(true);
        calendar.scheduler()->blink->stop();
        QVERIFY(calendar.character()->agentchar);
        // The character gets 3 seconds to settle before the spy starts, so earlier speech is not
        // recorded.
        runFor(calendar.character()->agentchar, 3000);
        QSignalSpy spoken(calendar.character()->agentchar, &AgentCharacter::requestCarriedOut);

        calendar.options()->mnu_settings->findChild<QAction *>(QStringLiteral("mnu_history"))->trigger();
        auto *window = calendar.face()->findChild<frm_history *>();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->lst_history->topLevelItemCount(), History::ShownEntries);
        QCOMPARE(window->lst_history->topLevelItem(0)->text(1), QStringLiteral("Message 119"));
        // The list shows ShownEntries rows, newest first, from Message 119 at the top to Message
        // 20 at row 99.
        QCOMPARE(window->lst_history->topLevelItem(99)->text(1), QStringLiteral("Message 20"));
        runFor(calendar.character()->agentchar, 3000);
        QStringList speech;
        for (const QList<QVariant> &request : spoken) {
            // Only Speak requests are kept, and their second argument is the text spoken.
            if (request.at(0).toString() == QLatin1String("Speak"))
                speech << request.at(1).toString();
        }
        // The two unseen messages are read oldest first after the count.
        QCOMPARE(speech, QStringList{QStringLiteral("You missed 2 announcements. Message 118 Message 119")});

        // Opened again straight away: nothing new.
        window->close();
        spoken.clear();
        calendar.options()->mnu_settings->findChild<QAction *>(QStringLiteral("mnu_history"))->trigger();
        runFor(calendar.character()->agentchar, 3000);
        // Opening the window stored a new seen time, so the second opening reports that nothing
        // was missed.
        QVERIFY(std::any_of(spoken.begin(), spoken.end(), [](const QList<QVariant> &r) {
            return r.at(1).toString() == QLatin1String("You have not missed anything since you last looked!");
        }));
        calendar.unload();
    }
};

QTEST_MAIN(tst_history)
#include "tst_history.moc"
