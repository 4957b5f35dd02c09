#pragma once
// Profile-format (INI) files, read and written line by line the way the desktop's own
// profile functions do: section and key names compare without regard to case, the first
// match wins, a key keeps its line when its value changes, a new key goes to the end of
// its section, and a missing section or file is created. Lines end with CR LF.
//
// Every write holds an exclusive lock (a ".lock" file beside the profile) around its
// read-modify-write, writes the new content to a temporary file in the same folder,
// flushes it to disk and renames it over the old file: a crash, a full disk or a second
// running copy never leaves a half-written or mixed file.

#include <QList>
#include <QString>
#include <QStringList>

namespace Profile {

// The value of key in [section] of file, whole; fallback when the file, the section or
// the key is missing.
QString read(const QString &file, const QString &section, const QString &key,
             const QString &fallback);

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

} // namespace Profile
