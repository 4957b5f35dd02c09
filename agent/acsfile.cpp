/*
 * Reads and writes a character's frames, animations and sounds in the format laid out in the
 * header. readCharacterFile checks every frame's PNG structure with isWholePng but keeps only each
 * frame's offset and length, holding the file open in storage. framePicture and frame later seek
 * there to fetch a picture. A character being built keeps its PNGs in framePng, and
 * writeCharacterFile writes either kind in the same order the reader expects.
 */
#include "agent/acsfile.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <zlib.h>

namespace {

const QByteArray Magic = QByteArrayLiteral("VOCADIA-ACS\n");
constexpr quint32 Version = 1;
// Bounds that no real character comes near; a damaged count must not make us allocate
// the world.
constexpr quint32 MaxFrames = 4096, MaxAnimations = 512, MaxSounds = 256;
// Caps width and height at 96 dpi before scaling, so frame pictures are at most 4096 pixels a side
// at the largest scale of 4.
constexpr int MaxSide = 1024;

// Sets error only when one is given, and always returns false so a caller can return its result
// directly.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Whether png is a whole PNG picture of size pixels, judged by its structure alone: the
// signature, a header of that size, every chunk inside the data with its checksum right,
// picture data, and the end chunk last. Decoding every frame to check it would cost more
// than the rest of the start-up together; a frame damaged past its checksums is caught
// when it is first shown, and is then passed over.
bool isWholePng(const QByteArray &png, const QSize &pixels)
{
    static const QByteArray Signature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
    if (!png.startsWith(Signature))
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(png.constData());
    const qsizetype size = png.size();
    qsizetype at = Signature.size();
    bool header = false, data = false;
    // Each chunk is a 4-byte length, a 4-byte type, length bytes of data and a 4-byte checksum
    // over type and data, 12 + length bytes in all. For example, a chunk at 8 with length 13 ends
    // at 33. Fewer than 12 bytes left means the end chunk was never found.
    while (size - at >= 12) {
        const quint32 length = qFromBigEndian<quint32>(bytes + at);
        // Rejects a chunk whose data and checksum would run past the buffer, before anything is
        // read from it.
        if (length > quint32(size - at - 12))
            return false;
        const uchar *type = bytes + at + 4;
        const quint32 stored = qFromBigEndian<quint32>(type + 4 + length);
        if (quint32(crc32(crc32(0, nullptr, 0), type, uInt(4 + length))) != stored)
            return false;
        const QByteArrayView name(reinterpret_cast<const char *>(type), 4);
        // The first chunk must be the header, giving exactly the width and height expected.
        if (!header) {
            if (name != "IHDR" || length < 8 || qFromBigEndian<quint32>(type + 4) != quint32(pixels.width())
                || qFromBigEndian<quint32>(type + 8) != quint32(pixels.height()))
                return false;
            header = true;
        } else if (name == "IDAT") {
            data = true;
        } else if (name == "IEND") {
            // The end chunk must close the data exactly; trailing bytes or no picture data make
            // the PNG fail.
            return data && at + 12 + qsizetype(length) == size;
        }
        at += 12 + qsizetype(length);
    }
    return false;
}

} // namespace

const CharacterAnimation *CharacterFile::animation(const QString &wanted) const
{
    // An exact match wins. Otherwise, if several keys differ only in case, whichever the hash
    // yields first is returned.
    const auto exact = animations.constFind(wanted);
    if (exact != animations.constEnd())
        return &exact.value();
    for (auto it = animations.constBegin(); it != animations.constEnd(); ++it) {
        if (it.key().compare(wanted, Qt::CaseInsensitive) == 0)
            return &it.value();
    }
    return nullptr;
}

QByteArray CharacterFile::framePicture(int index) const
{
    if (index < 0 || index >= frameCount())
        return {};
    // Pictures held in memory take precedence over stored offsets; frameCount follows the same
    // rule.
    if (!framePng.isEmpty())
        return framePng.at(index);
    const StoredFrame &at = storedFrames.at(index);
    if (!storage || !storage->seek(at.offset))
        return {};
    return storage->read(at.size);
}

QImage CharacterFile::frame(int index) const
{
    QImage image;
    const QByteArray png = framePicture(index);
    if (!png.isEmpty())
        image.loadFromData(png, "PNG");
    return image;
}

void CharacterFile::appendFrame(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    framePng.append(png);
}

