// Starts a program on the X display and tells when its windows appear: the calendar
// (a window titled "Vocadia" that is not a splash), the character (titled character), and
// the first Speak in the character's log. Used by startup.sh and scale.sh; prints one line:
//   calendar_ms character_ms speak_ms pss_kb private_dirty_kb calendar_cpu_ms [samples...]
// where calendar_cpu_ms is the processor time the program had used when its calendar was
// mapped, which depends less on what else the machine is doing than the wall-clock time.
// (-1 for what did not happen within the wait). Times count from just before the exec.
// --samples S1,S2,... adds, for each of those seconds after the exec, one field
//   cpu_ms:context_switches:peak_rss_kb:private_dirty_kb
// (context switches of all the program's threads: each is a wake-up or a preemption).
// --no-character does not wait for a character window (a program that shows none).
//
// Usage: startup_probe [--character NAME] [--no-character] [--wait-speak] [--pss-after SECONDS]
//                      [--samples S1,S2,...] <agent-log> <program> [arguments...]
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

qint64 nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

QByteArray property(xcb_connection_t *c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type)
{
    xcb_get_property_reply_t *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 1024), nullptr);
    QByteArray out;
    if (r)
        out = QByteArray(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    free(r);
    return out;
}

// The first Speak line of the character's log, as milliseconds since the epoch.
qint64 firstSpeak(const QString &log)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    while (!f.atEnd()) {
        const QList<QByteArray> fields = f.readLine().split('\t');
        if (fields.size() >= 2 && fields.at(1) == "Speak") {
            const QDateTime at = QDateTime::fromString(QString::fromLatin1(fields.at(0)), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
            return at.isValid() ? at.toMSecsSinceEpoch() : -1;
        }
    }
    return -1;
}

// A line of the process's memory summary, in kB.
qint64 memoryKb(pid_t pid, const QByteArray &field)
{
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc have no size: read until the end, not while not at the end.
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The processor time a process has used so far, in milliseconds (the scheduler's count,
// finer than the clock ticks of /proc/<pid>/stat).
double cpuMs(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(0).toDouble() / 1e6;
}

// Context switches of every thread of a process so far.
qint64 contextSwitches(pid_t pid)
{
    qint64 total = 0;
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task) + QStringLiteral("/status"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

// The peak resident size so far, in kB.
qint64 peakKb(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QString character = QStringLiteral("Max");
    bool waitSpeak = false;
    int pssAfter = -1;
    bool characterWindow = true;
    QList<double> sampleAt;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        if (!strcmp(argv[i], "--character") && i + 1 < argc)
            character = QString::fromLocal8Bit(argv[++i]);
        else if (!strcmp(argv[i], "--wait-speak"))
            waitSpeak = true;
        else if (!strcmp(argv[i], "--pss-after") && i + 1 < argc)
            pssAfter = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--no-character"))
            characterWindow = false;
        else if (!strcmp(argv[i], "--samples") && i + 1 < argc) {
            for (const QByteArray &at : QByteArray(argv[++i]).split(','))
                sampleAt.append(at.toDouble());
        }
    }
    if (argc - i < 2) {
        fprintf(stderr, "usage: %s [--character NAME] [--wait-speak] [--pss-after S] <agent-log> <program> [args]\n", argv[0]);
        return 2;
    }
    const QString log = QString::fromLocal8Bit(argv[i]);
    char **program = argv + i + 1;

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t typeAtom = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t netNameAtom = atom(c, "_NET_WM_NAME");
    const xcb_atom_t splashAtom = atom(c, "_NET_WM_WINDOW_TYPE_SPLASH");
    xcb_flush(c);

    QFile::remove(log);
    const qint64 start = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        execv(program[0], program);
        _exit(127);
    }

    qint64 calendar = -1, shown = -1, speak = -1;
    double calendarCpu = -1;
    const qint64 deadline = start + 30000;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (nowMs() < deadline && (calendar < 0 || (characterWindow && shown < 0))) {
        poll(&fd, 1, 100);
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            const qint64 at = nowMs();
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const xcb_window_t w = reinterpret_cast<xcb_map_notify_event_t *>(e)->window;
                QByteArray title = property(c, w, netNameAtom, XCB_GET_PROPERTY_TYPE_ANY);
                if (title.isEmpty())
                    title = property(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
                const QByteArray types = property(c, w, typeAtom, XCB_ATOM_ATOM);
                bool splash = false;
                for (int k = 0; k + 4 <= types.size(); k += 4)
                    splash = splash || *reinterpret_cast<const xcb_atom_t *>(types.constData() + k) == splashAtom;
                if (calendar < 0 && title == "Vocadia" && !splash) {
                    calendar = at - start;
                    calendarCpu = cpuMs(child);
                }
                // Qt adds the program's name to the title: "Max — Vocadia".
                else if (shown < 0 && title.startsWith(character.toUtf8()))
                    shown = at - start;
                else if (qEnvironmentVariableIsSet("PROBE_DEBUG"))
                    fprintf(stderr, "mapped: '%s'\n", title.constData());
            }
            free(e);
        }
    }
    while (waitSpeak && nowMs() < deadline && speak < 0) {
        usleep(5000);
        const qint64 at = firstSpeak(log);
        if (at >= 0)
            speak = at - start;
    }
    qint64 pss = -1, own = -1;
    if (pssAfter > 0) {
        sleep(unsigned(pssAfter));
        pss = memoryKb(child, "Pss:");
        own = memoryKb(child, "Private_Dirty:");
    }
    QByteArray samples;
    for (double at : sampleAt) {
        const qint64 wait = start + qint64(at * 1000) - nowMs();
        if (wait > 0)
            usleep(useconds_t(wait * 1000));
        samples += QByteArray(" ") + QByteArray::number(cpuMs(child), 'f', 1) + ':'
            + QByteArray::number(contextSwitches(child)) + ':' + QByteArray::number(peakKb(child)) + ':'
            + QByteArray::number(memoryKb(child, "Private_Dirty:"));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(c);
    printf("%lld %lld %lld %lld %lld %.0f%s\n", calendar, shown, speak, pss, own, calendarCpu, samples.constData());
    return 0;
}
