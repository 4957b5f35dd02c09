#pragma once
// A corpus for measuring voice commands on voices and rooms the recognizer was never tuned
// on. Every English espeak-ng voice with every variant it ships (cycling through its
// accents, speeds and pitches), and flite's voices where flite is installed, say the
// commands (voice text and caption) and 160 other sentences, many of them near misses that
// share words with a command. The recordings are made at run time and kept under the
// build folder; nothing is checked in.
//
// The split is fixed before anything is tuned: speakers alternate between the tuning half
// (even places in speakers()) and the held-out half (odd places), and so do the other
// sentences (even and odd places in OtherSentences, which are written in pairs of the same
// kind, so each half gets its share of every kind of near miss). Figures are reported on
// the held-out half only; tuning looks at the tuning half only.

#include "agent/agentoptions.h"
#include "agent/speech.h"
#include "agent/voicerecognizer.h"
#include "voicecorpus.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace SpokenCorpus {

using VoiceCorpus::LeadMs;
using VoiceCorpus::Rate;
using VoiceCorpus::Recording;
using VoiceCorpus::Said;
using VoiceCorpus::TailMs;
using VoiceCorpus::trimmed;

struct Speaker {
    QString engine; // "espeak-ng" or "flite"
    QString voice;  // espeak-ng: language+variant; flite: voice name
    int rate = 165; // words per minute (flite: as a stretch of 165)
    int pitch = 50; // 0..100
    QString name() const { return QStringLiteral("%1 %2 %3/%4").arg(engine, voice).arg(rate).arg(pitch); }
};

inline const QStringList EspeakLanguages = {
    QStringLiteral("en"),           QStringLiteral("en-us"),          QStringLiteral("en-029"),
    QStringLiteral("en-gb-scotland"), QStringLiteral("en-gb-x-gbclan"), QStringLiteral("en-gb-x-gbcwmd"),
    QStringLiteral("en-gb-x-rp"),   QStringLiteral("en-us-nyc")};
inline const QStringList FliteVoices = {QStringLiteral("awb"), QStringLiteral("slt"), QStringLiteral("rms"),
                                        QStringLiteral("kal16"), QStringLiteral("kal")};

inline bool fliteInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("flite")).isEmpty();
}

// The variants espeak-ng ships, as file names of its "!v" folder.
inline QStringList espeakVariants()
{
    for (const QString &data : {QStringLiteral("/usr/lib/x86_64-linux-gnu/espeak-ng-data"),
                                QStringLiteral("/usr/lib/aarch64-linux-gnu/espeak-ng-data"),
                                QStringLiteral("/usr/share/espeak-ng-data")}) {
        QStringList names = QDir(data + QStringLiteral("/voices/!v")).entryList(QDir::Files, QDir::Name);
        if (!names.isEmpty())
            return names;
    }
    return {QStringLiteral("m1"), QStringLiteral("m3"), QStringLiteral("f2"), QStringLiteral("f4")};
}

// All speakers in a fixed order: the plain voice of every language, then every variant on
// a language, a speed and a pitch in turn; then flite's voices, each at two speeds.
inline QList<Speaker> speakers()
{
    static const QList<Speaker> all = [] {
        const int rates[] = {140, 175, 120, 205, 160, 230};
        const int pitches[] = {50, 35, 70, 25, 60, 85};
        QList<Speaker> list;
        int n = 0;
        for (const QString &language : EspeakLanguages)
            list.append({QStringLiteral("espeak-ng"), language, rates[n % 6], pitches[n++ % 6]});
        for (const QString &variant : espeakVariants()) {
            const QString language = EspeakLanguages.at(n % EspeakLanguages.size());
            list.append({QStringLiteral("espeak-ng"), language + u'+' + variant, rates[(n / 2) % 6], pitches[(n / 3) % 6]});
            ++n;
        }
        if (fliteInstalled()) {
            for (const QString &voice : FliteVoices) {
                list.append({QStringLiteral("flite"), voice, 165, 50});
                list.append({QStringLiteral("flite"), voice, 135, 50});
            }
        }
        return list;
    }();
    return all;
}

enum class Half { Tuning, HeldOut };

inline QList<Speaker> speakersOf(Half half)
{
    QList<Speaker> of;
    const QList<Speaker> all = speakers();
    for (qsizetype i = half == Half::Tuning ? 0 : 1; i < all.size(); i += 2)
        of.append(all.at(i));
    return of;
}

// Each command as its voice text says it in full, and as its caption is read.
inline const QList<Said> CommandForms = {
    {QStringLiteral("Change this character"), QStringLiteral("Character")},
    {QStringLiteral("Character properties"), QStringLiteral("Properties")},
    {QStringLiteral("Alter character properties"), QStringLiteral("Properties")},
    {QStringLiteral("Move me home"), QStringLiteral("moveme")},
    {QStringLiteral("Move me to the calendar"), QStringLiteral("moveme")},
    {QStringLiteral("What is the date?"), QStringLiteral("Date")},
    {QStringLiteral("Speak todays date"), QStringLiteral("Date")},
    {QStringLiteral("Exit Vocadia"), QStringLiteral("exit")},
};

