// The command-line verbs: exit statuses, messages, and what they leave in data.ini.
#include "cli/cli.h"
#include "filefixture.h"
#include "settings/clock.h"
#include "settings/paths.h"
#include "store/saverules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Result {
    int status;
    QString out, err;
};

Result runCli(const QStringList &args, const QString &input = {})
{
    QString out, err, in = input;
    QTextStream o(&out), e(&err), i(&in);
    const int status = Cli::run(args, o, e, i);
    return {status, out, err};
}

// 10:00 on 12 December 2026.
const QDateTime Now(QDate(2026, 12, 12), QTime(10, 0, 20));
const QByteArray Stored = "[alarms]\r\n14/30/31/01/2027=CPay the rent}\r\n09/00/01/01/2027=nothing\r\n";

} // namespace

class tst_cli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("VOCADIA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/data")));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void init()
    {
        Clock::setNow(Now);
        QDir(m_home.path()).removeRecursively();
        QVERIFY(writeFile(Paths::dataFile(), Stored));
    }
    void cleanup() { Clock::reset(); }

    void statusesAndMessages_data();
    void statusesAndMessages();
    void listFiltersAndJson();
    void listJsonIsQtsOwn();
    void followKeepsPasswordsOutOfTheSettings();
    void realExecutableRunsWithoutWindow();

private:
    QTemporaryDir m_home;
};

void tst_cli::statusesAndMessages_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");        // part of stderr; empty: stderr empty
    QTest::addColumn<QByteArray>("line");    // a line data.ini holds afterwards; empty: unchanged

    const auto row = [](const char *name, QStringList args, int status, const QString &err, const QByteArray &line) {
        QTest::newRow(name) << args << status << err << line;
    };
    row("add with every option", {"add", "2027-02-28 08:05", "Dentist", "--repeat", "quarterly", "--confirm", "--early"},
        Cli::Done, {}, "08/05/28/02/2027=QDentist}");
    row("add one-off, no options", {"add", "2027-02-28 08:05", "Call mum"}, Cli::Done, {}, "08/05/28/02/2027=NCall mum");
    row("add in the past is saved like in the Manager", {"add", "2020-01-01 00:00", "Old"}, Cli::Done, {}, "00/00/01/01/2020=NOld");
    row("add over a live minute is refused", {"add", "2027-01-31 14:30", "Rent", "--repeat", "monthly"},
        Cli::Refused, "There is already an appointment at that time: Pay the rent. Add --replace", {});
    row("add over a live minute with --replace", {"add", "2027-01-31 14:30", "Rent", "--repeat", "monthly", "--replace"},
        Cli::Done, {}, "14/30/31/01/2027=XRent");
    row("add the same appointment again", {"add", "2027-01-31 14:30", "Pay the rent", "--repeat", "monthly", "--confirm", "--early"},
        Cli::Done, {}, "14/30/31/01/2027=CPay the rent}");
    row("add into a retired minute", {"add", "2027-01-01 09:00", "New year"}, Cli::Done, {}, "09/00/01/01/2027=NNew year");
    row("add at the current minute is refused", {"add", "2026-12-12 10:00", "Now"}, Cli::Refused, Alarms::ThisExactTime, {});
    row("add with a one-letter message, as the Manager allows", {"add", "2027-02-28 08:05", "x"}, Cli::Done, {}, "08/05/28/02/2027=Nx");
    row("add with an empty message is refused", {"add", "2027-02-28 08:05", ""}, Cli::Refused, Alarms::NoValidMessage, {});
    row("add with blanks and breaks only is refused", {"add", "2027-02-28 08:05", " \n "}, Cli::Refused, Alarms::NoValidMessage, {});
    row("add on 30 February", {"add", "2027-02-30 08:05", "Nope"}, Cli::Usage, "not a date", {});
    row("add at 24:00", {"add", "2027-02-28 24:00", "Nope"}, Cli::Usage, "not a date", {});
    row("add with an unknown repeat", {"add", "2027-02-28 08:05", "Nope", "--repeat", "fortnightly"}, Cli::Usage, "not a repeat", {});
    row("add with --repeat and no value", {"add", "2027-02-28 08:05", "Nope", "--repeat"}, Cli::Usage, "needs a value", {});
    row("add with an unknown option", {"add", "2027-02-28 08:05", "Nope", "--loud"}, Cli::Usage, "Unknown option", {});
    row("add without a message", {"add", "2027-02-28 08:05"}, Cli::Usage, "needs a date", {});
    row("remove a live record", {"remove", "2027-01-31 14:30"}, Cli::Done, {}, "14/30/31/01/2027=nothing");
    row("remove a retired record", {"remove", "2027-01-01 09:00"}, Cli::Refused, "no appointment", {});
    row("remove where nothing is", {"remove", "2027-03-01 09:00"}, Cli::Refused, "no appointment", {});
    row("remove without a time", {"remove"}, Cli::Usage, "needs the date", {});
    row("list with a bad date", {"list", "--from", "yesterday"}, Cli::Usage, "not a date", {});
    row("help", {"--help"}, Cli::Done, {}, {});
    row("import of a missing file", {"import", "/nonexistent/x.ics"}, Cli::Refused, "cannot be read", {});
    row("export into a missing folder", {"export", "/nonexistent/x.ics"}, Cli::Refused, "cannot be written", {});
    row("follow http with a password", {"follow", "http://example.org/cal.ics", "--user", "me", "--password-stdin"},
        Cli::Refused, "never sent over http://", {});
    row("follow a file with a user name", {"follow", "/tmp/x.ics", "--user", "me"}, Cli::Refused, "needs no user", {});
    row("unfollow what is not followed", {"unfollow", "https://example.org/cal.ics"}, Cli::Refused, "do not follow", {});
}

