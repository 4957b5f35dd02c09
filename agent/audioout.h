#pragma once
// Plays synthesized speech and sound effects through the desktop's sound device. With no
// device (or switched off, as the tests do) nothing is heard and nothing fails: callers
// time the sound themselves, so the character keeps the same pace either way.

#include <QByteArray>
#include <QObject>

class QAudioSink;
class QIODevice;

class AudioOut : public QObject {
    Q_OBJECT

public:
    explicit AudioOut(QObject *parent = nullptr);
    ~AudioOut() override;

    // Starts pcm (signed 16-bit mono at sampleRate), cutting off whatever was playing.
    void play(const QByteArray &pcm, int sampleRate);
    // The same for sound still being made: played as it comes, until the device is at its
    // end. Takes the device over.
    void play(QIODevice *sound, int sampleRate);
    void stop();

    // The fake device of the tests and benchmarks: false makes every AudioOut silent.
    static void setDeviceEnabled(bool enabled);
    static bool deviceEnabled();

private:
    QAudioSink *m_sink = nullptr;
    QIODevice *m_sound = nullptr;
};
