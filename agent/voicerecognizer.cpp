#include "agent/voicerecognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fsg_model.h>

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

const char *const SearchName = "commands";
// The commands without the loop of other speech, for hearing a phrase once more.
const char *const AloneSearchName = "commands alone";
// The speech sounds of the model, each a "word" of the loop that stands for other speech.
const char *const Phones[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B", "CH", "D", "DH", "EH", "ER", "EY",
                              "F", "G", "HH", "IH", "IY", "JH", "K", "L", "M", "N", "NG", "OW", "OY", "P",
                              "R", "S", "SH", "T", "TH", "UH", "UW", "V", "W", "Y", "Z", "ZH"};
const QString GarbagePrefix = QStringLiteral("+other+");

// Tuned on synthesized phrases in pink noise (bench_voice): how likely, against a command,
// the loop of other speech is entered, how likely it goes on for one more sound, and how
// much less likely than other commands Exit is.
constexpr double OtherSpeechWeight = 0.02;
constexpr double OtherSpeechGoesOn = 0.9;
// Running Exit by mistake ends the program: it has to be heard more clearly.
constexpr double ExitWeight = 0.3;
constexpr double ShortenedWeight = 0.2;
// How much better than free speech sounds a command must fit, per 10 ms of sound, where
// speech stands well above the noise. Other speech taken for a command scored up to 12 in
// the recordings (three of 250 up to 16), commands mostly 14.5 to 32.
constexpr double LeastConfidence = 13.5;
// Heard again against the commands alone, a command said in full has to fit by more: without
// the loop beside it, it takes sounds the loop would otherwise explain.
constexpr double LeastConfidenceHeardAlone = 14.5;
// Exit asks this much more.
constexpr double ExitConfidenceAbove = 0.5;
// In loud noise commands score 2 to 25, and other speech up to 9, but up to 14 as a voice
// text cut short, which therefore is never relaxed. Between a clear and a noisy utterance
// (measured as the loud tenth of its 10 ms frames against the quiet tenth) the margin
// asked for goes down in a straight line.
constexpr double LeastConfidenceInNoise = 5.0;
constexpr double ClearSignalToNoise = 25.0;
constexpr double NoisySignalToNoise = 12.0;
constexpr int FrameSamples = 160; // 10 ms at 16 kHz
constexpr qsizetype UtteranceKeptBytes = 16000 * 2 * 15; // 15 s
// Breath and noise between the words, and pauses, are likelier than the decoder's defaults
// assume.
const char *const NoiseProbability = "0.01";
const char *const PauseProbability = "0.02";
// How much sound before the start of speech is decoded with it (10 ms frames): in noise the
// start of a phrase is heard late, and its first sounds were lost; with more lead, other
// speech is also taken for a command less often.
const char *const SoundBeforeSpeech = "40";

// How much of the quiet after speech the decoder still hears: the fading sound of the last
// word is in it. Less was tried and lost words in noise.
constexpr int QuietDecodedMs = VoiceRecognizer::SilenceAfterSpeechMs;

// The program's own name, missing from the dictionary.
const char *const OwnName = "vocadia";
const char *const OwnNamePhones = "V OW K EY D IY AH";
// The dictionary is American. Said in British English, these words of the commands lose
// their r, and "character" has the vowel of "cat": without a second pronunciation, free
// speech sounds fitted them better than the words did.
const char *const BritishPronunciations[][2] = {
    {"alter(2)", "AO L T AH"},
    {"character(2)", "K AE R IH K T AH"},
    {"properties(2)", "P R AA P AH T IY Z"},
};

} // namespace

QString VoiceRecognizer::defaultModelFolder()
{
    const QString given = qEnvironmentVariable("VOCADIA_SPEECH_MODEL");
    return given.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/model/en-us") : given;
}

