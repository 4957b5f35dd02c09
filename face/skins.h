#pragma once
// The six calendar skins: GIF pictures in the program folder's skins/ folder, written there
// by the skin installer (vocadia-skins).

#include <QString>
#include <QStringList>

namespace Skins {

// In the order the colour window lists them.
inline const QStringList Names = {QStringLiteral("red"), QStringLiteral("yellow"), QStringLiteral("green"),
                                  QStringLiteral("black"), QStringLiteral("pink"), QStringLiteral("blue")};
inline const QString DefaultName = QStringLiteral("black");
inline const QString InstallerProgram = QStringLiteral("vocadia-skins");

// Program folder + "/skins".
QString folder();

// A name typed by the user may hold anything; one that could reach outside the skins
// folder (a path separator, "..") or is empty has no file.
bool isSafeName(const QString &name);

// The picture file of a skin, or an empty text for a name that has none.
QString file(const QString &name);

// The start-up check: the folder holds exactly name + ".gif" (letter case counts).
bool filePresent(const QString &name);

} // namespace Skins
