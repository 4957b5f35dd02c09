// Followed calendars: reading their events, refusing hostile answers, the offline copy, and
// the watcher that tells the running calendar about changes to data.ini.
#include "calendars/datawatcher.h"
#include "calendars/followed.h"
#include "calendars/following.h"
#include "calendars/import.h"
#include "filefixture.h"
#include "settings/clock.h"
#include "store/profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <sys/stat.h>

using namespace Calendars;

namespace {

// Every calendar built here is named Work through X-WR-CALNAME, which is why events read from it
// report "Work" as their calendar.
QByteArray calendar(const QByteArray &events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nX-WR-CALNAME:Work\r\n" + events + "END:VCALENDAR\r\n";
}

// Adds the UID and a fixed DTSTAMP. Each line in lines must end in CRLF, as the line before
// END:VEVENT does.
QByteArray vevent(const QByteArray &uid, const QByteArray &lines)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n";
}

// A server on 127.0.0.1 that answers every request with the given bytes, then closes.
class OneAnswerServer : public QTcpServer {
public:
    // Every burst of bytes from a client is thrown away and answered with the whole answer,
    // followed by a close. The reply can therefore go out before a long request has fully arrived.
    // Each socket deletes itself once disconnected.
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
        // No port is given, so the system picks a free one. Tests check isListening() and build
        // URLs from serverPort().
        listen(QHostAddress::LocalHost);
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

private:
    QByteArray m_answer;
};

// A server on a loopback address that answers each request as told: with bytes, or not
// at all. It keeps the requests' headers.
class ScriptedServer : public QTcpServer {
public:
    // Each connection's bytes are gathered until the blank line that ends the headers. Only the
    // head is kept, and any request body is ignored.
    explicit ScriptedServer(const QHostAddress &address = QHostAddress::LocalHost)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    QByteArray &buffer = m_buffers[s];
                    buffer += s->readAll();
                    const qsizetype end = buffer.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer.left(end);
                    requests.append(head);
                    buffer.clear();
                    // The path is the request line's second word; for example, "GET /moved.ics
                    // HTTP/1.1" gives "/moved.ics". A path not in byPath falls back to answer.
                    const QByteArray reply = byPath.value(head.split(' ').value(1), answer);
                    // An empty reply writes nothing and leaves the connection open. This is how a
                    // server that never answers is imitated, until the client itself gives up.
                    if (!reply.isEmpty()) {
                        s->write(reply);
                        s->disconnectFromHost();
                    }
                });
                // The buffer is dropped with its socket, so a later socket reusing the same
                // address cannot inherit stale bytes.
                connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    m_buffers.remove(s);
                    s->deleteLater();
                });
            }
        });
        listen(address);
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://%1:%2%3").arg(serverAddress().toString()).arg(serverPort()).arg(path);
    }
    QByteArray answer;           // empty: never answers
    QHash<QByteArray, QByteArray> byPath;  // answers for some paths instead
    QByteArrayList requests;     // request line and headers of each request

private:
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Writes the following list directly, bypassing follow() and any refusal it makes. A password is
// stored beside it in passwords.json under the key "user@address".
void followOne(const QString &address, const QString &user = {}, const QString &password = {})
{
    QJsonArray list;
    list.append(QJsonObject{{QStringLiteral("address"), address}, {QStringLiteral("user"), user}});
    QVERIFY(writeFile(followingFile(), QJsonDocument(list).toJson()));
    if (!password.isEmpty())
        QVERIFY(writeFile(QFileInfo(followingFile()).path() + QStringLiteral("/passwords.json"),
                          QJsonDocument(QJsonObject{{user + u'@' + address, password}}).toJson()));
}

