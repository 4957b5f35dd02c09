#pragma once
// The per-user settings store: one INI file per application name in
// $XDG_CONFIG_HOME/vocadia, read and written by the profile functions of store/. A file's
// content is kept in memory and read again whenever its size, times or inode change, so a
// value written by hand or by a second running copy is still seen at the next read; every
// write is immediate and atomic.

#include <QString>

QString GetSetting(const QString &application, const QString &section, const QString &key,
                   const QString &fallback);
// Returns false when the value could not be stored; the old value is then kept.
bool SaveSetting(const QString &application, const QString &section, const QString &key,
                 const QString &value);

// The program's own settings: application "Calendar", section "data" ("Data" is the same).
namespace Settings {
inline const QString Application = QStringLiteral("Calendar");
QString get(const QString &key, const QString &fallback);
bool save(const QString &key, const QString &value);
// A flag read as the program reads flags: exactly "True", case and all.
bool isTrue(const QString &key, const QString &fallback);
bool isFalse(const QString &key, const QString &fallback);
QString storeFile(const QString &application);
} // namespace Settings
