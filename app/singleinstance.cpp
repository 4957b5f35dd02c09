#include "app/singleinstance.h"

#include "settings/paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QThread>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <memory>

#include <unistd.h>

namespace {

SingleInstance *claimed = nullptr;

constexpr int AnswerWaitMs = 2000;
// A connection that has not sent its request by then is dropped.
constexpr int RequestWaitMs = 5000;
// The room a Unix socket address has for its path, with a margin.
constexpr int LongestSocketPath = 100;

QString displayName()
{
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = QStringLiteral("none");
    // The display becomes part of a file name.
    for (QChar &c : display) {
        if (!(c.isLetterOrNumber() || c == u'.' || c == u':' || c == u'-' || c == u'_'))
            c = u'_';
    }
    return display;
}

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance()
{
    if (claimed == this) {
        claimed = nullptr;
        QFile::remove(socketNoteFile());
    }
}

SingleInstance *SingleInstance::current()
{
    return claimed;
}

QString SingleInstance::socketName()
{
    const QString name = QStringLiteral("vocadia-%1-%2").arg(::getuid()).arg(displayName());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        const QString path = QDir(runtime).filePath(name);
        if (path.toLocal8Bit().size() <= LongestSocketPath)
            return path;
    }
    // A bare name lands in the temporary folder.
    return name;
}

QString SingleInstance::lockFile()
{
    return QDir(Paths::configFolder()).filePath(QStringLiteral("vocadia/running-%1.lock").arg(displayName()));
}

QString SingleInstance::socketNoteFile()
{
    return QDir(Paths::configFolder()).filePath(QStringLiteral("vocadia/running-%1.socket").arg(displayName()));
}

bool SingleInstance::claim()
{
    const QString name = socketName();
    QDir().mkpath(QFileInfo(lockFile()).absolutePath());
    m_running = std::make_unique<QLockFile>(lockFile());
    // Held for the whole run: only a lock whose process has ended is stale.
    m_running->setStaleLockTime(0);
    QElapsedTimer waited;
    waited.start();
    while (!m_running->tryLock(0)) {
        if (m_running->error() != QLockFile::LockFailedError)
            break; // the folder cannot hold a lock: go by the socket alone, as before
        // Another copy runs. It names its socket beside the lock once it listens.
        QFile note(socketNoteFile());
        const QString noted = note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()).trimmed() : QString();
        if ((!noted.isEmpty() && askRunningCopy(noted)) || askRunningCopy(name))
            return false;
        // Still starting, or it cannot listen: it runs all the same, and this copy ends.
        if (waited.elapsed() > AnswerWaitMs)
            return false;
        QThread::msleep(50);
    }
    const bool locked = m_running->isLocked();
    if (!locked && askRunningCopy(name))
        return false;
    // Nobody else runs: at most the socket of a copy that has ended is left.
    QLocalServer::removeServer(name);
    if (listen()) {
        claimed = this;
        QSaveFile note(socketNoteFile());
        if (note.open(QIODevice::WriteOnly)) {
            note.write(m_server->fullServerName().toUtf8());
            note.commit();
        }
    }
    // Without the socket the program still runs; it only cannot be found by a later start.
    return true;
}

bool SingleInstance::listen()
{
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketName())) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serveConnection);
    return true;
}

bool SingleInstance::askRunningCopy(const QString &name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(AnswerWaitMs))
        return false;
    socket.write(ShowRequest);
    socket.waitForBytesWritten(AnswerWaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(AnswerWaitMs);
    return true;
}

void SingleInstance::serveConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        QPointer<QLocalSocket> guarded = socket;
        auto received = std::make_shared<QByteArray>();
        const QByteArray request(ShowRequest);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received, request] {
            // Read no more than the request is long: anything longer is not it.
            received->append(socket->read(request.size() + 1 - received->size()));
            if (*received == request) {
                socket->disconnectFromServer();
                emit showRequested();
            } else if (!request.startsWith(*received)) {
                socket->abort();
                socket->deleteLater();
            }
        });
        QTimer::singleShot(RequestWaitMs, socket, [guarded] {
            if (guarded) {
                guarded->abort();
                guarded->deleteLater();
            }
        });
    }
}