bool VoiceRecognizer::modelInstalled(const QString &modelFolder)
{
    return QFileInfo(modelFolder + QStringLiteral("/en-us/mdef")).isFile()
        && QFileInfo(modelFolder + QStringLiteral("/cmudict-en-us.dict")).isFile();
}

namespace {

ps_decoder_t *makeDecoder(const QString &modelFolder)
{
    const QByteArray hmm = QFileInfo(modelFolder + QStringLiteral("/en-us")).absoluteFilePath().toLocal8Bit();
    const QByteArray dict = QFileInfo(modelFolder + QStringLiteral("/cmudict-en-us.dict")).absoluteFilePath().toLocal8Bit();
    const QByteArray postSpeech = QByteArray::number(QuietDecodedMs / 10); // 10 ms frames
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict",
                                   dict.constData(), "-logfn", "/dev/null", "-fillprob", NoiseProbability,
                                   "-silprob", PauseProbability, "-vad_prespeech", SoundBeforeSpeech,
                                   "-vad_postspeech", postSpeech.constData(), nullptr);
    if (!config)
        return nullptr;
    ps_decoder_t *decoder = ps_init(config);
    cmd_ln_free_r(config);
    return decoder;
}

} // namespace

VoiceRecognizer::VoiceRecognizer(const QString &modelFolder)
{
    if (!modelInstalled(modelFolder))
        return;
    // The decoder's chatter would fill the terminal.
    err_set_logfp(nullptr);
    m_decoder = makeDecoder(modelFolder);
    m_otherSpeech = m_decoder ? makeDecoder(modelFolder) : nullptr;
    if (!m_otherSpeech) {
        if (m_decoder)
            ps_free(m_decoder);
        m_decoder = nullptr;
        return;
    }
    if (!knows(QString::fromLatin1(OwnName)) && ps_add_word(m_decoder, OwnName, OwnNamePhones, TRUE) >= 0)
        m_known.insert(QString::fromLatin1(OwnName), true);
    for (const auto &[word, phones] : BritishPronunciations)
        ps_add_word(m_decoder, word, phones, FALSE);
    for (const char *phone : Phones) {
        const QString word = GarbagePrefix + QString::fromLatin1(phone).toLower();
        const bool last = &phone == &std::end(Phones)[-1];
        if (ps_add_word(m_decoder, word.toUtf8().constData(), phone, last) >= 0
            && ps_add_word(m_otherSpeech, word.toUtf8().constData(), phone, last) >= 0)
            m_garbage << word;
    }
    if (!useGrammar(m_otherSpeech, otherSpeechGrammar(), SearchName)) {
        ps_free(m_otherSpeech);
        ps_free(m_decoder);
        m_otherSpeech = m_decoder = nullptr;
    }
}

VoiceRecognizer::~VoiceRecognizer()
{
    if (m_decoder)
        ps_free(m_decoder);
    if (m_otherSpeech)
        ps_free(m_otherSpeech);
}

namespace {

// The loud tenth of the frames against the quiet tenth: speech against the noise around it.
double signalToNoise(std::vector<double> power)
{
    if (power.size() < 10)
        return 0;
    std::sort(power.begin(), power.end());
    return 10.0 * std::log10(power[power.size() * 9 / 10] / power[power.size() / 10]);
}

double leastConfidence(double signalToNoise, bool shortened)
{
    if (shortened || signalToNoise >= ClearSignalToNoise)
        return LeastConfidence;
    if (signalToNoise <= NoisySignalToNoise)
        return LeastConfidenceInNoise;
    return LeastConfidenceInNoise + (LeastConfidence - LeastConfidenceInNoise)
        * (signalToNoise - NoisySignalToNoise) / (ClearSignalToNoise - NoisySignalToNoise);
}

} // namespace

bool VoiceRecognizer::phraseEnded() const
{
    return m_spoke && !m_inSpeech && m_quietMs >= SilenceAfterSpeechMs - QuietDecodedMs;
}