// Written in pairs of one kind: the split takes one of each pair into each half.
inline const QStringList OtherSentences = {
    // Near misses sharing words with Exit.
    "Exit the building", "Exit the program",
    "Take the next exit", "Where is the exit",
    "Exit through the back door", "The exit is on the left",
    "Please exit the car", "Exit the menu",
    "Vocal music is nice", "The vocal coach arrived",
    "Exit stage left", "Emergency exit only",
    // Near misses sharing words with the date.
    "What is the weather", "What day is it today",
    "What is the matter", "What is the time",
    "Show me the date", "Is that the right date",
    "What is the plan", "What is the answer",
    "Save the date", "What is the data",
    "Speak to me", "Speak more slowly please",
    "What is the name of that song", "What is the price",
    "Today is a good day", "Tell me the date of the meeting",
    // Near misses sharing words with Move me home.
    "Move the car home", "Move the chair",
    "Bring me home", "Take me home",
    "Move over", "I am moving house next week",
    "Home sweet home", "Go home now",
    "Move me closer to the window", "Move it to the left",
    "Welcome home", "Drive me to the station",
    // Near misses sharing words with the character commands.
    "Change the channel", "Change the subject",
    "Properties for sale", "My favourite colour is blue",
    "He is quite a character", "Change this light bulb",
    "The main character dies", "Alter the dress",
    "Character building exercise", "Check the properties of the file",
    "Change of plans", "Keep the change",
    "What a strange character", "Real estate properties",
    "I will change my mind", "The properties of water",
    // Near misses of the calendar.
    "Open the calendar", "Move the meeting to Monday",
    "Add a calendar entry", "The calendar is on the wall",
    "Speak to the manager", "Turn the page",
    // Everyday speech.
    "What time is it", "Hello there",
    "Good morning", "Turn off the lights",
    "How are you today", "Play some music",
    "Remind me tomorrow", "Thank you very much",
    "Where is my phone", "I would like a cup of tea",
    "The train leaves at six", "Can you hear me",
    "Let us go for a walk", "It is raining again",
    "Please close the window", "I forgot my keys",
    "Call my mother", "Dinner is ready",
    "The children are asleep", "Pass the salt please",
    "See you later", "I am going to bed",
    "Is anybody there", "That was a long day",
    "Where did I put my glasses", "The dog needs a walk",
    "Let me think about it", "Could you repeat that",
    "It is very cold outside", "Write that down",
    "Set an alarm for seven", "The meeting is cancelled",
    "I need to buy some bread", "How much does it cost",
    "My computer is slow", "The printer is out of paper",
    "Send an email to John", "Happy birthday",
    "What a lovely garden", "Do you know the way",
    "I am very hungry", "The shop closes at five",
    "Put the kettle on", "Open the door",
    "Stop that noise", "Nice to meet you",
    "Where is the station", "Bring me the newspaper",
    "Check my messages", "Is it going to rain",
    "The film starts at eight", "I like your hat",
    "We should leave soon", "Turn up the volume",
    "Who is calling", "That is a good idea",
    "The car will not start", "Read me a story",
    "What is your name", "Can I help you",
    "Yes please", "No thank you",
    "Maybe later", "I do not know",
    "Excuse me", "Sorry about that",
    "Just a moment", "Wait for me",
    "Look at that", "Come here",
    "One two three four", "Testing testing",
    "Okay", "Alright then",
    "Hmm let me see", "Well that is interesting",
    "Good night", "Have a nice weekend",
    "The bus is late again", "My back hurts",
    "Feed the cat", "Water the plants",
    "Lock the front door", "Who ate the last biscuit",
    "We need more milk", "The football match is on tonight",
    "Change the date of my appointment", "The exit sign is broken",
    "My character is changing", "These properties are expensive",
    "Move the date forward", "What is the day after tomorrow",
    "I live at home", "Exit the lift on the third floor",
    "Is it my turn", "The post has arrived",
    "Start the car", "Shut the door please",
};

inline QStringList sentencesOf(Half half)
{
    QStringList of;
    for (qsizetype i = half == Half::Tuning ? 0 : 1; i < OtherSentences.size(); i += 2)
        of.append(OtherSentences.at(i));
    return of;
}

// Sentences that only ever make babble, never measured themselves.
inline const QStringList BabbleSentences = {
    "I told him that the shop would be closed by the time we got there",
    "She has been working in the garden all afternoon and she is tired",
    "We could take the train tomorrow morning if the weather is fine",
    "They said the results would be published some time next month",
    "He was reading the newspaper while the children played outside",
    "The restaurant on the corner serves the best soup in town",
};

