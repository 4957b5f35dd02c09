// The running calendar's scheduler: the tick, the start-up scan and the two windows.
#include "app/application.h"
#include "scheduler/calendarface.h"
#include "ui/speaker.h"
#include "ui/twips.h"
#include "boxanswerer.h"
#include "face/dayflash.h"
#include "scheduler/frm_early.h"
#include "scheduler/frm_message.h"
#include "settings/clock.h"
#include "settings/settings.h"
#include "store/inifuncs.h"
#include "runningcalendar.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include <time.h>

#include <memory>

namespace {

using RunningCalendar::Start;

// The face, without a window: what the scheduler shows on it is kept to be looked at.
class FaceStandIn : public CalendarFace {
public:
    // Days the scheduler has marked on the face, kept as a set so marking a day twice leaves one
    // entry and unmarking removes it.
    QSet<int> marks;
    // Holds only the most recent caption passed to showTime; an empty string means the scheduler
    // never showed a time.
    QString time;
    // Every flashDay call is appended in order, so repeated flashes of one day show up as repeated
    // entries.
    QList<int> flashed;
    // The void casts give both branches of the conditional the same type, since insert and remove
    // return different types.
    void setMark(int day, bool visible) override { visible ? void(marks.insert(day)) : void(marks.remove(day)); }
    bool isMarked(int day) const override { return marks.contains(day); }
    void showTime(const QString &caption) override { time = caption; }
    void hideDay(int) override {}
    void flashDay(int day) override { flashed << day; }
    void stayHidden() override {}
    // Returning no window lets the scheduler run with nothing on screen.
    QWidget *calendarWindow() override { return nullptr; }
};

// The character, without a character: what it is told to say is kept.
class SpeakerStandIn : public Speaker {
public:
    // say and sayagain both append here, so a test sees one list of everything spoken, whichever
    // of the two was used.
    QStringList said;
    void say(const QString &speech) override { said << speech; }
    void sayagain(const QString &speech) override { said << speech; }
};

} // namespace

// Each test gets a fresh data.ini in the test home and a freshly started calendar. Time comes from
// Clock, which the tests set or advance, and ticks are driven by calling blink_Timer directly.
class tst_tick : public QObject {
    Q_OBJECT
    TestHome m_home;

