#include "calendars/readable.h"

#include <libical/ical.h>

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Calendars {

namespace {

struct LogicalLine {
    int number;        // physical line where it starts
    QByteArray text;   // unfolded
};

QList<LogicalLine> unfold(QByteArray text)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    QList<LogicalLine> lines;
    const QByteArrayList physical = text.split('\n');
    for (int i = 0; i < physical.size(); ++i) {
        QByteArray line = physical[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // A continuation continues the line before it, not a blank line passed over.
        if (!lines.isEmpty() && !lines.last().text.isEmpty() && (line.startsWith(' ') || line.startsWith('\t')))
            lines.last().text += line.mid(1);
        else
            lines.append({i + 1, line});
    }
    return lines;
}

// Where the value of a content line begins: after the first colon outside a quoted
// parameter; -1 when there is none.
qsizetype colonOf(const QByteArray &line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return -1;
}

QByteArray nameOf(const QByteArray &line)
{
    qsizetype end = 0;
    while (end < line.size() && line[end] != ';' && line[end] != ':')
        ++end;
    return line.left(end).trimmed().toUpper();
}

// libical reads "2027013X" as a date and month 13 as valid; the file's own text decides.
bool timesReadable(const QByteArray &value)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(T(\\d{2})(\\d{2})(\\d{2})Z?)?$"));
    for (QByteArray item : value.split(',')) {
        // A period (RDATE) is read by its start.
        if (const qsizetype slash = item.indexOf('/'); slash >= 0)
            item.truncate(slash);
        const auto m = form.match(QString::fromLatin1(item.trimmed()));
        if (!m.hasMatch())
            return false;
        if (!QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid())
            return false;
        // 60 seconds is a leap second, which the format allows.
        if (m.capturedLength(4) && (m.captured(5).toInt() > 23 || m.captured(6).toInt() > 59 || m.captured(7).toInt() > 60))
            return false;
    }
    return true;
}

bool isTime(const QByteArray &name)
{
    static const QSet<QByteArray> names{"DTSTART", "DTEND", "DUE", "EXDATE", "RDATE", "RECURRENCE-ID", "DTSTAMP",
                                        "CREATED", "LAST-MODIFIED", "COMPLETED"};
    return names.contains(name);
}

// Without these an event would be announced at a wrong minute, or on days it left out.
bool isEssential(const QByteArray &name)
{
    static const QSet<QByteArray> names{"DTSTART", "DUE", "EXDATE", "RDATE", "RECURRENCE-ID", "RRULE"};
    return names.contains(name);
}

bool inDatabase(const QString &name)
{
    return !name.isEmpty() && icaltimezone_get_builtin_timezone(name.toUtf8().constData());
}

// The name under which libical finds the zone, or empty when nobody knows it.
QString knownZone(const QString &tzid, const QSet<QString> &inFile)
{
    if (inFile.contains(tzid) || inDatabase(tzid))
        return tzid;
    const QString windows = ianaForWindowsZone(tzid);
    if (inDatabase(windows))
        return windows;
    // Some programs prefix the database name with their own: "/mozilla.org/20050126_1/Europe/Berlin".
    const QStringList parts = tzid.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype k = std::min<qsizetype>(3, parts.size()); k >= 1; --k) {
        const QString tail = parts.mid(parts.size() - k).join(u'/');
        if (tail != tzid && inDatabase(tail))
            return tail;
    }
    return {};
}

struct Open {
    QByteArray name;    // upper case
    int line = 0;
    QByteArray body;    // its lines and closed children, CR LF after each
    QString bad;        // why it is passed over; empty while it reads
};

} // namespace

bool readCalendarFile(const QString &path, qint64 maxBytes, QByteArray *text, QString *why)
{
    // Opened without waiting, so that a pipe with no writer cannot hold the open either.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("cannot be read: it is not a regular file");
        return false;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        *why = QStringLiteral("is larger than %1 MB").arg(maxBytes / (1024 * 1024));
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *why = QStringLiteral("cannot be read: %1").arg(file.errorString());
        return false;
    }
    *text = file.read(maxBytes);
    return true;
}

QString ianaForWindowsZone(const QString &windowsName)
{
    return QString::fromLatin1(QTimeZone::windowsIdToDefaultIanaId(windowsName.trimmed().toUtf8()));
}