// Content-Length is the body's exact byte count, and Connection: close tells the client no second
// request will be served on this socket.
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
        // Berlin time makes the UTC and floating times in these tests map to known local hours,
        // and tzset() makes the C library read the new TZ.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        ::umask(022);
        // Configuration and cache are redirected into the temporary folder, so the following list,
        // passwords and offline copies never touch the real ones.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/cache")));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void init()
    {
        // Every test starts at Monday 4 January 2027, 08:00. Removing both folders leaves no
        // followed calendar and no offline copy from an earlier test.
        Clock::setNow(QDateTime(QDate(2027, 1, 4), QTime(8, 0)));
        QDir(m_dir.path() + QStringLiteral("/config")).removeRecursively();
        QDir(m_dir.path() + QStringLiteral("/cache")).removeRecursively();
    }
    void cleanup() { Clock::reset(); }

    void eventsOfAWeek();
    void zonedRepeatsSeenFromAnotherZone();
    void readingStopsAtTheMostEvents();
    void multistatusAnswers_data();
    void multistatusAnswers();
    void localFileAndOfflineCopy();
    void passwordOverHttpOnlyToThisMachine_data();
    void passwordOverHttpOnlyToThisMachine();
    void serverAnswers_data();
    void serverAnswers();
    void liberalReadingKeepsTheOtherEvents();
    void slowServerLeavesTheLastGoodCopyInUse();
    void redirectsKeepThePasswordHome_data();
    void redirectsKeepThePasswordHome();
    void failuresToldOnceEachByTheirNames();
    void hostileRepeatRuleHoldsNothingUp();
    void privateFilesStayPrivate();
    void watcherSeesRenamedWrites();

private:
    QTemporaryDir m_dir;
};