bool VoiceRecognizer::knows(const QString &word) const
{
    if (!m_decoder || word.isEmpty() || word.startsWith(GarbagePrefix))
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

QList<VoiceRecognizer::Phrase> VoiceRecognizer::phrases(const AgentCommands &commands) const
{
    const auto hearable = [this](const QString &w) { return knows(w); };
    QList<Phrase> said;
    const auto add = [&said](const QString &words, const QString &command, bool shortened) {
        for (const Phrase &p : said) {
            if (p.words == words)
                return;
        }
        said.append({words, command, shortened});
    };
    for (const AgentCommands::Command &c : commands.items()) {
        if (!c.Visible || !c.Enabled)
            continue;
        // The voice text in full comes first, then without its optional words.
        const QStringList voice = AgentCommands::voicePhrases(c.Voice, hearable);
        for (qsizetype i = 0; i < voice.size(); ++i)
            add(voice.at(i), c.Name, i > 0);
    }
    // A menu caption read aloud is the command too, but only when every word can be heard:
    // a caption cut short could stand for anything.
    for (const AgentCommands::Command &c : commands.items()) {
        if (!c.Visible || !c.Enabled)
            continue;
        for (const QString &phrase : AgentCommands::voicePhrases(c.Caption)) {
            const QStringList words = phrase.split(u' ');
            if (std::all_of(words.begin(), words.end(), hearable))
                add(phrase, c.Name, false);
        }
    }
    return said;
}

// The finite-state grammar in pocketsphinx's text form: from the start, every phrase leads
// to the end word by word, and the loop of other speech sounds leads there too (unless the
// commands are to be heard alone).
QString VoiceRecognizer::grammar(const QList<Phrase> &phrases, bool withOtherSpeech) const
{
    QString transitions;
    int states = 3; // 0 start, 1 end, 2 the loop of other speech
    const auto add = [&transitions](int from, int to, double p, const QString &word) {
        transitions += QStringLiteral("TRANSITION %1 %2 %3 %4\n").arg(from).arg(to).arg(p, 0, 'g', 6).arg(word);
    };
    for (const Phrase &phrase : phrases) {
        const QStringList words = phrase.words.split(u' ', Qt::SkipEmptyParts);
        double weight = phrase.command.compare(QLatin1String("exit"), Qt::CaseInsensitive) == 0 ? ExitWeight : 1.0;
        if (phrase.shortened)
            weight *= ShortenedWeight;
        int from = 0;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const int to = i + 1 == words.size() ? 1 : states++;
            add(from, to, i == 0 ? weight / double(phrases.size()) : 1.0, words.at(i));
            from = to;
        }
    }
    if (withOtherSpeech) {
        for (const QString &word : m_garbage) {
            add(0, 2, OtherSpeechWeight / double(m_garbage.size()), word);
            add(2, 2, OtherSpeechGoesOn / double(m_garbage.size()), word);
        }
        transitions += QStringLiteral("TRANSITION 2 1 %1\n").arg(1.0 - OtherSpeechGoesOn, 0, 'g', 6);
    }
    return QStringLiteral("FSG_BEGIN commands\nNUM_STATES %1\nSTART_STATE 0\nFINAL_STATE 1\n").arg(states)
        + transitions + QStringLiteral("FSG_END\n");
}

QString VoiceRecognizer::otherSpeechGrammar() const
{
    QString text = QStringLiteral("FSG_BEGIN other\nNUM_STATES 3\nSTART_STATE 0\nFINAL_STATE 1\n");
    for (const QString &word : m_garbage) {
        text += QStringLiteral("TRANSITION 0 2 %1 %2\n").arg(1.0 / double(m_garbage.size()), 0, 'g', 6).arg(word);
        text += QStringLiteral("TRANSITION 2 2 %1 %2\n").arg(OtherSpeechGoesOn / double(m_garbage.size()), 0, 'g', 6).arg(word);
    }
    return text + QStringLiteral("TRANSITION 2 1 %1\nFSG_END\n").arg(1.0 - OtherSpeechGoesOn, 0, 'g', 6);
}

