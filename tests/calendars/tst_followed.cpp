// Followed calendars: reading their events, refusing hostile answers, the offline copy, and
// the watcher that tells the running calendar about changes to data.ini.
#include "calendars/datawatcher.h"
#include "calendars/followed.h"
#include "calendars/following.h"
#include "filefixture.h"
#include "settings/clock.h"
#include "store/profile.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace Calendars;

namespace {

QByteArray calendar(const QByteArray &events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nX-WR-CALNAME:Work\r\n" + events + "END:VCALENDAR\r\n";
}

QByteArray vevent(const QByteArray &uid, const QByteArray &lines)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n";
}

// A server on 127.0.0.1 that answers every request with the given bytes, then closes.
class OneAnswerServer : public QTcpServer {
public:
    explicit OneAnswerServer(QByteArray answer) : m_answer(std::move(answer))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    s->write(m_answer);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

private:
    QByteArray m_answer;
};

QByteArray httpAnswer(const QByteArray &status, const QByteArray &type, const QByteArray &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

class tst_followed : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/cache")));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void init()
    {
        Clock::setNow(QDateTime(QDate(2027, 1, 4), QTime(8, 0)));
        QDir(m_dir.path() + QStringLiteral("/config")).removeRecursively();
        QDir(m_dir.path() + QStringLiteral("/cache")).removeRecursively();
    }
    void cleanup() { Clock::reset(); }

    void eventsOfAWeek();
    void multistatusAnswers_data();
    void multistatusAnswers();
    void localFileAndOfflineCopy();
    void serverAnswers_data();
    void serverAnswers();
    void watcherSeesRenamedWrites();

private:
    QTemporaryDir m_dir;
};

void tst_followed::eventsOfAWeek()
{
    const QByteArray text = calendar(
        vevent("a", "DTSTART:20270104T090000Z\r\nSUMMARY:Stand-up\r\nRRULE:FREQ=DAILY;COUNT=3\r\n")
        + vevent("a", "RECURRENCE-ID:20270105T090000Z\r\nDTSTART:20270105T093000Z\r\nSUMMARY:Stand-up, later\r\n")
        + vevent("b", "DTSTART;VALUE=DATE:20270106\r\nSUMMARY:Holiday\r\n")
        + vevent("c", "DTSTART:20270107T120000\r\nSUMMARY:Lunch\r\nSTATUS:CANCELLED\r\n")
        + vevent("d", "DTSTART:20270301T120000\r\nSUMMARY:Too far\r\n"));
    QList<FollowedEvent> events;
    QString error;
    QVERIFY(readEvents(text, QStringLiteral("file"), QDateTime(QDate(2027, 1, 4), QTime(0, 0)),
                       QDateTime(QDate(2027, 1, 13), QTime(0, 0)), &events, &error));
    QStringList seen;
    for (const FollowedEvent &e : events)
        seen << e.at.toString(QStringLiteral("dd HH:mm ")) + e.text + u'/' + e.calendar;
    seen.sort();
    // UTC 09:00 is 10:00 in Berlin; the changed repeat replaces the 5th's; all-day at 09:00.
    QCOMPARE(seen, (QStringList{"04 10:00 Stand-up/Work", "05 10:30 Stand-up, later/Work", "06 09:00 Holiday/Work",
                                "06 10:00 Stand-up/Work"}));
}

void tst_followed::multistatusAnswers_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("calendars");  // -1: refused
    QTest::addColumn<QString>("error");

    QTest::newRow("two calendar-data")
        << QByteArray("<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                      "<d:response><d:propstat><d:prop><c:calendar-data>BEGIN:VCALENDAR&#13;\nEND:VCALENDAR</c:calendar-data>"
                      "</d:prop></d:propstat></d:response><d:response><d:propstat><d:prop><c:calendar-data><![CDATA[BEGIN:VCALENDAR\nEND:VCALENDAR]]>"
                      "</c:calendar-data></d:prop></d:propstat></d:response></d:multistatus>")
        << 2 << QString();
    QTest::newRow("entity expansion bomb")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><d:multistatus xmlns:d=\"DAV:\">&c;</d:multistatus>")
        << -1 << QStringLiteral("document type");
    QTest::newRow("cut off") << QByteArray("<d:multistatus xmlns:d=\"DAV:\"><d:response>") << -1 << QStringLiteral("well-formed");
    QTest::newRow("an HTML error page") << QByteArray("<html><body>Login</body></html>") << -1 << QStringLiteral("multistatus");
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff", 4) << -1 << QStringLiteral("well-formed");
}

void tst_followed::multistatusAnswers()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, calendars);
    QFETCH(QString, error);
    QList<QByteArray> found;
    QString why;
    const bool ok = readMultistatus(xml, &found, &why);
    QCOMPARE(ok, calendars >= 0);
    if (ok)
        QCOMPARE(found.size(), calendars);
    else
        QVERIFY2(why.contains(error), qPrintable(why));
}

