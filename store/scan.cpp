#include "store/scan.h"

#include "store/profiletext.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace Alarms {

namespace {

// Large enough that a read costs little per line, small enough to stay in the cache.
constexpr qsizetype Piece = 256 * 1024;

// Calls take(line, offset) for each line of the file's first `limit` bytes (all of it when
// limit is negative), without its line end, as ProfileText::LineReader takes a whole content
// apart: a byte-order mark at the start is no part of the first line, and CR, LF and CR LF
// each end a line. False when a read failed.
template<typename Take>
bool walkLines(int fd, qint64 limit, Take &&take)
{
    QByteArray buffer(Piece, Qt::Uninitialized);
    qsizetype held = 0;  // bytes in buffer not yet taken apart
    qint64 heldAt = 0;   // file offset of buffer[0]
    qint64 readTo = 0;
    bool first = true, end = false;
    while (!end) {
        if (held == buffer.size())
            buffer.resize(buffer.size() * 2); // one line longer than a piece
        qsizetype want = buffer.size() - held;
        if (limit >= 0)
            want = qsizetype(qMin<qint64>(want, limit - readTo));
        ssize_t n = 0;
        if (want > 0) {
            n = ::pread(fd, buffer.data() + held, size_t(want), readTo);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
        }
        end = n == 0;
        readTo += n;
        held += n;
        const char *data = buffer.constData();
        qsizetype pos = 0;
        if (first && held >= 3) {
            pos = ProfileText::markSize(QByteArrayView(data, held));
            first = false;
        } else if (first && end) {
            first = false;
        } else if (first) {
            continue;
        }
        // Complete lines only; at the end the last one too. A CR at the very end of what is
        // held may be the first half of a CR LF. The next CR and LF are searched for once
        // each, not again for every line (a file may have only one kind of line end).
        qsizetype nextCr = -1, nextLf = -1;
        const auto find = [&](qsizetype &cached, char c) {
            if (cached < pos) {
                const void *hit = std::memchr(data + pos, c, size_t(held - pos));
                cached = hit ? static_cast<const char *>(hit) - data : held;
            }
        };
        while (pos < held) {
            find(nextCr, '\r');
            find(nextLf, '\n');
            const qsizetype lineEnd = qMin(nextCr, nextLf);
            qsizetype next;
            if (lineEnd == held) {
                if (!end)
                    break;
                next = held;
            } else if (data[lineEnd] == '\r') {
                if (lineEnd + 1 == held && !end)
                    break;
                next = lineEnd + 1 < held && data[lineEnd + 1] == '\n' ? lineEnd + 2 : lineEnd + 1;
            } else {
                next = lineEnd + 1;
            }
            take(QByteArrayView(data + pos, lineEnd - pos), heldAt + pos);
            pos = next;
        }
        std::memmove(buffer.data(), data + pos, size_t(held - pos));
        held -= pos;
        heldAt += pos;
    }
    return true;
}

// The two digits at text, or -1.
int digits2(const char *text)
{
    const unsigned a = unsigned(text[0] - '0'), b = unsigned(text[1] - '0');
    return a < 10 && b < 10 ? int(a * 10 + b) : -1;
}

// Keys read as Due::fromKey reads them, straight from their bytes. Lines of one day follow
// each other in most files, so the last date is kept and not worked out again.
class KeyReader {
public:
    std::optional<Due> due(QByteArrayView key)
    {
        const char *k = key.data();
        if (key.size() != 16 || k[2] != '/' || k[5] != '/' || k[8] != '/' || k[11] != '/')
            return std::nullopt;
        const int h = digits2(k), mi = digits2(k + 3);
        if (h < 0 || mi < 0 || h > 23 || mi > 59)
            return std::nullopt;
        if (std::memcmp(k + 6, m_dateText, sizeof m_dateText) != 0) {
            std::memcpy(m_dateText, k + 6, sizeof m_dateText);
            const int d = digits2(k + 6), mo = digits2(k + 9), y1 = digits2(k + 12), y2 = digits2(k + 14);
            const bool digits = d >= 0 && mo >= 0 && y1 >= 0 && y2 >= 0;
            m_date = digits && QDate::isValid(y1 * 100 + y2, mo, d) ? QDate(y1 * 100 + y2, mo, d) : QDate();
        }
        if (!m_date.isValid())
            return std::nullopt;
        return Due{h, mi, m_date};
    }

private:
    char m_dateText[10] = {};
    QDate m_date;
};

// Whether a minute has been met before in the pass. A bit per minute of a window of 32
// years answers at once; only when two keys share a bit (a key written twice, or keys 32
// years apart) are the minutes of the lines before counted exactly, once.
class SeenMinutes {
public:
    // True the first time a minute is met.
    bool firstTime(qint64 minute, const std::function<QSet<qint64>()> &before)
    {
        if (m_exact) {
            if (m_minutes.contains(minute))
                return false;
            m_minutes.insert(minute);
            return true;
        }
        const quint64 bit = quint64(minute) & (Bits - 1);
        quint64 &word = m_bits.get()[bit / 64];
        const quint64 mask = quint64(1) << (bit % 64);
        if (!(word & mask)) {
            word |= mask;
            return true;
        }
        m_exact = true;
        m_minutes = before();
        return firstTime(minute, {});
    }

private:
    static constexpr quint64 Bits = quint64(1) << 24;
    // calloc: the pages of the window no key falls into are never touched.
    std::unique_ptr<quint64[], decltype(&std::free)> m_bits{
        static_cast<quint64 *>(std::calloc(Bits / 64, sizeof(quint64))), &std::free};
    bool m_exact = false;
    QSet<qint64> m_minutes;
};

qint64 minuteOf(const Due &due)
{
    return due.date.toJulianDay() * 1440 + due.hour * 60 + due.minute;
}

// The lines of [alarms] that could be records: a key of 16 bytes that names a valid minute.
// Another line of the section cannot share such a key.
struct KeyedLine {
    Due due;
    qint64 minute;
    ProfileText::KeyValue entry;
};

// Follows the walk through [alarms] and [chosen]: the lines of [alarms] that could be
// records come back, the lines of [chosen] are kept aside, and whether the file lacks its
// [alarms] header is worked out on the way.
class SectionLines {
public:
    SectionLines() : m_section(m_name), m_chosenSection(m_chosenName) {}
    std::optional<KeyedLine> take(QByteArrayView line)
    {
        // Most lines are a key as the program writes it: no header, no blanks, "=" after it.
        if (line.size() >= 17 && line[16] == '=' && unsigned(line[0] - '0') < 10) {
            if (!m_section.inside()) {
                outside(line);
                return std::nullopt;
            }
            return keyed(line.first(16), ProfileText::trimmed(line.sliced(17)));
        }
        const bool header = m_section.take(line);
        m_chosenSection.take(line);
        if (header || !m_section.inside()) {
            if (!header)
                outside(line);
            return std::nullopt;
        }
        const auto entry = ProfileText::keyValue(line);
        if (!entry)
            return std::nullopt;
        return keyed(entry->key, entry->value);
    }