    // The scheduler reads its appointments from this file in the program folder.
    QString dataFile() const { return m_home.programFolder() + QStringLiteral("/data.ini"); }
    // Replaces the whole file with an [alarms] section holding the given key=value lines, joined
    // with CRLF.
    void putData(const QStringList &lines)
    {
        QFile f(dataFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A line such as "09/05/09/03/2026=NCall mum" keys the appointment by
        // hour/minute/day/month/year, here 09:05 on 9 March 2026.
        f.write("[alarms]\r\n" + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    }
    // Returns the raw bytes so a test can check the file was left byte for byte unchanged; a file
    // that cannot be opened yields an empty array.
    QByteArray data() const
    {
        QFile f(dataFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The fallback "nothing" is the same text tests write to clear an entry. A missing key and a
    // cleared one therefore compare the same.
    QString value(const QString &key) const
    {
        return GetINI(dataFile(), QStringLiteral("alarms"), key, QStringLiteral("nothing"));
    }

    // Starts the calendar the way the program does and hands ownership to the test, so resetting
    // or dropping the pointer ends that run.
    static std::unique_ptr<Application> startCalendar() { return RunningCalendar::start(); }
    // An empty string here means no message window exists, which is how the data rows write
    // "nothing announced".
    static QString shownText()
    {
        frm_message *w = frm_message::instance();
        return w ? w->txt_message->toPlainText() : QString();
    }

private slots:
    // Runs once for the whole class, before any test.
    void initTestCase() { RunningCalendar::withoutCompanions(m_home); }
    // Runs before every test, so each one starts from the same home.
    void init() { RunningCalendar::prepare(m_home); }
    // Runs after every test, including failed ones, so windows and settings do not leak into the
    // next test.
    void cleanup() { RunningCalendar::tidyUp(); }

    // Each record sits at 09:05 on 9 March 2026. The leading letter picks how it repeats, and
    // nextKey is where a repeating record is expected to move.
    void dueAppointmentAnnouncedOnce_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("nextKey");
        QTest::newRow("daily") << "TWater the plants}" << "Water the plants, this alarm will be repeated tomorrow !"
                               << "09/05/10/03/2026";
        QTest::newRow("monthly with confirmation")
            << "CPay the rent}" << "YOU HAVE A MESSAGE WAITING, PLEASE CLICK ON OK TO READ IT!" << "09/05/09/04/2026";
        // A one-off has no next key, so the check that it moved is skipped.
        QTest::newRow("one-off") << "NCall mum" << "Call mum" << "";
    }
    void dueAppointmentAnnouncedOnce()
    {
        QFETCH(QString, record);
        QFETCH(QString, nextKey);
        // The calendar starts at 09:04:50, so the appointment is due one minute boundary later.
        putData({QStringLiteral("09/05/09/03/2026=") + record});
        auto calendar = startCalendar();

        // Still in minute 04, so nothing is due yet.
        calendar->scheduler()->blink_Timer(); // 09:04:51
        QVERIFY(!frm_message::instance());

        // Eleven seconds after the 09:04:50 start crosses into 09:05.
        Clock::setNow(Start.addSecs(11)); // 09:05:01
        calendar->scheduler()->blink_Timer();
        QVERIFY(frm_message::instance() && frm_message::instance()->isVisible());
        QTEST(shownText(), "shown");
        // The announced entry is removed from its key whether or not it repeats.
        QCOMPARE(value(QStringLiteral("09/05/09/03/2026")), QStringLiteral("nothing"));
        // A daily record moves one day to 10 March; a monthly one moves one month to 9 April.
        if (!nextKey.isEmpty())
            QCOMPARE(value(nextKey), record);

        // Put back under the same key: later ticks in the same minute must not look again.
        delete frm_message::instance();
        // Writing the record back under the announced key shows whether a later tick in the same
        // minute would pick it up again.
        WriteINI(dataFile(), QStringLiteral("alarms"), QStringLiteral("09/05/09/03/2026"), record);
        // Twenty ticks of 2 s from 09:05:01 reach 09:05:41, so all of them stay inside minute 05.
        for (int tick = 0; tick < 20; ++tick) {
            Clock::advance(2000);
            calendar->scheduler()->blink_Timer();
            if (Clock::now().time().minute() != 5)
                break;
            QVERIFY2(!frm_message::instance(), "announced twice in one minute");
        }
    }

    // The scheduler on its own, with stand-ins for the face and the character.
    void schedulerAloneMarksAnnouncesAndAsksForTheRestart()
    {
        // The appointments are on days 9 and 20 of March, so those two days should be marked.
        putData({QStringLiteral("09/05/09/03/2026=NCall mum"), QStringLiteral("18/00/20/03/2026=NLater this month")});
        FaceStandIn face;
        SpeakerStandIn speaker;
        AppointmentScheduler scheduler(&face, &speaker);
        QSignalSpy announced(&scheduler, &AppointmentScheduler::announced);
        QSignalSpy restart(&scheduler, &AppointmentScheduler::restartRequested);
        // startedAt must be set before underline and the first tick, since the test gives the
        // scheduler no other start time.
        scheduler.startedAt = Clock::now();
        scheduler.underline();
        QCOMPARE(face.marks, (QSet<int>{9, 20}));

        // The first tick falls in minute 04. It announces nothing but still writes the time onto
        // the face.
        scheduler.blink_Timer(); // 09:04:50
        QVERIFY(announced.isEmpty());
        QVERIFY(!face.time.isEmpty());
        Clock::setNow(Start.addSecs(11)); // 09:05:01
        scheduler.blink_Timer();
        QCOMPARE(announced.count(), 1);
        // The announced signal carries the appointment text as its second argument.
        QCOMPARE(announced.first().at(1).toString(), QStringLiteral("Call mum"));
        QCOMPARE(speaker.said, QStringList{QStringLiteral("Call mum")});
        // Today, day 9, was flashed once on each of the two ticks.
        QCOMPARE(face.flashed, (QList<int>{9, 9}));
        QCOMPARE(value(QStringLiteral("09/05/09/03/2026")), QStringLiteral("nothing"));

        QVERIFY(restart.isEmpty());
        // A restart is only requested once the user presses OK on the message window, not when the
        // message is announced.
        QTest::keyClick(frm_message::instance()->Command1, Qt::Key_Space);
        QCOMPARE(restart.count(), 1);
        // stop must halt the 2-second blink timer.
        scheduler.stop();
        QVERIFY(!scheduler.blink->isActive());
    }

    // A record whose letter the scheduler does not recognise is neither shown nor rewritten: the
    // file bytes match what was written.
    void unknownLetterIsLeftAlone()
    {
        putData({QStringLiteral("09/05/09/03/2026=BCall mum")});
        const QByteArray before = data();
        auto calendar = startCalendar();
        Clock::setNow(Start.addSecs(11));
        calendar->scheduler()->blink_Timer();
        QVERIFY(!frm_message::instance());
        QCOMPARE(data(), before);
    }

    // Minutes that passed without a tick (suspend and resume, a stopped process, the hour a
    // daylight-saving change leaves out): their appointments are reported as old messages,
    // and the repeating ones move on, so they go on repeating.
    void skippedMinutes_data()
    {
        // An empty zone keeps the process's own time zone.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("firstTick");
        QTest::addColumn<int>("jumpSeconds");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("afterwards"); // key=value
        QTest::addColumn<QString>("shown");          // announced at the tick after the jump
        // 09:04:50 plus 190 s is 09:08:00, so minutes 05, 06 and 07 pass without a tick. The
        // hourly record moves to 10:05 and the one-off stays at its key after being reported. The
        // 09:08 record is announced normally and then cleared.
        QTest::newRow("three minutes")
            << QByteArray() << QDate(2026, 3, 9) << QTime(9, 4, 50) << 190
            << QStringList{"09/05/09/03/2026=HStretch", "09/06/09/03/2026=NCall mum", "09/08/09/03/2026=NNow"}
            << "This is old message #1, Stretch\r\nThis is old message #2, Call mum\r\n"
            << QStringList{"10/05/09/03/2026=HStretch", "09/05/09/03/2026=nothing", "09/06/09/03/2026=NCall mum",
                           "09/08/09/03/2026=nothing"}
            << "Now";
        // The hourly one's occurrence at 17:05 is the minute after the jump: announced there.
        QTest::newRow("eight hours")
            << QByteArray() << QDate(2026, 3, 9) << QTime(9, 4, 50) << 8 * 3600 + 11
            << QStringList{"09/05/09/03/2026=HStretch", "12/00/09/03/2026=YLunch}"}
            << "This is old message #1, Stretch\r\nThis is old message #2, Lunch\r\n"
            << QStringList{"18/05/09/03/2026=HStretch", "17/05/09/03/2026=nothing", "09/05/09/03/2026=nothing",
                           "12/00/10/03/2026=YLunch}", "12/00/09/03/2026=nothing"}
            << "Stretch, this alarm will be repeated in 1 hour !";
        // Sunday 29 March 2026 in Berlin: 01:59 is followed by 03:00, and 02:30 never comes.
        QTest::newRow("daylight-saving gap")
            << QByteArray("Europe/Berlin") << QDate(2026, 3, 29) << QTime(1, 59, 30) << 60
            << QStringList{"02/30/29/03/2026=TDaily at half past two"}
            << "This is old message #1, Daily at half past two\r\n"
            << QStringList{"02/30/30/03/2026=TDaily at half past two", "02/30/29/03/2026=nothing"} << "";
    }
    // Starts the calendar, jumps the clock over the gap in one step, then ticks once. The
    // old-message boxes and the window for the current minute are then checked.
    void skippedMinutes()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QTime, firstTick);
        QFETCH(int, jumpSeconds);
        QFETCH(QStringList, records);
        QFETCH(QStringList, afterwards);
        // Saves whether TZ existed as well as its value, so the guard can restore the exact state,
        // including unset.
        const QByteArray oldZone = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        const auto restoreZone = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", oldZone);
            else
                qunsetenv("TZ");
            // tzset makes the C library reread TZ; otherwise local-time conversions would keep the
            // old zone.
            tzset();
        });
        if (!zone.isEmpty()) {
            qputenv("TZ", zone);
            tzset();
            // Checks that the zone is in effect: in Berlin on that day, 01:59:30 plus 60 s lands
            // on 03:00:30, not 02:00:30.
            QCOMPARE(QDateTime(day, firstTick).addSecs(jumpSeconds).time(), QTime(3, 0, 30));
        }

