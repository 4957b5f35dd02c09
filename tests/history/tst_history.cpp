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
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

using History::Entry;

namespace {
using RunningCalendar::Start;

Entry entry(int minute, const QString &text, bool confirmed = false)
{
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
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase() { RunningCalendar::withoutCompanions(m_home); }
    void init() { RunningCalendar::prepare(m_home); }
    void cleanup() { RunningCalendar::tidyUp(); }

    void linesAreReadBackOrPassedOver_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        QTest::newRow("ours") << "2026-03-09 09:05:01\t09/05/09/03/2026\tyes\tPay the rent" << true << "Pay the rent";
        QTest::newRow("empty text") << "2026-03-09 09:05:01\t09/05/09/03/2026\tno\t" << true << "";
        QTest::newRow("too few fields") << "2026-03-09 09:05:01\t09/05/09/03/2026\tno" << false << "";
        QTest::newRow("tab in the text") << "2026-03-09 09:05:01\tk\tno\ta\tb" << false << "";
        QTest::newRow("bad time") << "yesterday\tk\tno\tx" << false << "";
        QTest::newRow("bad flag") << "2026-03-09 09:05:01\tk\tmaybe\tx" << false << "";
        QTest::newRow("due") << "2026-03-09 09:05:01\t09/05/09/03/2026\tdue\tPay the rent" << true << "Pay the rent";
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
        QCOMPARE(back.first().text, QStringLiteral("Line one line two "));
        QVERIFY(logContent().endsWith("\r\n"));
        QCOMPARE(logContent().count('\n'), 1);
    }

    void fileKeepsOrderConfirmationAndItsSize()
    {
        // A damaged line in the middle is passed over, never fatal.
        QFile f(log());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(History::formatLine(entry(1, QStringLiteral("one"))).toUtf8() + "\r\ngarbage\r\n");
        f.close();
        QVERIFY(History::append(log(), entry(2, QStringLiteral("two"))));
        QVERIFY(History::append(log(), entry(3, QStringLiteral("three"))));
        QCOMPARE(History::newestFirst(log(), 2), (QList<Entry>{entry(3, QStringLiteral("three")), entry(2, QStringLiteral("two"))}));

        QVERIFY(History::confirm(log(), entry(2, QString()).key));
        QVERIFY(!History::confirm(log(), entry(2, QString()).key)); // already confirmed
        QVERIFY(!History::confirm(log(), QStringLiteral("no/such/key")));
        const QList<Entry> all = History::newestFirst(log(), 10);
        QCOMPARE(all.size(), 3);
        QVERIFY(!all[0].confirmed && all[1].confirmed && !all[2].confirmed);

        for (int i = 0; i < History::KeptEntries; ++i)
            QVERIFY(History::append(log(), entry(4, QStringLiteral("many"))));
        QCOMPARE(History::newestFirst(log(), 5000).size(), History::KeptEntries);
        QVERIFY(!QFile::exists(log() + QStringLiteral(".new")));
    }

    // An announcement owed: "due" on the disk before its record moves, an ordinary entry once
    // shown, and taken (once) by the start that finds it still due after a crash.
    void dueEntryUntilAnnounced()
    {
        QVERIFY(History::appendDue(log(), entry(1, QStringLiteral("Spoken"))));
        QVERIFY(History::appendDue(log(), entry(2, QStringLiteral("Lost to a crash"))));
        QVERIFY(logContent().contains("\tdue\tSpoken"));
        QVERIFY(History::markAnnounced(log(), entry(1, QString()).key));
        QVERIFY(!History::markAnnounced(log(), entry(1, QString()).key));
        const QList<Entry> owed = History::takeDue(log());
        QCOMPARE(owed.size(), 1);
        QCOMPARE(owed.first().text, QStringLiteral("Lost to a crash"));
        QVERIFY(History::takeDue(log()).isEmpty());
        QCOMPARE(History::newestFirst(log(), 10).size(), 2);
        QVERIFY(!logContent().contains("\tdue\t"));
    }

