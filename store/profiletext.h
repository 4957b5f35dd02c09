#pragma once
// How the text of a profile file is taken apart. The keyed read, the writes, the scan of
// data.ini and its compaction all go through these few functions, so that every one of them
// sees the same lines in the same sections:
// - a UTF-8 byte-order mark at the start is not part of the first line;
// - CR, LF and CR LF each end a line;
// - blanks (spaces and tabs) around a section name, a key and a value are not part of them;
// - section and key names compare without regard to case, and sections of the same name
//   are one section.
// A line before the first header line belongs to no section.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace ProfileText {

// The length of the byte-order mark that content starts with: 3 or 0.
qsizetype markSize(QByteArrayView content);

// Walks the lines of a file's content, each without its line end. Views point into content,
// which must outlive the reader.
class LineReader {
public:
    explicit LineReader(QByteArrayView content);
    // The next line; nothing at the end of the content. An empty content has no line, and
    // a line end at the very end starts no further line.
    std::optional<QByteArrayView> next();
    // Offset of the line last returned, and of the line after it (past its line end).
    qsizetype lineStart() const { return m_lineStart; }
    qsizetype nextStart() const { return m_pos; }

private:
    QByteArrayView m_content;
    qsizetype m_pos = 0;
    qsizetype m_lineStart = 0;
    qsizetype m_nextCr = -1; // cached positions of the next CR and LF at or after m_pos
    qsizetype m_nextLf = -1;
};

QByteArrayView trimmed(QByteArrayView text);
bool isBlank(QByteArrayView line);

// The name of a section header line ("[name]", blanks allowed around both); nothing when
// the line is no header.
std::optional<QByteArrayView> sectionName(QByteArrayView line);

struct KeyValue {
    QByteArrayView key;
    QByteArrayView value;
};
// The key and value of a key=value line (split at the first "="); nothing for a header or
// a line without "=".
std::optional<KeyValue> keyValue(QByteArrayView line);

// Compares names without regard to case: an ASCII name by its bytes, names with other
// characters through Unicode.
bool sameName(QByteArrayView a, QByteArrayView b);

// sameName against one name, many times over: a lookup compares it with every key of a
// section.
class NameMatcher {
public:
    explicit NameMatcher(QByteArrayView name);
    bool matches(QByteArrayView other) const;

private:
    QByteArrayView m_name;
    bool m_ascii = true;
};

// Follows a walk through the lines and says whether each one lies in the named section.
class SectionTracker {
public:
    explicit SectionTracker(QByteArrayView section) : m_section(trimmed(section)) {}
    // Takes the next line; true when it is a header line (which lies in no section).
    bool take(QByteArrayView line)
    {
        const auto name = sectionName(line);
        if (!name)
            return false;
        m_inside = m_section.matches(*name);
        if (m_inside)
            ++m_sectionsSeen;
        return true;
    }
    bool inside() const { return m_inside; }
    // How many headers of the section have been passed; 1 while in its first one.
    int sectionsSeen() const { return m_sectionsSeen; }

private:
    NameMatcher m_section;
    bool m_inside = false;
    int m_sectionsSeen = 0;
};

// The key=value lines of one section, in file order: the walk the scan of data.ini and its
// compaction share, so both see the lines the keyed read sees.
class SectionEntries {
public:
    SectionEntries(QByteArrayView content, QByteArrayView section) : m_lines(content), m_section(section) {}
    // The next entry of the section; nothing at the end of the content.
    std::optional<KeyValue> next()
    {
        while (const auto line = m_lines.next()) {
            if (m_section.take(*line) || !m_section.inside())
                continue;
            if (const auto entry = keyValue(*line)) {
                m_line = *line;
                return entry;
            }
        }
        return std::nullopt;
    }
    // The whole line of the entry last returned, without its line end.
    QByteArrayView line() const { return m_line; }
    // Offset of that line, and of the line after it (past its line end).
    qsizetype lineStart() const { return m_lines.lineStart(); }
    qsizetype nextStart() const { return m_lines.nextStart(); }

private:
    LineReader m_lines;
    SectionTracker m_section;
    QByteArrayView m_line;
};

} // namespace ProfileText
