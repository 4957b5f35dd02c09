#pragma once
// The appointment record of data.ini and its fourteen code letters. This table is the one
// place that saving, announcing, previewing and rescheduling read.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace Alarms {

inline const QString Section = QStringLiteral("alarms");
inline const QString Nothing = QStringLiteral("nothing"); // value of a deleted or retired record
inline constexpr QChar EarlyMark = u'}';
// A section of data.ini beside [alarms]: what the user chose where a record's key cannot say
// it (see Chosen). Every reader of appointments reads [alarms] only.
inline const QString ChosenSection = QStringLiteral("chosen");

enum class Repeat { Once, Hourly, Daily, Weekly, Monthly, Quarterly, Yearly };

struct Code {
    char letter;
    Repeat repeat;
    bool confirm;
    const char *suffix;     // appended to the announced text
};

// All fourteen letters, in the order of the repeat list, the plain letter before the
// confirming one.
const QList<Code> &codes();
std::optional<Code> codeFor(QChar letter);
Code codeFor(Repeat repeat, bool confirm);

// The repeat list of the Appointment Manager, indexed by Repeat.
QString repeatItem(Repeat repeat);

// The minute a record is due: key hour/minute/day/month/year.
struct Due {
    int hour = 0, minute = 0;
    QDate date;
    QString key() const;
    static std::optional<Due> fromKey(QStringView key);
};

// What the user chose for a repeating record where its key differs: the day of the month a
// monthly, quarterly or yearly record keeps (the 31st, while it stands on 28 February), and
// the time of day of an occurrence put off past a daylight-saving gap (02:30 kept as 03:00).
// Stored in [chosen] under the record's key as "hh/mm/dd"; a record without a line there
// keeps what its key says. The record line itself stays as it always was.
struct Chosen {
    int hour = 0, minute = 0, day = 1;
    bool operator==(const Chosen &) const = default;
    QString text() const;
    static std::optional<Chosen> fromText(QStringView text);
    // What a record under due keeps when it has no line in [chosen].
    static Chosen of(const Due &due);
};

// Where a repeating record goes after its announcement; nothing for a one-off. An hourly
// record in the day's last hour moves to hour 00 of the next day: left under its old key it
// would be due again in the same minute after the restart that follows it.
std::optional<Due> nextOccurrence(const Due &due, Repeat repeat);

// The next occurrence by the user's choice: the step is taken from the chosen time of day,
// and a month step lands on the chosen day, or on the last day of a shorter month (31 January,
// 28 February, 31 March). The result may name a local minute that does not exist; see
// Scheduler::nextFreeOccurrence for where it then lands.
std::optional<Due> nextOccurrence(const Due &due, Repeat repeat, const Chosen &chosen);

struct AlarmRecord {
    QString key;
    QString hour, minute, day, month, year;
    QChar code;
    QString message;
    bool earlyWarning = false;
    // Its line in [chosen], when it has one (filled by the scan).
    std::optional<Chosen> chosen;

    std::optional<Due> due() const { return Due::fromKey(key); }
    QString value() const;

    // A whole line of the file by fixed positions; nothing for a line a scan passes over
    // (short, the header, retired, with fields that are not a valid minute and date, or
    // without a message).
    static std::optional<AlarmRecord> fromLine(QStringView line);
    // A record read by key; nothing for "nothing" or an empty value.
    static std::optional<AlarmRecord> fromKeyValue(const QString &key, const QString &value);
};

// Value = code letter + message + "}" when early warning is on.
QString composeValue(QChar code, const QString &message, bool earlyWarning);

} // namespace Alarms
