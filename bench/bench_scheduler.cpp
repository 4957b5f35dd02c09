// Prints the scheduler's figures on a generated data.ini of 100,000 lines:
//   - the start-up scan (read, examine, and the whole underline of the calendar);
//   - the cost of one tick: in a minute already looked up, in a new minute without an
//     appointment, in the last seconds of a minute (the due key read ahead), and in a due
//     minute (announcement, the keyed read of the next key and the one write that moves
//     the appointment on, made ahead in the tick before and renamed into place);
//   - the latency from the minute boundary to the character's Speak, over 20 due minutes
//     with the calendar's own timers (the 2-second tick and the single shot at the minute).
//     The program's clock is set a moment before each boundary and then runs with real
//     time, so the run takes seconds, not minutes.
// Run by hand, headless: QT_QPA_PLATFORM=offscreen build/bench/bench_scheduler [max.acs]
#include "agent/agent.h"
#include "agent/agentoptions.h"
#include "agent/audioout.h"
#include "agent/speech.h"
#include "agent/characterhost.h"
#include "app/application.h"
#include "app/optionmenu.h"
#include "face/frm_main.h"
#include "scheduler/appointmentscheduler.h"
#include "tray/trayicon.h"
#include "tests/scheduler/calendarfolder.h"
#include "scheduler/duerules.h"
#include "scheduler/frm_early.h"
#include "scheduler/frm_message.h"
#include "scheduler/startupreport.h"
#include "settings/clock.h"
#include "settings/paths.h"
#include "settings/settings.h"
#include "store/inifuncs.h"
#include "store/profile.h"
#include "store/scan.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const int Lines = 100000;
// Minutes from `now` on that the generated file leaves free for the measurements' own
// appointments and for the hourly ones' next keys.
const int FreeMinutes = 180;

// Consecutive minutes around `now`. Past minutes are as the years of repetitions leave
// them: retired, with an old one-off now and then. Future ones are a third retired, the
// rest daily, a tenth of those with the warning mark.
void generate(const QString &file, const QDateTime &now)
{
    QByteArray content = "[alarms]\r\n";
    const QDateTime first = now.addSecs(-60LL * (Lines / 2));
    for (int i = 0, written = 0; written < Lines; ++i) {
        const QDateTime at = first.addSecs(60LL * i);
        const qint64 fromNow = now.secsTo(at);
        if (fromNow > -60 && fromNow < 60LL * FreeMinutes)
            continue;
        content += Scheduler::dueKey(at).toUtf8();
        if (fromNow < 0)
            content += i % 50 == 0 ? "=NOld one-off\r\n" : "=nothing\r\n";
        else
            content += i % 3 == 0 ? "=nothing\r\n" : i % 10 == 1 ? "=TWater the plants}\r\n" : "=TWater the plants\r\n";
        ++written;
    }
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
}

