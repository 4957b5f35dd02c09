/*
 * Listens for one spoken command, from the default microphone or, when the VOCADIA_VOICE_INPUT
 * variable names a sound file, from that file fed in 40 ms slices by a timer. start checks
 * availability, creates the recognizer on first use, opens the input and arms a time limit. Audio
 * from either source passes through hear into the recognizer. stop runs when the phrase ends, the
 * file runs out or the limit expires; it drains the microphone, closes the input and emits
 * recognized or notUnderstood from the recognizer's result.
 */
#include "agent/voicelistener.h"

#include "agent/agentcommands.h"
#include "agent/voicerecognizer.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QFileInfo>
#include <QMediaDevices>
#include <QTimer>

#include <sndfile.h>

#include <vector>

namespace {

const char *const FileInputVariable = "VOCADIA_VOICE_INPUT";
// The file is played in slices of this length, about as often as a microphone delivers.
constexpr int FileSliceMs = 40;

// A sound file as the decoder takes it; empty when it cannot be read.
QByteArray readSoundFile(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    QByteArray pcm;
    // An hour at most: a larger file is no phrase, and must not exhaust memory.
    if (info.channels > 0 && info.samplerate > 0 && info.frames > 0
        && info.frames <= sf_count_t(info.samplerate) * 3600) {
        std::vector<short> samples(size_t(info.frames) * size_t(info.channels));
        const sf_count_t read = sf_readf_short(file, samples.data(), info.frames);
        QAudioFormat format;
        format.setSampleRate(info.samplerate);
        format.setChannelCount(info.channels);
        format.setSampleFormat(QAudioFormat::Int16);
        // Only the frames actually read are passed on, interleaved across channels, with the
        // file's own rate and channel count.
        pcm = VoiceRecognizer::toDecoderFormat(
            QByteArray(reinterpret_cast<const char *>(samples.data()),
                       qsizetype(read) * info.channels * qsizetype(sizeof(short))),
            format);
    }
    sf_close(file);
    return pcm;
}

QString fileInput()
{
    return qEnvironmentVariable(FileInputVariable);
}

} // namespace

VoiceListener::VoiceListener(const AgentCommands *commands, QObject *parent)
    : QObject(parent)
    , m_commands(commands)
    , m_filePlayer(new QTimer(this))
    , m_limit(new QTimer(this))
{
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, &VoiceListener::stop);
    m_filePlayer->setInterval(FileSliceMs);
    m_filePlayer->setTimerType(Qt::PreciseTimer);
    connect(m_filePlayer, &QTimer::timeout, this, &VoiceListener::playFile);
}

VoiceListener::~VoiceListener()
{
    close();
}

QString VoiceListener::unavailableReason()
{
    if (!VoiceRecognizer::modelInstalled())
        return QStringLiteral("the speech recognition model is not installed");
    const QString file = fileInput();
    if (!file.isEmpty())
        return QFileInfo(file).isReadable() ? QString() : QStringLiteral("the voice input file cannot be read");
    if (QMediaDevices::defaultAudioInput().isNull())
        return QStringLiteral("no microphone was found");
    return {};
}

bool VoiceListener::takeFileInput()
{
    // The static flag makes this true at most once in the process, and only when the variable is
    // set.
    static bool taken = false;
    if (taken || fileInput().isEmpty())
        return false;
    taken = true;
    return true;
}

bool VoiceListener::start(int maxMs)
{
    if (m_listening)
        return false;
    // An available input clears any earlier failure reason here.
    m_failure = unavailableReason();
    if (!m_failure.isEmpty())
        return false;
    // The model is read once, on the first listening, not at every start of the program.
    if (!m_recognizer)
        m_recognizer = std::make_unique<VoiceRecognizer>();
    if (!m_recognizer->isReady()) {
        m_failure = QStringLiteral("the speech recognition model cannot be read");
        return false;
    }
    if (!m_recognizer->setCommands(m_commands)) {
        m_failure = QStringLiteral("none of my commands can be said");
        return false;
    }
    m_recognizer->begin();
    const QString file = fileInput();
    if (!(file.isEmpty() ? openMicrophone() : openFile(file))) {
        // If opening fails, close stops the timers and the source, and m_failure keeps the reason
        // the opening gave.
        close();
        return false;
    }
    m_listening = true;
    // When this single-shot timer fires, stop runs as if the key were released.
    m_limit->start(maxMs);
    emit listeningChanged(true);
    return true;
}

bool VoiceListener::openMicrophone()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    m_format = VoiceRecognizer::decoderFormat();
    if (!device.isFormatSupported(m_format))
        m_format = device.preferredFormat();
    m_source = new QAudioSource(device, m_format, this);
    m_input = m_source->start();
    if (!m_input || m_source->error() != QAudio::NoError) {
        m_failure = QStringLiteral("the microphone cannot be opened");
        return false;
    }
    connect(m_input, &QIODevice::readyRead, this, &VoiceListener::collect);
    return true;
}

bool VoiceListener::openFile(const QString &path)
{
    m_file = readSoundFile(path);
    if (m_file.isEmpty()) {
        m_failure = QStringLiteral("the voice input file cannot be read");
        return false;
    }
    // readSoundFile already converted the file, so m_format is the decoder's, and slices are
    // counted in its bytes.
    m_format = VoiceRecognizer::decoderFormat();
    m_played = 0;
    m_filePlayer->start();
    return true;
}

void VoiceListener::collect()
{
    if (m_input)
        hear(m_input->readAll(), m_format);
}

void VoiceListener::playFile()
{
    // bytesForDuration takes microseconds. At 16 kHz mono 16-bit, for instance, a slice would be
    // 1280 bytes.
    const qsizetype slice = qsizetype(m_format.bytesForDuration(FileSliceMs * 1000));
    const QByteArray pcm = m_file.mid(m_played, slice);
    m_played += pcm.size();
    hear(pcm, m_format);
    // The end of the file is the key's release.
    if (m_listening && m_played >= m_file.size())
        stop();
}

void VoiceListener::hear(const QByteArray &pcm, const QAudioFormat &format)
{
    // Data arriving when no session is listening is dropped.
    if (!m_listening || pcm.isEmpty())
        return;
    m_recognizer->feed(VoiceRecognizer::toDecoderFormat(pcm, format));
    if (m_recognizer->phraseEnded())
        stop();
}

void VoiceListener::stop()
{
    if (!m_listening)
        return;
    const QByteArray rest = m_input ? m_input->readAll() : QByteArray();
    // m_listening goes false before the last feed, so a further stop from the limit or a phrase
    // end returns at once.
    m_listening = false;
    if (!rest.isEmpty())
        m_recognizer->feed(VoiceRecognizer::toDecoderFormat(rest, m_format));
    close();
    emit listeningChanged(false);
    // The result is read after close and listeningChanged(false); silence emits neither recognized
    // nor notUnderstood.
    const VoiceRecognizer::Result result = m_recognizer->finish();
    if (!result.command.isEmpty())
        emit recognized(result.command);
    else if (result.speech)
        emit notUnderstood();
}

void VoiceListener::close()
{
    m_limit->stop();
    m_filePlayer->stop();
    m_file.clear();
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
