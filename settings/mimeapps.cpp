#include "settings/mimeapps.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QStringList>

namespace MimeApps {

namespace {

using Group = QHash<QString, QString>;

// The groups of a desktop entry or a mimeapps.list file; only what the lookup needs.
QHash<QString, Group> readKeyFile(const QString &path)
{
    QHash<QString, Group> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // The first value of a key counts, as in every reader of these files.
        if (equals > 0 && !group.isEmpty() && !groups[group].contains(line.left(equals).trimmed()))
            groups[group].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return groups;
}

QStringList idsOf(const QString &value)
{
    return value.split(u';', Qt::SkipEmptyParts);
}

// The file of an installed desktop entry: "foo-bar.desktop" may also lie in the subfolder
// foo/ as bar.desktop. The first applications folder that holds it wins.
QString entryFile(const QString &desktopId)
{
    if (desktopId.isEmpty() || desktopId.contains(u'/') || !desktopId.endsWith(QLatin1String(".desktop")))
        return {};
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString &folder : folders) {
        QStringList candidates{desktopId};
        for (qsizetype dash = desktopId.indexOf(u'-'); dash > 0; dash = desktopId.indexOf(u'-', dash + 1)) {
            QString nested = desktopId;
            nested[dash] = u'/';
            candidates << nested;
        }
        for (const QString &candidate : candidates) {
            const QString path = folder + u'/' + candidate;
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

bool installed(const QString &desktopId)
{
    const QString file = entryFile(desktopId);
    if (file.isEmpty())
        return false;
    const Group entry = readKeyFile(file).value(QStringLiteral("Desktop Entry"));
    return entry.value(QStringLiteral("Hidden")) != u"true";
}

// The mimeapps.list files in the order they count: the desktop's own list before the
// general one in each folder, the user's configuration first, the system's data last.
QStringList listFiles()
{
    QStringList desktops;
    for (const QString &name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << name.toLower();
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders += QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    QStringList files;
    for (const QString &folder : folders) {
        for (const QString &desktop : desktops)
            files << folder + u'/' + desktop + QStringLiteral("-mimeapps.list");
        files << folder + QStringLiteral("/mimeapps.list");
    }
    return files;
}

} // namespace

QString defaultApplication(const QString &mimeType)
{
    const QStringList files = listFiles();
    QList<QHash<QString, Group>> lists;
    for (const QString &file : files)
        lists << readKeyFile(file);

    for (const auto &list : lists) {
        for (const QString &id : idsOf(list.value(QStringLiteral("Default Applications")).value(mimeType))) {
            if (installed(id))
                return id;
        }
    }
    // No default named: the first application associated with the type that no list removed.
    QStringList removed;
    for (const auto &list : lists) {
        removed += idsOf(list.value(QStringLiteral("Removed Associations")).value(mimeType));
        for (const QString &id : idsOf(list.value(QStringLiteral("Added Associations")).value(mimeType))) {
            if (!removed.contains(id) && installed(id))
                return id;
        }
    }
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const Group cache = readKeyFile(folder + QStringLiteral("/mimeinfo.cache")).value(QStringLiteral("MIME Cache"));
        for (const QString &id : idsOf(cache.value(mimeType))) {
            if (!removed.contains(id) && installed(id))
                return id;
        }
    }
    return {};
}

bool runsInTerminal(const QString &desktopId)
{
    const QString file = entryFile(desktopId);
    return !file.isEmpty()
        && readKeyFile(file).value(QStringLiteral("Desktop Entry")).value(QStringLiteral("Terminal")) == u"true";
}

} // namespace MimeApps