QList<double> timesMs(int repetitions, const std::function<void(int)> &prepare, const std::function<void()> &op)
{
    QList<double> times;
    for (int i = 0; i < repetitions; ++i) {
        if (prepare)
            prepare(i);
        QElapsedTimer t;
        t.start();
        op();
        times.append(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times;
}

double median(const QList<double> &sorted)
{
    return sorted.isEmpty() ? -1 : sorted[sorted.size() / 2];
}

void closeSchedulerWindows()
{
    delete frm_message::instance();
    delete frm_early::instance();
}

QDateTime minuteAfter(const QDateTime &now, int minutes)
{
    QDateTime at = now.addSecs(60LL * minutes);
    at.setTime(QTime(at.time().hour(), at.time().minute()));
    return at;
}

} // namespace

int main(int argc, char **argv)
{
    // The headless platform's notes on raising windows would bury the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QApplication app(argc, argv);
    AudioOut::setDeviceEnabled(false);
    QTemporaryDir home;
    qputenv("VOCADIA_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("VOCADIA_BIN_DIR", QFile::encodeName(home.path())); // no restarter: nothing restarts
    qunsetenv("VOCADIA_HANDLED_MINUTE");
    Settings::save(QStringLiteral("2run"), QStringLiteral("False"));
    putDefaultSkin();
    const QString character = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                       : QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/data/max.acs");
    QDir().mkpath(Paths::characterFolder());
    const bool haveCharacter = QFile::copy(character, Paths::characterFolder() + QStringLiteral("/max.acs"));

    const QDateTime now(QDate(2026, 3, 15), QTime(12, 0, 1));
    Clock::setNow(now);
    generate(Paths::dataFile(), now);
    std::printf("data.ini: %d lines, %lld bytes\n", Lines, QFile(Paths::dataFile()).size());

    const double read = median(timesMs(7, {}, [] { Alarms::scan(Paths::dataFile(), 10); }));
    const auto records = Alarms::scan(Paths::dataFile(), 10).records;
    const double examine = median(timesMs(7, {}, [&] { Scheduler::examine(records, now); }));
    std::printf("start-up scan: read %.1f ms, examine %.1f ms\n", read, examine);

    auto *calendar = new Application;
    calendar->load(true); // underline runs here once: warms the file cache
    calendar->scheduler()->blink->stop();
    closeSchedulerWindows();
    const double underline = median(timesMs(5, {}, [&] {
        calendar->scheduler()->oldcount = 0;
        calendar->scheduler()->oldmessages.clear();
        calendar->scheduler()->underline();
        closeSchedulerWindows();
    }));
    // The final one-second pause is skipped by the set clock.
    std::printf("start-up scan, whole underline (marks, old messages, warning window): %.1f ms\n", underline);
    calendar->scheduler()->oldcount = 0;
    calendar->scheduler()->oldmessages.clear();

    // Minutes 1 to 20 from now: nothing due; 21 to 40: an hourly appointment each, which
    // moves on to the free minute an hour later.
    Clock::setNow(now);
    calendar->scheduler()->blink_Timer();
    const double sameMinute = median(timesMs(50, {}, [&] { calendar->scheduler()->blink_Timer(); }));
    const double newMinute = median(timesMs(
        20, [&](int i) { Clock::setNow(minuteAfter(now, 1 + i).addSecs(1)); }, [&] { calendar->scheduler()->blink_Timer(); }));
    // As it runs: a tick in the last seconds of the minute before reads the due key ahead.
    QList<double> readAhead;
    const QList<double> dueMinute = timesMs(
        20,
        [&](int i) {
            const QDateTime at = minuteAfter(now, 21 + i);
            WriteINI(Paths::dataFile(), Alarms::Section, Scheduler::dueKey(at), QStringLiteral("HStretch"));
            Clock::setNow(at.addSecs(-2));
            QElapsedTimer t;
            t.start();
            calendar->scheduler()->blink_Timer();
            readAhead.append(t.nsecsElapsed() / 1e6);
            // In use two seconds at least pass between that tick and the boundary, in which the
            // disk takes the move's new file, written ahead.
            QThread::msleep(2000);
            Clock::setNow(at);
        },
        [&] { calendar->scheduler()->blink_Timer(); });
    std::sort(readAhead.begin(), readAhead.end());
    std::printf("tick: same minute %.3f ms, new minute without appointment %.1f ms, the tick that reads "
                "the next minute ahead %.1f ms,\n  due minute median %.1f ms, worst %.1f ms (target <= 20 ms)\n",
                sameMinute, newMinute, median(readAhead), median(dueMinute), dueMinute.last());
    // What a due minute is made of: the keyed reads of its key and of the next key, the one
    // write of the move, remembering the minute, and preparing the speech.
    const QString freeKey = Scheduler::dueKey(minuteAfter(now, FreeMinutes - 1));
    const double keyedRead = median(timesMs(9, {}, [&] {
        GetINI(Paths::dataFile(), Alarms::Section, freeKey, Alarms::Nothing);
    }));
    // The record goes back and forth between two free keys, so that every write changes the file.
    const QString otherFreeKey = Scheduler::dueKey(minuteAfter(now, FreeMinutes - 2));
    const auto moveWrites = [&](int i) {
        const QString from = i % 2 ? freeKey : otherFreeKey, to = i % 2 ? otherFreeKey : freeKey;
        return QList<Scheduler::Write>{{to, QStringLiteral("HStretch")}, {from, Alarms::Nothing}};
    };
    const double moveWrite = median(timesMs(9, {}, [&, i = 0]() mutable {
        Scheduler::applyWrites(Paths::dataFile(), moveWrites(i++));
    }));
    std::shared_ptr<Profile::PreparedWrite> prepared;
    const double moveCommit = median(timesMs(
        9,
        [&](int i) {
            prepared = Scheduler::prepareWrites(Paths::dataFile(), moveWrites(i + 1));
            QThread::msleep(2000);
        },
        [&] { prepared->commit(); }));
    int minuteNumber = 0; // a new minute each time, as in use: an unchanged value is not written
    const double remember = median(timesMs(9, {}, [&] {
        Profile::writeUnflushed(Settings::storeFile(Settings::Application), QStringLiteral("data"),
                                QStringLiteral("lastannounced"), Scheduler::dueKey(minuteAfter(now, ++minuteNumber)));
    }));
    const double speech = median(timesMs(5, {}, [] {
        Speech::synthesize(QStringLiteral("Stretch, this alarm will be repeated in 1 hour !"), AgentOptions::load());
    }));
    std::printf("  of which: keyed read of the next key %.1f ms, the move's write %.1f ms (written ahead: its "
                "commit %.1f ms), remembering the minute %.1f ms, preparing the speech %.1f ms\n",
                keyedRead, moveWrite, moveCommit, remember, speech);
    closeSchedulerWindows();

    // The latency: the calendar's timers run; the clock is set 400 ms before each boundary
    // and from then on follows real time, advanced before every pass of the event loop.
    calendar->scheduler()->startTick();
    QElapsedTimer real;
    qint64 realNs = 0;
    const auto runFor = [&](qint64 ms, const std::function<bool()> &done) {
        const qint64 endNs = real.nsecsElapsed() + ms * 1000000;
        while (!done() && real.nsecsElapsed() < endNs) {
            const qint64 nowNs = real.nsecsElapsed();
            const qint64 wholeMs = (nowNs - realNs) / 1000000;
            if (wholeMs > 0) {
                Clock::advance(wholeMs);
                realNs += wholeMs * 1000000;
            }
            QCoreApplication::processEvents();
            // The character waits for a set clock to poll it.
            if (calendar->character()->agentchar)
                calendar->character()->agentchar->poll();
        }
    };
    // The ticks above cut the character's showing short while the clock stood still; a
    // warm-up sentence lets it finish, as it has long finished when a real minute comes.
    real.start();
    calendar->character()->say(QStringLiteral("Warm up"));
    runFor(4000, [] { return false; });
    const QString spoken = QStringLiteral("Stretch, this alarm will be repeated in 1 hour !");
    qint64 spokeAtNs = -1;
    if (haveCharacter && calendar->character()->agentchar) {
        QObject::connect(calendar->character()->agentchar, &AgentCharacter::requestCarriedOut,
                         [&](const QString &request, const QString &argument) {
                             if (request == QLatin1String("Speak") && argument == spoken)
                                 spokeAtNs = real.nsecsElapsed();
                         });
    }
    const auto announced = [&] {
        if (calendar->character()->agentchar)
            return spokeAtNs >= 0;
        if (frm_message::instance() && frm_message::instance()->currentmessage == spoken)
            spokeAtNs = real.nsecsElapsed();
        return spokeAtNs >= 0;
    };
    QList<double> latency;
    for (int i = 0; i < 20; ++i) {
        const QDateTime boundary = minuteAfter(now, 41 + i);
        WriteINI(Paths::dataFile(), Alarms::Section, Scheduler::dueKey(boundary), QStringLiteral("HStretch"));
        // As after the restart that follows each acknowledged announcement.
        closeSchedulerWindows();
        Clock::setNow(boundary.addMSecs(-400));
        real.start();
        realNs = 0;
        spokeAtNs = -1;
        calendar->scheduler()->blink_Timer(); // the last minute before; sets the single shot to the boundary
        runFor(3000, announced);
        latency.append(spokeAtNs < 0 ? 9999 : spokeAtNs / 1e6 - 400);
        runFor(100, [] { return false; }); // let the speech's first frames go by
    }
    QStringList each;
    for (double ms : latency)
        each.append(QString::number(ms, 'f', 0));
    std::printf("  each, in order (ms): %s\n", qPrintable(each.join(u' ')));
    std::sort(latency.begin(), latency.end());
    std::printf("from the minute boundary to %s, 20 due minutes: median %.1f ms, worst %.1f ms "
                "(targets: median <= 50 ms, worst <= 100 ms)\n",
                calendar->character()->agentchar ? "the character's Speak" : "the message window (no character file)",
                median(latency), latency.last());
    delete calendar;
    return 0;
}
