#include "agent/voicelistener.h"

#include "agent/agent.h"
#include "agent/voicerecognizer.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QTimer>

VoiceListener::VoiceListener(const AgentCommands *commands, QObject *parent)
    : QObject(parent)
    , m_commands(commands)
    , m_limit(new QTimer(this))
{
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, &VoiceListener::stop);
}

VoiceListener::~VoiceListener()
{
    close();
}

bool VoiceListener::start(int maxMs)
{
    if (m_source)
        return false;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return false;
    // The model is read once, on the first listening, not at every start of the program.
    if (!m_recognizer)
        m_recognizer = std::make_unique<VoiceRecognizer>();
    if (!m_recognizer->isReady() || !m_recognizer->setCommands(m_commands))
        return false;
    m_format = VoiceRecognizer::decoderFormat();
    if (!device.isFormatSupported(m_format))
        m_format = device.preferredFormat();
    m_recorded.clear();
    m_source = new QAudioSource(device, m_format, this);
    m_input = m_source->start();
    if (!m_input || m_source->error() != QAudio::NoError) {
        close();
        return false;
    }
    connect(m_input, &QIODevice::readyRead, this, &VoiceListener::collect);
    m_limit->start(maxMs);
    emit listeningChanged(true);
    return true;
}

void VoiceListener::collect()
{
    if (m_input)
        m_recorded += m_input->readAll();
}

void VoiceListener::stop()
{
    if (!m_source)
        return;
    collect();
    close();
    emit listeningChanged(false);
    const QString command = m_recognizer->recognize(VoiceRecognizer::toDecoderFormat(m_recorded, m_format));
    m_recorded.clear();
    if (!command.isEmpty())
        emit recognized(command);
}

void VoiceListener::close()
{
    m_limit->stop();
    if (m_input)
        m_input->disconnect(this);
    if (m_source) {
        m_source->disconnect(this);
        m_source->stop();
        m_source->deleteLater();
        m_source = nullptr;
    }
    m_input = nullptr;
}
