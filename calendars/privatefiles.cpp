/*
 * Creates the folder and any missing parents, then limits it to its owner; only a failed creation
 * returns false.
 */
#include "calendars/privatefiles.h"

#include <QDir>
#include <QFile>

namespace Calendars {

bool makePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

} // namespace Calendars