void tst_followed::eventsOfAWeek()
{
    // Event a repeats daily three times from the 4th. Its second VEVENT with the same UID and a
    // RECURRENCE-ID moves only the 5th's occurrence. The cancelled lunch and the March event must
    // not appear.
    const QByteArray text = calendar(
        vevent("a", "DTSTART:20270104T090000Z\r\nSUMMARY:Stand-up\r\nRRULE:FREQ=DAILY;COUNT=3\r\n")
        + vevent("a", "RECURRENCE-ID:20270105T090000Z\r\nDTSTART:20270105T093000Z\r\nSUMMARY:Stand-up, later\r\n")
        + vevent("b", "DTSTART;VALUE=DATE:20270106\r\nSUMMARY:Holiday\r\n")
        + vevent("c", "DTSTART:20270107T120000\r\nSUMMARY:Lunch\r\nSTATUS:CANCELLED\r\n")
        + vevent("d", "DTSTART:20270301T120000\r\nSUMMARY:Too far\r\n"));
    QList<FollowedEvent> events;
    QString error;
    // The window runs from the start of the 4th to the start of the 13th, so the March event falls
    // outside it.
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

void tst_followed::zonedRepeatsSeenFromAnotherZone()
{
    QFile fixture(QStringLiteral(FIXTURES "/moved_occurrence.ics"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    // Mondays at 10:00 Berlin time are 04:00 in New York; the moved repeat is at 15:00 Berlin
    // time, the cancelled one and the one left out are gone, the extra date is 18:00 in Tokyo.
    qputenv("TZ", "America/New_York");
    // The reading is done with New York as the local zone. Times are then converted to strings
    // while that zone still holds.
    tzset();
    QList<FollowedEvent> events;
    QString error;
    const bool read = readEvents(fixture.readAll(), QStringLiteral("file"), QDateTime(QDate(2027, 1, 11), QTime(0, 0)),
                                 QDateTime(QDate(2027, 2, 28), QTime(0, 0)), &events, &error);
    QStringList seen;
    for (const FollowedEvent &e : events)
        seen << e.at.toString(QStringLiteral("dd/MM HH:mm"));
    // The zone is put back before the first QVERIFY2, because a failing check returns at once and
    // would otherwise leave later tests in New York time.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QVERIFY2(read, qPrintable(error));
    seen.sort();
    QCOMPARE(seen, (QStringList{"08/02 04:00", "11/01 04:00", "15/02 04:00", "18/01 09:00", "24/02 04:00", "25/01 04:00"}));
}

void tst_followed::readingStopsAtTheMostEvents()
{
    // A rule of every minute fills the source; the costly rules after it are never worked
    // out, so the allowance the source's texts share is left nearly whole.
    QByteArray events = vevent("m", "DTSTART:20270104T000000\r\nRRULE:FREQ=MINUTELY\r\nSUMMARY:Tick\r\n");
    // Hourly rules starting in 2000 would each need many steps to reach 2027. They come after the
    // minutely rule, so they should never be expanded once the cap is reached.
    for (int i = 0; i < 5; ++i)
        events += vevent("h" + QByteArray::number(i), "DTSTART:20000101T080000\r\nRRULE:FREQ=HOURLY\r\nSUMMARY:Hourly\r\n");
    QList<FollowedEvent> found;
    QString error;
    // work is an allowance that readEvents spends from as it expands rules, and it is read back
    // afterwards.
    qint64 work = MaxFileExpansionSteps;
    QVERIFY(readEvents(calendar(events), QStringLiteral("file"), QDateTime(QDate(2027, 1, 4), QTime(0, 0)),
                       QDateTime(QDate(2027, 1, 13), QTime(0, 0)), &found, &error, nullptr, &work));
    // Exactly the cap is kept. The last event is still a Tick, so no Hourly event was added after
    // the minutely rule filled the source.
    QCOMPARE(found.size(), MaxEventsPerSource);
    QCOMPARE(found.last().text, QStringLiteral("Tick"));
    // Fewer than twice the cap's worth of steps may be spent. Expanding any of the hourly rules
    // from 2000 would cost far more.
    QVERIFY2(work > MaxFileExpansionSteps - 2 * MaxEventsPerSource, qPrintable(QString::number(work)));
}

void tst_followed::multistatusAnswers_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("calendars");  // -1: refused
    QTest::addColumn<QString>("error");

    // One calendar-data holds an escaped carriage return (&#13;) and the other a CDATA section.
    // Both must be counted, so two texts are expected.
    QTest::newRow("two calendar-data")
        << QByteArray("<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                      "<d:response><d:propstat><d:prop><c:calendar-data>BEGIN:VCALENDAR&#13;\nEND:VCALENDAR</c:calendar-data>"
                      "</d:prop></d:propstat></d:response><d:response><d:propstat><d:prop><c:calendar-data><![CDATA[BEGIN:VCALENDAR\nEND:VCALENDAR]]>"
                      "</c:calendar-data></d:prop></d:propstat></d:response></d:multistatus>")
        << 2 << QString();
    // The entities nest tenfold three times, so c alone would grow to a thousand characters. The
    // reader must refuse the document type itself, naming it in the reason, rather than expand it.
    QTest::newRow("entity expansion bomb")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><d:multistatus xmlns:d=\"DAV:\">&c;</d:multistatus>")
        << -1 << QStringLiteral("document type");
    QTest::newRow("cut off") << QByteArray("<d:multistatus xmlns:d=\"DAV:\"><d:response>") << -1 << QStringLiteral("well-formed");
    QTest::newRow("an HTML error page") << QByteArray("<html><body>Login</body></html>") << -1 << QStringLiteral("multistatus");
    // The explicit length of 4 keeps the leading NUL byte, which a plain C string would cut off.
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff", 4) << -1 << QStringLiteral("well-formed");
}

void tst_followed::multistatusAnswers()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, calendars);
    QFETCH(QString, error);
    QList<QByteArray> found;
    QString why;
    // found receives the text of each calendar-data element, and why receives the reason when the
    // answer is refused.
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
    // follow() applies its checks and stores the file in the following list, which
    // FollowedCalendars reads.
    QVERIFY(follow({file, {}}, {}, &error));

    {
        FollowedCalendars followed;
        QSignalSpy told(&followed, &FollowedCalendars::unreachable);
        QSignalSpy updated(&followed, &FollowedCalendars::updated);
        // refresh() works asynchronously, so the result is awaited through the updated signal.
        followed.refresh();
        QTRY_COMPARE(updated.count(), 1);
        QCOMPARE(told.count(), 0);
        // 08:30:02 still falls within the event's minute, but 08:31 does not. dueAt therefore
        // matches by minute, not by exact instant.
        QCOMPARE(followed.dueAt(QDateTime(QDate(2027, 1, 4), QTime(8, 30, 2))).size(), 1);
        QCOMPARE(followed.dueAt(QDateTime(QDate(2027, 1, 4), QTime(8, 30))).first().calendar, QStringLiteral("Work"));
        QCOMPARE(followed.dueAt(QDateTime(QDate(2027, 1, 4), QTime(8, 31))).size(), 0);
        QCOMPARE(followed.onDay(QDate(2027, 1, 4)).size(), 1);
    }

    // The file is gone: the next start still knows the event from the copy, and says once
    // that the calendar cannot be read, by the calendar's own name.
    QVERIFY(QFile::remove(file));
    // A new FollowedCalendars stands for the next start of the program. It has only the offline
    // copy left over from the block above.
    FollowedCalendars offline;
    QSignalSpy told(&offline, &FollowedCalendars::unreachable);
    offline.refresh();
    QTRY_COMPARE(told.count(), 1);
    // A second refresh while the file is still missing must not emit unreachable again. The short
    // wait gives a stray second signal time to arrive.
    offline.refresh();
    QTRY_COMPARE(offline.dueAt(QDateTime(QDate(2027, 1, 4), QTime(8, 30))).size(), 1);
    QTest::qWait(50);
    QCOMPARE(told.count(), 1);
    QVERIFY2(told.first().first().toString().contains(u"calendar Work: it cannot be read"), qPrintable(told.first().first().toString()));

    // A text that is no calendar is refused with its line, and never replaces the good copy.
    QVERIFY(writeFile(file, "<html><body>Sign in</body></html>\r\n"));
    FollowedCalendars damaged;
    QSignalSpy toldDamaged(&damaged, &FollowedCalendars::unreachable);
    damaged.refresh();
    QTRY_COMPARE(toldDamaged.count(), 1);
    QVERIFY(toldDamaged.first().first().toString().contains(u"line 1"));
    QCOMPARE(damaged.dueAt(QDateTime(QDate(2027, 1, 4), QTime(8, 30))).size(), 1);
    // Unfollowing clears the following list for the tests that follow.
    QVERIFY(unfollow(file));
}

