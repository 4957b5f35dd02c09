/*
 * Splits the text of a profile file into lines, then reads each line as a section header, a
 * key=value entry or neither, and compares names without regard to case. LineReader drops a
 * leading UTF-8 byte-order mark and returns views into the caller's buffer, one per line, together
 * with the offsets of that line and the next. trimmed strips only spaces and tabs, and every
 * parser here trims with it. sameName and NameMatcher use a byte comparison for ASCII and Unicode
 * case folding otherwise.
 */
#include "store/profiletext.h"

#include <QString>

#include <cstring>

namespace ProfileText {

qsizetype markSize(QByteArrayView content)
{
    // The UTF-8 mark is three bytes, and the size check keeps memcmp from reading past content
    // shorter than that.
    return content.size() >= 3 && std::memcmp(content.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

// The offsets start after the mark, so lineStart() gives that offset even before the first next();
// both caches start at -1, below m_pos, so the first call searches.
LineReader::LineReader(QByteArrayView content)
    : m_content(content), m_pos(markSize(content)), m_lineStart(m_pos)
{
}

std::optional<QByteArrayView> LineReader::next()
{
    const qsizetype size = m_content.size();
    if (m_pos >= size)
        return std::nullopt;
    const char *data = m_content.data();
    // Two cached searches instead of a test of every byte: long files are read a lot.
    const auto find = [&](qsizetype &cached, char c) {
        // A cached hit below m_pos was already used, so the search is run again; a miss is stored
        // as size, which stays at or above m_pos and is never searched again.
        if (cached < m_pos) {
            const void *hit = std::memchr(data + m_pos, c, size_t(size - m_pos));
            cached = hit ? static_cast<const char *>(hit) - data : size;
        }
    };
    find(m_nextCr, '\r');
    find(m_nextLf, '\n');
    // For "a\r\nb", end is 1 and the CR LF moves m_pos to 3, giving "a"; the next call finds no
    // break, so end is 4, the size, and it returns "b".
    const qsizetype end = qMin(m_nextCr, m_nextLf);
    m_lineStart = m_pos;
    // With no line end left, the line runs to the end of the content; a line end as the last byte
    // also sets m_pos to size, so no empty line follows it.
    if (end >= size)
        m_pos = size;
    else if (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
        m_pos = end + 2;
    else
        m_pos = end + 1;
    return QByteArrayView(data + m_lineStart, end - m_lineStart);
}

static bool blank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool isBlank(QByteArrayView line)
{
    return trimmed(line).isEmpty();
}

std::optional<QByteArrayView> sectionName(QByteArrayView line)
{
    const QByteArrayView text = trimmed(line);
    // Anything after the first "]" is ignored, so "[a] x" names "a" and "[]" gives an empty name,
    // not nothing.
    if (text.isEmpty() || text.front() != '[')
        return std::nullopt;
    const qsizetype close = text.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return trimmed(text.sliced(1, close - 1));
}

std::optional<KeyValue> keyValue(QByteArrayView line)
{
    const qsizetype eq = line.indexOf('=');
    // Headers are ruled out so that "[a=b]" is not read as a key; splitting at the first "=" lets
    // values hold more "=" signs.
    if (eq < 0 || sectionName(line))
        return std::nullopt;
    return KeyValue{trimmed(line.first(eq)), trimmed(line.sliced(eq + 1))};
}

static char lower(char c)
{
    // Only A to Z change, and bytes at or above 0x80 compare exactly.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

static bool isAscii(QByteArrayView text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

NameMatcher::NameMatcher(QByteArrayView name) : m_name(name), m_ascii(isAscii(name)) {}

bool NameMatcher::matches(QByteArrayView other) const
{
    // Equal length and equal bytes once ASCII case is folded: a match without building QStrings.
    if (other.size() == m_name.size()) {
        qsizetype i = 0;
        while (i < m_name.size() && lower(m_name[i]) == lower(other[i]))
            ++i;
        if (i == m_name.size())
            return true;
    }
    // An ASCII name matches only its own letters in either case.
    if (m_ascii || isAscii(other))
        return false;
    // Case folding is done through QString, because in UTF-8 the two cases of a letter can differ
    // in length.
    return QString::fromUtf8(m_name).compare(QString::fromUtf8(other), Qt::CaseInsensitive) == 0;
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return NameMatcher(a).matches(b);
}

} // namespace ProfileText
