// One copy per user and display: the socket, the one request it answers, and a socket left
// behind by a copy that has ended. Two real processes meet in e2e_shell.
#include "app/singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class tst_singleinstance : public QObject {
    Q_OBJECT
    QTemporaryDir m_runtime;

    // What a later start, or a stranger, sends before it hangs up.
    static void send(const QByteArray &bytes)
    {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketName());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(2000);
    }

    // Once the running copy has let go of every connection, it has judged what was sent.
    static bool allServed(const SingleInstance &running)
    {
        return running.findChildren<QLocalSocket *>().isEmpty();
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        qputenv("DISPLAY", ":42");
    }

    void nameHoldsUserAndDisplay()
    {
        const QString name = SingleInstance::socketName();
        QVERIFY(name.startsWith(m_runtime.path() + u'/'));
        QVERIFY(name.contains(QString::number(::getuid())));
        QVERIFY(name.endsWith(QStringLiteral(":42")));
        qputenv("DISPLAY", "odd/display");
        QVERIFY(!QFileInfo(SingleInstance::socketName()).fileName().contains(u'/'));
        qputenv("DISPLAY", ":42");
    }

    void secondCopyAsksTheFirstToShow()
    {
        SingleInstance first;
        QVERIFY(first.claim());
        QCOMPARE(SingleInstance::current(), &first);
        // Only this user may reach the socket.
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(SingleInstance::socketName()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 077, 0u);

        QSignalSpy shown(&first, &SingleInstance::showRequested);
        SingleInstance second;
        QVERIFY(!second.claim());
        QVERIFY(shown.wait(5000));
        QCOMPARE(shown.count(), 1);
    }

    void onlyTheOneRequestIsAnswered_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("other word") << QByteArray("hide\n");
        QTest::newRow("request and more") << QByteArray("show\nshow\n");
        QTest::newRow("without its line end") << QByteArray("show");
        QTest::newRow("long junk") << QByteArray(4096, 'x');
        QTest::newRow("nothing") << QByteArray();
    }
    void onlyTheOneRequestIsAnswered()
    {
        QFETCH(QByteArray, bytes);
        SingleInstance running;
        QVERIFY(running.claim());
        QSignalSpy shown(&running, &SingleInstance::showRequested);
        send(bytes);
        QTRY_VERIFY(allServed(running));
        QCOMPARE(shown.count(), 0);
        // Still listening, and still answering the real request.
        send(SingleInstance::ShowRequest);
        QTRY_COMPARE(shown.count(), 1);
    }

    void socketOfAnEndedCopyIsTakenOver()
    {
        // A bound socket that nobody listens on: what a copy that was killed leaves behind.
        const QByteArray path = QFile::encodeName(SingleInstance::socketName());
        ::unlink(path.constData());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
        QVERIFY(QFile::exists(QString::fromLocal8Bit(path)));

        SingleInstance next;
        QVERIFY(next.claim());
        QSignalSpy shown(&next, &SingleInstance::showRequested);
        send(SingleInstance::ShowRequest);
        QTRY_COMPARE(shown.count(), 1);
    }
};

QTEST_MAIN(tst_singleinstance)
#include "tst_singleinstance.moc"