void tst_followed::passwordOverHttpOnlyToThisMachine_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    // Loopback names and addresses, and https to any host, may carry a password. Any other plain
    // http host may not.
    QTest::newRow("localhost") << QStringLiteral("http://localhost:5232/ann/work/") << true;
    QTest::newRow("127.0.0.0/8") << QStringLiteral("http://127.0.0.2:5232/ann/work/") << true;
    QTest::newRow("::1") << QStringLiteral("http://[::1]:5232/ann/work/") << true;
    QTest::newRow("https anywhere") << QStringLiteral("https://cal.example.org/ann/work/") << true;
    QTest::newRow("another server") << QStringLiteral("http://cal.example.org/ann/work/") << false;
    // Names that only look local: the resolver, a proxy or a hosts file decides where they go.
    QTest::newRow("a name under .localhost") << QStringLiteral("http://cal.localhost:5232/ann/work/") << false;
    QTest::newRow("a name beginning with localhost") << QStringLiteral("http://localhost.example.org/ann/work/") << false;
    QTest::newRow("a private network address") << QStringLiteral("http://10.0.0.1/ann/work/") << false;
}

void tst_followed::passwordOverHttpOnlyToThisMachine()
{
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    // An empty refusal means the address is accepted. Otherwise the exact refusal text is
    // compared.
    const QString refusal = followRefusal({address, QStringLiteral("ann")}, true);
    if (allowed)
        QCOMPARE(refusal, QString());
    else
        QCOMPARE(refusal, QStringLiteral("A password is never sent over http://: use an https:// address."));
}

