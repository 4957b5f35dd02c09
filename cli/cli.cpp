/*
 * Answers command-line verbs without a window: isCommand decides from argv whether a start is a
 * command or the calendar, and run dispatches on the first argument to one handler per verb. Each
 * handler parses its own arguments with parseOptions, writes results to out and complaints to err,
 * and returns Done, Refused or Usage, the exit statuses 0, 1 and 2 of UsageText. add, list and
 * remove work on the appointment section of Paths::dataFile() directly. import, export, follow and
 * sync hand off to the calendar and sync modules.
 */
#include "cli/cli.h"

#include "settings/version.h"
#include "calendars/export.h"
#include "calendars/following.h"
#include "calendars/import.h"
#include "settings/clock.h"
#include "settings/paths.h"
#include "store/alarmrecord.h"
#include "store/inifuncs.h"
#include "store/saverules.h"
#include "store/scan.h"
#include "sync/syncengine.h"
#include "sync/syncstate.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Cli {

namespace {

// A first argument equal to one of these is always a command. isVerb also uses this list, so that
// a later --help or -h prints the usage only after a known verb.
const char *const Verbs[] = {"add", "list", "remove", "import", "export", "follow", "unfollow", "following", "sync", "--help"};

// Qt's own options, which a start of the calendar may carry (the desktop session, a chosen
// platform or style); with one of them first the calendar starts as before.
const char *const QtOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                 "qwindowtitle", "qwindowicon", "session", "reverse", "style", "stylesheet",
                                 "widgetcount", "display", "geometry", "name", "title", "visual", "ncols", "cmap",
                                 "nograb", "dograb", "sync", "qmljsdebugger", "fn", "font", "bg", "background", "fg",
                                 "foreground", "btn", "button", "im", "inputstyle", "graphicssystem", "testability"};

// Takes one or two leading dashes and compares the name, up to any '=', with the whole option
// name. "--platform=xcb" and "-style" match, "-stylefoo" does not, and a lone "-" leaves an empty
// name that matches nothing.
bool isQtOption(const char *argument)
{
    if (argument[0] != '-')
        return false;
    const char *name = argument + (argument[1] == '-' ? 2 : 1);
    const char *equals = std::strchr(name, '=');
    const size_t length = equals ? size_t(equals - name) : std::strlen(name);
    return std::any_of(std::begin(QtOptions), std::end(QtOptions), [&](const char *option) {
        return std::strlen(option) == length && std::strncmp(option, name, length) == 0;
    });
}

// Looks at every argument after the verb, so even a message argument that is exactly -h counts.
bool asksForHelp(const QStringList &args)
{
    return args.contains(u"--help") || args.contains(u"-h");
}

const QString UsageText = QStringLiteral(
    "Usage:\n"
    "  vocadia add \"YYYY-MM-DD HH:MM\" MESSAGE [--repeat none|hourly|daily|weekly|monthly|quarterly|yearly]\n"
    "              [--confirm] [--early] [--replace]\n"
    "  vocadia list [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--json]\n"
    "  vocadia remove \"YYYY-MM-DD HH:MM\"\n"
    "  vocadia import FILE.ics\n"
    "  vocadia export FILE.ics\n"
    "  vocadia follow ADDRESS [--user NAME --password-stdin]\n"
    "  vocadia unfollow ADDRESS\n"
    "  vocadia following\n"
    "  vocadia sync ADDRESS [--user NAME --password-stdin] [--every MINUTES]\n"
    "  vocadia sync --now | --status | --every MINUTES | --off\n"
    "  vocadia [/n]              start the calendar (/n: without splash and welcome)\n"
    "  vocadia --version         print the version\n"
    "  vocadia --help            print this text (also after a command)\n"
    "Exit status: 0 done, 1 refused, 2 wrong command line.\n");

// repeatOfWord casts index i to Alarms::Repeat, and list prints RepeatWords[int(code.repeat)].
// This order must therefore follow that enum's values, seven of them.
const char *const RepeatWords[] = {"none", "hourly", "daily", "weekly", "monthly", "quarterly", "yearly"};