bool readCharacterFile(const QString &path, CharacterFile &out, QString *error)
{
    auto device = std::make_shared<QFile>(path);
    if (!device->open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot open %1").arg(path));
    // The magic bytes are written raw, outside the stream, so they are compared byte for byte with
    // no length prefix.
    if (device->read(Magic.size()) != Magic)
        return fail(error, QStringLiteral("not a character file"));

    QDataStream in(device.get());
    in.setVersion(QDataStream::Qt_6_0);
    quint32 version = 0;
    in >> version;
    if (version != Version)
        return fail(error, QStringLiteral("unknown version %1").arg(version));

    // Built in a local and moved into out only at the end, so any failure leaves out as it was.
    CharacterFile file;
    qint32 width = 0, height = 0, scale = 0, fps = 0;
    in >> file.name >> file.description >> width >> height >> scale >> fps;
    if (in.status() != QDataStream::Ok || width <= 0 || height <= 0 || width > MaxSide
        || height > MaxSide || scale < 1 || scale > 4 || fps < 1 || fps > 60)
        return fail(error, QStringLiteral("damaged header"));
    file.size = QSize(width, height);
    file.scale = scale;
    file.framesPerSecond = fps;

    quint32 frameCount = 0;
    in >> frameCount;
    if (in.status() != QDataStream::Ok || frameCount == 0 || frameCount > MaxFrames)
        return fail(error, QStringLiteral("damaged frame table"));
    // Frames are stored at scale times the character's size. For example, 100x120 at scale 2
    // expects every PNG header to say 200x240.
    const QSize framePixels = file.size * scale;
    for (quint32 i = 0; i < frameCount; ++i) {
        // Each picture is a byte array: its length, then its bytes. They are checked here
        // and read again when shown.
        quint32 length = 0;
        in >> length;
        // The offset lies after the byte array's length prefix, so framePicture can seek straight
        // to the PNG bytes.
        const qint64 offset = device->pos();
        if (in.status() != QDataStream::Ok || length > quint32(device->size() - offset))
            return fail(error, QStringLiteral("damaged frame %1").arg(i));
        const QByteArray png = device->read(length);
        if (png.size() != qsizetype(length) || !isWholePng(png, framePixels))
            return fail(error, QStringLiteral("damaged frame %1").arg(i));
        file.storedFrames.append({offset, qint32(length)});
    }
    // Shared, so every copy of the CharacterFile reads from the same open file.
    file.storage = device;

    quint32 animationCount = 0;
    in >> animationCount;
    if (in.status() != QDataStream::Ok || animationCount > MaxAnimations)
        return fail(error, QStringLiteral("damaged animation table"));
    for (quint32 i = 0; i < animationCount; ++i) {
        QString name;
        CharacterAnimation animation;
        quint32 length = 0;
        in >> name >> animation.sound >> length;
        // Read one by one: a damaged length must not reserve gigabytes up front.
        if (in.status() != QDataStream::Ok || name.isEmpty() || length == 0 || length > MaxFrames)
            return fail(error, QStringLiteral("damaged animation %1").arg(i));
        for (quint32 k = 0; k < length; ++k) {
            qint32 f = -1;
            in >> f;
            // Each frame number must lie in 0 to frameCount - 1, so playback never indexes outside
            // the frame table.
            if (in.status() != QDataStream::Ok || f < 0 || quint32(f) >= frameCount)
                return fail(error, QStringLiteral("animation %1 names a missing frame").arg(name));
            animation.frames.append(f);
        }
        file.animations.insert(name, animation);
    }

    quint32 soundCount = 0;
    in >> soundCount;
    if (in.status() != QDataStream::Ok || soundCount > MaxSounds)
        return fail(error, QStringLiteral("damaged sound table"));
    for (quint32 i = 0; i < soundCount; ++i) {
        QString name;
        CharacterSound sound;
        qint32 rate = 0;
        in >> name >> rate >> sound.pcm;
        // Sound names are not checked: an empty name is kept, and a repeated one replaces the
        // earlier sound.
        if (in.status() != QDataStream::Ok || rate < 4000 || rate > 96000)
            return fail(error, QStringLiteral("damaged sound %1").arg(i));
        sound.sampleRate = rate;
        file.sounds.insert(name, sound);
    }

    out = std::move(file);
    return true;
}

bool writeCharacterFile(const QString &path, const CharacterFile &file)
{
    QSaveFile device(path);
    if (!device.open(QIODevice::WriteOnly))
        return false;
    // Written before the stream is created, matching the raw comparison in readCharacterFile.
    device.write(Magic);
    QDataStream out(&device);
    out.setVersion(QDataStream::Qt_6_0);
    out << Version << file.name << file.description << qint32(file.size.width())
        << qint32(file.size.height()) << qint32(file.scale) << qint32(file.framesPerSecond);
    out << quint32(file.frameCount());
    for (int i = 0; i < file.frameCount(); ++i)
        out << file.framePicture(i);
    // Sorted, so the same character always gives the same bytes.
    QStringList names = file.animations.keys();
    names.sort();
    out << quint32(names.size());
    for (const QString &name : std::as_const(names))
        out << name << file.animations[name].sound << file.animations[name].frames;
    names = file.sounds.keys();
    names.sort();
    out << quint32(names.size());
    for (const QString &name : std::as_const(names))
        out << name << qint32(file.sounds[name].sampleRate) << file.sounds[name].pcm;
    // The file is committed only if the stream reports no error. An uncommitted QSaveFile leaves
    // any existing file at path unchanged.
    return out.status() == QDataStream::Ok && device.commit();
}