enum class Room { Silent, Floor, Pink, White, Brown, Babble, Dither };

struct Condition {
    QString name;
    Room room;
    double snrDb = 0; // speech above the noise (Pink, White, Brown, Babble)
};

inline const QList<Condition> Conditions = {
    {QStringLiteral("quiet (no noise)"), Room::Silent},
    {QStringLiteral("noise floor -70 dBFS"), Room::Floor},
    {QStringLiteral("dither +-2 LSB"), Room::Dither},
    {QStringLiteral("pink 20 dB"), Room::Pink, 20},
    {QStringLiteral("pink 7 dB"), Room::Pink, 7},
    {QStringLiteral("white 20 dB"), Room::White, 20},
    {QStringLiteral("white 7 dB"), Room::White, 7},
    {QStringLiteral("brown 20 dB"), Room::Brown, 20},
    {QStringLiteral("brown 7 dB"), Room::Brown, 7},
    {QStringLiteral("babble 20 dB"), Room::Babble, 20},
    {QStringLiteral("babble 7 dB"), Room::Babble, 7},
};

// Where synthesized speech is kept between runs.
inline QString cacheFolder()
{
    const QString given = qEnvironmentVariable("VOCADIA_VOICE_CORPUS");
    return given.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../voicecorpus") : given;
}

inline QByteArray readWav(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<short> samples(size_t(std::max<sf_count_t>(info.frames, 0)) * size_t(std::max(info.channels, 1)));
    const sf_count_t read = sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    QAudioFormat format;
    format.setSampleRate(info.samplerate);
    format.setChannelCount(info.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return VoiceRecognizer::toDecoderFormat(
        QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(read) * info.channels * 2), format);
}

inline QByteArray synthesize(const Speaker &speaker, const QString &text)
{
    if (speaker.engine == QLatin1String("flite")) {
        QTemporaryDir dir;
        const QString wav = dir.path() + QStringLiteral("/s.wav");
        QProcess flite;
        flite.start(QStringLiteral("flite"),
                    {QStringLiteral("-voice"), speaker.voice, QStringLiteral("--setf"),
                     QStringLiteral("duration_stretch=%1").arg(165.0 / speaker.rate, 0, 'f', 2), QStringLiteral("-t"),
                     text, QStringLiteral("-o"), wav});
        flite.waitForFinished(60000);
        return trimmed(readWav(wav));
    }
    AgentOptions options;
    options.voice = speaker.voice;
    options.rate = speaker.rate;
    options.pitch = speaker.pitch;
    return VoiceCorpus::spokenWith(text, options);
}

// The phrase said by the speaker, without the silence around it; made once, then read
// from the cache.
inline QByteArray spoken(const Speaker &speaker, const QString &text)
{
    const QByteArray key = QCryptographicHash::hash((speaker.name() + u'|' + text).toUtf8(), QCryptographicHash::Sha1).toHex();
    const QString path = cacheFolder() + u'/' + QString::fromLatin1(key.left(16)) + QStringLiteral(".raw");
    QFile cached(path);
    if (cached.open(QIODevice::ReadOnly))
        return cached.readAll();
    const QByteArray pcm = synthesize(speaker, text);
    QDir().mkpath(cacheFolder());
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(pcm);
    return pcm;
}

inline double power(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x * x;
    return v.empty() ? 0.0 : sum / double(v.size());
}

inline std::vector<double> noise(Room room, size_t count, std::mt19937 &random)
{
    if (room != Room::White && room != Room::Brown)
        return VoiceCorpus::pinkNoise(count, random);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    std::vector<double> n(count);
    double brown = 0;
    for (double &x : n) {
        const double w = white(random);
        if (room == Room::White) {
            x = w;
        } else {
            brown = 0.995 * brown + 0.1 * w;
            x = brown;
        }
    }
    return n;
}

// Several other people talking at once: four of the half's speakers, each saying babble
// sentences one after another, from different starting points.
inline std::vector<double> babble(Half half, size_t count, std::mt19937 &random)
{
    const QList<Speaker> voices = speakersOf(half);
    std::vector<double> mix(count, 0.0);
    for (int talker = 0; talker < 4; ++talker) {
        const Speaker &speaker = voices.at(qsizetype(random() % size_t(voices.size())));
        size_t at = 0, sentence = random();
        std::vector<double> own;
        while (own.size() < count + Rate) {
            const QByteArray pcm = spoken(speaker, BabbleSentences.at(qsizetype(sentence++ % size_t(BabbleSentences.size()))));
            const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
            for (qsizetype i = 0; i < pcm.size() / 2; ++i)
                own.push_back(s[i]);
            own.resize(own.size() + Rate / 5, 0.0);
        }
        const double gain = 1.0 / std::sqrt(std::max(power(own), 1.0));
        at = random() % size_t(Rate);
        for (size_t i = 0; i < count; ++i)
            mix[i] += own[at + i] * gain;
    }
    return mix;
}