    void missedSinceReadsOldestFirst()
    {
        const QList<Entry> newest = {entry(9, QStringLiteral("c")), entry(7, QStringLiteral("b")), entry(5, QStringLiteral("a"))};
        QCOMPARE(History::missedSince(newest, entry(6, QString()).time), (QList<Entry>{newest[1], newest[0]}));
        QCOMPARE(History::missedSince(newest, QDateTime()).size(), 3);
        QVERIFY(History::missedSince(newest, entry(9, QString()).time).isEmpty());
    }

    // Regression: announcements the user had already answered with OK were counted and read
    // out as missed.
    void answeredAnnouncementsWereNotMissed()
    {
        QVERIFY(History::append(log(), entry(1, QStringLiteral("one"))));
        QVERIFY(History::append(log(), entry(2, QStringLiteral("two"), true)));
        QVERIFY(History::append(log(), entry(3, QStringLiteral("three"))));
        QVERIFY(History::append(log(), entry(4, QStringLiteral("four"), true)));
        const QList<Entry> unanswered = History::unansweredNewestFirst(log(), History::ShownEntries);
        QCOMPARE(unanswered, (QList<Entry>{entry(3, QStringLiteral("three")), entry(1, QStringLiteral("one"))}));
        QCOMPARE(History::unansweredNewestFirst(log(), 1).size(), 1);
        // Given the whole history, the answered ones still do not count.
        QCOMPARE(History::missedSince(History::newestFirst(log(), 10), QDateTime()),
                 (QList<Entry>{entry(1, QStringLiteral("one")), entry(3, QStringLiteral("three"))}));
    }

