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

#include <ctime>
#include <sys/stat.h>

namespace {

// Outcome of one in-process run: the exit status Cli::run returned and everything it wrote to its
// output and error streams.
struct Result {
    int status;
    QString out, err;
};

// Runs Cli::run on QTextStreams over strings rather than the process's standard streams, so a test
// can read what a verb printed and feed it standard input (the password for --password-stdin)
// without starting a process; the default empty input gives a verb that reads stdin an immediate
// end of input.
Result runCli(const QStringList &args, const QString &input = {})
{
    // The input is copied into a local string because a QTextStream over a QString needs a
    // non-const pointer to read from.
    QString out, err, in = input;
    QTextStream o(&out), e(&err), i(&in);
    const int status = Cli::run(args, o, e, i);
    return {status, out, err};
}

// 10:00 on 12 December 2026.
const QDateTime Now(QDate(2026, 12, 12), QTime(10, 0, 20));
// Two records: a live monthly one (letter C, listed as monthly with confirm, and a final "}" for
// early warning) and a retired one whose value is "nothing"; the lines end in CRLF, and tests
// compare an untouched file with these bytes exactly.
const QByteArray Stored = "[alarms]\r\n14/30/31/01/2027=CPay the rent}\r\n09/00/01/01/2027=nothing\r\n";

} // namespace

// Each test runs against a fresh data.ini inside a temporary folder, with the clock pinned to Now
// and the zone fixed, so outcomes do not depend on when or where the tests run.
class tst_cli : public QObject {
    Q_OBJECT

private slots:
    // Points the program's home and the XDG config and data folders into the temporary folder
    // before any test runs, so Paths resolve there and the user's own files are never read or
    // written.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("VOCADIA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/data")));
        // Without a session bus there is no secret service, which is why the password test below
        // expects a file in the config folder.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The skipped-hour rows depend on Berlin's clock change; tzset makes the C runtime read
        // the new TZ, which it would otherwise ignore for time already loaded.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    // Order matters: the clock is pinned first, then everything under the temporary folder is
    // deleted, config included, so nothing a previous test followed or saved remains, and only
    // then is Stored written as the sole data.
    void init()
    {
        Clock::setNow(Now);
        QDir(m_home.path()).removeRecursively();
        QVERIFY(writeFile(Paths::dataFile(), Stored));
    }
    // Undoes the pinned time after each test, whether it passed or failed.
    void cleanup() { Clock::reset(); }

    void statusesAndMessages_data();
    void statusesAndMessages();
    void listFiltersAndJson();
    void listJsonIsQtsOwn();
    void followKeepsPasswordsOutOfTheSettings();
    void importRefusesAPipe();
    void realExecutableRunsWithoutWindow();
    void calendarOrCommand_data();
    void calendarOrCommand();
    void listSaysWhenTheHeaderIsMissing();
    void chosenLineGoesWithItsRecord_data();
    void chosenLineGoesWithItsRecord();

private:
    // Holds the folder all the redirected paths point into; its validity is checked once in
    // initTestCase.
    QTemporaryDir m_home;
};

