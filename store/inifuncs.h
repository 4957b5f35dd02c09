#pragma once
// The two profile functions every user of data.ini goes through.

#include <QString>

// The value of key in [section] of file, or fallback. The whole value is returned: a cut
// value would be written back shortened by the rescheduling and lose its text and mark.
QString GetINI(const QString &file, const QString &section, const QString &key,
               const QString &fallback);

// Writes key=value into [section] of file (CR and LF become blanks). Returns false when the
// write failed; the file then stays as it was.
bool WriteINI(const QString &file, const QString &section, const QString &key, const QString &value);
