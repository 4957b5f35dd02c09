#include "app/singleinstance.h"

#include <QDir>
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
    if (claimed == this)
        claimed = nullptr;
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

bool SingleInstance::claim()
{
    const QString name = socketName();
    // Two starts at the same moment take turns: the second asks only once the first listens.
    // (Listening with access options replaces a socket file of the same name, so asking
    // comes first.)
    const QString lockName = name + QStringLiteral(".lock");
    QLockFile turn(QDir::isAbsolutePath(lockName) ? lockName : QDir::temp().filePath(lockName));
    turn.lock();
    if (askRunningCopy(name))
        return false;
    // Nobody answers: at most the socket of a copy that has ended is left.
    QLocalServer::removeServer(name);
    if (listen())
        claimed = this;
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