// The match ignores case, so "Weekly" gives the value at index 3. "once" is also taken, though
// UsageText does not list it; any other word gives nullopt.
std::optional<Alarms::Repeat> repeatOfWord(const QString &word)
{
    for (int i = 0; i < 7; ++i) {
        if (word.compare(QLatin1String(RepeatWords[i]), Qt::CaseInsensitive) == 0)
            return Alarms::Repeat(i);
    }
    if (word.compare(u"once", Qt::CaseInsensitive) == 0)
        return Alarms::Repeat::Once;
    return std::nullopt;
}

// A date and a time of day as written, whether or not the local clock shows that minute
// (a record may be kept under a minute the clock skips, and must be removable).
std::optional<Alarms::Due> minuteOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Splits at the later of the last space and the last 'T', so "2027-01-31 14:30" and
    // "2027-01-31T14:30" both split at index 10. The time must be exactly HH:mm, so a time with
    // seconds is refused.
    const qsizetype split = std::max(trimmed.lastIndexOf(u' '), trimmed.lastIndexOf(u'T'));
    if (split < 0)
        return std::nullopt;
    const QTime time = QTime::fromString(trimmed.mid(split + 1), QStringLiteral("HH:mm"));
    // The ISO form is tried first and day/month/year second, so "31/01/2027 14:30" also parses.
    for (const char *format : {"yyyy-MM-dd", "dd/MM/yyyy"}) {
        const QDate date = QDate::fromString(trimmed.left(split), QLatin1String(format));
        if (date.isValid() && time.isValid())
            return Alarms::Due{time.hour(), time.minute(), date};
    }
    return std::nullopt;
}

// Whether the local clock shows the minute at all: in the hour it skips when summer time
// begins, no tick ever comes.
bool clockShows(const Alarms::Due &due)
{
    // A local QDateTime for a skipped minute is either invalid or lands on another wall time, and
    // comparing the date and time read back catches both. A minute repeated when summer time ends
    // reads back the same and counts as shown.
    const QDateTime local(due.date, QTime(due.hour, due.minute));
    return local.isValid() && local.date() == due.date && local.time() == QTime(due.hour, due.minute);
}

