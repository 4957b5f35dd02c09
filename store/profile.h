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
};

// Writes every entry into [section] of file in one replacement of the file: after a crash
// either all of them are there or none is (a rescheduling's new key and its retired old key).
bool writeMany(const QString &file, const QString &section, const QList<Entry> &entries);

// As writeMany, but an entry whose key already holds a value other than `vacant` is left as
// it is and its key added to *occupied: an import never overwrites what is there, and the
// check and the write happen under the same lock.
bool writeManyWhereFree(const QString &file, const QString &section, const QList<Entry> &entries,
                        const QString &vacant, QStringList *occupied);

// Under the lock, hands the file's content (empty when there is no file) to edit and
// replaces the file with what edit returns; nothing returned leaves the file as it is.
// False when the file could not be read or replaced; the old file then stays whole.
bool rewrite(const QString &file, const std::function<std::optional<QByteArray>(const QByteArray &)> &edit);

// Removes the "<file>.new" a crash during a write left behind. Takes the lock, so a write
// of a second copy running at the same moment is not disturbed.
void removeLeftover(const QString &file);

} // namespace Profile