void tst_followed::serverAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("events");    // -1: refused
    QTest::addColumn<QString>("error");

    const QByteArray ics = calendar(vevent("a", "DTSTART:20270104T083000\r\nSUMMARY:Dentist\r\n"));
    // Each row gives the server's raw answer, the path it is served under, an optional user, and
    // either the number of events on the 4th or -1 with a fragment of the expected message.
    QTest::newRow("an .ics over http") << httpAnswer("200 OK", "text/calendar", ics) << "/cal.ics" << QString() << 1 << QString();
    QTest::newRow("CalDAV multistatus")
        << httpAnswer("207 Multi-Status", "application/xml",
                      "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:response><d:propstat><d:prop>"
                      "<c:calendar-data>" + QString::fromUtf8(ics).toHtmlEscaped().toUtf8() + "</c:calendar-data></d:prop></d:propstat></d:response></d:multistatus>")
        << "/dav/ann/work/" << QString() << 1 << QString();
    // Ten bytes over MaxAnswerBytes must be refused, whatever the bytes are.
    QTest::newRow("a huge answer") << httpAnswer("200 OK", "text/calendar", QByteArray(MaxAnswerBytes + 10, 'A'))
                                   << "/cal.ics" << QString() << -1 << QStringLiteral("larger than");
    // The answer carries no calendar name, so the message names the calendar by host and path.
    QTest::newRow("a server error") << httpAnswer("500 Internal Server Error", "text/plain", "no") << "/cal.ics" << QString()
                                    << -1 << QStringLiteral("calendar 127.0.0.1/cal.ics: its server reports an error (HTTP 500)");
    QTest::newRow("garbage instead of a calendar") << httpAnswer("200 OK", "text/calendar", "<html>hello</html>")
                                                   << "/cal.ics" << QString() << -1 << QStringLiteral("line 1");
    // A server on this machine may be asked over http with a password.
    QTest::newRow("http to this machine with a user and password")
        << httpAnswer("200 OK", "text/calendar", ics) << "/cal.ics" << QStringLiteral("ann") << 1 << QString();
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
    // The password goes to passwords.json in the configuration folder under the "user@URL" key.
    // Only the row with a user gets one.
    if (!user.isEmpty())
        QVERIFY(writeFile(m_dir.path() + QStringLiteral("/config/vocadia/passwords.json"),
                          QStringLiteral("{\"ann@%1\":\"pw\"}").arg(server.url(path)).toUtf8()));

    FollowedCalendars followed;
    QSignalSpy updated(&followed, &FollowedCalendars::updated);
    QSignalSpy told(&followed, &FollowedCalendars::unreachable);
    followed.refresh();
    // Either signal ends the wait, and a slow machine gets up to thirty seconds.
    QTRY_VERIFY_WITH_TIMEOUT(updated.count() + told.count() > 0, 30000);
    // A short pause lets a second, unexpected signal arrive before the counts are checked.
    QTest::qWait(20);
    if (events >= 0) {
        QCOMPARE(told.count(), 0);
        QCOMPARE(followed.onDay(QDate(2027, 1, 4)).size(), events);
    } else {
        QCOMPARE(told.count(), 1);
        QVERIFY2(told.first().first().toString().contains(error), qPrintable(told.first().first().toString()));
        // A refused answer leaves no events, since no earlier copy exists in this test.
        QCOMPARE(followed.onDay(QDate(2027, 1, 4)).size(), 0);
    }
}

