// Prints what the character costs: the time from a Speak request to its first audio sample
// (the synthesis runs before the sound starts), the synthesis speed as a real-time factor,
// and the process's CPU use while the character idles and while it talks. Run by hand,
// with the character file built:
//   build/bench/bench_agent [build/bin/data/max.acs]
// Runs on any screen (QT_QPA_PLATFORM=offscreen works) and needs no sound device.
#include "agent/agent.h"
#include "agent/audioout.h"
#include "agent/speech.h"
#include "settings/paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
        std::vector<double> times;
        SpeechClip clip;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            clip = Speech::synthesize(QString::fromUtf8(sentence), AgentOptions{});
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        std::printf("  %5.2f s of speech: Speak to first sample %6.1f ms, real-time factor %.3f\n",
                    clip.durationMs / 1000.0, median, median / qMax<qint64>(1, clip.durationMs));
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

    const auto measure = [](const char *what, int ms) {
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runEventsFor(ms);
        std::printf("CPU %-36s %5.2f %%\n", what, 100.0 * (cpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9));
    };
    measure("idle (30 s, idle animations included)", 30000);
    max->Speak(QString::fromUtf8(Sentences[2]));
    measure("talking (8 s, balloon and mouth)", 8000);
    max->Stop();
    max->MoveTo(900, 300);
    measure("walking (2 s)", 2000);
    return 0;
}
