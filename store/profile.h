#pragma once
// Profile-format (INI) files, read and written the way the desktop's own profile functions
// do: section and key names compare without regard to case, blanks around names and values
// are not part of them, sections of the same name are one section, the first match wins, a
// key keeps its line when its value changes, a new key goes to the end of the first section
// of its name, and a missing section or file is created. How the text is taken apart (line
// ends, byte-order mark) is in store/profiletext.h. Written lines end with CR LF; lines a
// write does not change keep their bytes.
//
// Every write holds an exclusive lock (a ".lock" file beside the profile) around its
// read-modify-write, writes the new content to "<file>.new" in the same folder, flushes it
// to disk and renames it over the old file: a crash, a full disk or a second running copy
// never leaves a half-written or mixed file. The new file gets the old one's permissions,
// and a symbolic link is written through to its target, so the link stays a link.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct stat;

namespace Profile {

// The value of key in [section] of file, whole; fallback when the file, the section or
// the key is missing.
QString read(const QString &file, const QString &section, const QString &key,
             const QString &fallback);

// The same lookup in a file's content already in memory. It stops at the key and copies
// no line: a data.ini of 100,000 lines is looked up every minute.
std::optional<QString> lookup(QByteArrayView content, const QString &section, const QString &key);

// Writes key=value into [section] of file. CR and LF in value become blanks, so a value
// is always one line. Returns false, leaving the old file untouched, when the write failed.
bool write(const QString &file, const QString &section, const QString &key, const QString &value);

struct Entry {
    QString key;
    QString value;
    QString section; // empty: the section the write names
};

// Writes every entry into [section] of file (or into the entry's own section) in one
// replacement of the file: after a crash either all of them are there or none is (a
// rescheduling's new key and its retired old key).
bool writeMany(const QString &file, const QString &section, const QList<Entry> &entries);

// As writeMany, but an entry whose key already holds a value other than `vacant` is left as
// it is and its key added to *occupied: an import never overwrites what is there, and the
// check and the write happen under the same lock.
bool writeManyWhereFree(const QString &file, const QString &section, const QList<Entry> &entries,
                        const QString &vacant, QStringList *occupied);

// A change of one key made only where the key still holds what the caller last saw.
struct Change {
    QString key;
    QString expected;   // the value seen; `vacant` stands for a missing key
    QString value;
};

// Makes, in one replacement of the file under its lock, every change whose key still holds
// its expected value (or holds its new value already: nothing to do). The keys of the other
// changes, whose value someone else changed meanwhile, go to *refused and stay as they are.
// Values compare without the blanks around them, as a keyed read returns them.
bool writeWhereUnchanged(const QString &file, const QString &section, const QList<Change> &changes,
                         const QString &vacant, QStringList *refused);

// As write, but the new file is renamed into place without waiting for the disk: for a value
// that a flushed write made right after carries to the disk with it (see its caller).
bool writeUnflushed(const QString &file, const QString &section, const QString &key, const QString &value);
// Waits until file and its name in its folder are on the disk. False when that failed.
bool flush(const QString &file);

// Under the lock, hands the file's content (empty when there is no file) to edit and
// replaces the file with what edit returns; nothing returned leaves the file as it is.
// False when the file could not be read or replaced; the old file then stays whole.
bool rewrite(const QString &file, const std::function<std::optional<QByteArray>(const QByteArray &)> &edit);

// What tells one version of a file from another without reading it: every write renames a
// new file into place, and an edit in place changes its times.
struct FileIdentity {
    quint64 device = 0, inode = 0;
    qint64 size = 0;
    qint64 modifiedS = 0, modifiedNs = 0, changedS = 0, changedNs = 0;
    bool operator==(const FileIdentity &) const = default;
    bool sameFile(const FileIdentity &o) const { return device == o.device && inode == o.inode; }
    static FileIdentity of(const struct stat &st);
    static std::optional<FileIdentity> ofPath(const QByteArray &path);
};

// A writeMany made ahead of the moment it counts: the new content is put into "<file>.next"
// and flushed to the disk while nothing waits for it, and commit() later only renames it over
// the file, under the lock, as long as the file is still the one the content was made from.
// The file itself is not touched before the commit; the prepared copy is removed when the
// object goes without a commit.
class PreparedWrite {
public:
    PreparedWrite() = default;
    PreparedWrite(const QString &file, const QString &section, const QList<Entry> &entries);
    ~PreparedWrite();
    PreparedWrite(const PreparedWrite &) = delete;
    PreparedWrite &operator=(const PreparedWrite &) = delete;

    bool isPrepared() const { return m_fd >= 0; }
    // True when the prepared content replaced the file. False, with the file as it was, when
    // nothing is prepared, the file changed since, or the replacement failed: the caller then
    // writes the usual way.
    bool commit();
    void discard();

private:
    int m_fd = -1;
    QByteArray m_target;
    FileIdentity m_base, m_prepared;
    QByteArray m_section;
    QList<Entry> m_entries;
};

// What this program itself wrote into [section] of file between two versions of it, in the
// order written: a reader that knows the file as it was at `from` learns what changed up to
// `to` without reading it. Nothing when another program or another kind of edit changed the
// file in between (or the file is gone): then it has to be read.
std::optional<QList<Entry>> ownChanges(const QString &file, const QString &section,
                                       const std::optional<FileIdentity> &from, const std::optional<FileIdentity> &to);

// Removes the "<file>.new" a crash during a write left behind, and a "<file>.next" prepared
// and never committed. Takes the lock, so a write of a second copy running at the same moment
// is not disturbed.
void removeLeftover(const QString &file);

} // namespace Profile
