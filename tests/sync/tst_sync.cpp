// Two-way sync: what an event means to data.ini, changes that keep what Vocadia does not
// own, the conditional write into data.ini, the server's multistatus, the state file, the
// redirect guard, and the running calendar's exchanges against a real Radicale.
#include "calendars/davrequest.h"
#include "calendars/ical.h"
#include "settings/clock.h"
#include "store/alarmrecord.h"
#include "store/profile.h"
#include "sync/syncengine.h"
#include "sync/syncservice.h"
#include "sync/syncstate.h"

#include <QFile>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Sync;

namespace {

QByteArray calendar(const QByteArray &lines, const QByteArray &more = {})
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VEVENT\r\nUID:e-1\r\nDTSTAMP:20260101T000000Z\r\n" + lines
        + "END:VEVENT\r\n" + more + "END:VCALENDAR\r\n";
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// A Radicale of the test's own on a free port of 127.0.0.1, with the collection ann/work made
// (no authentication; requests name the user ann), stopped at the end.
class Radicale {
public:
    explicit Radicale(const QString &folder, const QStringList &more = {})
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("radicale"));
        if (program.isEmpty())
            return;
        const int port = freePort();
        m_process.start(program, QStringList{QStringLiteral("--storage-filesystem-folder=") + folder, QStringLiteral("--auth-type"),
                                             QStringLiteral("none"), QStringLiteral("--hosts"), QStringLiteral("127.0.0.1:%1").arg(port)}
                                     + more);
        if (!m_process.waitForStarted())
            return;
        collection = QStringLiteral("http://127.0.0.1:%1/ann/work/").arg(port);
        // It listens a moment after it starts.
        int made = 0;
        for (int i = 0; i < 100 && made != 201; ++i) {
            made = send("MKCALENDAR", collection);
            if (made != 201)
                QTest::qWait(100);
        }
        if (made != 201)
            collection.clear();
    }
    ~Radicale()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }
    // The status of a request to address (a path of the collection's server, or a whole address).
    int send(const QByteArray &verb, const QString &address, const QByteArray &body = {}, QByteArray *answer = nullptr)
    {
        QNetworkRequest request{QUrl(collection).resolved(QUrl(address))};
        request.setRawHeader("Authorization", "Basic " + QByteArray("ann:x").toBase64());
        if (!body.isEmpty())
            request.setRawHeader("Content-Type", "text/calendar");
        QNetworkReply *reply = m_network.sendCustomRequest(request, verb, body);
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(10000);
        if (answer)
            *answer = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
        return status;
    }

    QString collection;   // empty: not running

private:
    QProcess m_process;
    QNetworkAccessManager m_network;
};

// A CalDAV server that answers as Radicale cannot: a listing cut short (507), or a changed
// event it does not send. Answers each request by what it asks for.
class OddServer : public QTcpServer {
public:
    QByteArray listing;    // the multistatus of a sync-collection REPORT
    QByteArray events;     // of a calendar-multiget REPORT

    OddServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = nextPendingConnection();
            auto *request = new QByteArray;
            connect(s, &QObject::destroyed, s, [request] { delete request; });
            connect(s, &QTcpSocket::readyRead, s, [this, s, request] {
                request->append(s->readAll());
                const qsizetype end = request->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = request->left(end).toLower();
                const qsizetype at = head.indexOf("content-length:");
                const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toInt();
                if (request->size() < end + 4 + length)
                    return;
                const QByteArray body = request->contains("sync-collection") ? listing
                    : request->contains("calendar-multiget")                 ? events
                                                                              : QByteArray();
                s->write((body.isEmpty() ? QByteArray("HTTP/1.1 404 Not Found\r\n") : QByteArray("HTTP/1.1 207 Multi-Status\r\n"))
                         + "Content-Type: application/xml\r\nContent-Length: " + QByteArray::number(body.size())
                         + "\r\nConnection: close\r\n\r\n" + body);
                s->disconnectFromHost();
                request->clear();
            });
        });
    }
    QString collection() const { return QStringLiteral("http://127.0.0.1:%1/cal/").arg(serverPort()); }
};