bool VoiceRecognizer::useGrammar(ps_decoder_s *decoder, const QString &grammar, const char *name)
{
    QByteArray text = grammar.toUtf8();
    FILE *file = fmemopen(text.data(), size_t(text.size()), "r");
    if (!file)
        return false;
    const float languageWeight = float(cmd_ln_float32_r(ps_get_config(decoder), "-lw"));
    fsg_model_t *fsg = fsg_model_read(file, ps_get_logmath(decoder), languageWeight);
    std::fclose(file);
    if (!fsg)
        return false;
    const bool used = ps_set_fsg(decoder, name, fsg) == 0 && ps_set_search(decoder, name) == 0;
    fsg_model_free(fsg);
    return used;
}

bool VoiceRecognizer::setCommands(const AgentCommands *commands)
{
    m_commands = commands;
    m_searching = false;
    m_phrases.clear();
    if (!m_decoder || !commands)
        return false;
    m_phrases = phrases(*commands);
    if (m_phrases.isEmpty())
        return false;
    m_searching = useGrammar(m_decoder, grammar(m_phrases, false), AloneSearchName)
        && useGrammar(m_decoder, grammar(m_phrases, true), SearchName);
    return m_searching;
}

void VoiceRecognizer::begin()
{
    if (m_started) {
        ps_end_utt(m_decoder);
        ps_end_utt(m_otherSpeech);
    }
    m_spoke = false;
    m_inSpeech = false;
    m_quietMs = 0;
    m_power.clear();
    m_partialFrame.clear();
    m_utterance.clear();
    m_started = m_searching && ps_start_utt(m_decoder) == 0;
    if (m_started && ps_start_utt(m_otherSpeech) != 0) {
        ps_end_utt(m_decoder);
        m_started = false;
    }
}

void VoiceRecognizer::feed(const QByteArray &pcm)
{
    if (!m_started || pcm.size() < 2)
        return;
    for (ps_decoder_t *decoder : {m_decoder, m_otherSpeech})
        ps_process_raw(decoder, reinterpret_cast<const int16 *>(pcm.constData()), size_t(pcm.size() / 2),
                       FALSE, FALSE);
    // Kept for hearing it again, up to the longest listening the program allows and more.
    if (m_utterance.size() < UtteranceKeptBytes)
        m_utterance += pcm.left(pcm.size() / 2 * 2);
    m_partialFrame += pcm.left(pcm.size() / 2 * 2);
    const qsizetype frames = m_partialFrame.size() / (FrameSamples * 2);
    const auto *sample = reinterpret_cast<const qint16 *>(m_partialFrame.constData());
    for (qsizetype f = 0; f < frames; ++f) {
        double sum = 1.0; // never zero: digital silence is no infinite ratio
        for (int i = 0; i < FrameSamples; ++i, ++sample)
            sum += double(*sample) * *sample;
        m_power.push_back(sum / FrameSamples);
    }
    m_partialFrame.remove(0, frames * FrameSamples * 2);
    m_inSpeech = ps_get_in_speech(m_decoder);
    m_spoke = m_spoke || m_inSpeech;
    // The decoder tells the end of speech after QuietDecodedMs of quiet; the rest is counted here.
    m_quietMs = m_inSpeech ? 0 : m_quietMs + pcm.size() / 2 * 1000 / 16000;
}

