#include "agent/acsfile.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace {

const QByteArray Magic = QByteArrayLiteral("VOCADIA-ACS\n");
constexpr quint32 Version = 1;
// Bounds that no real character comes near; a damaged count must not make us allocate
// the world.
constexpr quint32 MaxFrames = 4096, MaxAnimations = 512, MaxSounds = 256;
constexpr int MaxSide = 1024;

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

const CharacterAnimation *CharacterFile::animation(const QString &wanted) const
{
    const auto exact = animations.constFind(wanted);
    if (exact != animations.constEnd())
        return &exact.value();
    for (auto it = animations.constBegin(); it != animations.constEnd(); ++it) {
        if (it.key().compare(wanted, Qt::CaseInsensitive) == 0)
            return &it.value();
    }
    return nullptr;
}

QImage CharacterFile::frame(int index) const
{
    QImage image;
    if (index >= 0 && index < framePng.size())
        image.loadFromData(framePng.at(index), "PNG");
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
    QFile device(path);
    if (!device.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot open %1").arg(path));
    if (device.read(Magic.size()) != Magic)
        return fail(error, QStringLiteral("not a character file"));

    QDataStream in(&device);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 version = 0;
    in >> version;
    if (version != Version)
        return fail(error, QStringLiteral("unknown version %1").arg(version));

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
    const QSize framePixels = file.size * scale;
    for (quint32 i = 0; i < frameCount; ++i) {
        QByteArray png;
        in >> png;
        QImage image;
        // Every frame is decoded once here, so a damaged one fails the load, not a show.
        if (in.status() != QDataStream::Ok || !image.loadFromData(png, "PNG")
            || image.size() != framePixels)
            return fail(error, QStringLiteral("damaged frame %1").arg(i));
        file.framePng.append(png);
    }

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
    device.write(Magic);
    QDataStream out(&device);
    out.setVersion(QDataStream::Qt_6_0);
    out << Version << file.name << file.description << qint32(file.size.width())
        << qint32(file.size.height()) << qint32(file.scale) << qint32(file.framesPerSecond);
    out << quint32(file.framePng.size());
    for (const QByteArray &png : file.framePng)
        out << png;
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
    return out.status() == QDataStream::Ok && device.commit();
}
