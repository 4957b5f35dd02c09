#include "agent/voicerecognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>

#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <vector>

namespace {

const char *const SearchName = "commands";

// Speech quieter than this (mean square of the samples) is taken for silence.
constexpr double SilenceEnergy = 200.0 * 200.0;
} // namespace

QString VoiceRecognizer::defaultModelFolder()
{
    const QString given = qEnvironmentVariable("VOCADIA_SPEECH_MODEL");
    return given.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/model/en-us") : given;
}

VoiceRecognizer::VoiceRecognizer(const QString &modelFolder)
{
    const QString acoustic = modelFolder + QStringLiteral("/en-us");
    const QString dictionary = modelFolder + QStringLiteral("/cmudict-en-us.dict");
    if (!QFileInfo(acoustic + QStringLiteral("/mdef")).isFile() || !QFileInfo(dictionary).isFile())
        return;
    // The decoder's chatter would fill the terminal.
    err_set_logfp(nullptr);
    const QByteArray hmm = QFileInfo(acoustic).absoluteFilePath().toLocal8Bit();
    const QByteArray dict = QFileInfo(dictionary).absoluteFilePath().toLocal8Bit();
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict",
                                   dict.constData(), "-logfn", "/dev/null", nullptr);
    if (!config)
        return;
    m_decoder = ps_init(config);
    cmd_ln_free_r(config);
}

VoiceRecognizer::~VoiceRecognizer()
{
    if (m_decoder)
        ps_free(m_decoder);
}

bool VoiceRecognizer::knows(const QString &word) const
{
    if (!m_decoder || word.isEmpty())
        return false;
    const auto cached = m_known.constFind(word);
    if (cached != m_known.constEnd())
        return *cached;
    char *phones = ps_lookup_word(m_decoder, word.toUtf8().constData());
    const bool known = phones != nullptr;
    ckd_free(phones);
    m_known.insert(word, known);
    return known;
}

QString VoiceRecognizer::grammar(const AgentCommands &commands) const
{
    const auto hearable = [this](const QString &w) { return knows(w); };
    QStringList phrases;
    for (const AgentCommands::Command &c : commands.items()) {
        if (!c.Visible || !c.Enabled)
            continue;
        for (const QString &phrase : AgentCommands::voicePhrases(c.Voice, hearable)) {
            if (!phrases.contains(phrase))
                phrases << phrase;
        }
    }
    if (phrases.isEmpty())
        return {};
    return QStringLiteral("#JSGF V1.0;\ngrammar commands;\npublic <command> = ( ")
        + phrases.join(QStringLiteral(" ) | ( ")) + QStringLiteral(" );\n");
}

bool VoiceRecognizer::setCommands(const AgentCommands *commands)
{
    m_commands = commands;
    m_searching = false;
    if (!m_decoder || !commands)
        return false;
    const QString text = grammar(*commands);
    if (text.isEmpty())
        return false;
    m_searching = ps_set_jsgf_string(m_decoder, SearchName, text.toUtf8().constData()) == 0;
    return m_searching;
}

void VoiceRecognizer::begin()
{
    m_heard.clear();
    m_audio.clear();
}

void VoiceRecognizer::feed(const QByteArray &pcm)
{
    m_audio += pcm.left(pcm.size() / 2 * 2);
}

// What the search given hears in the audio; false when the decoder fails.
bool VoiceRecognizer::decode(const char *search, QString *heard)
{
    if (ps_set_search(m_decoder, search) != 0 || ps_start_utt(m_decoder) != 0)
        return false;
    ps_process_raw(m_decoder, reinterpret_cast<const int16 *>(m_audio.constData()),
                   size_t(m_audio.size() / 2), FALSE, FALSE);
    if (ps_end_utt(m_decoder) != 0)
        return false;
    int32 score = 0;
    const char *hypothesis = ps_get_hyp(m_decoder, &score);
    if (heard)
        *heard = hypothesis ? QString::fromUtf8(hypothesis).simplified() : QString();
    return true;
}

QString VoiceRecognizer::finish()
{
    const QByteArray audio = m_audio;
    if (!m_searching || audio.isEmpty())
        return {};
    // Silence or a hum decodes to something too; it must not run a command.
    double energy = 0;
    const auto *samples = reinterpret_cast<const qint16 *>(audio.constData());
    const qsizetype count = audio.size() / 2;
    for (qsizetype i = 0; i < count; ++i)
        energy += double(samples[i]) * double(samples[i]);
    if (energy / double(count) < SilenceEnergy)
        return {};
    QString heard;
    if (!decode(SearchName, &heard) || heard.isEmpty())
        return {};
    m_heard = heard;
    if (!m_commands)
        return {};
    return m_commands->matchVoice(heard, [this](const QString &w) { return knows(w); });
}

QString VoiceRecognizer::recognize(const QByteArray &pcm)
{
    begin();
    feed(pcm);
    return finish();
}

QAudioFormat VoiceRecognizer::decoderFormat()
{
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

QByteArray VoiceRecognizer::toDecoderFormat(const QByteArray &data, const QAudioFormat &format)
{
    const int channels = format.channelCount();
    const int bytes = format.bytesPerSample();
    const int rate = format.sampleRate();
    if (channels <= 0 || bytes <= 0 || rate <= 0)
        return {};
    if (format == decoderFormat())
        return data.left(data.size() / 2 * 2);
    const qsizetype frames = data.size() / (qsizetype(bytes) * channels);
    // Every channel mixed into one, as floats in -1..1.
    std::vector<float> mono(size_t(frames), 0.0f);
    for (qsizetype f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
            const char *at = data.constData() + (f * channels + c) * bytes;
            sum += format.normalizedSampleValue(at);
        }
        mono[size_t(f)] = sum / float(channels);
    }
    // To 16 kHz, each new sample read between its two old neighbours. Going down, the old
    // samples are first averaged over the new spacing, so no high tone folds into speech.
    const double step = double(rate) / 16000.0;
    if (step > 1.0) {
        const int width = int(std::ceil(step));
        std::vector<float> smooth(mono.size());
        double sum = 0;
        for (size_t i = 0; i < mono.size(); ++i) {
            sum += mono[i];
            if (i >= size_t(width))
                sum -= mono[i - size_t(width)];
            smooth[i] = float(sum / double(qMin<size_t>(i + 1, size_t(width))));
        }
        mono.swap(smooth);
    }
    const qsizetype outFrames = qsizetype(double(frames) / step);
    QByteArray out(outFrames * 2, Qt::Uninitialized);
    auto *target = reinterpret_cast<qint16 *>(out.data());
    for (qsizetype i = 0; i < outFrames; ++i) {
        const double position = double(i) * step;
        const size_t left = size_t(position);
        const size_t right = qMin(left + 1, mono.size() - 1);
        const double t = position - double(left);
        const double value = mono[left] * (1.0 - t) + mono[right] * t;
        target[i] = qint16(qBound(-32768.0, std::lround(value * 32767.0) * 1.0, 32767.0));
    }
    return out;
}
