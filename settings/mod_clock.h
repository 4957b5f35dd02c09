#pragma once
// Small platform helpers: the start-with-the-desktop entry, the user's data folder and a
// pause that keeps serving events.

#include <QString>

#include <cstdint>

// Hive handles as the program names them; only the run entry of HKEY_LOCAL_MACHINE maps to
// the desktop's autostart folder, other keys live in a small per-user file.
inline constexpr std::uint32_t HKEY_CURRENT_USER = 0x80000001u;
inline constexpr std::uint32_t HKEY_LOCAL_MACHINE = 0x80000002u;
inline const QString RunKeyPath = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString RunValueName = QStringLiteral("Vocadia");

QString RegRead(std::uint32_t hive, const QString &keypath, const QString &valuename,
                const QString &fallback = QString());
void RegWrite(std::uint32_t hive, const QString &keypath, const QString &valuename, const QString &text);

// $XDG_DATA_HOME (default ~/.local/share), without a trailing slash.
QString WindowsDir();

// Waits `seconds` (0 to 255) of elapsed time while events and timers go on being served.
// With the clock set by a test, the clock is moved on instead of waiting.
void Pause(int seconds);

// The autostart entry's file, $XDG_CONFIG_HOME/autostart/vocadia.desktop.
QString autostartFile();
// The entry `existing` (empty for a new file) with Exec set to value, the icon named, and
// switched on, or off for the empty value; keys the program does not own are kept.
QString rewriteAutostartEntry(const QString &existing, const QString &value);