// Each row gives a command line, the expected exit status, a piece that stderr must contain and a
// whole line data.ini must hold afterwards; an empty err means stderr must be empty, and an empty
// line means the file must still equal Stored byte for byte.
void tst_cli::statusesAndMessages_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");        // part of stderr; empty: stderr empty
    QTest::addColumn<QByteArray>("line");    // a line data.ini holds afterwards; empty: unchanged

    // Keeps each row on one line of the table.
    const auto row = [](const char *name, QStringList args, int status, const QString &err, const QByteArray &line) {
        QTest::newRow(name) << args << status << err << line;
    };
    // Worked example: quarterly with --confirm gives the letter Q, --early appends "}", and the
    // time becomes the key hour/minute/day/month/year, so "2027-02-28 08:05" is stored under
    // "08/05/28/02/2027".
    row("add with every option", {"add", "2027-02-28 08:05", "Dentist", "--repeat", "quarterly", "--confirm", "--early"},
        Cli::Done, {}, "08/05/28/02/2027=QDentist}");
    row("add one-off, no options", {"add", "2027-02-28 08:05", "Call mum"}, Cli::Done, {}, "08/05/28/02/2027=NCall mum");
    row("add in the past is saved like in the Manager", {"add", "2020-01-01 00:00", "Old"}, Cli::Done, {}, "00/00/01/01/2020=NOld");
    // The live record in Stored sits at that minute, so without --replace nothing is written and
    // the file stays equal to Stored.
    row("add over a live minute is refused", {"add", "2027-01-31 14:30", "Rent", "--repeat", "monthly"},
        Cli::Refused, "There is already an appointment at that time: Pay the rent. Add --replace", {});
    // With --replace the stored line is overwritten; monthly without --confirm gives the letter X,
    // and without --early there is no final "}".
    row("add over a live minute with --replace", {"add", "2027-01-31 14:30", "Rent", "--repeat", "monthly", "--replace"},
        Cli::Done, {}, "14/30/31/01/2027=XRent");
    // Repeating exactly what is stored is accepted rather than refused as a clash, and the line
    // comes out unchanged.
    row("add the same appointment again", {"add", "2027-01-31 14:30", "Pay the rent", "--repeat", "monthly", "--confirm", "--early"},
        Cli::Done, {}, "14/30/31/01/2027=CPay the rent}");
    // A retired record ("nothing") does not block its minute.
    row("add into a retired minute", {"add", "2027-01-01 09:00", "New year"}, Cli::Done, {}, "09/00/01/01/2027=NNew year");
    // Now is 10:00:20, so "10:00" falls in the current minute, which is refused.
    row("add at the current minute is refused", {"add", "2026-12-12 10:00", "Now"}, Cli::Refused, Alarms::ThisExactTime, {});
    row("add with a one-letter message, as the Manager allows", {"add", "2027-02-28 08:05", "x"}, Cli::Done, {}, "08/05/28/02/2027=Nx");
    row("add with an empty message is refused", {"add", "2027-02-28 08:05", ""}, Cli::Refused, Alarms::NoValidMessage, {});
    row("add with blanks and breaks only is refused", {"add", "2027-02-28 08:05", " \n "}, Cli::Refused, Alarms::NoValidMessage, {});
    // The 30th of a 28-day month and the hour 24 both fail as dates; a Usage status also requires
    // the usage text, checked at the end of statusesAndMessages.
    row("add on 30 February", {"add", "2027-02-30 08:05", "Nope"}, Cli::Usage, "not a date", {});
    row("add at 24:00", {"add", "2027-02-28 24:00", "Nope"}, Cli::Usage, "not a date", {});
    row("add with an unknown repeat", {"add", "2027-02-28 08:05", "Nope", "--repeat", "fortnightly"}, Cli::Usage, "not a repeat", {});
    row("add with --repeat and no value", {"add", "2027-02-28 08:05", "Nope", "--repeat"}, Cli::Usage, "needs a value", {});
    row("add with an unknown option", {"add", "2027-02-28 08:05", "Nope", "--loud"}, Cli::Usage, "Unknown option", {});
    row("add without a message", {"add", "2027-02-28 08:05"}, Cli::Usage, "needs a date", {});
    // Removing leaves the key with the value "nothing" rather than deleting the line.
    row("remove a live record", {"remove", "2027-01-31 14:30"}, Cli::Done, {}, "14/30/31/01/2027=nothing");
    // A retired record counts as no appointment, so there is nothing to remove.
    row("remove a retired record", {"remove", "2027-01-01 09:00"}, Cli::Refused, "no appointment", {});
    row("remove where nothing is", {"remove", "2027-03-01 09:00"}, Cli::Refused, "no appointment", {});
    row("remove without a time", {"remove"}, Cli::Usage, "needs the date", {});
    row("list with a bad date", {"list", "--from", "yesterday"}, Cli::Usage, "not a date", {});
    row("help", {"--help"}, Cli::Done, {}, {});
    row("short help", {"-h"}, Cli::Done, {}, {});
    row("help after a command", {"add", "--help"}, Cli::Done, {}, {});
    row("version", {"--version"}, Cli::Done, {}, {});
    row("a mistyped command", {"lsit"}, Cli::Usage, "Unknown command lsit", {});
    row("an unknown option", {"--frobnicate"}, Cli::Usage, "Unknown option --frobnicate", {});
    row("import of a missing file", {"import", "/nonexistent/x.ics"}, Cli::Refused, "cannot be read", {});
    row("export into a missing folder", {"export", "/nonexistent/x.ics"}, Cli::Refused, "cannot be written", {});
    // The password piped in on stdin is refused before anything is saved.
    row("follow http with a password", {"follow", "http://example.org/cal.ics", "--user", "me", "--password-stdin"},
        Cli::Refused, "never sent over http://", {});
    row("follow a file with a user name", {"follow", "/tmp/x.ics", "--user", "me"}, Cli::Refused, "needs no user", {});
    row("unfollow what is not followed", {"unfollow", "https://example.org/cal.ics"}, Cli::Refused, "do not follow", {});
    // The early-warning mark is never read from the message: a final "}" cannot be kept
    // without the mark, so it is refused rather than lost.
    row("add a message ending in a brace", {"add", "2027-02-28 08:05", "set {x}"}, Cli::Refused,
        "A message that ends with \"}\" cannot be saved without early warning", {});
    // A trailing blank does not hide the final brace; the message is refused just the same.
    row("add a message ending in a brace and a blank", {"add", "2027-02-28 08:05", "set {x} "}, Cli::Refused,
        "cannot be saved without early warning", {});
    // With --early the message keeps its own "}" and the mark is added after it, giving two
    // braces.
    row("add a message ending in a brace, with early warning", {"add", "2027-02-28 08:05", "set {x}", "--early"}, Cli::Done, {},
        "08/05/28/02/2027=Nset {x}}");
    row("add a brace inside a message", {"add", "2027-02-28 08:05", "set {x} now"}, Cli::Done, {}, "08/05/28/02/2027=Nset {x} now");
    // Berlin puts its clocks from 02:00 to 03:00 on 28 March 2027.
    row("add at a minute the clock skips", {"add", "2027-03-28 02:30", "Gap"}, Cli::Refused,
        "The clock skips 2027-03-28 02:30", {});
    // 03:00 exists after the skip and is saved like any other minute.
    row("add just after the skipped hour", {"add", "2027-03-28 03:00", "After"}, Cli::Done, {}, "03/00/28/03/2027=NAfter");
    row("follow an ftp address", {"follow", "ftp://example.org/cal.ics"}, Cli::Refused,
        "ftp://example.org/cal.ics cannot be followed: only files and http:// or https:// addresses can", {});
    row("follow a file that does not exist", {"follow", "/nonexistent/x.ics"}, Cli::Refused,
        "/nonexistent/x.ics cannot be followed: there is no such file", {});
    // A folder is refused for the same reason as a pipe.
    row("follow a folder", {"follow", "/tmp"}, Cli::Refused, "it is not a regular file", {});
}

