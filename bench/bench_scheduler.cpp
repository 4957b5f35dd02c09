// Prints the scheduler's figures on a generated data.ini of 100,000 lines:
//   - the start-up scan (read, examine, and the whole underline of the calendar);
//   - the cost of one tick: in a minute already looked up, in a new minute without an
//     appointment, and in a due minute (announcement and the two rescheduling writes);
//   - the delay from the start of a due minute to the announcement being spoken, measured
//     on the real clock at the next minute boundary (so the run takes up to a minute).
// Run by hand, headless: QT_QPA_PLATFORM=offscreen build/bench/bench_scheduler
#include "app/frm_main.h"
#include "tests/scheduler/calendarfolder.h"
#include "scheduler/duerules.h"
#include "scheduler/frm_early.h"
#include "scheduler/frm_message.h"
#include "scheduler/startupreport.h"
#include "settings/clock.h"
#include "settings/paths.h"
#include "settings/settings.h"
#include "store/inifuncs.h"
#include "store/scan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const int Lines = 100000;

// Consecutive minutes around `now`, a third of them retired, a tenth with the warning mark.
void generate(const QString &file, const QDateTime &now)
{
    QByteArray content = "[alarms]\r\n";
    const QDateTime first = now.addSecs(-60LL * (Lines / 2));
    for (int i = 0; i < Lines; ++i) {
        const QDateTime at = first.addSecs(60LL * i);
        if (at.date() == now.date() && at.time().hour() == now.time().hour()
            && at.time().minute() == now.time().minute())
            continue; // the due minute is written by the measurement itself
        content += Scheduler::dueKey(at).toUtf8();
        content += i % 3 == 0 ? "=nothing\r\n" : i % 10 == 1 ? "=TWater the plants}\r\n" : "=TWater the plants\r\n";
    }
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
}

double medianMs(int repetitions, const std::function<void()> &op)
{
    QList<double> times;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer t;
        t.start();
        op();
        times.append(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void closeSchedulerWindows()
{
    delete frm_message::instance();
    delete frm_early::instance();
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
    QTemporaryDir home;
    qputenv("VOCADIA_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("VOCADIA_BIN_DIR", QFile::encodeName(home.path())); // no restarter: nothing restarts
    Settings::save(QStringLiteral("2run"), QStringLiteral("False"));
    putDefaultSkin();

    const QDateTime now(QDate(2026, 3, 15), QTime(12, 0, 1));
    Clock::setNow(now);
    generate(Paths::dataFile(), now);
    std::printf("data.ini: %d lines, %lld bytes\n", Lines, QFile(Paths::dataFile()).size());

    const double read = medianMs(7, [] { Alarms::scan(Paths::dataFile(), 10); });
    const auto records = Alarms::scan(Paths::dataFile(), 10).records;
    const double examine = medianMs(7, [&] { Scheduler::examine(records, now); });
    std::printf("start-up scan: read %.1f ms, examine %.1f ms\n", read, examine);

    auto *calendar = new frm_main;
    calendar->load(true); // underline runs here once: warms the file cache
    calendar->blink->stop();
    closeSchedulerWindows();
    const double underline = medianMs(5, [&] {
        calendar->oldcount = 0;
        calendar->oldmessages.clear();
        calendar->underline();
        closeSchedulerWindows();
    });
    // The final one-second pause is skipped by the set clock.
    std::printf("start-up scan, whole underline (marks, old messages, warning window): %.1f ms\n", underline);
    calendar->oldcount = 0;
    calendar->oldmessages.clear();

    const double sameMinute = medianMs(50, [&] { calendar->blink_Timer(); });
    const double newMinute = medianMs(20, [&] {
        calendar->lastminute.clear();
        calendar->blink_Timer();
    });
    const QString dueKey = Scheduler::dueKey(now);
    // The window stays open between runs, so its text change marks the moment of speaking.
    calendar->announce(false, QStringLiteral("warm-up"));
    QElapsedTimer sinceTickStart;
    QList<double> toSpeech;
    QObject::connect(frm_message::instance()->txt_message, &QTextEdit::textChanged,
                     [&] { toSpeech.append(sinceTickStart.nsecsElapsed() / 1e6); });
    const double dueMinute = medianMs(9, [&] {
        WriteINI(Paths::dataFile(), Alarms::Section, dueKey, QStringLiteral("NCall mum"));
        calendar->lastminute.clear();
        sinceTickStart.start();
        calendar->blink_Timer();
    });
    std::sort(toSpeech.begin(), toSpeech.end());
    std::printf("tick: same minute %.3f ms, new minute without appointment %.1f ms, due minute %.1f ms "
                "(of which %.1f ms up to speaking, the rest is rescheduling)\n",
                sameMinute, newMinute, dueMinute, toSpeech[toSpeech.size() / 2]);
    std::printf("announcement delay bound: %d ms tick interval (%s timer) + %.1f ms = %.1f ms\n",
                calendar->blink->interval(), calendar->blink->timerType() == Qt::PreciseTimer ? "precise" : "coarse",
                toSpeech[toSpeech.size() / 2], calendar->blink->interval() + toSpeech[toSpeech.size() / 2]);
    delete calendar;

    // The real thing: the real clock, the real timer, the next minute boundary.
    Clock::reset();
    QFile::remove(Paths::dataFile());
    QDateTime due = QDateTime::currentDateTime().addSecs(60);
    due.setTime(QTime(due.time().hour(), due.time().minute()));
    generate(Paths::dataFile(), due);
    WriteINI(Paths::dataFile(), Alarms::Section, Scheduler::dueKey(due), QStringLiteral("NCall mum"));
    std::printf("waiting for %s ...\n", qPrintable(due.toString(QStringLiteral("hh:mm"))));
    std::fflush(stdout);
    calendar = new frm_main;
    calendar->load(true);
    calendar->oldcount = 0;
    qint64 latency = -1;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (frm_message::instance() && frm_message::instance()->currentmessage == QLatin1String("Call mum")) {
            latency = due.msecsTo(QDateTime::currentDateTime());
            app.quit();
        }
    });
    watch.start(1);
    QTimer::singleShot(70000, &app, &QApplication::quit);
    app.exec();
    std::printf("from the start of the due minute to the announcement: %lld ms (one sample; the tick's "
                "phase decides, at most one interval)\n", latency);
    return 0;
}