// The speech between LeadMs and tailMs of the room's sound, at a level of its own.
inline Recording record(const QByteArray &speech, const Condition &condition, Half half, unsigned seed,
                        int tailMs = TailMs)
{
    std::mt19937 random(seed);
    const auto *s = reinterpret_cast<const qint16 *>(speech.constData());
    const size_t said = size_t(speech.size() / 2);
    const size_t lead = size_t(Rate) * LeadMs / 1000, total = lead + said + size_t(Rate) * size_t(tailMs) / 1000;
    std::vector<double> voice(total, 0.0);
    for (size_t i = 0; i < said; ++i)
        voice[lead + i] = s[i];
    // Speakers stand near and far from the microphone: -40 to -20 dBFS, never clipped.
    const double levelDb = -40.0 + double(random() % 21);
    double speechPower = 0, peak = 1;
    for (size_t i = 0; i < said; ++i) {
        speechPower += double(s[i]) * s[i];
        peak = std::max(peak, std::abs(double(s[i])));
    }
    speechPower /= double(std::max<size_t>(said, 1));
    const double speechGain = std::min(32768.0 * std::pow(10.0, levelDb / 20.0) / std::sqrt(std::max(speechPower, 1.0)),
                                       0.9 * 32767.0 / peak);
    for (double &v : voice)
        v *= speechGain;
    speechPower *= speechGain * speechGain;
    std::vector<double> room;
    double roomGain = 0;
    switch (condition.room) {
    case Room::Silent:
        break;
    case Room::Dither:
        room.resize(total);
        for (double &x : room)
            x = double(int(random() % 3) - 1) + double(int(random() % 3) - 1); // triangular, +-2 LSB
        roomGain = 1.0;
        break;
    case Room::Floor:
        room = noise(Room::Pink, total, random);
        roomGain = 32768.0 * std::pow(10.0, -70.0 / 20.0) / std::sqrt(power(room));
        break;
    case Room::Babble:
        room = babble(half, total, random);
        roomGain = std::sqrt(speechPower / std::pow(10.0, condition.snrDb / 10.0) / std::max(power(room), 1e-12));
        break;
    default:
        room = noise(condition.room, total, random);
        roomGain = std::sqrt(speechPower / std::pow(10.0, condition.snrDb / 10.0) / std::max(power(room), 1e-12));
    }
    Recording r;
    r.pcm.resize(qsizetype(total) * 2);
    auto *out = reinterpret_cast<qint16 *>(r.pcm.data());
    for (size_t i = 0; i < total; ++i) {
        const double v = voice[i] + (room.empty() ? 0.0 : room[i] * roomGain);
        out[i] = qint16(std::clamp(std::lround(v), -32768L, 32767L));
    }
    r.speechEndMs = qint64(lead + said) * 1000 / Rate;
    return r;
}

// One utterance to be heard.
struct Item {
    Said said;
    Speaker speaker;
    unsigned seed = 0;
};

// What is heard in one condition: each command form by a few of the half's speakers, and
// some of the half's other sentences, each by one speaker; speakers and sentences rotate
// from one condition to the next, so over all conditions every speaker is heard. The rooms
// the targets name (quiet, pink and babble) hear more than the others. full: every command
// form by eight speakers and every sentence in every room.
inline QList<Item> items(Half half, int conditionIndex, bool full = false)
{
    const QList<Speaker> voices = speakersOf(half);
    const QStringList sentences = sentencesOf(half);
    const qsizetype n = voices.size();
    const Room room = Conditions.at(conditionIndex).room;
    const bool named = room == Room::Silent || room == Room::Pink || room == Room::Babble;
    const qsizetype perCommand = full ? 8 : named ? 3 : 1;
    const qsizetype others = full ? sentences.size() : named ? 24 : 12;
    QList<Item> list;
    unsigned seed = unsigned(conditionIndex) * 1000u + (half == Half::Tuning ? 0u : 500u);
    for (qsizetype c = 0; c < CommandForms.size(); ++c) {
        for (qsizetype k = 0; k < perCommand; ++k)
            list.append({CommandForms.at(c), voices.at((conditionIndex * 8 + c * 3 + k * 7) % n), ++seed});
    }
    for (qsizetype k = 0; k < others; ++k) {
        const qsizetype i = (conditionIndex * others + k) % sentences.size();
        list.append({{sentences.at(i), {}}, voices.at((conditionIndex * 5 + i * 3) % n), ++seed});
    }
    return list;
}

} // namespace SpokenCorpus