void tst_followed::liberalReadingKeepsTheOtherEvents()
{
    QFile fixture(QStringLiteral(FIXTURES "/web_export_empty_values.ics"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QList<FollowedEvent> events;
    QString error;
    // Empty values, blank lines, a broken line and a broken event: the rest is read.
    QVERIFY2(readEvents(fixture.readAll(), QStringLiteral("file"), QDateTime(QDate(2027, 1, 14), QTime(0, 0)),
                        QDateTime(QDate(2027, 1, 22), QTime(0, 0)), &events, &error),
             qPrintable(error));
    QStringList seen;
    for (const FollowedEvent &e : events)
        seen << e.at.toString(QStringLiteral("dd HH:mm ")) + e.text + u'/' + e.calendar;
    seen.sort();
    QCOMPARE(seen, (QStringList{"15 18:00 Parents' evening/Family", "20 09:00 Swimming lessons sign-up Bring the blue folder/Family"}));
}

void tst_followed::slowServerLeavesTheLastGoodCopyInUse()
{
    // The first run reads the calendar successfully and so leaves an offline copy for the next
    // start.
    ScriptedServer server;
    QVERIFY(server.isListening());
    server.answer = httpAnswer("200 OK", "text/calendar", calendar(vevent("a", "DTSTART:20270104T080015\r\nSUMMARY:Dentist\r\n")));
    followOne(server.url(QStringLiteral("/cal.ics")));
    {
        FollowedCalendars first;
        QSignalSpy updated(&first, &FollowedCalendars::updated);
        first.refresh();
        QTRY_COMPARE(updated.count(), 1);
    }

    // The next start: the server takes longer than it may. The copy is in use at once,
    // well before the answer is given up.
    server.answer.clear();
    // The answer timeout is set to 1000 ms. The message below words it as "1 second".
    FollowedCalendars followed;
    followed.setAnswerTimeout(1000);
    QSignalSpy told(&followed, &FollowedCalendars::unreachable);
    followed.refresh();
    // The cached event must be usable within two seconds, before the server is given up and before
    // unreachable is emitted.
    QTRY_COMPARE_WITH_TIMEOUT(followed.dueAt(QDateTime(QDate(2027, 1, 4), QTime(8, 0))).size(), 1, 2000);
    QCOMPARE(told.count(), 0);
    // The single unreachable signal arrives only after the timeout. The cached event stays in use
    // after that too.
    QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 10000);
    QCOMPARE(told.first().first().toString(),
             QStringLiteral("I cannot read the calendar Work: it did not answer within 1 second. I will try again."));
    QCOMPARE(followed.dueAt(QDateTime(QDate(2027, 1, 4), QTime(8, 0))).size(), 1);

    // A fresh answer replaces the copy.
    server.answer = httpAnswer("200 OK", "text/calendar", calendar(vevent("b", "DTSTART:20270104T090000\r\nSUMMARY:Later\r\n")));
    QSignalSpy updated(&followed, &FollowedCalendars::updated);
    followed.refresh();
    // Once the server answers again, the new event at 09:00 replaces the old copy entirely, so the
    // 08:00 event is gone.
    QTRY_COMPARE(followed.dueAt(QDateTime(QDate(2027, 1, 4), QTime(9, 0))).size(), 1);
    QCOMPARE(followed.dueAt(QDateTime(QDate(2027, 1, 4), QTime(8, 0))).size(), 0);
}

void tst_followed::redirectsKeepThePasswordHome_data()
{
    QTest::addColumn<bool>("otherHost");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("events");    // -1: refused
    QTest::newRow("to another server, with a password") << true << QStringLiteral("ann") << -1;
    QTest::newRow("to another server, without one") << true << QString() << 1;
    QTest::newRow("on the same server, with a password") << false << QStringLiteral("ann") << 1;
}

void tst_followed::redirectsKeepThePasswordHome()
{
    QFETCH(bool, otherHost);
    QFETCH(QString, user);
    QFETCH(int, events);
    ScriptedServer first;
    ScriptedServer other(QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(first.isListening());
    QVERIFY(other.isListening());
    // The same origin is the same scheme, server and port.
    ScriptedServer &second = otherHost ? other : first;
    second.byPath.insert("/moved.ics", httpAnswer("200 OK", "text/calendar", calendar(vevent("a", "DTSTART:20270104T083000\r\nSUMMARY:Dentist\r\n"))));
    // The first server answers every request with a 302 to /moved.ics on the second server. When
    // otherHost is false, both are the same server.
    first.answer = "HTTP/1.1 302 Found\r\nLocation: " + second.url(QStringLiteral("/moved.ics")).toUtf8()
        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // A password "pw" is stored only when the row gives a user.
    followOne(first.url(QStringLiteral("/cal.ics")), user, user.isEmpty() ? QString() : QStringLiteral("pw"));

    FollowedCalendars followed;
    QSignalSpy updated(&followed, &FollowedCalendars::updated);
    QSignalSpy told(&followed, &FollowedCalendars::unreachable);
    followed.refresh();
    QTRY_VERIFY(updated.count() + told.count() > 0);
    // A short pause lets any late request reach the other server before its headers are checked.
    QTest::qWait(50);
    // In no row may the other server ever see an Authorization header.
    for (const QByteArray &request : std::as_const(other.requests))
        QVERIFY2(!request.toLower().contains("authorization:"), request.constData());
    if (events < 0) {
        QCOMPARE(told.count(), 1);
        QVERIFY2(told.first().first().toString().contains(u"another server (127.0.0.2), which must not get your password"),
                 qPrintable(told.first().first().toString()));
        // With a password at stake, the redirect to another host is refused before any request is
        // sent there.
        QCOMPARE(other.requests.size(), 0);
    } else {
        QCOMPARE(told.count(), 0);
        QCOMPARE(followed.onDay(QDate(2027, 1, 4)).size(), events);
        // The redirect was followed, and the last request the second server saw is the GET for
        // /moved.ics.
        QVERIFY(second.requests.last().startsWith("GET /moved.ics"));
        // The server the user chose gets the password after its own redirect.
        QCOMPARE(second.requests.last().toLower().contains("authorization: basic"), !user.isEmpty());
    }
}

void tst_followed::failuresToldOnceEachByTheirNames()
{
    // holidays answers with a calendar named Holidays. silent has an empty answer and so never
    // replies.
    ScriptedServer holidays;
    ScriptedServer silent;
    holidays.answer = httpAnswer("200 OK", "text/calendar",
                                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nX-WR-CALNAME:Holidays\r\n"
                                 + vevent("h", "DTSTART;VALUE=DATE:20270106\r\nSUMMARY:Epiphany\r\n") + "END:VCALENDAR\r\n");
    // The folder gone/ does not exist, so reading this path fails.
    const QString missing = m_dir.filePath(QStringLiteral("gone/cal.ics"));
    QJsonArray list;
    for (const QString &address : {holidays.url(QStringLiteral("/cal.ics")), silent.url(QStringLiteral("/team/cal.ics"))})
        list.append(QJsonObject{{QStringLiteral("address"), address}, {QStringLiteral("user"), QString()}});
    QVERIFY(writeFile(followingFile(), QJsonDocument(list).toJson()));

    FollowedCalendars followed;
    followed.setAnswerTimeout(1000);
    QSignalSpy told(&followed, &FollowedCalendars::unreachable);
    followed.refresh();
    // Only silent times out. Holidays is read, so its event on the 6th is known.
    QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 10000);
    // No calendar name was ever read from silent, so it is named by host and path.
    QCOMPARE(told.last().first().toString(),
             QStringLiteral("I cannot read the calendar 127.0.0.1/team/cal.ics: it did not answer within 1 second. I will try again."));
    QCOMPARE(followed.onDay(QDate(2027, 1, 6)).size(), 1);

    // Three fail together: the two not yet told are told in one message, each by its name;
    // the one told before is not told again.
    holidays.answer = httpAnswer("503 Service Unavailable", "text/plain", "later");
    // The missing file is added as a third source. Holidays now answers 503 and silent still says
    // nothing.
    list.append(QJsonObject{{QStringLiteral("address"), missing}, {QStringLiteral("user"), QString()}});
    QVERIFY(writeFile(followingFile(), QJsonDocument(list).toJson()));
    followed.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(told.count(), 2, 10000);
    // Holidays is named by the name read earlier, and the missing file by its path with the
    // system's error text. silent, told before, is left out.
    QCOMPARE(told.last().first().toString(),
             QStringLiteral("I cannot read the calendars Holidays: its server reports an error (HTTP 503); %1: it cannot be read: "
                            "No such file or directory. I will try again.").arg(missing));

    // Holidays can be read again, then fails anew: it alone is told, once more. Nothing was
    // told in between, and the two still failing are not told again.
    holidays.answer = httpAnswer("200 OK", "text/calendar",
                                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nX-WR-CALNAME:Holidays\r\n"
                                 + vevent("h", "DTSTART;VALUE=DATE:20270106\r\nSUMMARY:Epiphany\r\n") + "END:VCALENDAR\r\n");
    // silent now fails differently, with a 503. It is still failing, so it is not told again.
    silent.answer = httpAnswer("503 Service Unavailable", "text/plain", "later");
    QSignalSpy updated(&followed, &FollowedCalendars::updated);
    followed.refresh();
    // Holidays reads successfully once, so its failed state is cleared.
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 1, 10000);
    holidays.answer = httpAnswer("503 Service Unavailable", "text/plain", "later");
    followed.refresh();
    // When Holidays fails again after that recovery, it is told once more, alone.
    QTRY_COMPARE_WITH_TIMEOUT(told.count(), 3, 10000);
    QCOMPARE(told.last().first().toString(),
             QStringLiteral("I cannot read the calendar Holidays: its server reports an error (HTTP 503). I will try again."));
}

