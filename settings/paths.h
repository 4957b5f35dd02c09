#pragma once
// Where the program's files are: the per-user program folder ($VOCADIA_HOME, default
// $XDG_DATA_HOME/vocadia) with data.ini, skins/ and the delivered files, and the companion
// programs beside the vocadia executable.

#include <QString>

namespace Paths {

QString programFolder();
// $XDG_CONFIG_HOME (default ~/.config): settings, the autostart entry.
QString configFolder();
// Program folder + "/" + name.
QString inProgramFolder(const QString &name);
QString dataFile();
// The character folder: WindowsDir() + "/msagent/chars".
QString characterFolder();
// A companion program (vocadia-reboot, vocadia-skins, vocadia-agent, vocadia-speech):
// beside the running executable in the build tree, in libexec/vocadia/ once installed.
QString companionProgram(const QString &name);
// The vocadia executable itself, found from a companion program as well.
QString calendarProgram();
// Where the files delivered with the program are: data/ beside the executable in the build
// tree, share/vocadia/ once installed.
QString deliveredDataFolder();
// The program's scalable icon, or empty when neither tree holds it.
QString iconFile();
// Creates the program folder, copies the delivered files into it when missing, and removes
// what a crash in the middle of a write of data.ini left behind.
void ensureProgramFolder();

// The directory lookup of the original platform: true when folder holds an entry named
// exactly name (case-sensitive) that is a regular file.
bool exactFileExists(const QString &folder, const QString &name);

} // namespace Paths