std::optional<QDate> dateOf(const QString &text)
{
    // Takes the same two formats as minuteOf, after trimming; the --from and --to of list go
    // through it.
    for (const char *format : {"yyyy-MM-dd", "dd/MM/yyyy"}) {
        const QDate d = QDate::fromString(text.trimmed(), QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

QString shown(const Alarms::Due &due)
{
    // Date and time apart: a minute the clock skips has no QDateTime of its own.
    return due.date.toString(QStringLiteral("yyyy-MM-dd ")) + QTime(due.hour, due.minute).toString(QStringLiteral("HH:mm"));
}

// n as `width` digits, zero-padded.
void appendDigits(std::string &out, int n, int width)
{
    // Digits are written from the right and only the last `width` of them are kept: n = 7 with
    // width 2 gives "07", and n = 2027 with width 2 gives "27". width must be at most 8 to fit the
    // buffer, and n is expected to be non-negative.
    char text[8];
    for (int i = width - 1; i >= 0; --i, n /= 10)
        text[i] = char('0' + n % 10);
    out.append(text, width);
}

// The length of the well-formed UTF-8 sequence at text (1 to 4 bytes), or 0.
int utf8Sequence(const unsigned char *text, qsizetype left)
{
    // The lead byte sets the length. C0, C1, F5 to FF and stray continuation bytes 80 to BF give
    // 0, and so does a sequence that runs past `left`.
    const unsigned char c = text[0];
    const int length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || length > left)
        return 0;
    // Every byte after the lead must have the form 10xxxxxx; "é" as C3 A9 passes with length 2.
    for (int i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
    }
    // No overlong forms, no surrogates, nothing beyond U+10FFFF.
    if ((c == 0xE0 && text[1] < 0xA0) || (c == 0xED && text[1] > 0x9F) || (c == 0xF0 && text[1] < 0x90)
        || (c == 0xF4 && text[1] > 0x8F))
        return 0;
    return length;
}

// A JSON string as QJsonDocument writes it. Printable text in well-formed UTF-8 is copied;
// anything else (control characters, broken sequences) is left to Qt's own writer, so the
// two never differ.
void appendJsonString(std::string &out, QByteArrayView utf8)
{
    const auto *text = reinterpret_cast<const unsigned char *>(utf8.data());
    // A first pass over all the bytes picks the path before anything is written, so out never
    // holds half of a fast-path string.
    for (qsizetype i = 0; i < utf8.size();) {
        const int length = text[i] < 0x20 ? 0 : utf8Sequence(text + i, utf8.size() - i);
        if (length == 0) {
            // Qt writes a one-element compact array, ["..."]; dropping its first and last byte
            // leaves exactly the quoted, escaped string. QString::fromUtf8 turns broken sequences
            // into replacement characters first.
            const QByteArray array = QJsonDocument(QJsonArray{QString::fromUtf8(utf8)}).toJson(QJsonDocument::Compact);
            out.append(array.constData() + 1, size_t(array.size() - 2));
            return;
        }
        i += length;
    }
    // Here every byte is at least 0x20 and part of valid UTF-8, so only the quote and the
    // backslash need escaping.
    out += '"';
    for (char c : utf8) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

// Options after the positional arguments; flags take no value.
struct Options {
    // Arguments that do not start with "--", kept in order; a single-dash word such as -h lands
    // here.
    QStringList positional;
    // Maps each option to its value; when an option is repeated, the last value is kept.
    QHash<QString, QString> values;
    QSet<QString> flags;
    // Set at the first bad option. Parsing stops there, so positional and values may be
    // incomplete.
    QString error;
};

// Options and positional words may come in any order. A value option takes the next argument
// whatever it is, so "--repeat --confirm" gives --repeat the value "--confirm". A bare "--" counts
// as positional because of the size check.
Options parseOptions(const QStringList &args, const QSet<QString> &withValue, const QSet<QString> &flags)
{
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            if (withValue.contains(a)) {
                if (i + 1 >= args.size()) {
                    o.error = QStringLiteral("%1 needs a value.").arg(a);
                    return o;
                }
                o.values.insert(a, args[++i]);
            } else if (flags.contains(a)) {
                o.flags.insert(a);
            } else {
                o.error = QStringLiteral("Unknown option %1.").arg(a);
                return o;
            }
        } else {
            o.positional.append(a);
        }
    }
    return o;
}

// Prints the problem, then the whole usage text, and returns Usage, exit status 2.
int usage(QTextStream &err, const QString &problem)
{
    err << problem << "\n" << UsageText;
    return Usage;
}

// Refusals come in this order: option errors, the argument count, a malformed minute, a minute the
// clock skips, an unknown repeat, Alarms::saveRefusal, and finally a different appointment already
// under the key without --replace. The data file is written only after all of these checks pass.
int add(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const Options o = parseOptions(args, {QStringLiteral("--repeat")},
                                   {QStringLiteral("--confirm"), QStringLiteral("--early"), QStringLiteral("--replace")});
    if (!o.error.isEmpty())
        return usage(err, o.error);
    // The message must be a single argument, so a message of several words needs quoting.
    if (o.positional.size() != 2)
        return usage(err, QStringLiteral("add needs a date and time and a message."));
    const auto when = minuteOf(o.positional[0]);
    if (!when)
        return usage(err, QStringLiteral("\"%1\" is not a date and time like 2027-01-31 14:30.").arg(o.positional[0]));
    if (!clockShows(*when)) {
        err << "The clock skips " << shown(*when) << ": it is put forward an hour there, so that minute never comes. "
            << "Choose another time.\n";
        return Refused;
    }
    // Without --repeat the appointment happens once.
    auto repeat = std::optional<Alarms::Repeat>(Alarms::Repeat::Once);
    if (o.values.contains(QStringLiteral("--repeat"))) {
        repeat = repeatOfWord(o.values.value(QStringLiteral("--repeat")));
        if (!repeat)
            return usage(err, QStringLiteral("\"%1\" is not a repeat.").arg(o.values.value(QStringLiteral("--repeat"))));
    }
    const Alarms::Due due = *when;
    const QString message = Alarms::storedMessage(o.positional[1]);
    const bool early = o.flags.contains(QStringLiteral("--early"));
    // saveRefusal sees the stored form of the message and the clock's current time. Its text is
    // printed as is, with a hint naming --early when it equals Alarms::EndsWithMark.
    const QString refusal = Alarms::saveRefusal(due.key(), message, early, Clock::now());
    if (!refusal.isEmpty()) {
        err << refusal << (refusal == Alarms::EndsWithMark ? " On the command line, that is --early.\n" : "\n");
        return Refused;
    }
    const Alarms::Code code = Alarms::codeFor(*repeat, o.flags.contains(QStringLiteral("--confirm")));
    // The value compared with the occupant and written below comes from the code letter, the
    // stored message and the early flag.
    const QString value = Alarms::composeValue(QLatin1Char(code.letter), message, early);
    // The Appointment Manager asks before it replaces an appointment; a command cannot ask,
    // so it replaces only when told to.
    const auto occupant = Alarms::AlarmRecord::fromKeyValue(due.key(), GetINI(Paths::dataFile(), Alarms::Section, due.key(), Alarms::Nothing));
    // An identical value under the key is no conflict: the same value is written again without
    // --replace.
    if (occupant && occupant->value() != value && !o.flags.contains(QStringLiteral("--replace"))) {
        err << "There is already an appointment at that time: " << occupant->message
            << ". Add --replace to replace it.\n";
        return Refused;
    }
    // Another record than the one there keeps nothing of what was chosen for that one.
    const auto retired = occupant && occupant->value() == value ? QList<Profile::Entry>{}
                                                                 : Alarms::chosenRetirement(Paths::dataFile(), due.key());
    // The new record and any retirement entries go in a single writeMany call on the section, so
    // either both are written or the command is refused.
    if (!Profile::writeMany(Paths::dataFile(), Alarms::Section, QList<Profile::Entry>{{due.key(), value, {}}} + retired)) {
        err << "Sorry, your message could not be saved, please try again!\n";
        return Refused;
    }
    out << "Your message has been saved: " << shown(due) << "\n";
    return Done;
}

int list(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const Options o = parseOptions(args, {QStringLiteral("--from"), QStringLiteral("--to")}, {QStringLiteral("--json")});
    if (!o.error.isEmpty())
        return usage(err, o.error);
    if (!o.positional.isEmpty())
        return usage(err, QStringLiteral("list takes no argument \"%1\".").arg(o.positional.first()));
    // Both bounds are inclusive and default to 0001-01-01 and 9999-12-31, so without options every
    // record is listed; a --from later than --to lists nothing.
    QDate from(1, 1, 1), to(9999, 12, 31);
    // Each pair points at the bound it sets, so one loop validates both options; a bad date ends
    // the command with Usage.
    for (const auto &[option, date] : {std::pair{QStringLiteral("--from"), &from}, std::pair{QStringLiteral("--to"), &to}}) {
        if (!o.values.contains(option))
            continue;
        const auto d = dateOf(o.values.value(option));
        if (!d)
            return usage(err, QStringLiteral("\"%1\" is not a date like 2027-01-31.").arg(o.values.value(option)));
        *date = *d;
    }

    // What each listed appointment needs, its message kept in one block: a decade of
    // appointments is listed without a record apiece.
    struct Listed {
        qint64 minute; // Julian day * 1440 + hour * 60 + minute
        // An offset into messages rather than a pointer, because that string reallocates as it
        // grows while an offset stays valid.
        qsizetype messageAt;
        int messageSize;
        char code;
        bool early;
    };
    std::vector<Listed> found;
    std::string messages;
    // A missing data file lists nothing and still ends Done, with an empty array under --json.
    if (QFile::exists(Paths::dataFile())) {
        bool headerMissing = false;
        // forEachRecord is given 10 tries at the file, as the message below says. A record is
        // skipped when codeFor does not know its code letter or its date lies outside the bounds.
        const bool read = Alarms::forEachRecord(Paths::dataFile(), 10, {}, [&](const Alarms::RecordLine &line) {
            if (!Alarms::codeFor(QLatin1Char(line.code)) || line.due.date < from || line.due.date > to)
                return;
            // The value's first byte is the code letter and the rest is the message; one trailing
            // early mark is stripped and remembered.
            QByteArrayView message = line.value.sliced(1);
            const bool early = message.endsWith(Alarms::EarlyMark.toLatin1());
            if (early)
                message.chop(1);
            found.push_back({line.minute, qsizetype(messages.size()), int(message.size()), line.code, early});
            messages.append(message.data(), size_t(message.size()));
        }, &headerMissing);
        if (!read) {
            err << "I am having trouble openening your data file, I have tried 10 times.\n";
            return Refused;
        }
        if (headerMissing) {
            err << Alarms::headerMissingMessage(Paths::dataFile()) << "\n";
            return Refused;
        }
    }
    // By the minute as the keys name it.
    std::stable_sort(found.begin(), found.end(), [](const Listed &a, const Listed &b) { return a.minute < b.minute; });
    const auto messageOf = [&messages](const Listed &l) { return QByteArrayView(messages.data() + l.messageAt, l.messageSize); };

    // Written out in pieces, as UTF-8 (a QTextStream takes bytes as UTF-8).
    std::string text;
    // Text is gathered in a byte string reserved at 128 KiB and handed to out once it passes 64
    // KiB, so a long list costs few QString conversions.
    text.reserve(1 << 17);
    const auto write = [&] {
        out << QString::fromUtf8(text.data(), qsizetype(text.size()));
        text.clear();
    };
    const auto flush = [&] {
        if (text.size() > (1 << 16))
            write();
    };
    struct Shown {
        int year, month, day, hour, minute;
    };
    const auto shownOf = [](const Listed &l) {
        // The minute splits back into a Julian day and minutes within the day; 870 minutes into
        // the day is 14:30.
        const QDate date = QDate::fromJulianDay(l.minute / 1440);
        const int inDay = int(l.minute % 1440);
        return Shown{date.year(), date.month(), date.day(), inDay / 60, inDay % 60};
    };
    const auto date = [&text](const Shown &at) {
        appendDigits(text, at.year, 4);
        text += '-';
        appendDigits(text, at.month, 2);
        text += '-';
        appendDigits(text, at.day, 2);
    };
    const auto time = [&text](const Shown &at, char separator) {
        appendDigits(text, at.hour, 2);
        text += separator;
        appendDigits(text, at.minute, 2);
    };
    if (o.flags.contains(QStringLiteral("--json"))) {
        // As QJsonDocument::toJson(Indented) writes an array of objects, keys in order.
        text += "[\n";
        for (size_t i = 0; i < found.size(); ++i) {
            const Listed &l = found[i];
            const Shown at = shownOf(l);
            // The dereference holds because the callback kept only records whose code letter
            // codeFor knows.
            const Alarms::Code code = *Alarms::codeFor(QLatin1Char(l.code));
            text += "    {\n        \"confirm\": ";
            text += code.confirm ? "true" : "false";
            text += ",\n        \"date\": \"";
            date(at);
            text += "\",\n        \"early\": ";
            text += l.early ? "true" : "false";
            text += ",\n        \"key\": \"";
            // key spells the minute as hour/minute/day/month/year, so 14:30 on 2027-01-31 gives
            // "14/30/31/01/2027".
            time(at, '/');
            text += '/';
            appendDigits(text, at.day, 2);
            text += '/';
            appendDigits(text, at.month, 2);
            text += '/';
            appendDigits(text, at.year, 4);
            text += "\",\n        \"message\": ";
            appendJsonString(text, messageOf(l));
            text += ",\n        \"repeat\": \"";
            text += RepeatWords[int(code.repeat)];
            text += "\",\n        \"time\": \"";
            time(at, ':');
            text += "\"\n    }";
            // Every object but the last is followed by a comma, as JSON requires.
            text += i + 1 < found.size() ? ",\n" : "\n";
            flush();
        }
        text += "]\n";
        write();
        return Done;
    }
    for (const Listed &l : found) {
        const Shown at = shownOf(l);
        const Alarms::Code code = *Alarms::codeFor(QLatin1Char(l.code));
        date(at);
        text += ' ';
        time(at, ':');
        text += "  ";
        const size_t traitsAt = text.size();
        text += RepeatWords[int(code.repeat)];
        if (code.confirm)
            text += ",confirm";
        if (l.early)
            text += ",early";
        // The traits column is padded to 22 characters, then one more space is added. "daily" gets
        // 17 spaces plus that one, while "quarterly,confirm,early", 23 characters, gets none; qMax
        // keeps the count from going negative.
        text.append(size_t(qMax<qsizetype>(0, 22 - qsizetype(text.size() - traitsAt))), ' ');
        text += ' ';
        const QByteArrayView message = messageOf(l);
        // The message bytes are written as stored, without escaping.
        text.append(message.data(), size_t(message.size()));
        text += '\n';
        flush();
    }
    // Whatever is left below 64 KiB is written here.
    write();
    return Done;
}

// Unlike add, remove does not check clockShows. The key must hold something other than
// Alarms::Nothing, and the entries of Alarms::retirement are written in one writeMany call.
int remove(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const Options o = parseOptions(args, {}, {});
    if (!o.error.isEmpty())
        return usage(err, o.error);
    if (o.positional.size() != 1)
        return usage(err, QStringLiteral("remove needs the date and time of one appointment."));
    const auto when = minuteOf(o.positional[0]);
    if (!when)
        return usage(err, QStringLiteral("\"%1\" is not a date and time like 2027-01-31 14:30.").arg(o.positional[0]));
    const Alarms::Due due = *when;
    if (GetINI(Paths::dataFile(), Alarms::Section, due.key(), Alarms::Nothing) == Alarms::Nothing) {
        err << "There is no appointment at " << shown(due) << ".\n";
        return Refused;
    }
    if (!Profile::writeMany(Paths::dataFile(), Alarms::Section, Alarms::retirement(Paths::dataFile(), due.key()))) {
        err << "Sorry, the appointment could not be deleted, please try again!\n";
        return Refused;
    }
    out << "Deleted!\n";
    return Done;
}

int importCalendar(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const Options o = parseOptions(args, {}, {});
    if (!o.error.isEmpty())
        return usage(err, o.error);
    if (o.positional.size() != 1)
        return usage(err, QStringLiteral("import needs one .ics file."));
    const Calendars::ImportReport report = Calendars::importFile(o.positional[0], Paths::dataFile(), Clock::now());
    // A failed import sends its summary to err with Refused; otherwise the summary goes to out.
    if (report.failed) {
        err << report.summary() << "\n";
        return Refused;
    }
    out << report.summary();
    return Done;
}

int exportCalendar(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const Options o = parseOptions(args, {}, {});
    if (!o.error.isEmpty())
        return usage(err, o.error);
    if (o.positional.size() != 1)
        return usage(err, QStringLiteral("export needs one .ics file to write."));
    const Calendars::ExportResult result = Calendars::exportFile(o.positional[0], Paths::dataFile(), Clock::now());
    if (!result.ok) {
        err << result.failure << "\n";
        return Refused;
    }
    // The count of exported appointments is reported with the file name as typed.
    out << "Exported " << result.count << " appointment(s) to " << o.positional[0] << ".\n";
    return Done;
}

// The password of --password-stdin, read from its one line; false (and told) when that
// line is empty. Without the option the password stays empty.
bool readPassword(const Options &o, QTextStream &in, QTextStream &err, QString *password)
{
    if (!o.flags.contains(QStringLiteral("--password-stdin")))
        return true;
    *password = in.readLine();
    if (password->isEmpty()) {
        err << "No password was given on the standard input.\n";
        return false;
    }
    return true;
}

int follow(const QStringList &args, QTextStream &out, QTextStream &err, QTextStream &in)
{
    const Options o = parseOptions(args, {QStringLiteral("--user")}, {QStringLiteral("--password-stdin")});
    if (!o.error.isEmpty())
        return usage(err, o.error);
    if (o.positional.size() != 1)
        return usage(err, QStringLiteral("follow needs one address."));
    Calendars::Source source;
    // The address is normalised before Calendars::follow sees it, and the message shows that
    // normalised form.
    source.address = Calendars::normalAddress(o.positional[0]);
    source.user = o.values.value(QStringLiteral("--user"));
    QString password;
    // Without --password-stdin the password stays empty, and --user may still be given.
    if (!readPassword(o, in, err, &password))
        return Refused;
    QString error;
    if (!Calendars::follow(source, password, &error)) {
        err << error << "\n";
        return Refused;
    }
    out << "Following " << source.address << "\n";
    return Done;
}

int unfollow(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const Options o = parseOptions(args, {}, {});
    if (!o.error.isEmpty())
        return usage(err, o.error);
    if (o.positional.size() != 1)
        return usage(err, QStringLiteral("unfollow needs one address."));
    // The address is normalised the same way as in follow before Calendars::unfollow looks it up;
    // false means nothing is followed under it.
    const QString address = Calendars::normalAddress(o.positional[0]);
    if (!Calendars::unfollow(address)) {
        err << "You do not follow " << address << ".\n";
        return Refused;
    }
    out << "No longer following " << address << "\n";
    return Done;
}

int following(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (!args.isEmpty())
        return usage(err, QStringLiteral("following takes no argument."));
    // Prints one line per source, with its user after two spaces when one is set.
    for (const Calendars::Source &s : Calendars::followedSources())
        out << s.address << (s.user.isEmpty() ? QString() : QStringLiteral("  (user %1)").arg(s.user)) << "\n";
    return Done;
}

// Runs one exchange between the data file and the sync state file; the summary goes to out on
// success and to err otherwise.
int exchangeNow(QTextStream &out, QTextStream &err)
{
    const Sync::Report report = Sync::exchange(Paths::dataFile(), Sync::stateFile());
    (report.ok ? out : err) << Sync::summary(report);
    return report.ok ? Done : Refused;
}

// Modes are decided in this order: --every is validated first, even with --status. --status prints
// and ends, and --now without an address exchanges at once. --off stops syncing and ignores any
// address. With no address, only --every is taken, changing the interval of the configured server.
// With an address, the server is configured and an exchange follows at once, so --now adds nothing
// there.
int syncWith(const QStringList &args, QTextStream &out, QTextStream &err, QTextStream &in)
{
    const Options o = parseOptions(args, {QStringLiteral("--user"), QStringLiteral("--every")},
                                   {QStringLiteral("--password-stdin"), QStringLiteral("--now"), QStringLiteral("--status"),
                                    QStringLiteral("--off")});
    if (!o.error.isEmpty())
        return usage(err, o.error);
    // More than one positional word is a usage error; zero or one address is valid.
    if (o.positional.size() > 1)
        return usage(err, QStringLiteral("sync takes one address."));
    // 0 stands for an interval that was not given; on the address path it is passed to configure
    // as is.
    int every = 0;
    if (o.values.contains(QStringLiteral("--every"))) {
        bool ok = false;
        every = o.values.value(QStringLiteral("--every")).toInt(&ok);
        if (!ok || every < 1 || every > 24 * 60)
            return usage(err, QStringLiteral("--every needs a number of minutes from 1 to 1440."));
    }
    if (o.flags.contains(QStringLiteral("--status"))) {
        out << Sync::statusText(Paths::dataFile(), Sync::stateFile());
        return Done;
    }
    if (o.flags.contains(QStringLiteral("--now")) && o.positional.isEmpty())
        return exchangeNow(out, err);

    QString error;
    if (o.flags.contains(QStringLiteral("--off"))) {
        Sync::State state;
        // Loaded only to name the address in the message; a failed load leaves it empty and does
        // not stop the command.
        Sync::load(Sync::stateFile(), &state, &error);
        if (!Sync::stop(Sync::stateFile(), &error)) {
            err << error << "\n";
            return Refused;
        }
        out << "No longer syncing with " << state.address << "; your appointments stay as they are.\n";
        return Done;
    }
    if (o.positional.isEmpty()) {
        if (!every)
            return usage(err, QStringLiteral("sync needs an address, or one of --now, --status, --every, --off."));
        Sync::State state;
        if (!Sync::load(Sync::stateFile(), &state, &error) || !state.configured()) {
            err << (error.isEmpty() ? QStringLiteral("Not syncing with a calendar server: vocadia sync ADDRESS sets one.") : error) << "\n";
            return Refused;
        }
        // The stored address and user are written back with an empty password and the new
        // interval.
        if (!Sync::configure(Sync::stateFile(), state.address, state.user, {}, every, &error)) {
            err << error << "\n";
            return Refused;
        }
        out << "Syncing every " << every << " minute(s).\n";
        return Done;
    }

    QString password;
    if (!readPassword(o, in, err, &password))
        return Refused;
    const QString user = o.values.value(QStringLiteral("--user"));
    if (!Sync::configure(Sync::stateFile(), o.positional[0], user, password, every, &error)) {
        err << error << "\n";
        return Refused;
    }
    Sync::State state;
    // Reloaded so that the message shows the address and interval as configure kept them, not as
    // typed.
    Sync::load(Sync::stateFile(), &state, &error);
    out << "Syncing with " << state.address << " every " << state.everyMinutes << " minute(s).\n";
    return exchangeNow(out, err);
}

} // namespace