    // No [alarms] header anywhere, yet a line that reads as an appointment by its positions.
    bool headerMissing() const { return m_section.sectionsSeen() == 0 && m_recordOutside; }
    // The lines of [chosen] by key; of a key, its first line that reads as a choice.
    const QHash<QByteArray, Chosen> &chosen() const { return m_chosen; }

private:
    std::optional<KeyedLine> keyed(QByteArrayView key, QByteArrayView value)
    {
        const auto due = m_keys.due(key);
        if (!due)
            return std::nullopt;
        return KeyedLine{*due, minuteOf(*due), {key, value}};
    }

    // A line that is no header and lies outside [alarms].
    void outside(QByteArrayView line)
    {
        if (m_section.sectionsSeen() == 0 && !m_recordOutside)
            m_recordOutside = AlarmRecord::fromLine(QString::fromUtf8(ProfileText::trimmed(line))).has_value();
        if (!m_chosenSection.inside())
            return;
        const auto entry = ProfileText::keyValue(line);
        if (!entry)
            return;
        const QByteArray key = ProfileText::trimmed(entry->key).toByteArray();
        if (m_chosen.contains(key))
            return;
        if (const auto c = Chosen::fromText(QString::fromLatin1(ProfileText::trimmed(entry->value))))
            m_chosen.insert(key, *c);
    }

