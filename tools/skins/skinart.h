#pragma once
// The six calendar skins, drawn by the installer: 250 × 215 pixels (3750 × 3225 twips at
// 96 dpi), dark enough that the white grid and the coloured text of the face read well.

#include <QImage>
#include <QString>
#include <QStringList>

namespace SkinArt {

inline constexpr int Width = 250;
inline constexpr int Height = 215;

// The picture of the skin named name; a null image for a name that is not one of the six.
QImage picture(const QString &name);

struct Result {
    QStringList written;
    QStringList failed; // "<file>: <reason>"
};

// Writes name + ".gif" into folder for every skin whose file is missing or cannot be read
// as a picture (all of them with overwrite), creating the folder when needed.
Result installMissing(const QString &folder, bool overwrite = false);

} // namespace SkinArt