bool isCommand(int argc, char *argv[])
{
    // With no argument, the calendar starts.
    if (argc < 2)
        return false;
    const char *first = argv[1];
    if (std::any_of(std::begin(Verbs), std::end(Verbs), [&](const char *verb) { return std::strcmp(first, verb) == 0; }))
        return true;
    // The calendar's own command line ("/n", and any other that starts with "/") and Qt's
    // options start the calendar; every other word is a command, known or mistyped, answered
    // without a window, so it works without a display and never starts a calendar by mistake.
    return first[0] != '/' && first[0] != '\0' && !isQtOption(first);
}

// Lets run print the usage for "add --help" but report "foo --help" as an unknown command.
static bool isVerb(const QString &word)
{
    return std::any_of(std::begin(Verbs), std::end(Verbs), [&](const char *verb) { return word == QLatin1String(verb); });
}

int run(const QStringList &arguments, QTextStream &out, QTextStream &err, QTextStream &in)
{
    if (arguments.isEmpty())
        return usage(err, QStringLiteral("No command."));
    const QString verb = arguments.first();
    const QStringList rest = arguments.mid(1);
    int status = Usage;
    // Help is checked first, so "add x --help" prints the usage without validating x. "help" is
    // not in Verbs, but isCommand still routes it here as a word that is neither "/..." nor a Qt
    // option.
    if (verb == u"--help" || verb == u"-h" || verb == u"help" || (asksForHelp(rest) && isVerb(verb))) {
        out << UsageText;
        status = Done;
    } else if (verb == u"--version" || verb == u"-v" || verb == u"-V") {
        out << "Vocadia " << Version::text() << "\n";
        status = Done;
    } else if (verb.startsWith(u'-')) {
        status = usage(err, QStringLiteral("Unknown option %1.").arg(verb));
    } else if (verb == u"add") {
        status = add(rest, out, err);
    } else if (verb == u"list") {
        status = list(rest, out, err);
    } else if (verb == u"remove") {
        status = remove(rest, out, err);
    } else if (verb == u"import") {
        status = importCalendar(rest, out, err);
    } else if (verb == u"export") {
        status = exportCalendar(rest, out, err);
    } else if (verb == u"follow") {
        status = follow(rest, out, err, in);
    } else if (verb == u"unfollow") {
        status = unfollow(rest, out, err);
    } else if (verb == u"following") {
        status = following(rest, out, err);
    } else if (verb == u"sync") {
        status = syncWith(rest, out, err, in);
    } else {
        status = usage(err, QStringLiteral("Unknown command %1.").arg(verb));
    }
    // Both streams are flushed before the status is returned, so all output is written before the
    // process exits.
    out.flush();
    err.flush();
    return status;
}

int main(int argc, char *argv[])
{
    Clock::settleZone();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vocadia"));
    // stdin backs `in`, which only --password-stdin reads.
    QTextStream out(stdout), err(stderr), in(stdin);
    // The arguments without the program name go to run through a QCoreApplication, which needs no
    // display.
    return run(QCoreApplication::arguments().mid(1), out, err, in);
}

} // namespace Cli
