#include "agent/audioout.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>

namespace {
bool enabled = qEnvironmentVariableIsEmpty("VOCADIA_NO_AUDIO");
}

AudioOut::AudioOut(QObject *parent)
    : QObject(parent)
{
}

AudioOut::~AudioOut()
{
    stop();
}

void AudioOut::setDeviceEnabled(bool on)
{
    enabled = on;
}

bool AudioOut::deviceEnabled()
{
    return enabled;
}

void AudioOut::play(const QByteArray &pcm, int sampleRate)
{
    if (!enabled || pcm.isEmpty()) {
        stop();
        return;
    }
    auto *buffer = new QBuffer;
    buffer->setData(pcm);
    buffer->open(QIODevice::ReadOnly);
    play(buffer, sampleRate);
}

void AudioOut::play(QIODevice *sound, int sampleRate)
{
    stop();
    const QAudioDevice device = enabled ? QMediaDevices::defaultAudioOutput() : QAudioDevice();
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isNull() || !device.isFormatSupported(format)) {
        delete sound;
        return;
    }
    sound->setParent(this);
    m_sound = sound;
    m_sink = new QAudioSink(device, format, this);
    // An open output keeps the sound server's stream and its timers alive: it goes as soon
    // as the sound has played. A sound still being made may run dry for a moment; the
    // output waits for the rest.
    QAudioSink *sink = m_sink;
    connect(m_sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State state) {
        if (state != QAudio::IdleState)
            return;
        QTimer::singleShot(0, this, [this, sink] {
            if (m_sink == sink && m_sound && m_sound->atEnd())
                stop();
        });
    });
    m_sink->start(m_sound);
}

void AudioOut::stop()
{
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink->deleteLater();
        m_sink = nullptr;
    }
    if (m_sound) {
        m_sound->deleteLater();
        m_sound = nullptr;
    }
}
