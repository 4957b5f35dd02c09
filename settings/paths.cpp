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

QString companionProgram(const QString &name)
{
    // Tests run from their own folder; VOCADIA_BIN_DIR points them at the built programs.
    const QString override = qEnvironmentVariable("VOCADIA_BIN_DIR");
    return (override.isEmpty() ? executableFolder() : override) + u'/' + name;
}

QString deliveredDataFolder()
{
    const QString override = qEnvironmentVariable("VOCADIA_DATA_DIR");
    if (!override.isEmpty())
        return override;
    const QString beside = executableFolder() + QStringLiteral("/data");
    if (QFileInfo(beside).isDir())
        return beside;
    return QDir::cleanPath(executableFolder() + QStringLiteral("/../share/vocadia"));
}

void ensureProgramFolder()
{
    const QString folder = programFolder();
    QDir().mkpath(folder);
    Profile::removeLeftover(dataFile());
    const QDir delivered(deliveredDataFolder());
    for (const QString &name : {QStringLiteral("instructions.txt"), QStringLiteral("max.acs")}) {
        const QString target = folder + u'/' + name;
        if (!QFileInfo::exists(target) && delivered.exists(name))
            QFile::copy(delivered.filePath(name), target);
    }
}

bool exactFileExists(const QString &folder, const QString &name)
{
    if (name.isEmpty() || name.contains(u'/'))
        return false;
    const QDir dir(folder);
    return dir.entryList({name}, QDir::Files | QDir::Hidden, QDir::NoSort).contains(name)
        && QFileInfo(dir.filePath(name)).isFile();
}

} // namespace Paths