// Every row gets "secret\n" on stdin, though only rows with --password-stdin read it; the file
// check appends CRLF so the expected line must end where the stored line ends.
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
    // Any usage error must also print the usage text, not just the message.
    if (status == Cli::Usage)
        QVERIFY(r.err.contains("Usage:"));
}

// Regression: the day a monthly record keeps stayed behind in [chosen] when it was removed
// or replaced, and moved the next record saved under its key to that day.
void tst_cli::chosenLineGoesWithItsRecord_data()
{
    // Each row runs one verb on Stored followed by a [chosen] section holding a line for both
    // keys, then checks the whole section afterwards.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("chosen"); // the [chosen] section afterwards
    QTest::newRow("remove") << QStringList{"remove", "2027-01-31 14:30"}
                            << QByteArray("14/30/31/01/2027=nothing\r\n09/00/01/01/2027=09/00/30\r\n");
    // Replacing the monthly record resets its [chosen] line to "nothing", so the new record does
    // not inherit the old value.
    QTest::newRow("replace") << QStringList{"add", "2027-01-31 14:30", "Rent", "--repeat", "yearly", "--replace"}
                             << QByteArray("14/30/31/01/2027=nothing\r\n09/00/01/01/2027=09/00/30\r\n");
    // A new record at a retired key also starts from "nothing", while the other key's line stays
    // as it was.
    QTest::newRow("add where one stood") << QStringList{"add", "2027-01-01 09:00", "New year", "--repeat", "monthly"}
                                         << QByteArray("14/30/31/01/2027=14/30/30\r\n09/00/01/01/2027=nothing\r\n");
    // Re-adding the identical appointment leaves both [chosen] lines untouched.
    QTest::newRow("the same appointment again")
        << QStringList{"add", "2027-01-31 14:30", "Pay the rent", "--repeat", "monthly", "--confirm", "--early"}
        << QByteArray("14/30/31/01/2027=14/30/30\r\n09/00/01/01/2027=09/00/30\r\n");
}