QByteArray listOf(const QByteArray &responses, const QByteArray &token)
{
    return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">" + responses
        + "<d:sync-token>" + token + "</d:sync-token></d:multistatus>";
}

// A home of data.ini and sync.json set up to sync with collection.
struct SyncHome {
    SyncHome(const QString &folder, const QString &collection)
        : data(folder + QStringLiteral("/data.ini")), state(folder + QStringLiteral("/sync.json"))
    {
        QDir().mkpath(folder);
        State s;
        s.address = collection;
        s.user = QStringLiteral("ann");
        ok = save(state, s);
    }
    QString value(const QString &key) const { return Profile::read(data, Alarms::Section, key, Alarms::Nothing); }
    bool set(const QString &key, const QString &value) const { return Profile::write(data, Alarms::Section, key, value); }
    State read() const
    {
        State s;
        QString error;
        load(state, &s, &error);
        return s;
    }

    QString data, state;
    bool ok = false;
};

} // namespace

class tst_sync : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void mapEvent_data();
    void mapEvent();
    void changeKeepsWhatIsNotOurs();
    void writeWhereUnchanged_data();
    void writeWhereUnchanged();
    void multistatus();
    void stateFile();
    void setUpWaitsForTheExchange_data();
    void setUpWaitsForTheExchange();
    void noPasswordToAnotherOrigin();
    void conflictLeavesOtherAppointmentsAlone();
    void refusedChangeHoldsUpNothingElse();
    void unknownVersionIsReadAgain();
    void partialListingsLoseNothing();
    void runningCalendarExchanges();
    void readOnlyEventsOutliveABusyExchange();
    void quietWithoutACollection();

private:
    QTemporaryDir m_dir;
};

