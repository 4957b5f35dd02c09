#include "agent/audioout.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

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
    if (!m_sink || m_sinkRate != sampleRate) {
        delete m_sink;
        m_sink = nullptr;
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
        m_sinkRate = sampleRate;
    }
    m_buffer = new QBuffer(this);
    m_buffer->setData(pcm);
    m_buffer->open(QIODevice::ReadOnly);
    m_sink->start(m_buffer);
}

void AudioOut::stop()
{
    if (m_sink)
        m_sink->stop();
    if (m_buffer) {
        m_buffer->deleteLater();
        m_buffer = nullptr;
    }
}