    // Each announcement is a sentence of its own, so the voice does not run them together.
    void readOutGivesEachItsSentence_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("speech");
        QTest::newRow("none") << QStringList{} << "You have not missed anything since you last looked!";
        QTest::newRow("one") << QStringList{"Call mum"} << "You missed one announcement. Call mum.";
        QTest::newRow("own ends kept, blanks trimmed")
            << QStringList{"Pay the rent, this alarm will be repeated in 1 month !", "Is it done? ", "Feed the cat."}
            << "You missed 3 announcements. Pay the rent, this alarm will be repeated in 1 month ! Is it done? Feed the cat.";
        QTest::newRow("empty text passed over") << QStringList{"", "Water the plants"}
                                                << "You missed 2 announcements. Water the plants.";
    }
    void readOutGivesEachItsSentence()
    {
        QFETCH(QStringList, texts);
        QList<Entry> missed;
        for (const QString &text : texts)
            missed << entry(int(missed.size()), text);
        QTEST(History::readOut(missed), "speech");
    }

    void announcementIsLoggedAndConfirmedByItsOk()
    {
        QFile f(m_home.programFolder() + QStringLiteral("/data.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[alarms]\r\n09/05/09/03/2026=CPay the rent}\r\n");
        f.close();
        Application calendar;
        calendar.load(true);
        calendar.scheduler()->blink->stop();
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 5, 1)));
        calendar.scheduler()->blink_Timer();
        QList<Entry> logged = History::newestFirst(log(), 10);
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().key, QStringLiteral("09/05/09/03/2026"));
        QCOMPARE(logged.first().text, QStringLiteral("Pay the rent, this alarm will be repeated in 1 month !"));
        QCOMPARE(logged.first().time, Clock::now());
        QVERIFY(!logged.first().confirmed);

        frm_message::instance()->Command1->click();
        QVERIFY(History::newestFirst(log(), 10).first().confirmed);
        calendar.unload();
    }

    // Regression: with one announcement waiting behind the shown one, the OK confirmed the
    // one that came last instead of the one on the window.
    void okConfirmsTheAnnouncementOnTheWindow()
    {
        QFile f(m_home.programFolder() + QStringLiteral("/data.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[alarms]\r\n09/05/09/03/2026=NFirst\r\n09/06/09/03/2026=NSecond\r\n");
        f.close();
        Application calendar;
        calendar.load(true);
        calendar.scheduler()->blink->stop();
        for (int minute : {5, 6}) {
            Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, minute, 1)));
            calendar.scheduler()->blink_Timer();
        }
        QCOMPARE(frm_message::instance()->waitingCount(), 1);
        const auto confirmed = [this] {
            QStringList keys;
            for (const Entry &e : History::newestFirst(log(), 10)) {
                if (e.confirmed)
                    keys << e.key;
            }
            return keys;
        };
        frm_message::instance()->Command1->click();
        QCOMPARE(confirmed(), QStringList{QStringLiteral("09/05/09/03/2026")});
        QCOMPARE(frm_message::instance()->txt_message->toPlainText(), QStringLiteral("Second"));
        frm_message::instance()->Command1->click();
        QCOMPARE(confirmed(), (QStringList{QStringLiteral("09/06/09/03/2026"), QStringLiteral("09/05/09/03/2026")}));
        calendar.unload();
    }

    void whatDidIMissShowsNewestFirstAndReadsTheUnseen()
    {
        // Every tenth was answered with OK: those were not missed, and are neither listed nor read.
        for (int i = 0; i < 132; ++i)
            QVERIFY(History::append(log(), {Start.addSecs(i * 60), QStringLiteral("k%1").arg(i), QStringLiteral("Message %1").arg(i),
                                            i % 10 == 0 && i != 0}));
        Clock::setNow(Start.addSecs(200 * 60));
        // Looked at the history after message 117; 120 and 130 were answered since.
        Settings::save(QStringLiteral("historyseen"), Start.addSecs(117 * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        installMax();
        Application calendar;
        calendar.load(true);
        calendar.scheduler()->blink->stop();
        QVERIFY(calendar.character()->agentchar);
        runFor(calendar.character()->agentchar, 3000);
        QSignalSpy spoken(calendar.character()->agentchar, &AgentCharacter::requestCarriedOut);

        calendar.options()->mnu_settings->findChild<QAction *>(QStringLiteral("mnu_history"))->trigger();
        auto *window = calendar.face()->findChild<frm_history *>();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->lst_history->topLevelItemCount(), History::ShownEntries);
        QCOMPARE(window->lst_history->topLevelItem(0)->text(1), QStringLiteral("Message 131"));
        QCOMPARE(window->lst_history->topLevelItem(1)->text(1), QStringLiteral("Message 129"));
        // 100 unanswered ones reach back to message 21, passing over 30 to 130.
        QCOMPARE(window->lst_history->topLevelItem(99)->text(1), QStringLiteral("Message 21"));
        runFor(calendar.character()->agentchar, 3000);
        QStringList speech;
        for (const QList<QVariant> &request : spoken) {
            if (request.at(0).toString() == QLatin1String("Speak"))
                speech << request.at(1).toString();
        }
        QStringList read;
        for (int i = 118; i < 132; ++i) {
            if (i % 10 != 0)
                read << QStringLiteral("Message %1.").arg(i);
        }
        QCOMPARE(speech, QStringList{QStringLiteral("You missed 12 announcements. ") + read.join(u' ')});

        // Opened again straight away: nothing new.
        window->close();
        spoken.clear();
        calendar.options()->mnu_settings->findChild<QAction *>(QStringLiteral("mnu_history"))->trigger();
        runFor(calendar.character()->agentchar, 3000);
        QVERIFY(std::any_of(spoken.begin(), spoken.end(), [](const QList<QVariant> &r) {
            return r.at(1).toString() == QLatin1String("You have not missed anything since you last looked!");
        }));
        calendar.unload();
    }
};

QTEST_MAIN(tst_history)
#include "tst_history.moc"
