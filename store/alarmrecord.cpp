/*
 * Maps the code letters of appointment records to their repeat and confirmation, and converts
 * between a record's line in data.ini and its fields. A due minute is written as a 16-character
 * key and read back with range and calendar checks, while Chosen keeps the user's time and day as
 * an 8-character text. The two nextOccurrence functions step a due minute by its repeat; the
 * second steps from the chosen time and day, so a clamped month day or a moved time comes back.
 * fromLine takes a line apart by fixed positions, and composeValue builds the value it reads.
 */
#include "store/alarmrecord.h"

#include <QTime>

#include <algorithm>

namespace Alarms {

const QList<Code> &codes()
{
    // Built once on first use; the reference returned stays valid for the whole run.
    static const QList<Code> table = {
        {'N', Repeat::Once, false, ""},
        {'R', Repeat::Once, true, ", This announcement will not be repeated"},
        {'H', Repeat::Hourly, false, ", this alarm will be repeated in 1 hour !"},
        {'A', Repeat::Hourly, true, ", this alarm will be repeated in 1 hour !"},
        {'T', Repeat::Daily, false, ", this alarm will be repeated tomorrow !"},
        {'Y', Repeat::Daily, true, ", this alarm will be repeated tomorrow !"},
        {'Z', Repeat::Weekly, false, ", this alarm will be repeated in 1 week !"},
        {'V', Repeat::Weekly, true, ", this alarm will be repeated in 1 week !"},
        {'X', Repeat::Monthly, false, ", this alarm will be repeated in 1 month !"},
        {'C', Repeat::Monthly, true, ", this alarm will be repeated in 1 month !"},
        {'I', Repeat::Quarterly, false, ", this alarm will be repeated in 3 months !"},
        {'Q', Repeat::Quarterly, true, ", this alarm will be repeated in 3 months !"},
        {'L', Repeat::Yearly, false, ", this alarm will be repeated in 1 year !"},
        {'J', Repeat::Yearly, true, ", this alarm will be repeated next year !"},
    };
    return table;
}

std::optional<Code> codeFor(QChar letter)
{
    for (const Code &c : codes()) {
        // The match is case-sensitive, so a lower-case letter yields nothing.
        if (letter == QLatin1Char(c.letter))
            return c;
    }
    return std::nullopt;
}

Code codeFor(Repeat repeat, bool confirm)
{
    for (const Code &c : codes()) {
        if (c.repeat == repeat && c.confirm == confirm)
            return c;
    }
    // Each of the seven repeats has a plain and a confirming entry, so only a value outside the
    // enum reaches this fallback, the one-off without confirmation.
    return codes().front();
}

QString repeatItem(Repeat repeat)
{
    switch (repeat) {
    case Repeat::Once: return QStringLiteral("Don`t repeat this message");
    case Repeat::Hourly: return QStringLiteral("Repeat every hour");
    case Repeat::Daily: return QStringLiteral("Repeat every day");
    case Repeat::Weekly: return QStringLiteral("Repeat every week");
    case Repeat::Monthly: return QStringLiteral("Repeat every month");
    case Repeat::Quarterly: return QStringLiteral("Repeat quarterly (3 months)");
    case Repeat::Yearly: return QStringLiteral("Repeat every year");
    }
    return {};
}

static QString twoDigits(int n)
{
    // Pads with zeros to at least two digits: 7 gives "07", and a value over 99 keeps all its
    // digits.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString Due::key() const
{
    // Example: 7:05 on the 3rd of April gives "07/05/03/04/" followed by the year in four digits,
    // 16 characters in all, the layout that fromKey and fromLine expect.
    return twoDigits(hour) + u'/' + twoDigits(minute) + u'/' + twoDigits(date.day()) + u'/'
        + twoDigits(date.month()) + u'/' + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

static std::optional<int> number(QStringView text)
{
    // Only ASCII digits count, so a sign, a blank or an empty field makes the whole key invalid
    // instead of reading as zero.
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return text.toInt();
}

std::optional<Due> Due::fromKey(QStringView key)
{
    if (key.size() != 16 || key[2] != u'/' || key[5] != u'/' || key[8] != u'/' || key[11] != u'/')
        return std::nullopt;
    const auto h = number(key.mid(0, 2)), mi = number(key.mid(3, 2)), d = number(key.mid(6, 2)),
               mo = number(key.mid(9, 2)), y = number(key.mid(12, 4));
    // Hour and minute are range-checked here; day and month are left to QDate, which rejects month
    // 13 or a 31st in a 30-day month.
    if (!h || !mi || !d || !mo || !y || *h > 23 || *mi > 59)
        return std::nullopt;
    const QDate date(*y, *mo, *d);
    if (!date.isValid())
        return std::nullopt;
    return Due{*h, *mi, date};
}

std::optional<Due> nextOccurrence(const Due &due, Repeat repeat)
{
    Due next = due;
    switch (repeat) {
    case Repeat::Once:
        return std::nullopt;
    case Repeat::Hourly:
        // Example: due at 23:15, it steps to 00:15 of the next day; any other hour adds one on the
        // same date.
        if (++next.hour > 23) {
            next.hour = 0;
            next.date = due.date.addDays(1);
        }
        return next;
    case Repeat::Daily: next.date = due.date.addDays(1); return next;
    case Repeat::Weekly: next.date = due.date.addDays(7); return next;
    // QDate::addMonths keeps the day and clamps it to the end of a shorter month.
    case Repeat::Monthly: next.date = due.date.addMonths(1); return next;
    case Repeat::Quarterly: next.date = due.date.addMonths(3); return next;
    case Repeat::Yearly: next.date = due.date.addMonths(12); return next;
    }
    return std::nullopt;
}

QString Chosen::text() const
{
    return twoDigits(hour) + u'/' + twoDigits(minute) + u'/' + twoDigits(day);
}

std::optional<Chosen> Chosen::fromText(QStringView text)
{
    text = text.trimmed();
    // Eight characters "hh/mm/dd" after trimming; the day is only held to 1..31, since no month is
    // known here.
    if (text.size() != 8 || text[2] != u'/' || text[5] != u'/')
        return std::nullopt;
    const auto h = number(text.mid(0, 2)), mi = number(text.mid(3, 2)), d = number(text.mid(6, 2));
    if (!h || !mi || !d || *h > 23 || *mi > 59 || *d < 1 || *d > 31)
        return std::nullopt;
    return Chosen{*h, *mi, *d};
}

Chosen Chosen::of(const Due &due)
{
    return Chosen{due.hour, due.minute, due.date.day()};
}

static QDate onChosenDay(int year, int month, int day)
{
    // Clamps the day to the month's length: chosen day 31 gives the 30th in April, and the 28th or
    // 29th in February.
    return QDate(year, month, std::min(day, QDate(year, month, 1).daysInMonth()));
}

std::optional<Due> nextOccurrence(const Due &due, Repeat repeat, const Chosen &chosen)
{
    // The occurrence as it was meant, before a daylight-saving gap put it off.
    const Due meant{chosen.hour, chosen.minute, due.date};
    int months = 0;
    switch (repeat) {
    case Repeat::Monthly: months = 1; break;
    case Repeat::Quarterly: months = 3; break;
    case Repeat::Yearly: months = 12; break;
    // Other repeats step from the chosen time on the due date: a daily 02:30 kept as 03:00 comes
    // back at 02:30 the next day.
    default: return nextOccurrence(meant, repeat);
    }
    // Stepping from the month's first day avoids the clamping of addMonths: a record on 28
    // February with chosen day 31 lands on 31 March, not 28 March.
    const QDate first = QDate(due.date.year(), due.date.month(), 1).addMonths(months);
    if (!first.isValid())
        return std::nullopt;
    return Due{chosen.hour, chosen.minute, onChosenDay(first.year(), first.month(), chosen.day)};
}

QString AlarmRecord::value() const
{
    return composeValue(code, message, earlyWarning);
}

std::optional<AlarmRecord> AlarmRecord::fromLine(QStringView line)
{
    // Fixed layout: the 16-character key, "=", the code letter, then the message; "nothing" at the
    // code position marks a retired record.
    if (line.size() < 5 || line == u"[alarms]" || line.size() < 18 || line.mid(17) == Nothing)
        return std::nullopt;
    const QStringView key = line.left(16);
    // The key is taken exactly as it stands, so a line with blanks around "=" is passed over.
    if (!Due::fromKey(key) || line[16] != u'=')
        return std::nullopt;
    AlarmRecord r;
    r.key = key.toString();
    r.hour = key.mid(0, 2).toString();
    r.minute = key.mid(3, 2).toString();
    r.day = key.mid(6, 2).toString();
    r.month = key.mid(9, 2).toString();
    r.year = key.mid(12, 4).toString();
    r.code = line[17];
    QStringView message = line.mid(18);
    // One trailing "}" is the early-warning flag, not part of the message.
    r.earlyWarning = message.endsWith(EarlyMark);
    if (r.earlyWarning)
        message.chop(1);
    // A code letter with no message is no appointment (every save refuses one); it is passed
    // over like other damage, and left in the file as it stands.
    if (message.isEmpty())
        return std::nullopt;
    r.message = message.toString();
    return r;
}

std::optional<AlarmRecord> AlarmRecord::fromKeyValue(const QString &key, const QString &value)
{
    if (value.isEmpty() || value == Nothing)
        return std::nullopt;
    return fromLine(QString(key + u'=' + value));
}

QString composeValue(QChar code, const QString &message, bool earlyWarning)
{
    // The inverse of what fromLine reads: code "H", message "Call" and early warning give
    // "HCall}".
    return code + message + (earlyWarning ? QString(EarlyMark) : QString());
}

} // namespace Alarms