void tst_cli::chosenLineGoesWithItsRecord()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, chosen);
    // [chosen] follows [alarms] in the file, with one line per key of Stored.
    QVERIFY(writeFile(Paths::dataFile(), Stored + "[chosen]\r\n14/30/31/01/2027=14/30/30\r\n09/00/01/01/2027=09/00/30\r\n"));
    QCOMPARE(runCli(args).status, int(Cli::Done));
    const QByteArray data = readFile(Paths::dataFile());
    // endsWith checks that [chosen] is still the last section and holds exactly these lines, in
    // this order.
    QVERIFY2(data.endsWith("[chosen]\r\n" + chosen), data.constData());
}

void tst_cli::listFiltersAndJson()
{
    // Six records: the live monthly one, a retired one, a one-off, one with the letter I (listed
    // as quarterly), one with an unknown letter, and one made of a letter with no message.
    QVERIFY(writeFile(Paths::dataFile(), "[alarms]\r\n14/30/31/01/2027=CPay the rent}\r\n09/00/01/01/2027=nothing\r\n"
                                         "08/00/15/01/2027=NDentist\r\n07/00/02/02/2027=Ibad letter? no, I is quarterly\r\n"
                                         "07/00/03/02/2027=?unknown letter\r\n10/40/15/03/2027=Q\r\n"));
    // A plain listing gives one line per live record: the date and time, two blanks, the repeat
    // followed by any flags joined with commas, and the message last.
    Result r = runCli({"list"});
    QCOMPARE(r.status, int(Cli::Done));
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3); // sorted by time; retired, unknown letters and a letter alone left out
    QVERIFY(lines[0].startsWith(u"2027-01-15 08:00  none") && lines[0].endsWith(u"Dentist"));
    QVERIFY(lines[1].startsWith(u"2027-01-31 14:30  monthly,confirm,early") && lines[1].endsWith(u"Pay the rent"));
    QVERIFY(lines[2].startsWith(u"2027-02-02 07:00  quarterly"));

    // Only the record on the 31st lies between --from and --to, so the --to day is included, while
    // the one-off on the 15th falls before --from.
    r = runCli({"list", "--from", "2027-01-16", "--to", "2027-01-31", "--json"});
    QCOMPARE(r.status, int(Cli::Done));
    // An output that fails to parse gives an empty array, so the size check below fails on it as
    // well.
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
    // The messages hold quotes, a backslash, an equals sign, a tab and other control bytes,
    // non-ASCII UTF-8 and a broken sequence; the expected strings are built from the same bytes
    // with QString::fromUtf8, so the listing must decode them the same way.
    QVERIFY(writeFile(Paths::dataFile(), "[alarms]\r\n"
                                         "08/00/15/01/2027=NSay \"hi\" to C:\\Users / a=b\x7F}\r\n"
                                         "07/00/15/01/2027=JCaf\xC3\xA9 \xE2\x98\x95 and \xF0\x9F\x8E\x82\r\n"
                                         "09/00/15/01/2027=TTab\there, bell\x07, broken \xC3(\x7F\r\n"
                                         "10/00/15/01/2027=H\r\n"));
    // The JSON objects also carry a "key" field with the stored key, which the plain listing does
    // not show.
    const Result r = runCli({"list", "--json"});
    QCOMPARE(r.status, int(Cli::Done));
    const auto object = [](const char *date, const char *time, const char *repeat, bool confirm, bool early,
                           const QString &message, const char *key) {
        return QJsonObject{{QStringLiteral("date"), QLatin1String(date)}, {QStringLiteral("time"), QLatin1String(time)},
                           {QStringLiteral("repeat"), QLatin1String(repeat)}, {QStringLiteral("confirm"), confirm},
                           {QStringLiteral("early"), early}, {QStringLiteral("message"), message},
                           {QStringLiteral("key"), QLatin1String(key)}};
    };
    // The expected order is by time: 07:00, 08:00, 09:00; the whole text is compared, indentation
    // and final newline included.
    const QJsonArray expected{
        object("2027-01-15", "07:00", "yearly", true, false, QString::fromUtf8("Caf\xC3\xA9 \xE2\x98\x95 and \xF0\x9F\x8E\x82"),
               "07/00/15/01/2027"),
        object("2027-01-15", "08:00", "none", false, true, QStringLiteral("Say \"hi\" to C:\\Users / a=b\x7F"), "08/00/15/01/2027"),
        object("2027-01-15", "09:00", "daily", false, false, QString::fromUtf8("Tab\there, bell\x07, broken \xC3(\x7F"),
               "09/00/15/01/2027")};
    // 10:00 holds a code letter without a message: damage, passed over.
    QCOMPARE(r.out, QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Indented)));

    // A file holding only retired records must print exactly what QJsonDocument writes for an
    // empty array.
    QVERIFY(writeFile(Paths::dataFile(), "[alarms]\r\n09/00/01/01/2027=nothing\r\n"));
    QCOMPARE(runCli({"list", "--json"}).out, QString::fromUtf8(QJsonDocument(QJsonArray()).toJson(QJsonDocument::Indented)));
}