void tst_followed::localFileAndOfflineCopy()
{
    const QString file = m_dir.filePath(QStringLiteral("work.ics"));
    QVERIFY(writeFile(file, calendar(vevent("a", "DTSTART:20270104T083000\r\nSUMMARY:Dentist\r\n"))));
    QString error;
    QVERIFY(follow({file, {}}, {}, &error));

    {
        FollowedCalendars followed;
        QSignalSpy told(&followed, &FollowedCalendars::unreachable);
        followed.refresh();
        QCOMPARE(told.count(), 0);
        QCOMPARE(followed.dueAt(QDateTime(QDate(2027, 1, 4), QTime(8, 30, 2))).size(), 1);
        QCOMPARE(followed.dueAt(QDateTime(QDate(2027, 1, 4), QTime(8, 30))).first().calendar, QStringLiteral("Work"));
        QCOMPARE(followed.dueAt(QDateTime(QDate(2027, 1, 4), QTime(8, 31))).size(), 0);
        QCOMPARE(followed.onDay(QDate(2027, 1, 4)).size(), 1);
    }

    // The file is gone: the next start still knows the event from the copy, and says once
    // that the calendar cannot be read.
    QVERIFY(QFile::remove(file));
    FollowedCalendars offline;
    QSignalSpy told(&offline, &FollowedCalendars::unreachable);
    offline.refresh();
    offline.refresh();
    QCOMPARE(told.count(), 1);
    QVERIFY(told.first().first().toString().contains(u"work"));
    QCOMPARE(offline.dueAt(QDateTime(QDate(2027, 1, 4), QTime(8, 30))).size(), 1);

    // A damaged file is refused with its line, and never replaces the good copy.
    QVERIFY(writeFile(file, "BEGIN:VCALENDAR\r\nDTSTART:nonsense\r\nEND:VCALENDAR\r\n"));
    FollowedCalendars damaged;
    QSignalSpy toldDamaged(&damaged, &FollowedCalendars::unreachable);
    damaged.refresh();
    QCOMPARE(toldDamaged.count(), 1);
    QVERIFY(toldDamaged.first().first().toString().contains(u"line 2"));
    QCOMPARE(damaged.dueAt(QDateTime(QDate(2027, 1, 4), QTime(8, 30))).size(), 1);
    QVERIFY(unfollow(file));
}

void tst_followed::serverAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("events");    // -1: refused
    QTest::addColumn<QString>("error");

    const QByteArray ics = calendar(vevent("a", "DTSTART:20270104T083000\r\nSUMMARY:Dentist\r\n"));
    QTest::newRow("an .ics over http") << httpAnswer("200 OK", "text/calendar", ics) << "/cal.ics" << QString() << 1 << QString();
    QTest::newRow("CalDAV multistatus")
        << httpAnswer("207 Multi-Status", "application/xml",
                      "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:response><d:propstat><d:prop>"
                      "<c:calendar-data>" + QString::fromUtf8(ics).toHtmlEscaped().toUtf8() + "</c:calendar-data></d:prop></d:propstat></d:response></d:multistatus>")
        << "/dav/ann/work/" << QString() << 1 << QString();
    QTest::newRow("a huge answer") << httpAnswer("200 OK", "text/calendar", QByteArray(MaxAnswerBytes + 10, 'A'))
                                   << "/cal.ics" << QString() << -1 << QStringLiteral("larger than");
    QTest::newRow("a server error") << httpAnswer("500 Internal Server Error", "text/plain", "no") << "/cal.ics" << QString()
                                    << -1 << QStringLiteral("cannot read");
    QTest::newRow("garbage instead of a calendar") << httpAnswer("200 OK", "text/calendar", "<html>hello</html>")
                                                   << "/cal.ics" << QString() << -1 << QStringLiteral("line 1");
    QTest::newRow("http with a user and password") << httpAnswer("200 OK", "text/calendar", ics) << "/cal.ics"
                                                   << QStringLiteral("ann") << -1 << QStringLiteral("never sent over http://");
}

void tst_followed::serverAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, path);
    QFETCH(QString, user);
    QFETCH(int, events);
    QFETCH(QString, error);
    OneAnswerServer server(answer);
    QVERIFY(server.isListening());
    // Written as a user of another version might have: the refusal must hold at reading too.
    QVERIFY(writeFile(followingFile(), QStringLiteral("[{\"address\":\"%1\",\"user\":\"%2\"}]").arg(server.url(path), user).toUtf8()));
    if (!user.isEmpty())
        QVERIFY(writeFile(m_dir.path() + QStringLiteral("/config/vocadia/passwords.json"),
                          QStringLiteral("{\"ann@%1\":\"pw\"}").arg(server.url(path)).toUtf8()));

    FollowedCalendars followed;
    QSignalSpy updated(&followed, &FollowedCalendars::updated);
    QSignalSpy told(&followed, &FollowedCalendars::unreachable);
    followed.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(updated.count() + told.count() > 0, 30000);
    if (events >= 0) {
        QCOMPARE(told.count(), 0);
        QCOMPARE(followed.onDay(QDate(2027, 1, 4)).size(), events);
    } else {
        QCOMPARE(told.count(), 1);
        QVERIFY2(told.first().first().toString().contains(error), qPrintable(told.first().first().toString()));
        QCOMPARE(followed.onDay(QDate(2027, 1, 4)).size(), 0);
    }
}

void tst_followed::watcherSeesRenamedWrites()
{
    const QString data = m_dir.filePath(QStringLiteral("home/data.ini"));
    DataWatcher watcher(data);
    QSignalSpy changed(&watcher, &DataWatcher::changed);
    // The first write creates the file; later ones rename a new file over it.
    for (const char *key : {"10/00/05/01/2027", "11/00/05/01/2027", "12/00/05/01/2027"}) {
        const int before = int(changed.count());
        QVERIFY(Profile::write(data, QStringLiteral("alarms"), QLatin1String(key), QStringLiteral("NCall")));
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > before, 10000);
    }
}

QTEST_GUILESS_MAIN(tst_followed)
#include "tst_followed.moc"
