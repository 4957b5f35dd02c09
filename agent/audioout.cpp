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
    stop();
    if (!enabled || pcm.isEmpty())
        return;
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return;
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return;
        m_sink = new QAudioSink(device, format, this);
        // An open output keeps the sound server's stream and its timers alive: it goes
        // as soon as the sound has played.
        QAudioSink *sink = m_sink;
        connect(m_sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State state) {
            if (state != QAudio::IdleState)
                return;
            QTimer::singleShot(0, this, [this, sink] {
                if (m_sink == sink)
                    stop();
            });
        });
    }
    m_buffer = new QBuffer(this);
    m_buffer->setData(pcm);
    m_buffer->open(QIODevice::ReadOnly);
    m_sink->start(m_buffer);
}

void AudioOut::stop()
{
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink->deleteLater();
        m_sink = nullptr;
    }
    if (m_buffer) {
        m_buffer->deleteLater();
        m_buffer = nullptr;
    }
}
