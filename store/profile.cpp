#include "store/profile.h"

#include "store/profiletext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ProfileText;

namespace {

// ---- Reading -------------------------------------------------------------------------

enum class ReadResult { Read, Missing, Failed };

constexpr qsizetype Piece = 64 * 1024;

// Opens path for reading and makes buffer large enough for the whole file and one byte more,
// so that its end is seen without a further call. Read when *fd is open.
ReadResult openSized(const QByteArray &path, QByteArray &buffer, int *fd)
{
    *fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (*fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    if (::fstat(*fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(*fd);
        *fd = -1;
        return ReadResult::Failed;
    }
    const qsizetype expected = qsizetype(st.st_size) + 1;
    if (buffer.capacity() > 2 * expected + Piece)
        buffer = QByteArray(); // a reused buffer does not stay large after the file shrank
    buffer.resize(qMax(expected, buffer.size()));
    return ReadResult::Read;
}

// The whole file in one buffer, read with as few calls as its size allows.
ReadResult readWhole(const QByteArray &path, QByteArray &content)
{
    int fd = -1;
    if (const ReadResult opened = openSized(path, content, &fd); opened != ReadResult::Read)
        return opened;
    qsizetype used = 0;
    for (;;) {
        if (used == content.size())
            content.resize(content.size() * 2 + 4096);
        const ssize_t n = ::read(fd, content.data() + used, size_t(content.size() - used));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        used += n;
    }
    ::close(fd);
    content.truncate(used);
    return ReadResult::Read;
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The offset at which the line holding pos starts (never before first, the end of the mark).
qsizetype lineStartOf(QByteArrayView content, qsizetype pos, qsizetype first)
{
    while (pos > first && !isLineEnd(content[pos - 1]))
        --pos;
    return pos;
}

qsizetype lineEndOf(QByteArrayView content, qsizetype pos)
{
    while (pos < content.size() && !isLineEnd(content[pos]))
        ++pos;
    return pos;
}

// The name of the nearest header line before the line starting at lineStart; nothing when
// no header line comes before it.
std::optional<QByteArrayView> sectionBefore(QByteArrayView content, qsizetype first, qsizetype lineStart)
{
    qsizetype end = lineStart;
    while (end > first) {
        const void *hit = ::memrchr(content.data() + first, '[', size_t(end - first));
        if (!hit)
            return std::nullopt;
        const qsizetype at = static_cast<const char *>(hit) - content.data();
        const qsizetype start = lineStartOf(content, at, first);
        if (isBlank(content.sliced(start, at - start))) {
            if (auto name = sectionName(content.sliced(start, lineEndOf(content, at) - start)))
                return name;
        }
        end = at;
    }
    return std::nullopt;
}

// A key that a plain byte search can find: case does not matter for it, and no line holding
// it can be a header or split it at an "=".
bool searchable(QByteArrayView key)
{
    if (key.isEmpty() || key.front() == '[')
        return false;
    for (char c : key) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') || c == '=' || isLineEnd(c))
            return false;
    }
    return true;
}

enum class Verdict { NoMatch, Match, NeedMore };

// A key's line: where it starts and ends (before its line end), and its value.
struct KeyLine {
    qsizetype start = 0, end = 0;
    QByteArrayView value;
};

// Whether the key's text found at `at` is the key of a line of the section: at the line's
// start (blanks allowed), followed by blanks and "=", under a header of the section. content
// is what has been read so far; NeedMore when its end cuts the line before that is known.
Verdict examine(QByteArrayView content, bool complete, QByteArrayView section, QByteArrayView key,
                qsizetype at, KeyLine &found)
{
    const qsizetype first = markSize(content);
    const qsizetype start = lineStartOf(content, at, first);
    if (!isBlank(content.sliced(start, at - start)))
        return Verdict::NoMatch;
    qsizetype eq = at + key.size();
    while (eq < content.size() && (content[eq] == ' ' || content[eq] == '\t'))
        ++eq;
    const qsizetype end = lineEndOf(content, eq);
    if (end == content.size() && !complete)
        return Verdict::NeedMore;
    if (eq >= content.size() || content[eq] != '=')
        return Verdict::NoMatch;
    const auto name = sectionBefore(content, first, start);
    if (!name || !NameMatcher(section).matches(*name))
        return Verdict::NoMatch;
    found = {start, end, trimmed(content.sliced(eq + 1, end - eq - 1))};
    return Verdict::Match;
}

const void *findText(QByteArrayView content, qsizetype from, QByteArrayView key)
{
    if (content.size() - from < key.size())
        return nullptr;
    return ::memmem(content.data() + from, size_t(content.size() - from), key.data(), size_t(key.size()));
}

// Finds the key's text wherever it stands and examines each place found: a file of 100,000
// lines is passed over without looking at each of its lines.
std::optional<KeyLine> findBySearch(QByteArrayView content, QByteArrayView section, QByteArrayView key)
{
    KeyLine found;
    for (qsizetype from = markSize(content);;) {
        const void *hit = findText(content, from, key);
        if (!hit)
            return std::nullopt;
        const qsizetype at = static_cast<const char *>(hit) - content.data();
        if (examine(content, true, section, key, at, found) == Verdict::Match)
            return found;
        from = at + 1;
    }
}

// The same search while the file comes in, piece by piece, into one buffer: each piece is
// searched while it is still in the processor's cache, and the reading stops at the key.
ReadResult searchFile(const QByteArray &path, QByteArray &buffer, QByteArrayView section,
                      QByteArrayView key, std::optional<QString> &found)
{
    int fd = -1;
    if (const ReadResult opened = openSized(path, buffer, &fd); opened != ReadResult::Read)
        return opened;
    qsizetype used = 0, from = 0;
    bool complete = false;
    while (!complete) {
        if (used == buffer.size())
            buffer.resize(buffer.size() * 2 + Piece);
        const ssize_t n = ::read(fd, buffer.data() + used, size_t(qMin(Piece, buffer.size() - used)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return ReadResult::Failed;
        }
        used += n;
        complete = n == 0;
        const QByteArrayView content(buffer.constData(), used);
        from = qMax(from, markSize(content));
        bool waiting = false; // for the rest of a line the key was found on
        while (const void *hit = findText(content, from, key)) {
            const qsizetype at = static_cast<const char *>(hit) - content.data();
            KeyLine line;
            const Verdict verdict = examine(content, complete, section, key, at, line);
            if (verdict == Verdict::Match) {
                found = QString::fromUtf8(line.value);
                ::close(fd);
                return ReadResult::Read;
            }
            waiting = verdict == Verdict::NeedMore;
            if (waiting)
                break;
            from = at + 1;
        }
        // A key cut by the end of this piece is found again in the next.
        if (!waiting)
            from = qMax(from, used - key.size() + 1);
    }
    ::close(fd);
    return ReadResult::Read;
}

std::optional<QByteArrayView> findByWalk(QByteArrayView content, QByteArrayView section, QByteArrayView key)
{
    LineReader lines(content);
    SectionTracker tracker(section);
    const NameMatcher wanted(key);
    while (const auto line = lines.next()) {
        if (tracker.take(*line) || !tracker.inside())
            continue;
        const auto entry = keyValue(*line);
        if (entry && wanted.matches(entry->key))
            return entry->value;
    }
    return std::nullopt;
}

// ---- Writing -------------------------------------------------------------------------

// A file's lines as views into its original bytes, so lines a write does not change are
// written back byte for byte, and a large file is not copied line by line.
class Document {
public:
    explicit Document(QByteArray content) : m_original(std::move(content))
    {
        m_mark = QByteArrayView(m_original).first(markSize(m_original));
        LineReader reader(m_original);
        while (const auto line = reader.next())
            m_lines.push_back(*line);
    }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    const std::vector<QByteArrayView> &lines() const { return m_lines; }
    void replace(qsizetype index, QByteArray line) { m_lines[size_t(index)] = keep(std::move(line)); }
    void insert(qsizetype index, QByteArray line)
    {
        m_lines.insert(m_lines.begin() + index, keep(std::move(line)));
    }
    void append(QByteArray line) { m_lines.push_back(keep(std::move(line))); }

    // The mark the file started with stays; every line ends with CR LF.
    QByteArray text() const
    {
        qsizetype size = m_mark.size();
        for (QByteArrayView line : m_lines)
            size += line.size() + 2;
        QByteArray out(size, Qt::Uninitialized);
        char *to = out.data();
        const auto put = [&to](QByteArrayView bytes) {
            if (!bytes.isEmpty())
                std::memcpy(to, bytes.data(), size_t(bytes.size()));
            to += bytes.size();
        };
        put(m_mark);
        for (QByteArrayView line : m_lines) {
            put(line);
            put("\r\n");
        }
        return out;
    }

private:
    QByteArrayView keep(QByteArray line)
    {
        m_added.push_back(std::move(line));
        return m_added.back();
    }

    QByteArray m_original;
    QByteArrayView m_mark;
    std::vector<QByteArrayView> m_lines;
    std::list<QByteArray> m_added; // a list: its elements never move
};

// Where a write's entries go: the line of each key already in a section of the name, and the
// last non-blank line of the first such section (its header when empty) for the new ones.
struct Placement {
    std::vector<qsizetype> keyLines; // per entry; -1 when the key is not there
    qsizetype insertAfter = -1;      // -1 when there is no such section
};

// One walk for all entries: a rescheduling writes two keys into a file of many lines.
Placement place(const std::vector<QByteArrayView> &lines, QByteArrayView section,
                const std::vector<QByteArray> &keys)
{
    Placement at;
    at.keyLines.assign(keys.size(), -1);
    std::vector<NameMatcher> wanted;
    for (const QByteArray &key : keys)
        wanted.emplace_back(trimmed(key));
    size_t missing = keys.size();
    SectionTracker tracker(section);
    for (qsizetype i = 0; i < qsizetype(lines.size()) && missing > 0; ++i) {
        const QByteArrayView line = lines[size_t(i)];
        if (tracker.take(line)) {
            if (tracker.inside() && tracker.sectionsSeen() == 1)
                at.insertAfter = i;
            continue;
        }
        if (!tracker.inside())
            continue;
        if (tracker.sectionsSeen() == 1 && !isBlank(line))
            at.insertAfter = i;
        const auto entry = keyValue(line);
        if (!entry)
            continue;
        for (size_t k = 0; k < keys.size(); ++k) {
            if (at.keyLines[k] < 0 && wanted[k].matches(entry->key)) {
                at.keyLines[k] = i;
                --missing;
            }
        }
    }
    return at;
}

// Whether every line of content ends with CR LF, the last one too: the form every write
// leaves, in which the lines a write does not change come back byte for byte, so the few
// that change can be spliced into the bytes already read.
bool inWrittenForm(QByteArrayView content)
{
    const qsizetype first = markSize(content);
    const qsizetype size = content.size();
    if (size == first || content.back() != '\n')
        return false;
    const char *data = content.data();
    qsizetype crs = 0;
    for (qsizetype pos = first; pos < size; ++crs) {
        const void *hit = std::memchr(data + pos, '\r', size_t(size - pos));
        if (!hit)
            break;
        const qsizetype at = static_cast<const char *>(hit) - data;
        if (at + 1 >= size || data[at + 1] != '\n')
            return false;
        pos = at + 2;
    }
    return std::count(data + first, data + size, '\n') == crs;
}

// Where new keys go in a file in written form: after the last non-blank line of the first
// section of the name (its header when empty), as the line-by-line placing puts them.
// Nothing when there is no such section.
std::optional<qsizetype> insertionPoint(QByteArrayView content, QByteArrayView section)
{
    const qsizetype first = markSize(content);
    const NameMatcher wanted(trimmed(section));
    std::optional<qsizetype> body; // start of the first section's lines
    qsizetype end = content.size(); // and where they end: the next header line
    for (qsizetype from = first; from < content.size();) {
        const void *hit = std::memchr(content.data() + from, '[', size_t(content.size() - from));
        if (!hit)
            break;
        // Searching on from a line end finds the first "[" of each line: only it can open a header.
        const qsizetype at = static_cast<const char *>(hit) - content.data();
        const qsizetype start = lineStartOf(content, at, first);
        from = lineEndOf(content, at);
        if (!isBlank(content.sliced(start, at - start)))
            continue;
        const auto name = sectionName(content.sliced(start, from - start));
        if (!name)
            continue;
        if (body) {
            end = start;
            break;
        }
        if (wanted.matches(*name))
            body = from + 2;
    }
    if (!body)
        return std::nullopt;
    while (end > *body) {
        const qsizetype lineStart = lineStartOf(content, end - 2, first);
        if (!isBlank(content.sliced(lineStart, end - 2 - lineStart)))
            break;
        end = lineStart;
    }
    return end;
}

// A write made by splicing its lines into the bytes read, for a file in written form and keys
// that a byte search finds (every write of data.ini): a file of 100,000 lines is not taken
// apart line by line. The outer nothing: the write needs the line-by-line way.
std::optional<std::optional<QByteArray>> spliced(const QByteArray &content, const QByteArray &section,
                                                 const std::vector<QByteArray> &keys,
                                                 const std::vector<QByteArray> &lines, const QString &vacant,
                                                 QStringList *occupied)
{
    if (!std::all_of(keys.begin(), keys.end(), [](const QByteArray &k) { return searchable(trimmed(k)); })
        || !inWrittenForm(content))
        return std::nullopt;
    struct Splice {
        qsizetype start, end; // the bytes replaced; an insertion replaces none
        QByteArrayView text;
    };
    std::vector<Splice> splices;
    QByteArray insertion;
    for (size_t k = 0; k < keys.size(); ++k) {
        const auto line = findBySearch(content, trimmed(section), trimmed(keys[k]));
        if (occupied && line && QString::fromUtf8(line->value) != vacant) {
            occupied->append(QString::fromUtf8(keys[k]));
            continue;
        }
        if (!line)
            insertion += lines[k] + "\r\n";
        else if (content.sliced(line->start, line->end - line->start) != lines[k])
            splices.push_back({line->start, line->end, lines[k]});
    }
    if (!insertion.isEmpty()) {
        const auto at = insertionPoint(content, section);
        if (!at)
            insertion.prepend('[' + section + "]\r\n");
        splices.push_back({at.value_or(content.size()), at.value_or(content.size()), insertion});
    }
    if (splices.empty())
        return std::optional<std::optional<QByteArray>>(std::in_place); // nothing to write
    // New lines go before a changed line that starts where they are inserted.
    std::sort(splices.begin(), splices.end(), [](const Splice &a, const Splice &b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    qsizetype size = content.size();
    for (const Splice &s : splices)
        size += s.text.size() - (s.end - s.start);
    QByteArray out;
    out.reserve(size);
    qsizetype copied = 0;
    for (const Splice &s : splices) {
        out.append(content.constData() + copied, s.start - copied);
        out.append(s.text);
        copied = s.end;
    }
    out.append(content.constData() + copied, content.size() - copied);
    return std::optional<std::optional<QByteArray>>(std::in_place, std::move(out));
}

// Holds an exclusive advisory lock on "<file>.lock" for its lifetime.
class FileLock {
public:
    explicit FileLock(const QByteArray &file)
    {
        const QByteArray path = file + ".lock";
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The file a path finally names: a symbolic link is followed (also when its target does
// not exist yet), so a write replaces the target and leaves the link in place.
QByteArray linkTarget(QByteArray path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size())
            return path;
        target.truncate(n);
        if (!target.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            target.prepend(slash < 0 ? QByteArray("./") : path.left(slash + 1));
        }
        path = target;
    }
    return path;
}

bool writeWhole(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Writes content to temp, a new file beside its target, with the target's owner and
// permissions. The open file, or -1 when it could not be written (temp is then removed).
int writeBeside(const QByteArray &target, const QByteArray &temp, const QByteArray &content)
{
    struct stat old {};
    const bool hadFile = ::stat(target.constData(), &old) == 0;
    ::unlink(temp.constData());
    const int fd = ::open(temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    bool written = true;
    if (hadFile) {
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(fd, old.st_uid, old.st_gid); // possible for root only; best effort
        written = ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    if (!written || !writeWhole(fd, content)) {
        ::close(fd);
        ::unlink(temp.constData());
        return -1;
    }
    return fd;
}

// Now: the file and its name in the folder; Folder: only the name, the file having been
// flushed before; Later: neither, the disk catches up in its own time.
enum class Flush { Now, Folder, Later };

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// Flushes the new file as asked, closes it and renames it over target, which stays whole on
// failure.
bool renameInto(int fd, const QByteArray &temp, const QByteArray &target, Flush flush = Flush::Now)
{
    const bool synced = flush != Flush::Now || ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    if (flush == Flush::Later)
        return true;
    // The rename itself reaches the disk only with its folder.
    const int dirFd = ::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Writes content beside target and renames it over target; the old file stays whole on
// failure. The new file takes over the old one's owner and permissions.
bool replaceFile(const QByteArray &target, const QByteArray &content, Flush flush)
{
    const QByteArray temp = target + ".new";
    const int fd = writeBeside(target, temp, content);
    return fd >= 0 && renameInto(fd, temp, target, flush);
}

QByteArray oneLineEntry(const Profile::Entry &e)
{
    QString value = e.value;
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return e.key.toUtf8() + '=' + value.toUtf8();
}

// The keys and whole lines of a write; a key named twice is written once, with its last value.
struct EntryLines {
    std::vector<QByteArray> keys, lines;
};

EntryLines entryLines(const QList<Profile::Entry> &entries)
{
    EntryLines out;
    for (const Profile::Entry &e : entries) {
        const QByteArray key = e.key.toUtf8();
        const auto same = std::find_if(out.keys.begin(), out.keys.end(),
                                       [&](const QByteArray &k) { return sameName(trimmed(k), trimmed(key)); });
        if (same != out.keys.end()) {
            out.lines[size_t(same - out.keys.begin())] = oneLineEntry(e);
        } else {
            out.keys.push_back(key);
            out.lines.push_back(oneLineEntry(e));
        }
    }
    return out;
}

// The edit of a write of many entries: spliced where the file allows it, else line by line.
std::optional<QByteArray> withEntries(const QByteArray &content, const QByteArray &sectionName,
                                      const std::vector<QByteArray> &keys, const std::vector<QByteArray> &lines,
                                      const QString &vacant, QStringList *occupied)
{
    if (auto edited = spliced(content, sectionName, keys, lines, vacant, occupied))
        return *edited;
    Document doc(content);
    const Placement at = place(doc.lines(), trimmed(sectionName), keys);
    bool changed = false;
    std::vector<QByteArray> added;
    for (size_t k = 0; k < keys.size(); ++k) {
        const qsizetype line = at.keyLines[k];
        if (occupied && line >= 0) {
            const auto entry = keyValue(doc.lines()[size_t(line)]);
            if (entry && QString::fromUtf8(entry->value) != vacant) {
                occupied->append(QString::fromUtf8(keys[k]));
                continue;
            }
        }
        if (line < 0) {
            added.push_back(lines[k]);
        } else if (doc.lines()[size_t(line)] != QByteArrayView(lines[k])) {
            doc.replace(line, lines[k]);
            changed = true;
        }
    }
    if (!added.empty()) {
        changed = true;
        if (at.insertAfter < 0)
            doc.append('[' + sectionName + ']');
        qsizetype next = at.insertAfter < 0 ? qsizetype(doc.lines().size()) : at.insertAfter + 1;
        for (QByteArray &line : added)
            doc.insert(next++, std::move(line));
    }
    if (!changed)
        return std::nullopt;
    return doc.text();
}

// withEntries for entries that may name sections of their own, section by section in the
// order they first appear.
std::optional<QByteArray> withSectionEntries(const QByteArray &content, const QString &section,
                                             const QList<Profile::Entry> &entries, const QString &vacant,
                                             QStringList *occupied)
{
    QStringList sections;
    for (const Profile::Entry &e : entries) {
        const QString name = e.section.isEmpty() ? section : e.section;
        if (!sections.contains(name, Qt::CaseInsensitive))
            sections.append(name);
    }
    std::optional<QByteArray> edited;
    for (const QString &name : sections) {
        QList<Profile::Entry> inSection;
        for (const Profile::Entry &e : entries) {
            if ((e.section.isEmpty() ? section : e.section).compare(name, Qt::CaseInsensitive) == 0)
                inSection.append(e);
        }
        const EntryLines written = entryLines(inSection);
        if (auto next = withEntries(edited ? *edited : content, name.toUtf8(), written.keys, written.lines, vacant,
                                    occupied))
            edited = std::move(next);
    }
    return edited;
}

// What a write changed, when it is known: its entries, in the write's section unless an
// entry names its own.
struct Written {
    QByteArray section;
    QList<Profile::Entry> entries;
};

// The program's own recent writes per file, so that a reader of a file it has read before
// can follow what this program wrote since without reading the file again.
struct OwnWrite {
    std::optional<Profile::FileIdentity> before;
    Profile::FileIdentity after;
    std::optional<Written> written; // nothing: an edit of another kind
};

struct Journal {
    QMutex mutex;
    QHash<QByteArray, std::deque<OwnWrite>> files;
};

Journal &journal()
{
    static Journal j;
    return j;
}

// Called under the file's lock, right after the rename.
void remember(const QByteArray &target, const std::optional<Profile::FileIdentity> &before, const Written *written)
{
    const auto after = Profile::FileIdentity::ofPath(target);
    const QMutexLocker locker(&journal().mutex);
    std::deque<OwnWrite> &writes = journal().files[target];
    if (!after) {
        writes.clear();
        return;
    }
    writes.push_back({before, *after, written ? std::optional(*written) : std::nullopt});
    // A reader that fell further behind reads the file again.
    while (writes.size() > 64)
        writes.pop_front();
}

bool rewriteFile(const QString &file, const std::function<std::optional<QByteArray>(const QByteArray &)> &edit,
                 Flush flush, const Written *written = nullptr)
{
    const QByteArray target = linkTarget(QFile::encodeName(file));
    QDir().mkpath(QFileInfo(QFile::decodeName(target)).absolutePath());
    FileLock lock(target);
    if (!lock.held())
        return false;
    const auto before = Profile::FileIdentity::ofPath(target);
    QByteArray content;
    if (readWhole(target, content) == ReadResult::Failed)
        return false;
    const std::optional<QByteArray> edited = edit(content);
    if (!edited)
        return true;
    if (!replaceFile(target, *edited, flush))
        return false;
    remember(target, before, written);
    return true;
}

} // namespace

namespace Profile {

std::optional<QString> lookup(QByteArrayView content, const QString &section, const QString &key)
{
    const QByteArray sectionName = section.toUtf8();
    const QByteArray keyName = key.toUtf8();
    const QByteArrayView wantedSection = trimmed(sectionName);
    const QByteArrayView wantedKey = trimmed(keyName);
    if (searchable(wantedKey)) {
        const auto line = findBySearch(content, wantedSection, wantedKey);
        return line ? std::optional(QString::fromUtf8(line->value)) : std::nullopt;
    }
    const auto value = findByWalk(content, wantedSection, wantedKey);
    return value ? std::optional(QString::fromUtf8(*value)) : std::nullopt;
}

QString read(const QString &file, const QString &section, const QString &key,
             const QString &fallback)
{
    // One buffer, kept for the next read: a fresh one of some megabytes costs more in page
    // faults than the lookup itself.
    static thread_local QByteArray buffer;
    const QByteArray path = QFile::encodeName(file);
    const QByteArray sectionName = section.toUtf8();
    const QByteArray keyName = key.toUtf8();
    if (searchable(trimmed(keyName))) {
        std::optional<QString> found;
        if (searchFile(path, buffer, trimmed(sectionName), trimmed(keyName), found) != ReadResult::Read)
            return fallback;
        return found.value_or(fallback);
    }
    if (readWhole(path, buffer) != ReadResult::Read)
        return fallback;
    return lookup(buffer, section, key).value_or(fallback);
}

bool write(const QString &file, const QString &section, const QString &key, const QString &value)
{
    return writeMany(file, section, {{key, value, {}}});
}

bool writeMany(const QString &file, const QString &section, const QList<Entry> &entries)
{
    return writeManyWhereFree(file, section, entries, QString(), nullptr);
}

bool writeManyWhereFree(const QString &file, const QString &section, const QList<Entry> &entries,
                        const QString &vacant, QStringList *occupied)
{
    const QByteArray sectionName = section.toUtf8();
    // Where occupied keys are passed over, which entries went in is not followed.
    const Written what{sectionName, entries};
    return rewriteFile(
        file,
        [&](const QByteArray &content) {
            return withSectionEntries(content, section, entries, vacant, occupied);
        },
        Flush::Now, occupied ? nullptr : &what);
}

bool writeWhereUnchanged(const QString &file, const QString &section, const QList<Change> &changes,
                         const QString &vacant, QStringList *refused)
{
    const QByteArray sectionName = section.toUtf8();
    // The entries that went in are known once the edit has looked at the file.
    Written what{sectionName, {}};
    return rewriteFile(
        file,
        [&](const QByteArray &content) -> std::optional<QByteArray> {
            QList<Entry> entries;
            // A later change of the same key sees what an earlier one made of it.
            QHash<QString, QString> made;
            for (const Change &c : changes) {
                const QString name = c.key.trimmed().toLower();
                const QString now = made.contains(name) ? made.value(name) : lookup(content, section, c.key).value_or(vacant).trimmed();
                if (now == c.value.trimmed())
                    continue;
                if (now == c.expected.trimmed()) {
                    entries.append({c.key, c.value, {}});
                    made.insert(name, c.value.trimmed());
                } else if (refused) {
                    refused->append(c.key);
                }
            }
            if (entries.isEmpty())
                return std::nullopt;
            what.entries = entries;
            const EntryLines written = entryLines(entries);
            return withEntries(content, sectionName, written.keys, written.lines, QString(), nullptr);
        },
        Flush::Now, &what);
}

bool rewrite(const QString &file, const std::function<std::optional<QByteArray>(const QByteArray &)> &edit)
{
    return rewriteFile(file, edit, Flush::Now);
}

bool writeUnflushed(const QString &file, const QString &section, const QString &key, const QString &value)
{
    const EntryLines written = entryLines({{key, value, {}}});
    const QByteArray sectionName = section.toUtf8();
    const Written what{sectionName, {{key, value, {}}}};
    return rewriteFile(
        file,
        [&](const QByteArray &content) {
            return withEntries(content, sectionName, written.keys, written.lines, QString(), nullptr);
        },
        Flush::Later, &what);
}

std::optional<QList<Entry>> ownChanges(const QString &file, const QString &section,
                                       const std::optional<FileIdentity> &from, const std::optional<FileIdentity> &to)
{
    const QByteArray target = linkTarget(QFile::encodeName(file));
    const QByteArray wanted = section.toUtf8();
    QList<Entry> entries;
    std::optional<FileIdentity> at = from;
    const QMutexLocker locker(&journal().mutex);
    const std::deque<OwnWrite> &writes = journal().files[target];
    while (at != to) {
        const auto next = std::find_if(writes.begin(), writes.end(), [&](const OwnWrite &w) { return w.before == at; });
        if (!to || next == writes.end() || !next->written)
            return std::nullopt;
        for (const Entry &e : next->written->entries) {
            const QByteArray in = e.section.isEmpty() ? next->written->section : e.section.toUtf8();
            if (sameName(trimmed(in), trimmed(wanted)))
                entries.append(e);
        }
        at = next->after;
    }
    return entries;
}

bool flush(const QString &file)
{
    const QByteArray target = linkTarget(QFile::encodeName(file));
    const int fd = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    const int dirFd = ::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool dirSynced = dirFd >= 0 && ::fsync(dirFd) == 0;
    if (dirFd >= 0)
        ::close(dirFd);
    return synced && dirSynced;
}


void removeLeftover(const QString &file)
{
    const QByteArray target = linkTarget(QFile::encodeName(file));
    const QByteArray leftovers[] = {target + ".new", target + ".next"};
    if (std::none_of(std::begin(leftovers), std::end(leftovers),
                     [](const QByteArray &path) { return ::access(path.constData(), F_OK) == 0; }))
        return;
    FileLock lock(target);
    if (lock.held()) {
        for (const QByteArray &path : leftovers)
            ::unlink(path.constData());
    }
}

FileIdentity FileIdentity::of(const struct stat &st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
            st.st_ctim.tv_nsec};
}

std::optional<FileIdentity> FileIdentity::ofPath(const QByteArray &path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 ? std::optional(of(st)) : std::nullopt;
}

PreparedWrite::PreparedWrite(const QString &file, const QString &section, const QList<Entry> &entries)
{
    const QByteArray target = linkTarget(QFile::encodeName(file));
    const QByteArray next = target + ".next";
    FileLock lock(target);
    QByteArray content;
    if (!lock.held() || readWhole(target, content) != ReadResult::Read)
        return;
    const auto base = FileIdentity::ofPath(target);
    const auto edited = withSectionEntries(content, section, entries, QString(), nullptr);
    if (!base || !edited)
        return;
    const int fd = writeBeside(target, next, *edited);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(next.constData());
        }
        return;
    }
    // On the disk now, while nothing waits for it: the commit only renames it.
    if (::fsync(fd) != 0) {
        ::close(fd);
        ::unlink(next.constData());
        return;
    }
    m_fd = fd;
    m_target = target;
    m_base = *base;
    m_prepared = FileIdentity::of(st);
    m_section = section.toUtf8();
    m_entries = entries;
}

PreparedWrite::~PreparedWrite()
{
    discard();
}

bool PreparedWrite::commit()
{
    if (m_fd < 0)
        return false;
    const QByteArray next = m_target + ".next";
    FileLock lock(m_target);
    if (!lock.held())
        return false;
    const auto prepared = FileIdentity::ofPath(next);
    const bool ours = prepared && prepared->sameFile(m_prepared);
    // Written meanwhile, or the prepared file removed or replaced: it no longer fits.
    if (!ours || FileIdentity::ofPath(m_target) != std::optional(m_base)) {
        if (ours)
            ::unlink(next.constData());
        ::close(std::exchange(m_fd, -1));
        return false;
    }
    if (!renameInto(std::exchange(m_fd, -1), next, m_target, Flush::Folder))
        return false;
    const Written what{m_section, m_entries};
    remember(m_target, m_base, &what);
    return true;
}

void PreparedWrite::discard()
{
    if (m_fd < 0)
        return;
    const QByteArray next = m_target + ".next";
    FileLock lock(m_target);
    const auto prepared = FileIdentity::ofPath(next);
    if (lock.held() && prepared && prepared->sameFile(m_prepared))
        ::unlink(next.constData());
    ::close(std::exchange(m_fd, -1));
}

} // namespace Profile