void tst_cli::statusesAndMessages()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, err);
    QFETCH(QByteArray, line);
    const Result r = runCli(args, QStringLiteral("secret\n"));
    QCOMPARE(r.status, status);
    if (err.isEmpty())
        QCOMPARE(r.err, QString());
    else
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
    const QByteArray data = readFile(Paths::dataFile());
    if (line.isEmpty())
        QCOMPARE(data, Stored);
    else
        QVERIFY2(data.contains(line + "\r\n"), data.constData());
    if (status == Cli::Usage)
        QVERIFY(r.err.contains("Usage:"));
}

void tst_cli::listFiltersAndJson()
{
    QVERIFY(writeFile(Paths::dataFile(), "[alarms]\r\n14/30/31/01/2027=CPay the rent}\r\n09/00/01/01/2027=nothing\r\n"
                                         "08/00/15/01/2027=NDentist\r\n07/00/02/02/2027=Ibad letter? no, I is quarterly\r\n"
                                         "07/00/03/02/2027=?unknown letter\r\n"));
    Result r = runCli({"list"});
    QCOMPARE(r.status, int(Cli::Done));
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3); // sorted by time; retired and unknown letters left out
    QVERIFY(lines[0].startsWith(u"2027-01-15 08:00  none") && lines[0].endsWith(u"Dentist"));
    QVERIFY(lines[1].startsWith(u"2027-01-31 14:30  monthly,confirm,early") && lines[1].endsWith(u"Pay the rent"));
    QVERIFY(lines[2].startsWith(u"2027-02-02 07:00  quarterly"));

    r = runCli({"list", "--from", "2027-01-16", "--to", "2027-01-31", "--json"});
    QCOMPARE(r.status, int(Cli::Done));
    const QJsonArray array = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(array.size(), 1);
    const QJsonObject o = array.first().toObject();
    QCOMPARE(o.value("date").toString(), QStringLiteral("2027-01-31"));
    QCOMPARE(o.value("time").toString(), QStringLiteral("14:30"));
    QCOMPARE(o.value("repeat").toString(), QStringLiteral("monthly"));
    QCOMPARE(o.value("confirm").toBool(), true);
    QCOMPARE(o.value("early").toBool(), true);
    QCOMPARE(o.value("message").toString(), QStringLiteral("Pay the rent"));
}