    QByteArray m_name = Section.toUtf8();
    QByteArray m_chosenName = ChosenSection.toUtf8();
    ProfileText::SectionTracker m_section;
    ProfileText::SectionTracker m_chosenSection;
    KeyReader m_keys;
    bool m_recordOutside = false;
    QHash<QByteArray, Chosen> m_chosen;
};

// A code letter and nothing more (or only the early-warning mark) is no appointment.
bool damaged(QByteArrayView value)
{
    return value.size() < 2 || (value.size() == 2 && value[1] == char(EarlyMark.unicode()));
}

// The one pass behind forEachRecord and scan.
bool pass(const QString &file, int tries, const std::function<void()> &betweenTries,
          const std::function<void(const RecordLine &)> &visit, bool *headerMissing,
          QHash<QByteArray, Chosen> *chosen)
{
    const QByteArray path = QFile::encodeName(file);
    int fd = -1;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            break;
        if (attempt < tries && betweenTries)
            betweenTries();
    }
    if (fd < 0)
        return false;

    SeenMinutes seen;
    SectionLines lines;
    const auto linesBefore = [fd](qint64 offset) {
        return [fd, offset] {
            QSet<qint64> minutes;
            SectionLines earlier;
            walkLines(fd, offset, [&](QByteArrayView line, qint64) {
                if (const auto keyed = earlier.take(line))
                    minutes.insert(keyed->minute);
            });
            return minutes;
        };
    };
    const bool read = walkLines(fd, -1, [&](QByteArrayView line, qint64 offset) {
        const auto keyed = lines.take(line);
        // A key's first line counts, whatever it holds: a retired or damaged first line hides
        // the rest.
        if (!keyed || !seen.firstTime(keyed->minute, linesBefore(offset)))
            return;
        const QByteArrayView value = keyed->entry.value;
        if (value.isEmpty() || value == QByteArrayView("nothing") || damaged(value))
            return;
        visit(RecordLine{keyed->due, keyed->minute, value.front(), keyed->entry.key, value});
    });
    ::close(fd);
    if (headerMissing)
        *headerMissing = read && lines.headerMissing();
    if (chosen)
        *chosen = lines.chosen();
    return read;
}

} // namespace

AlarmRecord RecordLine::record() const
{
    // The text the keyed read gives: key and value without the blanks around them.
    return AlarmRecord::fromLine(QString(QString::fromLatin1(key) + u'=' + QString::fromUtf8(value))).value_or(AlarmRecord{});
}

bool forEachRecord(const QString &file, int tries, const std::function<void()> &betweenTries,
                   const std::function<void(const RecordLine &)> &visit, bool *headerMissing)
{
    return pass(file, tries, betweenTries, visit, headerMissing, nullptr);
}

ScanResult scan(const QString &file, int tries, const std::function<void()> &betweenTries,
                const std::function<bool(const RecordLine &)> &wanted)
{
    ScanResult result;
    QHash<QByteArray, Chosen> chosen;
    result.opened = pass(
        file, tries, betweenTries,
        [&](const RecordLine &line) {
            if (!wanted || wanted(line)) {
                if (auto record = AlarmRecord::fromLine(
                        QString(QString::fromLatin1(line.key) + u'=' + QString::fromUtf8(line.value))))
                    result.records.append(std::move(*record));
            }
        },
        &result.headerMissing, &chosen);
    if (!result.opened) {
        result.records.clear();
        return result;
    }
    if (!chosen.isEmpty()) {
        for (AlarmRecord &record : result.records) {
            const auto it = chosen.constFind(record.key.toLatin1());
            if (it != chosen.constEnd())
                record.chosen = *it;
        }
    }
    return result;
}

ScanResult scan(const QString &file, int tries, const std::function<void()> &betweenTries)
{
    return scan(file, tries, betweenTries, {});
}

QString headerMissingMessage(const QString &file)
{
    return QStringLiteral("Your data file %1 has no [alarms] line at its top, so none of the appointments in it "
                          "can be read or announced. Add the line [alarms] above them.")
        .arg(file);
}

} // namespace Alarms