void tst_sync::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("TZ", "UTC");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    qputenv("VOCADIA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void tst_sync::mapEvent_data()
{
    QTest::addColumn<QByteArray>("ics");
    QTest::addColumn<QString>("line");     // the record line, or empty
    QTest::addColumn<QString>("reason");   // part of why not, when no record

    // The exchange looks from 1 March 2027, 12:00.
    QTest::newRow("one-off") << calendar("DTSTART:20270310T093000\r\nSUMMARY:Dentist\r\n") << "09/30/10/03/2027=NDentist" << "";
    QTest::newRow("weekly, asks first, early warning")
        << calendar("DTSTART:20270310T093000\r\nSUMMARY:Gym\r\nRRULE:FREQ=WEEKLY\r\nX-VOCADIA-CONFIRM:TRUE\r\n"
                    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P7D\r\nDESCRIPTION:Gym\r\nEND:VALARM\r\n")
        << "09/30/10/03/2027=VGym}" << "";
    // A series that began before the look is kept from its next repeat on.
    QTest::newRow("daily series begun earlier")
        << calendar("DTSTART:20270101T080000\r\nSUMMARY:Pills\r\nRRULE:FREQ=DAILY\r\n") << "08/00/02/03/2027=TPills" << "";
    QTest::newRow("one-off in the past") << calendar("DTSTART:20270101T080000\r\nSUMMARY:Gone\r\n") << "" << "past";
    QTest::newRow("attendees") << calendar("DTSTART:20270310T093000\r\nSUMMARY:Board\r\nATTENDEE:mailto:a@b.c\r\n") << "" << "attendees";
    QTest::newRow("description") << calendar("DTSTART:20270310T093000\r\nSUMMARY:Board\r\nDESCRIPTION:Agenda\r\n") << "" << "description";
    QTest::newRow("every other week") << calendar("DTSTART:20270310T093000\r\nSUMMARY:Bins\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\n")
                                      << "" << "interval";
    QTest::newRow("a repeat changed on its own")
        << calendar("DTSTART:20270310T093000\r\nSUMMARY:Gym\r\nRRULE:FREQ=WEEKLY\r\n",
                    "BEGIN:VEVENT\r\nUID:e-1\r\nRECURRENCE-ID:20270317T093000\r\nDTSTART:20270317T103000\r\nSUMMARY:Gym\r\nEND:VEVENT\r\n")
        << "" << "on their own";
    QTest::newRow("all day") << calendar("DTSTART;VALUE=DATE:20270310\r\nSUMMARY:Holiday\r\n") << "" << "all day";
    QTest::newRow("cancelled") << calendar("DTSTART:20270310T093000\r\nSUMMARY:Off\r\nSTATUS:CANCELLED\r\n") << "" << "cancelled";
    QTest::newRow("a title of 100,000 characters")
        << calendar("DTSTART:20270310T093000\r\nSUMMARY:" + QByteArray(100000, 'a') + "\r\n") << "" << "longer";
    QTest::newRow("no title") << calendar("DTSTART:20270310T093000\r\n") << "" << "title";
    QTest::newRow("not a calendar") << QByteArray("<html>Login</html>") << "" << "calendar";
}

void tst_sync::mapEvent()
{
    QFETCH(QByteArray, ics);
    QFETCH(QString, line);
    QFETCH(QString, reason);
    const Mapped m = Sync::mapEvent(ics, QDateTime(QDate(2027, 3, 1), QTime(12, 0)));
    if (line.isEmpty()) {
        QVERIFY(!m.record);
        QVERIFY2(m.reason.contains(reason), qPrintable(m.reason));
    } else {
        QVERIFY2(m.record, qPrintable(m.reason));
        QCOMPARE(m.record->key + u'=' + m.record->value(), line);
        QCOMPARE(m.uid, QStringLiteral("e-1"));
    }
}

void tst_sync::changeKeepsWhatIsNotOurs()
{
    const QByteArray ics = calendar("DTSTART:20270310T093000\r\nDTEND:20270310T103000\r\nSUMMARY:Dentist\r\nLOCATION:High Street 4\r\n"
                                    "X-PHONE-COLOUR:red\r\n"
                                    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:soon\r\nEND:VALARM\r\n"
                                    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P3D\r\nDESCRIPTION:Dentist\r\nEND:VALARM\r\n");
    const auto record = Alarms::AlarmRecord::fromKeyValue(QStringLiteral("11/00/12/03/2027"), QStringLiteral("YDentist, bring the card"));
    QVERIFY(record);
    const QByteArray changed = changedEventText(ics, *record, QDateTime(QDate(2027, 3, 1), QTime(12, 0)));
    const QString text = QString::fromUtf8(changed).remove(u'\r');
    QVERIFY2(text.contains(u"LOCATION:High Street 4\n"), qPrintable(text));
    QVERIFY(text.contains(u"X-PHONE-COLOUR:red\n"));
    QVERIFY(text.contains(u"TRIGGER:-PT15M\n"));
    QVERIFY(!text.contains(u"TRIGGER:-P3D"));   // the early warning was switched off here
    QVERIFY(text.contains(u"UID:e-1\n"));
    QVERIFY(text.contains(u"DTSTART:20270312T110000\n"));
    QVERIFY(text.contains(u"DTEND:20270312T120000\n"));   // the hour's length moves with it
    QVERIFY(text.contains(u"RRULE:FREQ=DAILY\n"));
    QVERIFY(text.contains(u"X-VOCADIA-CONFIRM:TRUE\n"));
    QVERIFY(text.contains(u"SEQUENCE:1\n"));
    // And the changed event reads back as the record.
    const Mapped back = Sync::mapEvent(changed, QDateTime(QDate(2027, 3, 1), QTime(12, 0)));
    QVERIFY(back.record);
    QCOMPARE(back.record->value(), record->value());
    QCOMPARE(back.record->key, record->key);
}

void tst_sync::writeWhereUnchanged_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("changes");   // key|expected|value
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("refused");

    const QByteArray file = "[alarms]\r\n09/00/10/03/2027=NDentist\r\n10/00/10/03/2027=NGym\r\n";
    QTest::newRow("as seen: written") << file << QStringList{"09/00/10/03/2027|NDentist|NDentist at ten"}
                                      << QByteArray("[alarms]\r\n09/00/10/03/2027=NDentist at ten\r\n10/00/10/03/2027=NGym\r\n")
                                      << QStringList();
    // The user changed the record while the server's change was on its way: theirs stays.
    QTest::newRow("changed meanwhile: left alone") << file << QStringList{"09/00/10/03/2027|NDentist old|NDentist at ten"} << file
                                                   << QStringList{"09/00/10/03/2027"};
    QTest::newRow("a missing key counts as vacant")
        << file << QStringList{"11/00/10/03/2027|nothing|NNew"}
        << QByteArray("[alarms]\r\n09/00/10/03/2027=NDentist\r\n10/00/10/03/2027=NGym\r\n11/00/10/03/2027=NNew\r\n") << QStringList();
    // A record moving on: the first change frees a key the second one fills.
    QTest::newRow("later change sees the earlier")
        << file << QStringList{"10/00/10/03/2027|NGym|nothing", "09/00/10/03/2027|NDentist|NGym", "10/00/10/03/2027|nothing|NDentist"}
        << QByteArray("[alarms]\r\n09/00/10/03/2027=NGym\r\n10/00/10/03/2027=NDentist\r\n") << QStringList();
    QTest::newRow("already done: nothing to do") << file << QStringList{"10/00/10/03/2027|NOld|NGym"} << file << QStringList();
}

void tst_sync::writeWhereUnchanged()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, changes);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, refused);
    const QString file = m_dir.filePath(QStringLiteral("cond.ini"));
    QVERIFY(writeFile(file, before));
    QList<Profile::Change> list;
    for (const QString &c : changes)
        list.append({c.section(u'|', 0, 0), c.section(u'|', 1, 1), c.section(u'|', 2, 2)});
    QStringList left;
    QVERIFY(Profile::writeWhereUnchanged(file, Alarms::Section, list, Alarms::Nothing, &left));
    QCOMPARE(readAll(file), after);
    QCOMPARE(left, refused);
}

