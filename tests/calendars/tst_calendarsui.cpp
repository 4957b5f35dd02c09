// The running calendar and iCalendar: the option-menu items, marks that follow data.ini as
// others change it, and followed events announced at their minute.
#include "agent/characterhost.h"
#include "app/application.h"
#include "app/optionmenu.h"
#include "face/frm_main.h"
#include "scheduler/appointmentscheduler.h"
#include "tray/trayicon.h"
#include "boxanswerer.h"
#include "face/calendarmod.h"
#include "calendars/calendarsui.h"
#include "calendars/followed.h"
#include "calendars/following.h"
#include "calendars/frm_follow.h"
#include "filefixture.h"
#include "scheduler/frm_message.h"
#include "settings/clock.h"
#include "settings/settings.h"
#include "store/profile.h"
#include "runningcalendar.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using RunningCalendar::Start;

// Each test starts its own calendar with startCalendar() and drops it when the test returns.
// m_home is the one test home that initTestCase, init and several tests write into.
class tst_calendarsui : public QObject {
    Q_OBJECT
    TestHome m_home;

    // The returned pointer owns the application, so the calendar is destroyed when a test's local
    // goes out of scope. That happens before cleanup() runs tidyUp().
    static std::unique_ptr<Application> startCalendar() { return RunningCalendar::start(); }

private slots:
    void initTestCase()
    {
        // Runs once before every test. Cached copies of followed calendars go under the test home,
        // not the user's cache. With the session bus address unset, nothing in the run can reach a
        // desktop session bus.
        RunningCalendar::withoutCompanions(m_home);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/cache")));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // prepare() before and tidyUp() after each test give every test the same starting home.
    void init() { RunningCalendar::prepare(m_home); }
    void cleanup() { RunningCalendar::tidyUp(); }

    void menuOffersTheThreeItems()
    {
        auto calendar = startCalendar();
        // Each item must be found as a child of the menu and also appear in its action list.
        // findChild alone would also accept an action that was created but never added. The name
        // is printed on failure.
        for (const char *name : {"mnu_import", "mnu_export", "mnu_follow"}) {
            QAction *item = calendar->options()->mnu_settings->findChild<QAction *>(QLatin1String(name));
            QVERIFY2(item && calendar->options()->mnu_settings->actions().contains(item), name);
        }
        // The label ends in a single ellipsis character, not three dots.
        QCOMPARE(calendar->options()->mnu_settings->findChild<QAction *>("mnu_import")->text(), QStringLiteral("Import a calendar…"));
    }

    // The list of followed calendars, worked from the keyboard alone.
    void followWindowFromTheKeyboard()
    {
        auto calendar = startCalendar();
        // The window works on the followed list owned by the CalendarsUi singleton, so what it
        // changes is what the calendar itself follows.
        frm_follow *window = frm_follow::open(CalendarsUi::instance()->followed());
        // The field must carry an accessible name, because keyboard and screen-reader users find
        // it by that name.
        QVERIFY(window->txt_address->accessibleName() == QStringLiteral("Address"));
        const QString file = m_home.path() + QStringLiteral("/home.ics");
        window->txt_address->setFocus();
        // Typing the path and pressing Return, with no mouse click, must be enough to follow the
        // file. Both the visible list and the stored list then hold it.
        QTest::keyClicks(window->txt_address, file);
        QTest::keyClick(window->txt_address, Qt::Key_Return);
        QCOMPARE(window->lst_sources->count(), 1);
        QCOMPARE(window->lst_sources->item(0)->text(), file);
        QCOMPARE(Calendars::followedSources().size(), 1);

        // http:// with a password is refused in the window as on the command line.
        BoxAnswerer boxes;
        QTest::keyClicks(window->txt_address, QStringLiteral("http://example.org/dav/"));
        QTest::keyClicks(window->txt_user, QStringLiteral("ann"));
        QTest::keyClicks(window->txt_password, QStringLiteral("pw"));
        QTest::keyClick(window->txt_address, Qt::Key_Return);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts.first().contains(u"never sent over http://"));
        QCOMPARE(window->lst_sources->count(), 1);

        // The row is selected and the unfollow button is pressed with Space. This empties the
        // window's list and the stored list alike.
        window->lst_sources->setCurrentRow(0);
        QTest::keyClick(window->cmd_unfollow, Qt::Key_Space);
        QCOMPARE(window->lst_sources->count(), 0);
        QVERIFY(Calendars::followedSources().isEmpty());
        window->close();
    }