void tst_followed::hostileRepeatRuleHoldsNothingUp()
{
    const QString file = m_dir.filePath(QStringLiteral("hostile.ics"));
    QByteArray events;
    // Forty rules that never match, every one of which libical alone would look for through
    // the centuries minute by minute, beside an ordinary event.
    for (int i = 0; i < 40; ++i)
        events += vevent("never" + QByteArray::number(i), "DTSTART:20270104T080000\r\nRRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30\r\nSUMMARY:Never\r\n");
    QVERIFY(writeFile(file, calendar(events + vevent("a", "DTSTART:20270105T083000\r\nSUMMARY:Dentist\r\n"))));
    followOne(file);
    FollowedCalendars followed;
    QSignalSpy updated(&followed, &FollowedCalendars::updated);
    followed.refresh();
    // Worked out away from this thread: nothing is known yet when refresh() returns.
    QCOMPARE(followed.onDay(QDate(2027, 1, 5)).size(), 0);
    QTRY_COMPARE(updated.count(), 1);
    QCOMPARE(followed.onDay(QDate(2027, 1, 5)).size(), 1);
    // The DTSTART on the 4th counts as an occurrence even though it does not match the rule.
    QCOMPARE(followed.onDay(QDate(2027, 1, 4)).size(), 40); // each start is its one occurrence
}

