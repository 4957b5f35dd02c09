// Prints the time per operation of the appointment store on generated data.ini files of
// growing size (every repetition adds a line, so the file grows until compacted), the
// compaction of a 100,000-line file, and a settings read. Run by hand:
//   build/bench/bench_store
// Each figure is the median of its repetitions, as wall time and as this thread's CPU time;
// on a busy machine the CPU time is the one to compare.
#include "settings/settings.h"
#include "store/alarmrecord.h"
#include "store/compaction.h"
#include "store/inifuncs.h"
#include "store/profile.h"
#include "store/scan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

QString keyFor(int i)
{
    const QDate date = QDate(2000, 1, 1).addDays(i / (24 * 60));
    return Alarms::Due{(i / 60) % 24, i % 60, date}.key();
}

void generate(const QString &file, int lines)
{
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray content = "[alarms]\r\n";
    for (int i = 0; i < lines; ++i) {
        content += keyFor(i).toUtf8();
        content += i % 3 == 0 ? "=nothing\r\n" : "=TWater the plants on the balcony}\r\n";
    }
    f.write(content);
}

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Figure {
    double wallMs, cpuMs, worstWallMs;
};

// prepare runs before each repetition, outside the measured time.
Figure measure(int repetitions, const std::function<void(int)> &op, const std::function<void(int)> &prepare = {})
{
    std::vector<qint64> wall, cpu;
    QElapsedTimer timer;
    for (int i = 0; i < repetitions; ++i) {
        if (prepare)
            prepare(i);
        const qint64 cpuStart = threadCpuNs();
        timer.start();
        op(i);
        wall.push_back(timer.nsecsElapsed());
        cpu.push_back(threadCpuNs() - cpuStart);
    }
    const auto median = [](std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2] / 1e6;
    };
    return {median(wall), median(cpu), *std::max_element(wall.begin(), wall.end()) / 1e6};
}

void print(const char *what, const Figure &f)
{
    std::printf("  %-34s %9.3f ms wall (worst %8.3f) %9.3f ms CPU\n", what, f.wallMs, f.worstWallMs, f.cpuMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.ini"));
    const QString section = Alarms::Section;

    for (int lines : {1000, 10000, 100000}) {
        generate(file, lines);
        std::printf("data.ini of %d lines (%lld bytes)\n", lines, QFile(file).size());
        const int reps = lines >= 100000 ? 41 : 201;
        print("GetINI, a key anywhere", measure(reps, [&](int i) {
                  GetINI(file, section, keyFor((i * 7919) % lines), Alarms::Nothing);
              }));
        print("GetINI, the last key", measure(reps, [&](int) {
                  GetINI(file, section, keyFor(lines - 1), Alarms::Nothing);
              }));
        print("GetINI, a key not there", measure(reps, [&](int) {
                  GetINI(file, section, QStringLiteral("00/00/01/01/1900"), Alarms::Nothing);
              }));
        print("WriteINI, replace", measure(qMax(5, reps / 4), [&](int i) {
                  WriteINI(file, section, keyFor(lines - 1), i % 2 ? QStringLiteral("Tone") : QStringLiteral("Ttwo"));
              }));
        print("WriteINI, append", measure(qMax(5, reps / 4), [&](int i) {
                  WriteINI(file, section, keyFor(lines + i), QStringLiteral("Tnew"));
              }));
        print("writeMany, a rescheduling", measure(qMax(5, reps / 4), [&](int i) {
                  Profile::writeMany(file, section, {{keyFor(lines + 1000 + i), QStringLiteral("Tmoved"), {}},
                                                     {keyFor(lines + 999 + i), Alarms::Nothing, {}}});
              }));
        print("scan", measure(qMax(5, reps / 10), [&](int) { Alarms::scan(file, 1); }));
    }

    // A third of the generated lines are retired, all of them long past.
    print("compaction of 100,000 lines", measure(5, [&](int) { Alarms::compact(file, QDate(2026, 3, 10)); },
                                                 [&](int) { generate(file, 100000); }));

    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    for (const char *key : {"FormX", "FormY", "visible", "flash", "2run", "lastreboot", "soundfx"})
        Settings::save(QLatin1String(key), QStringLiteral("True"));
    std::printf("settings file of 7 keys\n");
    print("Settings::get (kept in memory)", measure(1001, [](int) { Settings::get(QStringLiteral("flash"), QStringLiteral("True")); }));
    print("Profile::read (opens the file)", measure(1001, [](int) {
              Profile::read(Settings::storeFile(Settings::Application), QStringLiteral("data"), QStringLiteral("flash"), QStringLiteral("True"));
          }));
    return 0;
}
