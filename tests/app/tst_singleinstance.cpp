// One copy per user and display: the socket, the one request it answers, and a socket left
// behind by a copy that has ended. Two real processes meet in e2e_shell.
#include "app/singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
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
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_runtime.path() + QStringLiteral("/config")));
        qputenv("DISPLAY", ":42");
    }

    // Regression: with XDG_RUNTIME_DIR unset the socket went to the temporary folder, so a
    // second start with another TMPDIR found no copy running and started a second one.
    void foundWhateverTheTemporaryFolders_data()
    {
        QTest::addColumn<bool>("runtimeForFirst");
        QTest::addColumn<bool>("runtimeForSecond");
        QTest::newRow("neither has a runtime folder") << false << false;
        QTest::newRow("only the first has one") << true << false;
        QTest::newRow("only the second has one") << false << true;
    }
    void foundWhateverTheTemporaryFolders()
    {
        QFETCH(bool, runtimeForFirst);
        QFETCH(bool, runtimeForSecond);
        QTemporaryDir firstTemp, secondTemp;
        const auto setting = [&](bool runtime, const QTemporaryDir &temp) {
            if (runtime)
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
            else
                qunsetenv("XDG_RUNTIME_DIR");
            qputenv("TMPDIR", QFile::encodeName(temp.path()));
        };
        setting(runtimeForFirst, firstTemp);
        SingleInstance first;
        QVERIFY(first.claim());
        QVERIFY(QFile::exists(SingleInstance::lockFile()));
        QSignalSpy shown(&first, &SingleInstance::showRequested);

        setting(runtimeForSecond, secondTemp);
        SingleInstance second;
        QVERIFY(!second.claim());
        QVERIFY(shown.wait(5000));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        qunsetenv("TMPDIR");
    }

    // A copy that ended without a word (killed, or the restart's quick exit) leaves its lock;
    // its process is gone, so the next start runs.
    void lockOfAnEndedCopyIsTakenOver()
    {
        QVERIFY(QDir().mkpath(QFileInfo(SingleInstance::lockFile()).absolutePath()));
        QProcess ended;
        ended.start(QStringLiteral("sleep"), {QStringLiteral("0.2")});
        QVERIFY(ended.waitForStarted());
        const qint64 endedId = ended.processId();
        QVERIFY(ended.waitForFinished());
        // A lock as a copy writes it, with the process id of one that has ended.
        QByteArray content;
        {
            QLockFile written(SingleInstance::lockFile());
            QVERIFY(written.tryLock(0));
            QFile lock(SingleInstance::lockFile());
            QVERIFY(lock.open(QIODevice::ReadOnly));
            content = lock.readAll();
        }
        content = QByteArray::number(endedId) + content.mid(content.indexOf('\n'));
        QFile lock(SingleInstance::lockFile());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(content);
        lock.close();
        SingleInstance next;
        QVERIFY(next.claim());
        QCOMPARE(SingleInstance::current(), &next);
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