void tst_followed::privateFilesStayPrivate()
{
    const QString file = m_dir.filePath(QStringLiteral("mine.ics"));
    QVERIFY(writeFile(file, calendar(vevent("a", "DTSTART:20270104T083000\r\nSUMMARY:Dentist\r\n"))));
    QString error;
    QVERIFY(follow({file, {}}, {}, &error));
    FollowedCalendars followed;
    QSignalSpy updated(&followed, &FollowedCalendars::updated);
    followed.refresh();
    QTRY_COMPARE(updated.count(), 1);
    // Read and write for the owner only. On Unix the User flags are the same as the Owner flags
    // for the current user.
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    // Folders also need execute for the owner so they can be entered, which gives 0700 against the
    // file's 0600.
    const auto folder = owner | QFileDevice::ExeOwner | QFileDevice::ExeUser;
    QCOMPARE(QFile::permissions(followingFile()), owner);
    QCOMPARE(QFile::permissions(QFileInfo(followingFile()).path()), folder);
    // One followed calendar gives exactly one copy file in the cache folder.
    const QStringList copies = QDir(FollowedCalendars::cacheFolder()).entryList(QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(QFile::permissions(FollowedCalendars::cacheFolder() + u'/' + copies.first()), owner);
    QCOMPARE(QFile::permissions(FollowedCalendars::cacheFolder()), folder);
    // The cache folder's parent must be private too, not only the cache folder itself.
    QCOMPARE(QFile::permissions(QFileInfo(FollowedCalendars::cacheFolder()).path()), folder);
}

void tst_followed::watcherSeesRenamedWrites()
{
    // The home folder and data.ini do not exist yet when the watcher is created.
    const QString data = m_dir.filePath(QStringLiteral("home/data.ini"));
    DataWatcher watcher(data);
    QSignalSpy changed(&watcher, &DataWatcher::changed);
    // The first write creates the file; later ones rename a new file over it.
    for (const char *key : {"10/00/05/01/2027", "11/00/05/01/2027", "12/00/05/01/2027"}) {
        // Each write must raise at least one further changed signal, compared with the count taken
        // just before it. More than one per write is allowed.
        const int before = int(changed.count());
        QVERIFY(Profile::write(data, QStringLiteral("alarms"), QLatin1String(key), QStringLiteral("NCall")));
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > before, 10000);
    }
}

// Without a GUI application: these tests use only the event loop, sockets and files.
QTEST_GUILESS_MAIN(tst_followed)
#include "tst_followed.moc"
