// Prints what the character costs: how long the making of a speech takes before its sound
// can start, the synthesis speed as a real-time factor, how long loading the character
// takes, and the process's CPU use and wake-ups while the character rests (idle animations
// included) and while it talks (the synthesis, made during the speech, included). Run by
// hand, with the character file built:
//   build/bench/bench_agent [build/bin/data/max.acs]
// Runs on any screen (QT_QPA_PLATFORM=offscreen works) and needs no sound device.
#include "agent/agent.h"
#include "agent/audioout.h"
#include "agent/characterwindow.h"
#include "agent/speech.h"
#include "settings/paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times the process's threads went to sleep and were woken: the wake-ups.
long long wakeUps()
{
    long long total = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(24).trimmed().toLongLong();
        }
    }
    return total;
}

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

const char *const Sentences[] = {
    "\\emp\\Welcome to Vocadia !",
    "The date is, the 3rd of June, 2026",
    "Reminder: the dentist at half past nine, then the weekly meeting with the whole team "
    "in the small room on the second floor, and do not forget to bring the quarterly figures.",
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AudioOut::setDeviceEnabled(false);
    const QString source = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QCoreApplication::applicationDirPath() + "/../bin/data/max.acs";

    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QDir().mkpath(Paths::characterFolder());
    if (!QFile::copy(source, Paths::characterFolder() + "/max.acs")) {
        std::fprintf(stderr, "no character file at %s\n", qPrintable(source));
        return 1;
    }

    std::printf("Synthesis (espeak-ng %s)\n", Speech::available() ? "ready" : "MISSING");
    Speech::synthesize("warm up", AgentOptions{});
    for (const char *sentence : Sentences) {
        std::vector<double> ready, whole;
        qint64 duration = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            const auto job = Speech::prepare(QString::fromUtf8(sentence), AgentOptions{});
            while (!job->isReady())
                QThread::usleep(200);
            ready.push_back(timer.nsecsElapsed() / 1e6);
            job->waitUntilFinished();
            whole.push_back(timer.nsecsElapsed() / 1e6);
            duration = job->durationMs();
        }
        std::sort(ready.begin(), ready.end());
        std::sort(whole.begin(), whole.end());
        std::printf("  %5.2f s of speech: ready to play after %6.1f ms, made whole after %6.1f ms, real-time factor %.3f\n",
                    duration / 1000.0, ready[ready.size() / 2], whole[whole.size() / 2],
                    whole[whole.size() / 2] / qMax<qint64>(1, duration));
    }

    Agent agent(nullptr);
    QElapsedTimer loadTimer;
    loadTimer.start();
    if (!agent.Characters()->Load("Max", "max.acs")) {
        std::fprintf(stderr, "the character does not load\n");
        return 1;
    }
    std::printf("Loading Max: %.1f ms\n", loadTimer.nsecsElapsed() / 1e6);
    AgentCharacter *max = agent.Characters()->Item("Max");
    max->MoveTo(300, 300);
    max->Show();
    runEventsFor(2000);

    // Counts the character's paints: what the wake-ups bought.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    max->window()->installEventFilter(&counter);
    const auto measure = [&counter](const char *what, const std::function<bool()> &done, int mostMs) {
        counter.paints = 0;
        const double cpu0 = cpuSeconds();
        const long long wakes0 = wakeUps();
        QElapsedTimer wall;
        wall.start();
        // Looked at four times a second (those wake-ups are counted too); a rest is not
        // looked at at all.
        if (!done)
            runEventsFor(mostMs);
        while (done && wall.elapsed() < mostMs && !done())
            runEventsFor(250);
        const double seconds = wall.nsecsElapsed() / 1e9;
        std::printf("%-44s CPU %5.2f %%, %6.1f wake-ups/s  (%.1f s, %d frames painted)\n", what,
                    100.0 * (cpuSeconds() - cpu0) / seconds, (wakeUps() - wakes0) / seconds, seconds,
                    counter.paints);
    };
    // Each frame is prepared the first time it shows: the first minute includes that, the
    // second is the rest the character keeps from then on.
    measure("Resting, first minute (idling included)", {}, 60000);
    measure("Resting, second minute (idling included)", {}, 60000);
    max->Speak(QString::fromUtf8(Sentences[2]));
    measure("Speaking, synthesis included (whole speech)", [max] { return !max->isBusy(); }, 60000);
    max->MoveTo(900, 300);
    measure("Walking (one walk)", [max] { return !max->isBusy(); }, 10000);

    // The longest time the window's thread is kept from its events while a message of
    // 109 KB is made and starts to be spoken.
    {
        QString message;
        while (message.size() < 109 * 1024)
            message += QStringLiteral("Bring the blue folder to the meeting on the second floor. ");
        max->Stop();
        QElapsedTimer wall;
        wall.start();
        qint64 last = 0, longest = 0;
        QTimer watch;
        watch.setTimerType(Qt::PreciseTimer);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            longest = qMax(longest, wall.elapsed() - last);
            last = wall.elapsed();
        });
        watch.start(5);
        QElapsedTimer call;
        call.start();
        max->Speak(message);
        const double returned = call.nsecsElapsed() / 1e6;
        longest = qMax(longest, wall.elapsed() - last);
        last = wall.elapsed();
        qint64 started = -1;
        while (wall.elapsed() < 20000 && max->balloonText().isEmpty())
            runEventsFor(5);
        started = wall.elapsed();
        runEventsFor(3000);
        watch.stop();
        std::printf("A 109 KB message: Speak returns after %.1f ms, its first word after %lld ms; "
                    "longest stall of the window %lld ms\n", returned, started, longest);
        max->Stop();
    }

    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                std::printf("Memory of this benchmark (PSS): %s\n", line.mid(4).trimmed().constData());
        }
    }
    return 0;
}
