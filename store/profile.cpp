#include "store/profile.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <QDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Lines are kept as raw bytes so that a write never re-encodes lines it did not change.
QByteArrayList splitLines(const QByteArray &content)
{
    QByteArrayList lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// The name of a section header line, or a null array when the line is no header.
QByteArray sectionName(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.size() < 2 || trimmed.front() != '[')
        return {};
    const qsizetype close = trimmed.indexOf(']');
    if (close < 0)
        return {};
    QByteArray name = trimmed.mid(1, close - 1).trimmed();
    if (name.isNull())
        name = QByteArray("");
    return name;
}

bool isAscii(const QByteArray &text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Names compare without regard to case; ASCII names (all the program uses) compare as bytes,
// which keeps a lookup in a large file cheap.
bool sameName(const QByteArray &a, const QByteArray &b)
{
    if (a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    if (isAscii(a) && isAscii(b))
        return false;
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// The key part of a key=value line, or a null array when the line holds no "=".
QByteArray keyName(const QByteArray &line)
{
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return {};
    QByteArray key = line.left(eq).trimmed();
    if (key.isNull())
        key = QByteArray("");
    return key;
}

struct Located {
    qsizetype sectionLine = -1; // header line of the section, -1 when absent
    qsizetype keyLine = -1;     // line of the key inside the section, -1 when absent
    qsizetype lastEntry = -1;   // last non-blank line of the section (the header when empty)
};

Located locate(const QByteArrayList &lines, const QString &sectionText, const QString &keyText)
{
    const QByteArray section = sectionText.trimmed().toUtf8();
    const QByteArray key = keyText.trimmed().toUtf8();
    Located at;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray header = sectionName(lines[i]);
        if (!header.isNull()) {
            if (inSection)
                break; // only the first section of that name counts
            if (sameName(header, section)) {
                inSection = true;
                at.sectionLine = i;
                at.lastEntry = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!lines[i].trimmed().isEmpty())
            at.lastEntry = i;
        if (at.keyLine < 0) {
            const QByteArray name = keyName(lines[i]);
            if (!name.isNull() && sameName(name, key))
                at.keyLine = i;
        }
    }
    return at;
}

// Holds an exclusive advisory lock on "<file>.lock" for its lifetime.
class FileLock {
public:
    explicit FileLock(const QString &file)
    {
        const QByteArray path = QFile::encodeName(file + QStringLiteral(".lock"));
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

// Writes content beside file and renames it over file; the old file stays whole on failure.
bool replaceFile(const QString &file, const QByteArray &content)
{
    const QByteArray target = QFile::encodeName(file);
    const QByteArray temp = QFile::encodeName(file + QStringLiteral(".new"));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = writeWhole(fd, content) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

} // namespace

namespace Profile {

QString read(const QString &file, const QString &section, const QString &key,
             const QString &fallback)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return fallback;
    const QByteArrayList lines = splitLines(f.readAll());
    const Located at = locate(lines, section, key);
    if (at.keyLine < 0)
        return fallback;
    const QByteArray &line = lines[at.keyLine];
    return QString::fromUtf8(line.mid(line.indexOf('=') + 1));
}

bool write(const QString &file, const QString &section, const QString &key, const QString &value)
{
    return writeMany(file, section, {{key, value}});
}

bool writeMany(const QString &file, const QString &section, const QList<Entry> &entries)
{
    return writeManyWhereFree(file, section, entries, QString(), nullptr);
}

bool writeManyWhereFree(const QString &file, const QString &section, const QList<Entry> &entries,
                        const QString &vacant, QStringList *occupied)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    FileLock lock(file);
    if (!lock.held())
        return false;

    QByteArrayList lines;
    QFile f(file);
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly))
            return false;
        lines = splitLines(f.readAll());
        f.close();
    }

    bool changed = false;
    for (const Entry &e : entries) {
        QString oneLine = e.value;
        oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QByteArray entry = e.key.toUtf8() + '=' + oneLine.toUtf8();

        const Located at = locate(lines, section, e.key);
        if (at.keyLine >= 0 && occupied) {
            const QByteArray &line = lines[at.keyLine];
            if (QString::fromUtf8(line.mid(line.indexOf('=') + 1)) != vacant) {
                occupied->append(e.key);
                continue;
            }
        }
        if (at.keyLine >= 0) {
            if (lines[at.keyLine] == entry)
                continue;
            lines[at.keyLine] = entry;
        } else if (at.sectionLine >= 0) {
            lines.insert(at.lastEntry + 1, entry);
        } else {
            lines.append('[' + section.toUtf8() + ']');
            lines.append(entry);
        }
        changed = true;
    }
    if (!changed)
        return true;
    return replaceFile(file, lines.join("\r\n") + "\r\n");
}

} // namespace Profile
