#pragma once
// A small GIF89a writer: one image, a global colour table of up to 256 colours chosen by
// median cut, LZW-compressed pixel data. Qt reads GIF but does not write it.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace Gif {

// The image as GIF89a bytes; an image with at most 256 colours keeps them exactly.
// Transparency is dropped (pixels are taken as opaque).
QByteArray encode(const QImage &image);

// Writes the encoded image to file in one step (a temporary file renamed over it).
// Returns false, with errorText set, when the file could not be written.
bool write(const QImage &image, const QString &file, QString *errorText = nullptr);

} // namespace Gif