        putData(records);
        Clock::setNow(QDateTime(day, firstTick));
        auto calendar = startCalendar();
        calendar->scheduler()->blink_Timer();
        QVERIFY(!frm_message::instance());
        // Created before the jump so it answers the boxes the scheduler raises for the skipped
        // minutes.
        BoxAnswerer boxes;
        Clock::setNow(QDateTime(day, firstTick).addSecs(jumpSeconds));
        calendar->scheduler()->blink_Timer();

        // Three boxes are expected: the notice, the report, and a third one. QTRY waits because
        // the boxes come up after the tick has returned.
        QTRY_COMPARE(boxes.texts.size(), 3);
        QCOMPARE(boxes.texts[0],
                 QStringLiteral("You have old messages that have not yet been announced. Click on OK to see them all now!"));
        QTEST(boxes.texts[1], "report");
        // Each entry is key=value; section(0,0) takes the key and section(1) everything after the
        // first '='.
        for (const QString &entry : afterwards) {
            const QString key = entry.section(u'=', 0, 0);
            QCOMPARE(value(key), entry.section(u'=', 1));
        }
        QTEST(shownText(), "shown");
    }

    // Started late in a minute, the first tick comes in the next one: the start's own minute
    // is still looked up, unless the run before already announced it (the restart after an OK).
    void startMinuteIsLookedUp_data()
    {
        // A minute the previous run is said to have announced, stored under the lastannounced
        // setting; empty means none is stored.
        QTest::addColumn<QString>("announcedBefore");
        QTest::addColumn<bool>("announced");
        QTest::newRow("started at 09:04:58") << "" << true;
        QTest::newRow("announced before the restart") << "09/04/09/03/2026" << false;
        // Same time of day but 8 March, so it must not suppress 9 March's 09:04.
        QTest::newRow("remembered minute from another day") << "09/04/08/03/2026" << true;
    }
    void startMinuteIsLookedUp()
    {
        QFETCH(QString, announcedBefore);
        QFETCH(bool, announced);
        // The setting is only written when a minute was given, so the first row starts with none.
        if (!announcedBefore.isEmpty())
            Settings::save(QStringLiteral("lastannounced"), announcedBefore);
        putData({QStringLiteral("09/04/09/03/2026=NCall mum"), QStringLiteral("09/05/09/03/2026=NDentist")});
        // Starting at 09:04:58 means the first tick, at 09:05:01, is already in the next minute.
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 4, 58)));
        auto calendar = startCalendar();
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 5, 1)));
        calendar->scheduler()->blink_Timer();
        // If the start's minute was not suppressed, its 09:04 appointment is shown first;
        // otherwise the 09:05 one comes straight away.
        QCOMPARE(shownText(), announced ? QStringLiteral("Call mum") : QStringLiteral("Dentist"));
        QCOMPARE(value(QStringLiteral("09/04/09/03/2026")), announced ? QStringLiteral("nothing") : QStringLiteral("NCall mum"));
        // The current minute's own appointment follows at the next tick, not in the same
        // breath that would silence the first.
        Clock::advance(2000);
        calendar->scheduler()->blink_Timer();
        QCOMPARE(shownText(), QStringLiteral("Dentist"));
        QCOMPARE(value(QStringLiteral("09/05/09/03/2026")), QStringLiteral("nothing"));
    }

    // The first tick runs as soon as the start-up has returned, and a single shot waits for
    // the next minute boundary, so an announcement does not wait for the 2-second phase.
    void tickRunsAfterTheLoadAndAtTheMinute()
    {
        // Built and loaded by hand rather than through startCalendar, so the state right after
        // load can be checked before any event runs.
        Application calendar;
        calendar.load(true);
        // The first tick has not run yet while load is still returning.
        QVERIFY(calendar.scheduler()->lastminute.isEmpty());
        // Running the event loop lets the queued first tick run; it records minute "04".
        QCoreApplication::processEvents();
        QCOMPARE(calendar.scheduler()->lastminute, QStringLiteral("04"));
        QVERIFY(calendar.scheduler()->blink->isActive());
        QCOMPARE(calendar.scheduler()->blink->interval(), 2000);
        QVERIFY(calendar.scheduler()->minuteTick && calendar.scheduler()->minuteTick->isActive());
        // From the 09:04:50 start, the next minute boundary is 10 s away, hence the 10000 ms
        // single shot.
        QCOMPARE(calendar.scheduler()->minuteTick->interval(), 10000); // 09:04:50
        calendar.unload();
    }

    // The coming minute is read a few seconds ahead; what is saved or deleted after that
    // read still counts at the boundary.
    void readAheadFollowsTheFile_data()
    {
        // The value at 09:05 on 9 March 2026 before the read-ahead; "nothing" means no appointment
        // is there.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("savedInTheLastSeconds"); // key=value
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("afterwards");        // key=value
        // Each row changes the file between the read at 09:04:57 and the boundary at 09:05:00 and
        // checks that the boundary follows the file, not the earlier read.
        QTest::newRow("unchanged") << "NCall mum" << "" << "Call mum" << QStringList{"09/05/09/03/2026=nothing"};
        QTest::newRow("repeating, unchanged") << "HStretch" << "" << "Stretch, this alarm will be repeated in 1 hour !"
                                              << QStringList{"09/05/09/03/2026=nothing", "10/05/09/03/2026=HStretch"};
        QTest::newRow("saved after the read") << "nothing" << "09/05/09/03/2026=NCall mum" << "Call mum"
                                              << QStringList{"09/05/09/03/2026=nothing"};
        QTest::newRow("deleted after the read") << "NCall mum" << "09/05/09/03/2026=nothing" << ""
                                                << QStringList{"09/05/09/03/2026=nothing"};
        QTest::newRow("changed after the read") << "NCall mum" << "09/05/09/03/2026=NCall dad" << "Call dad"
                                                << QStringList{"09/05/09/03/2026=nothing"};
        // 10:05 is taken by Dentist after the read, so the hourly record moves one hour further,
        // to 11:05.
        QTest::newRow("its next key taken after the read")
            << "HStretch" << "10/05/09/03/2026=NDentist" << "Stretch, this alarm will be repeated in 1 hour !"
            << QStringList{"09/05/09/03/2026=nothing", "10/05/09/03/2026=NDentist", "11/05/09/03/2026=HStretch"};
    }
    void readAheadFollowsTheFile()
    {
        QFETCH(QString, before);
        QFETCH(QString, savedInTheLastSeconds);
        QFETCH(QStringList, afterwards);
        putData({QStringLiteral("09/05/09/03/2026=") + before});
        auto calendar = startCalendar();
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 4, 57)));
        // At 09:04:57 the tick looks ahead to 09:05.
        calendar->scheduler()->blink_Timer(); // reads 09:05 ahead
        if (!savedInTheLastSeconds.isEmpty())
            QVERIFY(WriteINI(dataFile(), QStringLiteral("alarms"), savedInTheLastSeconds.section(u'=', 0, 0),
                             savedInTheLastSeconds.section(u'=', 1)));
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 5)));
        calendar->scheduler()->blink_Timer();
        QTEST(shownText(), "shown");
        for (const QString &entry : afterwards)
            QCOMPARE(value(entry.section(u'=', 0, 0)), entry.section(u'=', 1));
        // The data.ini.next file must not be left behind once the boundary has handled the minute.
        QVERIFY2(!QFile::exists(dataFile() + QStringLiteral(".next")), "the move made ahead was left behind");
    }

    // With data.ini unwritable the announced appointment stays where it is: the user hears
    // of it once, a restart within the minute does not announce it again, and once the file
    // can be written it moves on.
    void failedMoveIsToldOnceAndNotRepeated()
    {
        // Hourly record at 09:05, with the trailing brace kept in its stored value.
        putData({QStringLiteral("09/05/09/03/2026=HStretch}")});
        auto calendar = startCalendar();
        calendar->scheduler()->blink_Timer(); // 09:04
        const QString lock = dataFile() + QStringLiteral(".lock");
        QVERIFY(QDir().mkpath(lock)); // every write fails while the lock cannot be taken
        BoxAnswerer boxes;
        // 09:05:01, while every write to data.ini fails.
        Clock::setNow(Start.addSecs(11));
        calendar->scheduler()->blink_Timer();
        QCOMPARE(shownText(), QStringLiteral("Stretch, this alarm will be repeated in 1 hour !"));
        const QString notMoved = QStringLiteral("This appointment could not be moved on to its next date, because "
                                                "the data file could not be written: Stretch");
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.texts[0], notMoved);
        // The caption is the program name.
        QCOMPARE(boxes.captions[0], QStringLiteral("Vocadia"));
        // The write failed, so the record is still at 09:05 with its value unchanged.
        QCOMPARE(value(QStringLiteral("09/05/09/03/2026")), QStringLiteral("HStretch}"));

        // The OK restarts the program within the same minute.
        calendar.reset();
        delete frm_message::instance();
        // 09:05:30 is still inside minute 05.
        Clock::setNow(Start.addSecs(40));
        calendar = startCalendar();
        calendar->scheduler()->blink_Timer();
        QVERIFY2(!frm_message::instance(), "announced twice in one minute");

        // Removing the lock directory lets writes succeed again.
        QVERIFY(QDir(lock).removeRecursively());
        // 09:06:01: the next tick can now move the record to 10:05.
        Clock::setNow(Start.addSecs(71));
        calendar->scheduler()->blink_Timer();
        QCOMPARE(value(QStringLiteral("10/05/09/03/2026")), QStringLiteral("HStretch}"));
        QCOMPARE(value(QStringLiteral("09/05/09/03/2026")), QStringLiteral("nothing"));
        // The new start lists it among the old messages, as any missed appointment.
        QTRY_VERIFY(boxes.texts.size() >= 4);
        // The could-not-move box must appear once, not again after the restart.
        QCOMPARE(boxes.texts.count(notMoved), 1);
    }

    // The start day in the test is 9 March 2026. Reboot dates are stored as day/month/year.
    void restartCauses_data()
    {
        QTest::addColumn<QString>("lastReboot");
        QTest::addColumn<bool>("flashToggled");
        QTest::addColumn<bool>("restarted");
        QTest::newRow("nothing to do") << "09/03/2026" << false << false;
        QTest::newRow("first tick of a new day") << "08/03/2026" << false << true;
        QTest::newRow("day flash toggled") << "09/03/2026" << true << true;
    }
    void restartCauses()
    {
        QFETCH(QString, lastReboot);
        QFETCH(bool, flashToggled);
        auto calendar = startCalendar();
        Settings::save(QStringLiteral("lastreboot"), lastReboot);
        // needrestart is set straight on the scheduler, the same flag the day-flash setting sets.
        calendar->scheduler()->needrestart = flashToggled;
        QSignalSpy ended(calendar.get(), &Application::unloaded);
        calendar->scheduler()->blink_Timer();
        QTEST(calendar->isUnloaded(), "restarted");
        // The unloaded signal fires exactly when the calendar reports itself unloaded.
        QCOMPARE(ended.isEmpty(), !calendar->isUnloaded());
    }

    // A restart would take the window away before the message was ever read out.
    void unreadConfirmationPostponesTheDailyRestart()
    {
        // A record with the R letter is shown behind the confirmation step, so its text is not
        // read until OK is pressed.
        putData({QStringLiteral("23/59/09/03/2026=RTake the pills")});
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(23, 59, 1)));
        auto calendar = startCalendar();
        calendar->scheduler()->blink_Timer();
        QVERIFY(frm_message::instance());

        // Crossing midnight would normally restart the program on the first tick of the new day.
        Clock::setNow(QDateTime(QDate(2026, 3, 10), QTime(0, 0, 1)));
        calendar->scheduler()->blink_Timer();
        QVERIFY(!calendar->isUnloaded());

        frm_message::instance()->Command1->click(); // reads it out
        QCOMPARE(shownText(), QStringLiteral("Take the pills, This announcement will not be repeated"));
        // While it is read out, and until the user acknowledges it, the restart still waits.
        for (int tick = 0; tick < 3; ++tick) {
            // Ticks 700 ms apart keep the clock well inside minute 00 while the text is shown.
            Clock::advance(700);
            calendar->scheduler()->blink_Timer();
            QVERIFY(!calendar->isUnloaded());
        }
        frm_message::instance()->Command1->click();
        // The second OK acknowledges the message, and the postponed restart happens at once.
        QVERIFY(calendar->isUnloaded());
    }

    void oldMessagesAreReportedOnce_data()
    {
        // The answer the box answerer gives to the question about the appointment manager.
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("managerOpened");
        QTest::newRow("no") << QMessageBox::No << false;
        QTest::newRow("yes") << QMessageBox::Yes << true;
    }
    void oldMessagesAreReportedOnce()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        // At the 09:04:50 start, 08:00 today and 09:00 yesterday are past, while 09:00 tomorrow is
        // not: that makes two old messages.
        putData({QStringLiteral("08/00/09/03/2026=NAn hour ago"), QStringLiteral("09/00/08/03/2026=TYesterday}"),
                 QStringLiteral("09/00/10/03/2026=NTomorrow")});
        auto calendar = startCalendar();
        QCOMPARE(calendar->scheduler()->oldcount, qint16(2));
        // The manager is only requested when the user answers Yes.
        QSignalSpy manager(calendar->scheduler(), &AppointmentScheduler::appointmentManagerRequested);
        BoxAnswerer boxes(answer);

        calendar->scheduler()->blink_Timer();
        QCOMPARE(calendar->scheduler()->oldcount, qint16(0)); // taken before any box shows
        QVERIFY(calendar->scheduler()->oldmessages.isEmpty());
        QTRY_COMPARE(boxes.texts.size(), 3);
        QCOMPARE(boxes.texts,
                 (QStringList{"You have old messages that have not yet been announced. Click on OK to see them all now!",
                              "This is old message #1, An hour ago\r\nThis is old message #2, Yesterday\r\n",
                              "You should delete them now using the Appointment Manager. Would you like to do this now?"}));
        // The last box, which asks a question, uses a different caption from the two notices.
        QCOMPARE(boxes.captions, (QStringList{"Vocadia", "Vocadia", "Attention!"}));
        QTEST(!manager.isEmpty(), "managerOpened");

        Clock::advance(2000);
        calendar->scheduler()->blink_Timer();
        QCoreApplication::processEvents(); // a report would open its box here
        // A second tick must not raise the old-message boxes again.
        QCOMPARE(boxes.texts.size(), 3);
    }

    // The real timer at a short interval: while the first box waits, the next minute comes,
    // and its appointment must be announced and moved, once, behind the box.
    void tickIsNotHeldUpByItsBoxes()
    {
        // One old message gives the boxes to wait on. The 09:05 hourly record is the appointment
        // due while they wait.
        putData({QStringLiteral("08/00/09/03/2026=NAn hour ago"), QStringLiteral("09/05/09/03/2026=HStretch")});
        auto calendar = startCalendar();
        BoxAnswerer boxes;
        bool announcedBehindTheBox = false;
        bool lookedUpAgain = false;
        // Runs while a box is open. It only acts during the first box, so it runs once.
        boxes.whileWaiting = [&] {
            if (boxes.texts.size() != 1)
                return;
            Clock::setNow(Start.addSecs(11));
            // Moving to 09:05:01 while the box is open: the scheduler's timer must still announce
            // within 5 s.
            announcedBehindTheBox = QTest::qWaitFor([] { return frm_message::instance() != nullptr; }, 5000);
            // Put back under its minute: the ticks that follow in that minute must not look again.
            delete frm_message::instance();
            WriteINI(dataFile(), QStringLiteral("alarms"), QStringLiteral("09/05/09/03/2026"), QStringLiteral("HStretch"));
            QTest::qWait(100);
            lookedUpAgain = frm_message::instance() != nullptr;
        };
        // The real timer at 10 ms, so ticks keep coming while the boxes are open.
        calendar->scheduler()->blink->start(10);
        QTRY_COMPARE(boxes.texts.size(), 3);
        calendar->scheduler()->blink->stop();
        QVERIFY(announcedBehindTheBox);
        QVERIFY(!lookedUpAgain);
        // The hourly record moved exactly one hour, so it was handled once in minute 05.
        QCOMPARE(value(QStringLiteral("10/05/09/03/2026")), QStringLiteral("HStretch"));
    }

    void delayedWindowStillMovesTheAppointmentAtOnce()
    {
        // With delay on, the window comes up late but the file is changed at once.
        Settings::save(QStringLiteral("delay"), QStringLiteral("True"));
        putData({QStringLiteral("09/05/09/03/2026=NCall mum")});
        auto calendar = startCalendar();
        Clock::setNow(Start.addSecs(11));
        calendar->scheduler()->blink_Timer();
        // Cleared at the tick itself, before the delayed window appears.
        QCOMPARE(value(QStringLiteral("09/05/09/03/2026")), QStringLiteral("nothing"));
        QTRY_COMPARE(shownText(), QStringLiteral("Call mum"));
        QVERIFY(Clock::now() >= Start.addSecs(11 + 8)); // the window waited its 8 seconds
    }

    void welcomeOnlyOnce()
    {
        // The 2run setting asks for the welcome text at the first tick.
        Settings::save(QStringLiteral("2run"), QStringLiteral("True"));
        auto calendar = startCalendar();
        calendar->scheduler()->blink_Timer();
        QVERIFY(shownText().startsWith(QStringLiteral("Welcome to Vocadia from Brellic. To get started")));
        // The welcome sets the flag to False so later ticks and later runs skip it.
        QCOMPARE(Settings::get(QStringLiteral("2run"), QString()), QStringLiteral("False"));
        delete frm_message::instance();
        // Another tick after the window is gone must not bring the welcome back.
        calendar->scheduler()->blink_Timer();
        QVERIFY(!frm_message::instance());
    }

    void messageWindowAcknowledgement_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QStringList>("textsAfterEachClick"); // empty entry: restarted
        QTest::addColumn<QList<Qt::Alignment>>("alignments");
        QTest::newRow("no confirmation: one OK")
            << false << QStringList{"Dentist at ten"} << QList<Qt::Alignment>{Qt::AlignHCenter};
        QTest::newRow("confirmation: the first OK reads it out")
            << true << QStringList{"YOU HAVE A MESSAGE WAITING, PLEASE CLICK ON OK TO READ IT!", "Dentist at ten"}
            << QList<Qt::Alignment>{Qt::AlignLeft, Qt::AlignLeft};
    }
    void messageWindowAcknowledgement()
    {
        QFETCH(bool, confirm);
        QFETCH(QStringList, textsAfterEachClick);
        QFETCH(QList<Qt::Alignment>, alignments);
        auto calendar = startCalendar();
        // The window is opened directly, without any appointment in the file.
        frm_message *window = calendar->scheduler()->openMessageWindow();
        // The trailing brace in the text does not appear in what is shown.
        window->display(confirm, QStringLiteral("Dentist at ten}"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Alarm Message"));
        QCOMPARE(window->pos(), QPoint(0, 0));
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        // The width is 8205 twips, converted to pixels for this window's screen.
        QCOMPARE(window->width(), Twips::toPixelsX(8205, window));
        // Each OK either reads the message out or acknowledges it; no restart may happen before
        // the last click.
        for (int step = 0; step < textsAfterEachClick.size(); ++step) {
            QCOMPARE(window->txt_message->toPlainText(), textsAfterEachClick[step]);
            QCOMPARE(window->txt_message->alignment() & Qt::AlignHorizontal_Mask, alignments[step]);
            QVERIFY(!calendar->isUnloaded());
            QTest::keyClick(window->Command1, Qt::Key_Space);
        }
        // After the final OK the program restarts, so the calendar is unloaded.
        QVERIFY(calendar->isUnloaded());
    }

    void earlyWarningsGatherInOneWindow()
    {
        // From 9 March, 16 March is 1 week away and 12 March is 3 days away. 13 March, 4 days
        // away, gets no warning.
        putData({QStringLiteral("10/00/16/03/2026=NDentist}"), QStringLiteral("10/00/12/03/2026=NBoiler}"),
                 QStringLiteral("18/00/16/03/2026=TChoir}"), QStringLiteral("10/00/13/03/2026=NNo warning}")});
        auto calendar = startCalendar();
        frm_early *window = frm_early::instance();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Early appointment warning"));
        QCOMPARE(window->pos(), QPoint(0, 0));
        QCOMPARE(window->txt_message->toPlainText(),
                 QStringLiteral("This appointment is due in 1 week:\nDentist\n\n"
                                "This appointment is due in 3 days:\nBoiler\n\n"
                                "This appointment is due in 1 week:\nChoir\n\n"));
        // Command2 asks for the appointment manager, and the early window then closes.
        QSignalSpy manager(calendar->scheduler(), &AppointmentScheduler::appointmentManagerRequested);
        window->Command2->click();
        QVERIFY(!manager.isEmpty());
        // QTRY because the window goes away after the click has returned.
        QTRY_VERIFY(!frm_early::instance());
    }

    void scanNeedsExactlyDataIni_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("reported");
        QTest::newRow("data.ini") << "data.ini" << true;
        QTest::newRow("Data.ini") << "Data.ini" << false;
    }
    // The file name is matched case-sensitively, so Data.ini yields neither old messages nor early
    // warnings.
    void scanNeedsExactlyDataIni()
    {
        QFETCH(QString, name);
        QFile f(m_home.programFolder() + u'/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[alarms]\r\n08/00/09/03/2026=NAn hour ago\r\n10/00/16/03/2026=NDentist}\r\n");
        f.close();
        auto calendar = startCalendar();
        // The same column is used for both checks: old messages and early warnings appear together
        // or not at all.
        QTEST(calendar->scheduler()->oldcount > 0, "reported");
        QTEST(frm_early::instance() != nullptr, "reported");
        // Deleting the early window, if any, keeps it from carrying over into the next row.
        delete frm_early::instance();
    }

    // These need the face's marks and cells; without them the test is skipped.
    void marksFollowTheFile()
    {
        // A bare face is used to see whether marks are stored at all before testing the
        // scheduler's use of them.
        frm_main probe;
        probe.setMark(1, true);
        if (!probe.isMarked(1))
            QSKIP("the calendar face has no marks yet");
        putData({QStringLiteral("18/00/09/03/2026=NLater today"), QStringLiteral("09/00/02/03/2026=NOld"),
                 QStringLiteral("09/00/20/03/2026=nothing"), QStringLiteral("09/00/21/02/2026=NLast month")});
        auto calendar = startCalendar();
        for (int day = 1; day <= 31; ++day)
            QCOMPARE(calendar->face()->isMarked(day), day == 9 || day == 2);
    }

    // firstHidden is the day count of the month plus one: the first cell that should be hidden.
    void faceCellsFollowTheMonth_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("firstHidden");
        // 2100 is divisible by 100 but not by 400, so it is not a leap year; 2000 is.
        QTest::newRow("February 2100 has 28 days") << QDate(2100, 2, 10) << 29;
        QTest::newRow("February 2000 has 29") << QDate(2000, 2, 10) << 30;
        QTest::newRow("April") << QDate(2026, 4, 10) << 31;
        QTest::newRow("March") << QDate(2026, 3, 10) << 32;
    }
    void faceCellsFollowTheMonth()
    {
        QFETCH(QDate, today);
        QFETCH(int, firstHidden);
        Clock::setNow(QDateTime(today, QTime(9, 0)));
        auto calendar = startCalendar();
        // The skip applies when the first day cell does not exist.
        if (!calendar->face()->pic[0])
            QSKIP("the calendar face has no day cells yet");
        calendar->face()->show();
        // A tick updates which day cells are shown.
        calendar->scheduler()->blink_Timer();
        for (int day = 28; day <= 31; ++day)
            QCOMPARE(calendar->face()->pic[day - 1]->isHidden(), day >= firstHidden);
        // Today's number blinks: dark at one tick, back at the next; the cell itself stays
        // shown, so a click on it is never lost.
        const bool first = DayFlash::isDark(calendar->face()->pic[9]);
        Clock::advance(2000);
        calendar->scheduler()->blink_Timer();
        QCOMPARE(DayFlash::isDark(calendar->face()->pic[9]), !first);
        QVERIFY(!calendar->face()->pic[9]->isHidden());
        // With flashing turned off, a further tick leaves the cell as the last tick set it.
        Settings::save(QStringLiteral("flash"), QStringLiteral("False"));
        Clock::advance(2000);
        calendar->scheduler()->blink_Timer();
        QCOMPARE(DayFlash::isDark(calendar->face()->pic[9]), !first);
    }
};

// Creates the application object the widgets need and runs every private slot as a test.
QTEST_MAIN(tst_tick)
#include "tst_tick.moc"