// The listing writes its JSON itself, a decade of appointments at a time; it must be the text
// QJsonDocument writes, byte for byte, whatever a message holds.
void tst_cli::listJsonIsQtsOwn()
{
    QVERIFY(writeFile(Paths::dataFile(), "[alarms]\r\n"
                                         "08/00/15/01/2027=NSay \"hi\" to C:\\Users / a=b\x7F}\r\n"
                                         "07/00/15/01/2027=JCaf\xC3\xA9 \xE2\x98\x95 and \xF0\x9F\x8E\x82\r\n"
                                         "09/00/15/01/2027=TTab\there, bell\x07, broken \xC3(\x7F\r\n"
                                         "10/00/15/01/2027=H\r\n"));
    const Result r = runCli({"list", "--json"});
    QCOMPARE(r.status, int(Cli::Done));
    const auto object = [](const char *date, const char *time, const char *repeat, bool confirm, bool early,
                           const QString &message, const char *key) {
        return QJsonObject{{QStringLiteral("date"), QLatin1String(date)}, {QStringLiteral("time"), QLatin1String(time)},
                           {QStringLiteral("repeat"), QLatin1String(repeat)}, {QStringLiteral("confirm"), confirm},
                           {QStringLiteral("early"), early}, {QStringLiteral("message"), message},
                           {QStringLiteral("key"), QLatin1String(key)}};
    };
    const QJsonArray expected{
        object("2027-01-15", "07:00", "yearly", true, false, QString::fromUtf8("Caf\xC3\xA9 \xE2\x98\x95 and \xF0\x9F\x8E\x82"),
               "07/00/15/01/2027"),
        object("2027-01-15", "08:00", "none", false, true, QStringLiteral("Say \"hi\" to C:\\Users / a=b\x7F"), "08/00/15/01/2027"),
        object("2027-01-15", "09:00", "daily", false, false, QString::fromUtf8("Tab\there, bell\x07, broken \xC3(\x7F"),
               "09/00/15/01/2027"),
        object("2027-01-15", "10:00", "hourly", false, false, QString(), "10/00/15/01/2027")};
    QCOMPARE(r.out, QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Indented)));

    QVERIFY(writeFile(Paths::dataFile(), "[alarms]\r\n09/00/01/01/2027=nothing\r\n"));
    QCOMPARE(runCli({"list", "--json"}).out, QString::fromUtf8(QJsonDocument(QJsonArray()).toJson(QJsonDocument::Indented)));
}

void tst_cli::followKeepsPasswordsOutOfTheSettings()
{
    Result r = runCli({"follow", "https://dav.example.org/cal/", "--user", "ann", "--password-stdin"}, QStringLiteral("s3cret\n"));
    QCOMPARE(r.status, int(Cli::Done));
    r = runCli({"follow", "webcal://example.org/holidays.ics"});
    QCOMPARE(r.status, int(Cli::Done));
    r = runCli({"following"});
    QCOMPARE(r.out, QStringLiteral("https://dav.example.org/cal/  (user ann)\nhttps://example.org/holidays.ics\n"));

    // No secret service here: the password sits in a file only its owner may read.
    const QString secrets = m_home.path() + QStringLiteral("/config/vocadia/passwords.json");
    QVERIFY(readFile(secrets).contains("s3cret"));
    QCOMPARE(QFile::permissions(secrets) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::Permissions());
    QVERIFY(!readFile(m_home.path() + QStringLiteral("/config/vocadia/Calendar.ini")).contains("s3cret"));
    QVERIFY(!readFile(m_home.path() + QStringLiteral("/config/vocadia/following.json")).contains("s3cret"));

    r = runCli({"unfollow", "https://dav.example.org/cal/"});
    QCOMPARE(r.status, int(Cli::Done));
    QVERIFY(!readFile(secrets).contains("s3cret"));
    QCOMPARE(runCli({"following"}).out, QStringLiteral("https://example.org/holidays.ics\n"));
}

void tst_cli::realExecutableRunsWithoutWindow()
{
    const QString program = qEnvironmentVariable("VOCADIA_BIN_DIR") + QStringLiteral("/vocadia");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display at all: a verb that wanted a window would fail to start.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(program, {QStringLiteral("add"), QStringLiteral("2027-03-01 09:15"), QStringLiteral("  ")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), int(Cli::Refused));
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()).trimmed(), Alarms::NoValidMessage);

    p.start(program, {QStringLiteral("add"), QStringLiteral("2027-03-01 09:15"), QStringLiteral("Haircut")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), int(Cli::Done));
    p.start(program, {QStringLiteral("list")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), int(Cli::Done));
    QVERIFY(p.readAllStandardOutput().contains("2027-03-01 09:15  none"));
}

QTEST_GUILESS_MAIN(tst_cli)
#include "tst_cli.moc"
