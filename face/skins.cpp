/*
 * Maps a skin name to its GIF in the program's skins folder and refuses any name that could lead
 * outside that folder or has no file: an empty name, a slash of either kind, "..", or a control
 * character.
 */
#include "face/skins.h"

#include "settings/paths.h"

namespace Skins {

QString folder()
{
    return Paths::inProgramFolder(QStringLiteral("skins"));
}

bool isSafeName(const QString &name)
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString file(const QString &name)
{
    return isSafeName(name) ? folder() + u'/' + name + QStringLiteral(".gif") : QString();
}

bool filePresent(const QString &name)
{
    return isSafeName(name) && Paths::exactFileExists(folder(), name + QStringLiteral(".gif"));
}

} // namespace Skins
