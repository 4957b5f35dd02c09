#pragma once
// One running copy per user and display. The first copy holds a lock file in the user's
// configuration folder for as long as it runs, listens on a local socket whose name holds the
// user id and the display, and writes that name beside the lock; a later start finds the lock
// held, asks the socket named there to show the calendar and ends. Neither depends on
// XDG_RUNTIME_DIR or TMPDIR, which two starts of one user may see differently. Only the same
// user can reach the socket, and the running copy acts on nothing but the one request it knows.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's name for this user on this display: in $XDG_RUNTIME_DIR when there is one
    // (private to the user), else in the temporary folder.
    static QString socketName();
    // The lock a running copy holds, and the file beside it that names its socket.
    static QString lockFile();
    static QString socketNoteFile();

    // Becomes the running copy, or tells the running copy to show its calendar. True when
    // this process is the one copy and goes on; false when another copy answered and this
    // one should end. A socket left behind by a copy that ended is taken over.
    bool claim();

    // The copy claimed by this process, if any.
    static SingleInstance *current();

    // The one request a later start sends.
    static constexpr const char *ShowRequest = "show\n";

signals:
    // A later start asked for the calendar.
    void showRequested();

private:
    bool listen();
    static bool askRunningCopy(const QString &name);
    void serveConnection();

    QLocalServer *m_server = nullptr;
    std::unique_ptr<QLockFile> m_running;
};