ReadableText readableText(const QByteArray &text)
{
    ReadableText result;
    const QList<LogicalLine> lines = unfold(text);

    // The zones the file itself defines.
    QSet<QString> fileZones;
    bool inZone = false;
    for (const LogicalLine &line : lines) {
        const QByteArray upper = line.text.trimmed().toUpper();
        if (upper == "BEGIN:VTIMEZONE")
            inZone = true;
        else if (upper == "END:VTIMEZONE")
            inZone = false;
        else if (inZone && nameOf(line.text) == "TZID" && colonOf(line.text) >= 0)
            fileZones.insert(QString::fromUtf8(line.text.mid(colonOf(line.text) + 1)).trimmed());
    }

    const auto unreadable = [&](int number) {
        if (!result.unreadableLines++)
            result.firstUnreadableLine = number;
    };

    QList<Open> open;
    bool seenCalendar = false;
    for (const LogicalLine &line : lines) {
        if (line.text.trimmed().isEmpty())
            continue;
        const QByteArray upper = line.text.trimmed().toUpper();
        if (open.isEmpty()) {
            if (upper == "BEGIN:VCALENDAR") {
                open.append({"VCALENDAR", line.number, {}, {}});
                seenCalendar = true;
            } else if (!seenCalendar) {
                result.refusedLine = line.number;
                result.refusal = QStringLiteral("a calendar must begin with BEGIN:VCALENDAR");
                result.text.clear();
                return result;
            } else {
                unreadable(line.number);
            }
            continue;
        }
        if (upper.startsWith("BEGIN:")) {
            open.append({upper.mid(6).trimmed(), line.number, {}, {}});
            continue;
        }
        if (upper.startsWith("END:")) {
            const QByteArray name = upper.mid(4).trimmed();
            qsizetype at = open.size() - 1;
            while (at >= 0 && open[at].name != name)
                --at;
            if (at < 0) {
                unreadable(line.number);
                continue;
            }
            // What this END leaves open was cut short: it is passed over, never guessed at.
            while (open.size() > at + 1) {
                const Open cut = open.takeLast();
                result.passedOver.append({cut.line, QString::fromUtf8(cut.name), QStringLiteral("BEGIN:%1 is never closed").arg(QString::fromUtf8(cut.name))});
            }
            const Open closed = open.takeLast();
            if (!closed.bad.isEmpty()) {
                result.passedOver.append({closed.line, QString::fromUtf8(closed.name), closed.bad});
                continue;
            }
            const QByteArray whole = "BEGIN:" + closed.name + "\r\n" + closed.body + "END:" + closed.name + "\r\n";
            if (open.isEmpty())
                result.text += whole;
            else
                open.last().body += whole;
            continue;
        }

        QByteArray content = line.text;
        const QByteArray name = nameOf(content);
        const qsizetype colon = colonOf(content);
        Open &owner = open.last();
        // The calendar itself is never passed over for one of its own lines.
        const bool essential = isEssential(name) && owner.name != "VCALENDAR";
        if (colon < 0 || name.isEmpty()) {
            unreadable(line.number);
            continue;
        }
        if (colon == content.size() - 1 && !essential) {
            // An empty value is allowed for text and says nothing; libical would refuse it.
            continue;
        }
        if (isTime(name) || name == "RRULE") {
            // A zone named the way another program names it is given the database's name.
            QByteArrayList params = content.left(colon).split(';');
            bool changed = false;
            for (QByteArray &param : params) {
                if (!param.toUpper().startsWith("TZID="))
                    continue;
                QString tzid = QString::fromUtf8(param.mid(5)).trimmed();
                if (tzid.size() >= 2 && tzid.startsWith(u'"') && tzid.endsWith(u'"'))
                    tzid = tzid.mid(1, tzid.size() - 2);
                const QString known = knownZone(tzid, fileZones);
                if (known.isEmpty()) {
                    if (!result.unknownZones.contains(tzid))
                        result.unknownZones.append(tzid);
                } else if (known != tzid || param.contains('"')) {
                    param = "TZID=" + known.toUtf8();
                    changed = true;
                }
            }
            if (changed) {
                content = params.join(';') + content.mid(colon);
            }
        }
        const qsizetype valueAt = colonOf(content) + 1;
        if (isTime(name) && !timesReadable(content.mid(valueAt))) {
            if (essential) {
                if (owner.bad.isEmpty())
                    owner.bad = QStringLiteral("line %1 holds no valid date or time").arg(line.number);
            } else {
                unreadable(line.number);
            }
            continue;
        }
        icalproperty *p = icalproperty_new_from_string(content.constData());
        if (!p) {
            if (essential) {
                if (owner.bad.isEmpty())
                    owner.bad = QStringLiteral("line %1 cannot be read").arg(line.number);
            } else {
                unreadable(line.number);
            }
            continue;
        }
        icalproperty_free(p);
        owner.body += content + "\r\n";
    }
    // A calendar cut short keeps what closed before the cut.
    while (!open.isEmpty()) {
        const Open cut = open.takeLast();
        if (open.isEmpty()) {
            if (cut.name == "VCALENDAR")
                result.text += "BEGIN:VCALENDAR\r\n" + cut.body + "END:VCALENDAR\r\n";
        } else {
            result.passedOver.append({cut.line, QString::fromUtf8(cut.name), QStringLiteral("BEGIN:%1 is never closed").arg(QString::fromUtf8(cut.name))});
        }
    }
    if (!seenCalendar) {
        result.refusedLine = 1;
        result.refusal = QStringLiteral("the file is empty");
    }
    return result;
}

} // namespace Calendars