void tst_cli::followKeepsPasswordsOutOfTheSettings()
{
    Result r = runCli({"follow", "https://dav.example.org/cal/", "--user", "ann", "--password-stdin"}, QStringLiteral("s3cret\n"));
    QCOMPARE(r.status, int(Cli::Done));
    r = runCli({"follow", "webcal://example.org/holidays.ics"});
    QCOMPARE(r.status, int(Cli::Done));
    // A server on this machine may be given a password over http; no other one.
    r = runCli({"follow", "http://localhost:5232/ann/work/", "--user", "ann", "--password-stdin"}, QStringLiteral("s3cret\n"));
    QCOMPARE(r.status, int(Cli::Done));
    r = runCli({"unfollow", "http://localhost:5232/ann/work/"});
    QCOMPARE(r.status, int(Cli::Done));
    r = runCli({"following"});
    // Sources are listed in the order they were followed, and a user name is shown in parentheses,
    // never the password.
    QCOMPARE(r.out, QStringLiteral("https://dav.example.org/cal/  (user ann)\nhttps://example.org/holidays.ics\n"));

    // No secret service here: the password sits in a file only its owner may read.
    const QString secrets = m_home.path() + QStringLiteral("/config/vocadia/passwords.json");
    QVERIFY(readFile(secrets).contains("s3cret"));
    // Masking out the owner and user read and write bits must leave no permission at all: no
    // group, other or execute rights.
    QCOMPARE(QFile::permissions(secrets) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::Permissions());
    // Neither settings file may hold the password.
    QVERIFY(!readFile(m_home.path() + QStringLiteral("/config/vocadia/Calendar.ini")).contains("s3cret"));
    QVERIFY(!readFile(m_home.path() + QStringLiteral("/config/vocadia/following.json")).contains("s3cret"));

    r = runCli({"unfollow", "https://dav.example.org/cal/"});
    QCOMPARE(r.status, int(Cli::Done));
    // Unfollowing removes the password from the file as well as the source from the list.
    QVERIFY(!readFile(secrets).contains("s3cret"));
    QCOMPARE(runCli({"following"}).out, QStringLiteral("https://example.org/holidays.ics\n"));
}

void tst_cli::importRefusesAPipe()
{
    // Read like a file, a pipe nobody writes to would hold the command for ever.
    const QString pipe = m_home.path() + QStringLiteral("/calendar.ics");
    // mkfifo returns 0 on success; the pipe has no writer, so opening it for reading would block.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    const Result r = runCli({"import", pipe});
    QCOMPARE(r.status, int(Cli::Refused));
    // The verb must refuse on the kind of file before opening it, and data.ini must stay as it
    // was.
    QVERIFY2(r.err.contains(pipe + QStringLiteral(" cannot be read: it is not a regular file")), qPrintable(r.err));
    QCOMPARE(readFile(Paths::dataFile()), Stored);
    // follow refuses a pipe for the same reason.
    const Result followed = runCli({"follow", pipe});
    QCOMPARE(followed.status, int(Cli::Refused));
    QVERIFY2(followed.err.contains(u"it is not a regular file"), qPrintable(followed.err));
}