VoiceRecognizer::Result VoiceRecognizer::finish()
{
    if (!m_started)
        return {};
    m_started = false;
    const bool ended = ps_end_utt(m_decoder) == 0;
    if (ps_end_utt(m_otherSpeech) != 0 || !ended)
        return {};
    const QByteArray utterance = std::exchange(m_utterance, {});
    // Heard alone, the sound must be the one the other decoder heard: one that reached the
    // most kept may have been cut.
    const QByteArray whole = utterance.size() < UtteranceKeptBytes ? utterance : QByteArray();
    Result result = decideOrHearAlone(whole);
    // The first utterance is heard before the decoders have learnt the level of the sound
    // (its mean spectrum), and a command said first was then missed: when nothing runs,
    // it is heard once more with what was learnt.
    if (!m_learnt) {
        m_learnt = true;
        if (result.command.isEmpty() && result.speech && !utterance.isEmpty()
            && decodeAgain(utterance, {m_decoder, m_otherSpeech}))
            result = decideOrHearAlone(whole);
    }
    return result;
}

bool VoiceRecognizer::decodeAgain(const QByteArray &utterance, std::initializer_list<ps_decoder_s *> decoders)
{
    std::vector<ps_decoder_s *> started;
    for (ps_decoder_s *decoder : decoders) {
        if (ps_start_utt(decoder) != 0)
            break;
        started.push_back(decoder);
    }
    bool ended = started.size() == decoders.size();
    for (ps_decoder_s *decoder : started) {
        if (ended)
            ps_process_raw(decoder, reinterpret_cast<const int16 *>(utterance.constData()),
                           size_t(utterance.size() / 2), FALSE, FALSE);
        ended = ps_end_utt(decoder) == 0 && ended;
    }
    return ended;
}

VoiceRecognizer::Result VoiceRecognizer::decideOrHearAlone(const QByteArray &utterance)
{
    Result result = decide(false);
    // In loud noise the loop of other speech can explain a long command better than its own
    // words do, or crowd out the best fit of the words in the search. Heard again against
    // the commands alone, a command said in full still runs when it fits clearly better
    // than free speech sounds.
    const Phrase *phrase = phraseSaid(result.heard);
    if (!result.command.isEmpty() || !result.speech
        || !(result.heard.contains(GarbagePrefix) || (phrase && !phrase->shortened)) || utterance.isEmpty()
        || ps_set_search(m_decoder, AloneSearchName) != 0)
        return result;
    if (decodeAgain(utterance, {m_decoder})) {
        const Result alone = decide(true);
        if (!alone.command.isEmpty())
            result = alone;
    }
    ps_set_search(m_decoder, SearchName);
    return result;
}

VoiceRecognizer::Result VoiceRecognizer::decide(bool alone)
{
    Result result;
    int32 score = 0, otherScore = 0;
    const char *hypothesis = ps_get_hyp(m_decoder, &score);
    const QString heard = hypothesis ? QString::fromUtf8(hypothesis).simplified() : QString();
    result.speech = m_spoke || !heard.isEmpty();
    result.heard = heard;
    result.signalToNoise = signalToNoise(m_power);
    if (heard.isEmpty() || heard.contains(GarbagePrefix))
        return result;
    const char *other = ps_get_hyp(m_otherSpeech, &otherScore);
    const int frames = ps_get_n_frames(m_decoder);
    result.confidence = other && frames > 0 ? double(score - otherScore) / frames : 0.0;
    const Phrase *phrase = phraseSaid(heard);
    // Heard alone, a voice text cut short could stand for anything, and a command needs
    // more than the margin of a quiet room.
    if (!phrase || (alone && phrase->shortened))
        return result;
    const bool exit = phrase->command.compare(QLatin1String("exit"), Qt::CaseInsensitive) == 0;
    const double least = (alone ? LeastConfidenceHeardAlone : leastConfidence(result.signalToNoise, phrase->shortened))
        + (exit ? ExitConfidenceAbove : 0.0);
    if (result.confidence >= least)
        result.command = phrase->command;
    return result;
}

const VoiceRecognizer::Phrase *VoiceRecognizer::phraseSaid(const QString &words) const
{
    for (const Phrase &phrase : m_phrases) {
        if (phrase.words == words)
            return &phrase;
    }
    return nullptr;
}

VoiceRecognizer::Result VoiceRecognizer::recognize(const QByteArray &pcm)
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