void tst_sync::multistatus()
{
    const QByteArray xml =
        "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
        "<d:response><d:href>/ann/work/a%20b.ics</d:href><d:propstat><d:prop><d:getetag>\"e1\"</d:getetag>"
        "<c:calendar-data>BEGIN:VCALENDAR&#13;\nEND:VCALENDAR</c:calendar-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
        "<d:propstat><d:prop><d:displayname/></d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat></d:response>"
        "<d:response><d:href>/ann/work/gone.ics</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>"
        "<d:response><d:href>/ann/work/hidden.ics</d:href><d:propstat><d:prop><d:getetag>\"x\"</d:getetag></d:prop>"
        "<d:status>HTTP/1.1 403 Forbidden</d:status></d:propstat></d:response>"
        "<d:sync-token>http://example/sync/7</d:sync-token></d:multistatus>";
    Calendars::Dav::Multistatus ms;
    QString error;
    QVERIFY2(Calendars::Dav::readMultistatus(xml, &ms, &error), qPrintable(error));
    QCOMPARE(ms.responses.size(), 3);
    QCOMPARE(ms.responses[0].href, QStringLiteral("/ann/work/a%20b.ics"));
    QCOMPARE(ms.responses[0].etag, QStringLiteral("\"e1\""));
    QCOMPARE(ms.responses[0].status, 200);
    QVERIFY(ms.responses[0].hasCalendarData);
    QCOMPARE(ms.responses[1].status, 404);
    // Properties of a refused propstat do not count.
    QVERIFY(ms.responses[2].etag.isEmpty());
    QCOMPARE(ms.syncToken, QStringLiteral("http://example/sync/7"));
}

