/*
 * Derives every path from environment variables and the executable's location: per-user folders
 * come from VOCADIA_HOME and the XDG variables, and programs and delivered files are looked for
 * beside the executable first, then under an install root one or two levels above it.
 * ensureProgramFolder fills the per-user folder with missing delivered files.
 */
#include "settings/paths.h"

#include "settings/mod_clock.h"
#include "store/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Paths {

QString programFolder()
{
    const QString home = qEnvironmentVariable("VOCADIA_HOME");
    // An empty VOCADIA_HOME counts as unset.
    return home.isEmpty() ? WindowsDir() + QStringLiteral("/vocadia") : home;
}

QString configFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : xdg;
}

QString inProgramFolder(const QString &name)
{
    return programFolder() + u'/' + name;
}

QString dataFile()
{
    return inProgramFolder(QStringLiteral("data.ini"));
}

QString characterFolder()
{
    return WindowsDir() + QStringLiteral("/msagent/chars");
}

static QString executableFolder()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

// In the build tree everything sits beside the executable (bin/, bin/data/); an installed
// tree keeps the program in bin/, the companions in libexec/vocadia/ and the delivered files
// in share/vocadia/. The companions ask the same questions from libexec/vocadia/.
static QString installRoot()
{
    const QDir exe(executableFolder());
    const QString path = exe.absolutePath();
    // e.g. /usr/libexec/vocadia and /usr/bin both give the root /usr.
    if (path.endsWith(QLatin1String("/libexec/vocadia")))
        return QDir::cleanPath(path + QStringLiteral("/../.."));
    return QDir::cleanPath(path + QStringLiteral("/.."));
}

static QString firstExisting(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    // When no candidate exists, the first is returned anyway, so the result is never empty.
    return candidates.first();
}

QString companionProgram(const QString &name)
{
    // Tests run from their own folder; VOCADIA_BIN_DIR points them at the built programs.
    const QString override = qEnvironmentVariable("VOCADIA_BIN_DIR");
    // VOCADIA_BIN_DIR wins even when the named file is absent there.
    if (!override.isEmpty())
        return override + u'/' + name;
    return firstExisting({executableFolder() + u'/' + name,
                          installRoot() + QStringLiteral("/libexec/vocadia/") + name});
}

QString calendarProgram()
{
    return firstExisting({executableFolder() + QStringLiteral("/vocadia"),
                          installRoot() + QStringLiteral("/bin/vocadia")});
}

QString deliveredDataFolder()
{
    const QString override = qEnvironmentVariable("VOCADIA_DATA_DIR");
    if (!override.isEmpty())
        return override;
    const QString beside = executableFolder() + QStringLiteral("/data");
    // A data folder beside the executable marks the build tree.
    if (QFileInfo(beside).isDir())
        return beside;
    return installRoot() + QStringLiteral("/share/vocadia");
}

QString iconFile()
{
    const QString installed = installRoot() + QStringLiteral("/share/icons/hicolor/scalable/apps/vocadia.svg");
    if (QFileInfo::exists(installed))
        return installed;
    const QString built = deliveredDataFolder() + QStringLiteral("/vocadia.svg");
    return QFileInfo::exists(built) ? built : QString();
}

void ensureProgramFolder()
{
    const QString folder = programFolder();
    QDir().mkpath(folder);
    Profile::removeLeftover(dataFile());
    const QDir delivered(deliveredDataFolder());
    for (const QString &name : {QStringLiteral("instructions.txt"), QStringLiteral("max.acs")}) {
        const QString target = folder + u'/' + name;
        // Existing copies are never overwritten, so the user's edits survive; a file missing from
        // the delivered folder is skipped.
        if (!QFileInfo::exists(target) && delivered.exists(name))
            QFile::copy(delivered.filePath(name), target);
    }
}

bool exactFileExists(const QString &folder, const QString &name)
{
    // Empty names and names with a slash are refused, so only a direct child of folder can match.
    if (name.isEmpty() || name.contains(u'/'))
        return false;
    const QDir dir(folder);
    // The name filter may match by wildcard or without regard to case; contains() then demands the
    // exact spelling, so Max.acs on disk does not satisfy max.acs.
    return dir.entryList({name}, QDir::Files | QDir::Hidden, QDir::NoSort).contains(name)
        && QFileInfo(dir.filePath(name)).isFile();
}

} // namespace Paths
