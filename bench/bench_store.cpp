// Prints ns per operation of the appointment store on generated data.ini files of growing
// size (every repetition adds a line, so the file only grows). Run by hand:
//   build/bench/bench_store
#include "store/alarmrecord.h"
#include "store/inifuncs.h"
#include "store/scan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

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

double nsPerOp(int repetitions, const std::function<void(int)> &op)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repetitions; ++i)
        op(i);
    return double(timer.nsecsElapsed()) / repetitions;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.ini"));
    const QString section = Alarms::Section;

    std::printf("%10s %14s %14s %16s %16s %14s\n", "lines", "GetINI hit", "GetINI miss",
                "WriteINI replace", "WriteINI append", "scan");
    for (int lines : {1000, 10000, 100000}) {
        generate(file, lines);
        const int reps = lines >= 100000 ? 20 : 200;
        const double hit = nsPerOp(reps, [&](int i) {
            GetINI(file, section, keyFor((i * 7919) % lines), Alarms::Nothing);
        });
        const double miss = nsPerOp(reps, [&](int) {
            GetINI(file, section, QStringLiteral("00/00/01/01/1900"), Alarms::Nothing);
        });
        const double replace = nsPerOp(reps, [&](int i) {
            WriteINI(file, section, keyFor(lines - 1), i % 2 ? QStringLiteral("Tone") : QStringLiteral("Ttwo"));
        });
        const double append = nsPerOp(reps, [&](int i) {
            WriteINI(file, section, keyFor(lines + i), QStringLiteral("Tnew"));
        });
        const double scanned = nsPerOp(qMax(2, reps / 10), [&](int) { Alarms::scan(file, 1); });
        std::printf("%10d %11.0f ns %11.0f ns %13.0f ns %13.0f ns %11.0f ns\n", lines, hit, miss,
                    replace, append, scanned);
    }
    return 0;
}