void tst_sync::stateFile()
{
    const QString file = m_dir.filePath(QStringLiteral("state/sync.json"));
    State state;
    state.address = QStringLiteral("https://cal.example/ann/work/");
    state.user = QStringLiteral("ann");
    state.everyMinutes = 7;
    state.syncToken = QStringLiteral("t-1");
    state.ties.append({QStringLiteral("09/00/10/03/2027"), QStringLiteral("NDentist"), QStringLiteral("u-1"), QStringLiteral("/ann/work/u-1.ics"),
                       QStringLiteral("\"e\""), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"});
    Pending put;
    put.kind = Pending::Put;
    put.key = QStringLiteral("10/00/10/03/2027");
    put.value = QStringLiteral("NGym}");
    put.uid = QStringLiteral("u-2");
    put.href = QStringLiteral("/ann/work/u-2.ics");
    put.ics = "X";
    state.journal.append(put);
    Pending apply;
    apply.kind = Pending::Apply;
    apply.writes.append({QStringLiteral("11/00/10/03/2027"), QStringLiteral("nothing"), QStringLiteral("NNew")});
    state.journal.append(apply);
    QVERIFY(save(file, state));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(file) & others, QFile::Permissions());

    State back;
    QString error;
    QVERIFY(load(file, &back, &error));
    QCOMPARE(back.address, state.address);
    QCOMPARE(back.everyMinutes, 7);
    QCOMPARE(back.syncToken, QStringLiteral("t-1"));
    QCOMPARE(back.ties.size(), 1);
    QCOMPARE(back.ties[0].ics, state.ties[0].ics);
    QCOMPARE(back.journal.size(), 2);
    QCOMPARE(back.journal[0].kind, Pending::Put);
    QCOMPARE(back.journal[0].value, QStringLiteral("NGym}"));
    QCOMPARE(back.journal[1].kind, Pending::Apply);
    QCOMPARE(back.journal[1].writes.size(), 1);
    QCOMPARE(back.journal[1].writes[0].value, QStringLiteral("NNew"));

    // A damaged file is reported, never taken for an empty state that would send everything anew.
    QVERIFY(writeFile(file, "{\"ties\": [ {\"key\""));
    QVERIFY(!load(file, &back, &error));
    QVERIFY(error.contains(u"damaged"));
}

void tst_sync::setUpWaitsForTheExchange_data()
{
    QTest::addColumn<bool>("off");
    QTest::newRow("another poll") << false;
    QTest::newRow("stop syncing") << true;
}

// An exchange writes at its end the state it read at its start: a change of the set-up made
// meanwhile waits for it, and is neither lost nor undone.
void tst_sync::setUpWaitsForTheExchange()
{
    QFETCH(bool, off);
    const QString file = m_dir.filePath(QStringLiteral("race/sync.json"));
    State state;
    state.address = QStringLiteral("http://127.0.0.1:9/ann/work/");
    QVERIFY(save(file, state));
    QSemaphore locked;
    std::unique_ptr<QThread> exchange(QThread::create([&] {
        QLockFile lock(file + QStringLiteral(".run"));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            return;
        locked.release();
        QThread::msleep(300);
        save(file, state);
    }));
    exchange->start();
    QVERIFY(locked.tryAcquire(1, 10000));
    QString error;
    if (off)
        QVERIFY2(stop(file, &error), qPrintable(error));
    else
        QVERIFY2(configure(file, state.address, {}, {}, 9, &error), qPrintable(error));
    QVERIFY(exchange->wait(10000));
    if (off) {
        QVERIFY(!QFile::exists(file));
    } else {
        State after;
        QVERIFY(load(file, &after, &error));
        QCOMPARE(after.everyMinutes, 9);
    }
}

// The exchange's own requests: a server that sends them on to another origin does not get
// the password there.
void tst_sync::noPasswordToAnotherOrigin()
{
    QTcpServer elsewhere;
    QVERIFY(elsewhere.listen(QHostAddress::LocalHost));
    QTcpServer first;
    QVERIFY(first.listen(QHostAddress::LocalHost));
    connect(&first, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *s = first.nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, s, [s, &elsewhere] {
            s->readAll();
            s->write("HTTP/1.1 302 Found\r\nLocation: http://localhost:" + QByteArray::number(elsewhere.serverPort())
                     + "/steal\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        });
    });
    const QString home = m_dir.filePath(QStringLiteral("redirected"));
    const QString state = home + QStringLiteral("/sync.json");
    QString error;
    QVERIFY2(configure(state, QStringLiteral("http://127.0.0.1:%1/cal/").arg(first.serverPort()), QStringLiteral("ann"),
                       QStringLiteral("secret"), 0, &error),
             qPrintable(error));
    // The exchange serves the servers above in its own event loop until it ends.
    const Report report = exchange(home + QStringLiteral("/data.ini"), state);
    QVERIFY(!report.ok);
    QVERIFY2(report.error.contains(u"must not get your password"), qPrintable(report.error));
    QVERIFY(!elsewhere.waitForNewConnection(0));
}

// Changed on both sides, the server's version moved to a minute where another appointment
// of this calendar stands: that appointment stays, both versions of the changed one are kept.
void tst_sync::conflictLeavesOtherAppointmentsAlone()
{
    Radicale server(m_dir.filePath(QStringLiteral("radicale-conflict")));
    if (server.collection.isEmpty())
        QSKIP("radicale is not installed");
    const SyncHome home(m_dir.filePath(QStringLiteral("conflict")), server.collection);
    QVERIFY(home.ok);
    const QString nine = QStringLiteral("09/00/10/01/2030"), ten = QStringLiteral("10/00/10/01/2030");
    QVERIFY(home.set(nine, QStringLiteral("NLunch")));
    Report report = exchange(home.data, home.state);
    QVERIFY2(report.ok, qPrintable(report.error));
    const State first = home.read();
    QCOMPARE(first.ties.size(), 1);

    // Another device moves it to ten; here it is renamed, and a meeting is set at ten.
    QCOMPARE(server.send("PUT", first.ties[0].href,
                         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:" + first.ties[0].uid.toUtf8()
                             + "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300110T100000\r\nSUMMARY:Lunch\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
             201);
    QVERIFY(home.set(nine, QStringLiteral("NLunch with Ann")));
    QVERIFY(home.set(ten, QStringLiteral("NBoard meeting")));
    report = exchange(home.data, home.state);
    QVERIFY2(report.ok, qPrintable(report.error));
    QCOMPARE(home.value(ten), QStringLiteral("NBoard meeting"));
    QCOMPARE(home.value(nine), QStringLiteral("NLunch with Ann") + ConflictMark);
    QCOMPARE(report.conflicts.size(), 1);
    // The server's version is still announced, read-only, and the meeting reached the server.
    const State after = home.read();
    QCOMPARE(after.foreign.size(), 1);
    QVERIFY(after.foreign[0].ics.contains("DTSTART:20300110T100000"));
    QCOMPARE(after.ties.size(), 2);
}

// A change the server will never take (here one larger than it accepts) is told once and not
// sent again while it stays as it is; the changes after it go through.
void tst_sync::refusedChangeHoldsUpNothingElse()
{
    Radicale server(m_dir.filePath(QStringLiteral("radicale-refused")), {QStringLiteral("--server-max-content-length"), QStringLiteral("3000")});
    if (server.collection.isEmpty())
        QSKIP("radicale is not installed");
    const SyncHome home(m_dir.filePath(QStringLiteral("refused")), server.collection);
    QVERIFY(home.ok);
    const QString eight = QStringLiteral("08/00/10/01/2030"), nine = QStringLiteral("09/00/10/01/2030");
    QVERIFY(home.set(eight, u'N' + QString(3000, u'a')));
    QVERIFY(home.set(nine, QStringLiteral("NDentist")));
    Report report = exchange(home.data, home.state);
    QVERIFY2(report.ok, qPrintable(report.error));
    QCOMPARE(report.refused.size(), 1);
    QVERIFY2(report.refused[0].contains(u"status 413"), qPrintable(report.refused[0]));
    QCOMPARE(home.read().ties.size(), 1);
    QVERIFY(statusText(home.data, home.state).contains(u"Waiting to be sent: 0\n"));

    report = exchange(home.data, home.state);
    QVERIFY2(report.ok, qPrintable(report.error));
    QCOMPARE(report.refused.size(), 0);

    // Changed here, it is tried again.
    QVERIFY(home.set(eight, QStringLiteral("NBreakfast")));
    report = exchange(home.data, home.state);
    QVERIFY2(report.ok, qPrintable(report.error));
    QCOMPARE(report.sent, 1);
    QCOMPARE(home.read().ties.size(), 2);
    QVERIFY(home.read().refused.isEmpty());
}

// An event whose version is not known is read again at the next exchange, even where the
// server's list of changes since the last token does not name it.
void tst_sync::unknownVersionIsReadAgain()
{
    Radicale server(m_dir.filePath(QStringLiteral("radicale-unknown")));
    if (server.collection.isEmpty())
        QSKIP("radicale is not installed");
    const SyncHome home(m_dir.filePath(QStringLiteral("unknown")), server.collection);
    QVERIFY(home.ok);
    const QString nine = QStringLiteral("09/00/10/01/2030");
    QVERIFY(home.set(nine, QStringLiteral("NLunch")));
    Report report = exchange(home.data, home.state);
    QVERIFY2(report.ok, qPrintable(report.error));
    State state = home.read();
    QCOMPARE(state.ties.size(), 1);
    QVERIFY(!state.syncToken.isEmpty());

    // Changed on the server by an exchange whose change could not be written here: the token
    // has moved past the change, and the version is not known.
    QCOMPARE(server.send("PUT", state.ties[0].href,
                         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:" + state.ties[0].uid.toUtf8()
                             + "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300110T090000\r\nSUMMARY:Lunch with Ann\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
             201);
    QByteArray listing;
    QCOMPARE(server.send("REPORT", server.collection,
                         "<?xml version=\"1.0\"?><d:sync-collection xmlns:d=\"DAV:\"><d:sync-token/><d:sync-level>1</d:sync-level>"
                         "<d:prop><d:getetag/></d:prop></d:sync-collection>",
                         &listing),
             207);
    Calendars::Dav::Multistatus ms;
    QString error;
    QVERIFY2(Calendars::Dav::readMultistatus(listing, &ms, &error), qPrintable(error));
    QVERIFY(!ms.syncToken.isEmpty());
    state.syncToken = ms.syncToken;
    state.ties[0].etag.clear();
    QVERIFY(save(home.state, state));

    report = exchange(home.data, home.state);
    QVERIFY2(report.ok, qPrintable(report.error));
    QCOMPARE(home.value(nine), QStringLiteral("NLunch with Ann"));
    QVERIFY(!home.read().ties[0].etag.isEmpty());
}

// A listing the server cut short takes nothing for deleted; a changed event the server did
// not send is asked for again, from the same token.
void tst_sync::partialListingsLoseNothing()
{
    OddServer server;
    QVERIFY(server.isListening());
    const SyncHome home(m_dir.filePath(QStringLiteral("partial")), server.collection());
    QVERIFY(home.ok);
    const QString nine = QStringLiteral("09/00/10/01/2030");
    QVERIFY(home.set(nine, QStringLiteral("NLunch")));
    State state = home.read();
    const QByteArray lunch = calendar("DTSTART:20300110T090000\r\nSUMMARY:Lunch\r\n");
    state.ties.append({nine, QStringLiteral("NLunch"), QStringLiteral("e-1"), QStringLiteral("/cal/lunch.ics"), QStringLiteral("\"1\""), lunch});
    QVERIFY(save(home.state, state));

    server.listing = listOf("<d:response><d:href>/cal/</d:href><d:status>HTTP/1.1 507 Insufficient Storage</d:status></d:response>",
                            "t-1");
    Report report = exchange(home.data, home.state);
    QVERIFY2(report.ok, qPrintable(report.error));
    QCOMPARE(home.value(nine), QStringLiteral("NLunch"));
    QCOMPARE(home.read().ties.size(), 1);
    QCOMPARE(home.read().syncToken, QStringLiteral("t-1"));

    // Changed on the server, and the change not sent when asked for.
    server.listing = listOf("<d:response><d:href>/cal/lunch.ics</d:href><d:propstat><d:prop><d:getetag>\"2\"</d:getetag></d:prop>"
                            "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>",
                            "t-2");
    server.events = listOf({}, {});
    report = exchange(home.data, home.state);
    QVERIFY2(report.ok, qPrintable(report.error));
    QCOMPARE(home.read().syncToken, QStringLiteral("t-1"));
    QCOMPARE(home.read().ties[0].etag, QStringLiteral("\"1\""));
}

// The running calendar: a change of data.ini reaches the server soon after, on a thread of
// its own; a server that cannot be reached is told once.
void tst_sync::runningCalendarExchanges()
{
    auto server = std::make_unique<Radicale>(m_dir.filePath(QStringLiteral("radicale")));
    if (server->collection.isEmpty())
        QSKIP("radicale is not installed");
    const QString collection = server->collection;
    const QString home = m_dir.filePath(QStringLiteral("running"));
    QVERIFY(QDir().mkpath(home));
    const QString data = home + QStringLiteral("/data.ini"), stateFile = home + QStringLiteral("/sync.json");
    State state;
    state.address = collection;
    state.user = QStringLiteral("ann");
    QVERIFY(save(stateFile, state));

    {
        SyncService service(data, stateFile, nullptr, 50);
        QSignalSpy exchanged(&service, &SyncService::exchanged);
        service.start();
        QVERIFY(service.busy());   // the exchange runs beside the event loop, not in it
        // A change of the set-up asked for meanwhile is made once it has ended.
        bool afterIt = false;
        service.whenIdle([&] { afterIt = !service.busy(); });
        QVERIFY(!afterIt);
        QVERIFY(exchanged.wait(20000));
        QVERIFY(afterIt);
        QCOMPARE(exchanged.last().first().toBool(), true);

        QVERIFY(Profile::write(data, Alarms::Section, QStringLiteral("09/00/10/03/2030"), QStringLiteral("NDentist")));
        QVERIFY(exchanged.wait(20000));
        QCOMPARE(exchanged.last().first().toBool(), true);
        State after;
        QString error;
        QVERIFY(load(stateFile, &after, &error));
        QCOMPARE(after.ties.size(), 1);
        QCOMPARE(after.ties[0].key, QStringLiteral("09/00/10/03/2030"));
        QVERIFY(!after.ties[0].etag.isEmpty());
    }

    server.reset();
    SyncService offline(data, stateFile, nullptr, 50);
    QSignalSpy told(&offline, &SyncService::told);
    QSignalSpy exchanged(&offline, &SyncService::exchanged);
    offline.start();
    QVERIFY(exchanged.wait(20000));
    offline.exchangeNow();
    QVERIFY(exchanged.wait(20000));
    QCOMPARE(told.count(), 1);
    QVERIFY2(told.first().first().toString().contains(u"cannot reach"), qPrintable(told.first().first().toString()));
}

// An exchange that finds another under way learns nothing of the collection: the events it
// follows read-only are still announced.
void tst_sync::readOnlyEventsOutliveABusyExchange()
{
    Radicale server(m_dir.filePath(QStringLiteral("radicale-busy")));
    if (server.collection.isEmpty())
        QSKIP("radicale is not installed");
    const SyncHome home(m_dir.filePath(QStringLiteral("busy")), server.collection);
    QVERIFY(home.ok);
    QCOMPARE(server.send("PUT", QStringLiteral("board.ics"),
                         calendar("DTSTART:20300110T090000\r\nSUMMARY:Board\r\nDESCRIPTION:Agenda attached\r\n")),
             201);
    Clock::setNow(QDateTime(QDate(2030, 1, 9), QTime(12, 0)));
    SyncService service(home.data, home.state, nullptr, 50);
    QSignalSpy exchanged(&service, &SyncService::exchanged);
    service.start();
    QVERIFY(exchanged.wait(20000));
    QCOMPARE(service.onDay(QDate(2030, 1, 10)).size(), 1);

    {
        QLockFile commandLine(home.state + QStringLiteral(".run"));
        commandLine.setStaleLockTime(0);
        QVERIFY(commandLine.tryLock(0));
        service.exchangeNow();
        QVERIFY(exchanged.wait(20000));
        QCOMPARE(exchanged.last().first().toBool(), false);
        QCOMPARE(service.onDay(QDate(2030, 1, 10)).size(), 1);
    }
    Clock::reset();
}

// Without a collection set up the poll tells of nothing: each exchanged() has the menus look again.
void tst_sync::quietWithoutACollection()
{
    const QString home = m_dir.filePath(QStringLiteral("none"));
    SyncService service(home + QStringLiteral("/data.ini"), home + QStringLiteral("/sync.json"), nullptr, 50);
    QSignalSpy exchanged(&service, &SyncService::exchanged);
    service.start();
    service.exchangeNow();
    QCoreApplication::processEvents();
    QCOMPARE(exchanged.count(), 0);
    QVERIFY(!service.busy());
}

QTEST_GUILESS_MAIN(tst_sync)
#include "tst_sync.moc"