void tst_cli::realExecutableRunsWithoutWindow()
{
    // The binary is found through VOCADIA_BIN_DIR; systemEnvironment includes the variables set in
    // initTestCase, so the child uses the same temporary home.
    const QString program = qEnvironmentVariable("VOCADIA_BIN_DIR") + QStringLiteral("/vocadia");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display at all: a verb that wanted a window would fail to start.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(program, {QStringLiteral("add"), QStringLiteral("2027-03-01 09:15"), QStringLiteral("  ")});
    // waitForFinished returns false on timeout or if the program never started.
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), int(Cli::Refused));
    // A message of blanks only must give exactly this text on stderr and nothing more.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()).trimmed(), Alarms::NoValidMessage);

    // A second process lists what the first one saved, so the record really went to disk.
    p.start(program, {QStringLiteral("add"), QStringLiteral("2027-03-01 09:15"), QStringLiteral("Haircut")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), int(Cli::Done));
    p.start(program, {QStringLiteral("list")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), int(Cli::Done));
    QVERIFY(p.readAllStandardOutput().contains("2027-03-01 09:15  none"));

    // Regression: --version aborted without a display (and started the calendar with one).
    const struct {
        QStringList args;
        int status;
        const char *out, *err;
    } answers[] = {{{"--version"}, Cli::Done, "Vocadia ", ""},
                   {{"-h"}, Cli::Done, "Usage:", ""},
                   {{"add", "--help"}, Cli::Done, "Usage:", ""},
                   {{"lsit"}, Cli::Usage, "", "Unknown command lsit"},
                   {{"--frobnicate"}, Cli::Usage, "", "Unknown option --frobnicate"}};
    for (const auto &answer : answers) {
        p.start(program, answer.args);
        QVERIFY(p.waitForFinished(30000));
        // NormalExit tells a crash or abort apart from a program that merely returned the wrong
        // code.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), answer.status);
        QVERIFY(p.readAllStandardOutput().contains(answer.out));
        QVERIFY(p.readAllStandardError().contains(answer.err));
    }
}

// Which command lines start the calendar and which are answered on the terminal.
void tst_cli::calendarOrCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("command");
    // An empty command line, the /n forms and Qt's own options start the calendar; verbs, help,
    // version and anything unknown are answered on the terminal, so mistakes are reported there.
    QTest::newRow("nothing") << QStringList{} << false;
    QTest::newRow("quiet start") << QStringList{"/n"} << false;
    QTest::newRow("upper-case /N starts as before") << QStringList{"/N"} << false;
    QTest::newRow("/n and more starts as before") << QStringList{"/n", "x"} << false;
    QTest::newRow("a Qt option") << QStringList{"-platform", "offscreen"} << false;
    QTest::newRow("a Qt option with =") << QStringList{"--style=Fusion"} << false;
    QTest::newRow("a verb") << QStringList{"list"} << true;
    QTest::newRow("version") << QStringList{"--version"} << true;
    QTest::newRow("short help") << QStringList{"-h"} << true;
    QTest::newRow("mistyped verb") << QStringList{"lsit"} << true;
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << true;
}

// Builds an argv as main receives it: the program name first, UTF-8 bytes and a null pointer at
// the end; argc counts the program name but not the null.
void tst_cli::calendarOrCommand()
{
    QFETCH(QStringList, args);
    QList<QByteArray> bytes{"vocadia"};
    for (const QString &a : args)
        bytes.append(a.toUtf8());
    // The pointers reach into the QByteArrays in bytes, which must live until the call returns.
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    // QTEST compares the result with the row's "command" column.
    QTEST(Cli::isCommand(int(bytes.size()), argv.data()), "command");
}

// Regression: a data.ini without its [alarms] line was read as empty, and list said nothing
// and succeeded.
void tst_cli::listSaysWhenTheHeaderIsMissing()
{
    // A record without the [alarms] header must be refused with a message naming the header, with
    // nothing on stdout.
    QVERIFY(writeFile(Paths::dataFile(), "14/30/31/01/2027=CPay the rent}\r\n"));
    const Result r = runCli({"list"});
    QCOMPARE(r.status, int(Cli::Refused));
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(u"[alarms]"), qPrintable(r.err));
    // Told, not mended: the file stays as the user left it.
    QCOMPARE(readFile(Paths::dataFile()), QByteArray("14/30/31/01/2027=CPay the rent}\r\n"));
    // An empty file, or one of retired lines only, is no fault.
    QVERIFY(writeFile(Paths::dataFile(), ""));
    // An empty file is read as no appointments, and the listing succeeds.
    QCOMPARE(runCli({"list"}).status, int(Cli::Done));
}

// A QCoreApplication without GUI, so the in-process tests need no display.
QTEST_GUILESS_MAIN(tst_cli)
#include "tst_cli.moc"
