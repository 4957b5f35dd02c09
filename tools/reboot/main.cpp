// vocadia-reboot <process id>: waits until the calendar with that process id has ended,
// then starts `vocadia /n` (beside it in the build tree, in ../../bin once installed) and
// leaves it running on its own.
// Switches such as "/Q:A" are accepted and change nothing: there is no window to hide.
#include "settings/paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <limits>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A process that has exited but not yet been reaped has ended too.
bool hasEnded(pid_t pid)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

void waitForEnd(pid_t pid)
{
#ifdef SYS_pidfd_open
    // A process descriptor becomes readable when the process ends: no polling, and no
    // confusion with a later process that reuses the id.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(fd);
        return;
    }
    if (errno == ESRCH)
        return;
#endif
    while (!hasEnded(pid))
        ::usleep(100 * 1000);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        bool ok = false;
        const qint64 pid = argument.toLongLong(&ok);
        if (ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max() && pid != QCoreApplication::applicationPid())
            waitForEnd(pid_t(pid));
    }
    return QProcess::startDetached(Paths::calendarProgram(), {QStringLiteral("/n")}) ? 0 : 1;
}