    // What the command line or another program writes shows on the face without a restart.
    void outsideWritesMoveTheMarks()
    {
        auto calendar = startCalendar();
        // The face starts with day 20 unmarked. Each write below goes straight to data.ini through
        // Profile, as another program would, not through the running calendar.
        QVERIFY(!calendar->face()->isMarked(20));
        QVERIFY(Profile::write(Paths::dataFile(), QStringLiteral("alarms"), QStringLiteral("09/00/20/03/2026"), QStringLiteral("NDentist")));
        // The calendar notices the change on its own and asynchronously, so the mark is awaited
        // for up to ten seconds rather than checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(calendar->face()->isMarked(20), 10000);
        // Writing "nothing" over the same key must take the mark away again.
        QVERIFY(Profile::write(Paths::dataFile(), QStringLiteral("alarms"), QStringLiteral("09/00/20/03/2026"), QStringLiteral("nothing")));
        QTRY_VERIFY_WITH_TIMEOUT(!calendar->face()->isMarked(20), 10000);
        // Another month marks nothing here.
        QVERIFY(Profile::write(Paths::dataFile(), QStringLiteral("alarms"), QStringLiteral("09/00/20/04/2026"), QStringLiteral("NLater")));
        // An absence cannot be awaited with QTRY. A short wait gives a wrongly placed mark time to
        // appear before the check.
        QTest::qWait(200);
        QVERIFY(!calendar->face()->isMarked(20));
    }

    void followedEventIsMarkedAndAnnouncedOnce()
    {
        const QString file = m_home.path() + QStringLiteral("/work.ics");
        // Two events at 09:05: Budget review on the 11th and Stand-up on the 9th. The file has no
        // X-WR-CALNAME.
        QVERIFY(writeFile(file, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VEVENT\r\nUID:a\r\n"
                                "DTSTAMP:20260101T000000Z\r\nDTSTART:20260311T090500\r\nSUMMARY:Budget review\r\n"
                                "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:b\r\nDTSTAMP:20260101T000000Z\r\n"
                                "DTSTART:20260309T090500\r\nSUMMARY:Stand-up\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
        QString error;
        // The file is followed before the calendar starts, so its events must already be marked
        // when the face first shows.
        QVERIFY(Calendars::follow({file, {}}, {}, &error));
        auto calendar = startCalendar();
        QVERIFY(calendar->face()->isMarked(11));
        QVERIFY(calendar->face()->isMarked(9));

        CalendarsUi *ui = CalendarsUi::instance();
        QVERIFY(ui);
        // At 09:04:50 the Stand-up's minute has not come, so no message window opens.
        ui->minuteCheck(); // 09:04:50
        QVERIFY(!frm_message::instance());
        // Eleven seconds later it is 09:05:01, inside the event's minute, and the check must open
        // the message with the event's summary.
        Clock::setNow(Start.addSecs(11)); // 09:05:01
        ui->minuteCheck();
        QVERIFY(frm_message::instance());
        QCOMPARE(frm_message::instance()->txt_message->toPlainText(), QStringLiteral("Stand-up"));
        // Deleting the window lets the next check show whether a second announcement would open a
        // new one.
        delete frm_message::instance();
        Clock::advance(2000);
        // A later check after the clock moves on must not announce the same event again. The
        // announcement must also leave no trace in data.ini.
        ui->minuteCheck();
        QVERIFY(!frm_message::instance());
        QVERIFY(!readFile(Paths::dataFile()).contains("Stand-up"));

        // Day inspection counts and lists it with its calendar's name, after the day's records.
        QVERIFY(Profile::write(Paths::dataFile(), QStringLiteral("alarms"), QStringLiteral("18/00/11/03/2026"), QStringLiteral("NGym")));
        // BoxAnswerer answers Yes, so the box with the count leads on to the box that lists the
        // messages. Exactly those two boxes are expected.
        BoxAnswerer boxes(QMessageBox::Yes);
        showday(11, true, calendar->dayInspection());
        QVERIFY2(boxes.texts.size() == 2, qPrintable(boxes.texts.join(u'|')));
        QVERIFY(boxes.texts[0].startsWith(u"You have 2 message(s) set for day 11"));
        // The day's own record comes first. The followed event follows with its time and the
        // calendar name "work", which matches the file's base name because the file gives no
        // calendar name.
        QCOMPARE(boxes.texts[1], QStringLiteral("Message 1 reads:  Gym\nMessage 2 reads:  Budget review (at 09:05, from the calendar work, read-only)"));
    }
};

// QTEST_MAIN builds the application object that the widgets in these tests need.
QTEST_MAIN(tst_calendarsui)
#include "tst_calendarsui.moc"
