#pragma once
// Spoken phrases for measuring voice commands, made when needed: the speech synthesizer
// says each phrase in several voices, and seeded pink noise is mixed in at a given
// signal-to-noise ratio, so every run hears the same recordings and none is checked in.

#include "agent/speech.h"
#include "agent/voicerecognizer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace VoiceCorpus {

inline const QStringList Voices = {QStringLiteral("en-us"), QStringLiteral("en-us+f3"),
                                   QStringLiteral("en-us+m3"), QStringLiteral("en"), QStringLiteral("en-gb")};

struct Said {
    QString text;
    QString command; // empty: speech that is no command
};

// The commands as a user reads them from the menu or says them.
inline const QList<Said> Commands = {
    {QStringLiteral("Alter character properties"), QStringLiteral("Properties")},
    {QStringLiteral("Change this character"), QStringLiteral("Character")},
    {QStringLiteral("Move me home"), QStringLiteral("moveme")},
    {QStringLiteral("What is the date"), QStringLiteral("Date")},
    {QStringLiteral("Exit Vocadia"), QStringLiteral("exit")},
};

// Speech near the commands in sound or in sense, which must run nothing.
inline const QList<Said> Others = {
    {QStringLiteral("What time is it"), {}},     {QStringLiteral("Hello there"), {}},
    {QStringLiteral("Open the calendar"), {}},   {QStringLiteral("Good morning"), {}},
    {QStringLiteral("Turn off the lights"), {}}, {QStringLiteral("How are you today"), {}},
    {QStringLiteral("Play some music"), {}},     {QStringLiteral("Remind me tomorrow"), {}},
    {QStringLiteral("Thank you very much"), {}}, {QStringLiteral("Where is my phone"), {}},
};

constexpr int Rate = 16000;
constexpr int LeadMs = 500;  // the speaker takes a breath after pressing the key
constexpr int TailMs = 1000; // and holds it a while after speaking

// The sound without the near-silence before and after it.
inline QByteArray trimmed(const QByteArray &pcm)
{
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    qsizetype first = 0, last = pcm.size() / 2;
    while (first < last && std::abs(s[first]) < 64)
        ++first;
    while (last > first && std::abs(s[last - 1]) < 64)
        --last;
    return pcm.mid(first * 2, (last - first) * 2);
}

// The phrase said with the options given, in the decoder's format, without the silence
// around it.
inline QByteArray spokenWith(const QString &text, const AgentOptions &options)
{
    // The breathy voices draw their breath from rand(): seeded, every run hears the same.
    std::srand(1);
    const SpeechClip clip = Speech::synthesize(text, options);
    QAudioFormat format;
    format.setSampleRate(clip.sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return trimmed(VoiceRecognizer::toDecoderFormat(clip.pcm, format));
}

// The phrase in the voice given.
inline QByteArray spoken(const QString &text, const QString &voice)
{
    AgentOptions options;
    options.voice = voice;
    return spokenWith(text, options);
}

// Pink noise (Paul Kellett's filter over white noise) drawn from random.
inline std::vector<double> pinkNoise(size_t count, std::mt19937 &random)
{
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    double b[7] = {};
    std::vector<double> noise(count);
    for (double &n : noise) {
        const double w = white(random);
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        n = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
        b[6] = w * 0.115926;
    }
    return noise;
}

// The same for the same seed.
inline std::vector<double> pinkNoise(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    return pinkNoise(count, random);
}

struct Recording {
    QByteArray pcm;
    qint64 speechEndMs = 0; // where the phrase ends in pcm
};

// The speech between LeadMs and tailMs of noise, snrDb below the speech's power.
inline Recording inNoise(const QByteArray &speech, double snrDb, unsigned seed, int tailMs = TailMs)
{
    const auto *s = reinterpret_cast<const qint16 *>(speech.constData());
    const size_t spoken = size_t(speech.size() / 2);
    const size_t lead = size_t(Rate) * LeadMs / 1000, total = lead + spoken + size_t(Rate) * size_t(tailMs) / 1000;
    double speechPower = 0;
    for (size_t i = 0; i < spoken; ++i)
        speechPower += double(s[i]) * s[i];
    speechPower /= double(std::max<size_t>(spoken, 1));
    const std::vector<double> noise = pinkNoise(total, seed);
    double noisePower = 0;
    for (double n : noise)
        noisePower += n * n;
    noisePower /= double(total);
    const double gain = std::sqrt(speechPower / std::pow(10.0, snrDb / 10.0) / noisePower);
    Recording r;
    r.pcm.resize(qsizetype(total) * 2);
    auto *out = reinterpret_cast<qint16 *>(r.pcm.data());
    for (size_t i = 0; i < total; ++i) {
        const double v = noise[i] * gain + (i >= lead && i < lead + spoken ? s[i - lead] : 0);
        out[i] = qint16(std::clamp(std::lround(v), -32768L, 32767L));
    }
    r.speechEndMs = qint64(lead + spoken) * 1000 / Rate;
    return r;
}

// Hears a recording as the listener does: in slices as it comes, ending at the first
// quiet after speech or at the end of the recording. endMs: where listening ended.
inline VoiceRecognizer::Result hear(VoiceRecognizer &recognizer, const QByteArray &pcm, qint64 *endMs = nullptr)
{
    constexpr qsizetype Slice = Rate / 25 * 2; // 40 ms
    recognizer.begin();
    qsizetype at = 0;
    while (at < pcm.size() && !recognizer.phraseEnded()) {
        recognizer.feed(pcm.mid(at, Slice));
        at += Slice;
    }
    if (endMs)
        *endMs = std::min(at, pcm.size()) / 2 * 1000 / Rate;
    return recognizer.finish();
}

} // namespace VoiceCorpus
