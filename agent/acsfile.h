#pragma once
// The character file: one file per character, name + ".acs". It holds the character's
// frames (pictures drawn at twice the size shown at 96 dpi, so they stay crisp on dense
// screens), its named animations as lists of frames played at the file's frame rate, and
// its short sounds.
//
// Layout (QDataStream, Qt 6.0 encoding, big-endian): the magic bytes "VOCADIA-ACS\n",
// quint32 version (1), QString name, QString description, qint32 width and height of the
// character in pixels at 96 dpi, qint32 scale (frame pixels per character pixel),
// qint32 frames per second, quint32 frame count and that many PNG pictures as QByteArray,
// quint32 animation count and per animation QString name, QString sound name (may be
// empty) and QList<qint32> frame numbers, quint32 sound count and per sound QString name,
// qint32 sample rate and QByteArray of signed 16-bit mono samples.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

struct CharacterAnimation {
    QList<qint32> frames;
    QString sound;   // played as the animation starts, when sound effects are on
};

struct CharacterSound {
    int sampleRate = 22050;
    QByteArray pcm;
};

struct CharacterFile {
    QString name;
    QString description;
    QSize size;          // in pixels at 96 dpi
    int scale = 2;
    int framesPerSecond = 12;
    // The frames, as PNG pictures. A character being made holds them here; a character read
    // from its file leaves them there (storedFrames says where) and reads one when it is
    // shown, so the few megabytes of pictures stay out of memory.
    QList<QByteArray> framePng;
    struct StoredFrame {
        qint64 offset = 0;
        qint32 size = 0;
    };
    QList<StoredFrame> storedFrames;
    std::shared_ptr<QFile> storage; // kept open: a file replaced meanwhile is still read whole
    QHash<QString, CharacterAnimation> animations;   // looked up without regard to case
    QHash<QString, CharacterSound> sounds;

    // The animation named name in any letter case, or nullptr.
    const CharacterAnimation *animation(const QString &name) const;
    int frameMs() const { return 1000 / qMax(1, framesPerSecond); }
    int frameCount() const { return int(framePng.isEmpty() ? storedFrames.size() : framePng.size()); }
    // The PNG picture of frame number index; empty when out of range or unreadable.
    QByteArray framePicture(int index) const;
    // Frame number index at scale times the character's size, decoded anew at each call;
    // a null image when out of range or damaged.
    QImage frame(int index) const;
    void appendFrame(const QImage &image);
};

// Reads path; false (and file untouched) when the file is missing, damaged or of another
// kind. error, when given, says why.
bool readCharacterFile(const QString &path, CharacterFile &file, QString *error = nullptr);
bool writeCharacterFile(const QString &path, const CharacterFile &file);
