#include "agent/speech.h"

#include <espeak-ng/speak_lib.h>

#include <QRegularExpression>

#include <algorithm>
#include <mutex>

namespace {

std::mutex synthesisLock;

struct Collected {
    QByteArray pcm;
    QVector<espeak_EVENT> words;
};
Collected *collecting = nullptr;

int onSynthesized(short *samples, int count, espeak_EVENT *events)
{
    if (!collecting)
        return 0;
    if (samples && count > 0)
        collecting->pcm.append(reinterpret_cast<const char *>(samples), qsizetype(count) * 2);
    for (espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        // Later syntheses of a process add word events of no length at the end: not words.
        if (e->type == espeakEVENT_WORD && e->length > 0)
            collecting->words.append(*e);
    }
    return 0;
}

// Sample rate, or 0 when espeak-ng cannot run (no data installed).
int initialized()
{
    static const int rate = [] {
        const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
        if (r <= 0)
            return 0;
        espeak_SetSynthCallback(onSynthesized);
        return r;
    }();
    return rate;
}

QString currentVoice;

void applyOptions(const AgentOptions &options)
{
    if (currentVoice != options.voice) {
        if (espeak_SetVoiceByName(options.voice.toUtf8().constData()) != EE_OK)
            espeak_SetVoiceByName("en");
        currentVoice = options.voice;
    }
    espeak_SetParameter(espeakRATE, options.rate, 0);
    espeak_SetParameter(espeakPITCH, options.pitch, 0);
    espeak_SetParameter(espeakVOLUME, options.volume, 0);
}

// Without a voice the balloon and the queue still need word times: one word per beat of
// the chosen speed.
void estimate(SpeechClip &clip, int rate)
{
    const qint64 perWord = 60000 / qMax(1, rate);
    static const QRegularExpression word(QStringLiteral("\\S+"));
    auto it = word.globalMatch(clip.text.display);
    qint64 at = 0;
    while (it.hasNext()) {
        const auto m = it.next();
        clip.words.append({int(m.capturedStart()), int(m.capturedEnd()), at});
        at += perWord;
    }
    clip.durationMs = at;
}

} // namespace

namespace Speech {

bool available()
{
    std::lock_guard guard(synthesisLock);
    return initialized() > 0;
}

QStringList voices()
{
    std::lock_guard guard(synthesisLock);
    QStringList names;
    if (initialized() <= 0)
        return names;
    const espeak_VOICE **list = espeak_ListVoices(nullptr);
    for (; list && *list; ++list) {
        if ((*list)->name)
            names.append(QString::fromUtf8((*list)->name));
    }
    names.sort(Qt::CaseInsensitive);
    names.removeDuplicates();
    return names;
}

SpeechClip synthesize(const QString &speech, const AgentOptions &options)
{
    SpeechClip clip;
    clip.text = toSpeechText(speech);

    std::lock_guard guard(synthesisLock);
    const int rate = initialized();
    if (rate <= 0) {
        estimate(clip, options.rate);
        return clip;
    }
    applyOptions(options);

    Collected collected;
    collecting = &collected;
    const QByteArray utf8 = clip.text.ssml.toUtf8();
    const espeak_ERROR status = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0,
                                             POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakSSML,
                                             nullptr, nullptr);
    collecting = nullptr;
    if (status != EE_OK) {
        estimate(clip, options.rate);
        return clip;
    }

    clip.synthesized = true;
    clip.sampleRate = rate;
    clip.pcm = collected.pcm;
    clip.durationMs = qint64(clip.pcm.size() / 2) * 1000 / rate;
    for (const espeak_EVENT &e : collected.words) {
        // Positions count from 1, in the markup's code points.
        const int first = clip.text.displayIndexAt(e.text_position - 1);
        const int last = clip.text.displayIndexAt(e.text_position - 1 + e.length - 1);
        if (first < 0 || last < first)
            continue;
        clip.words.append({first, last + 1, qint64(e.audio_position)});
    }
    std::stable_sort(clip.words.begin(), clip.words.end(),
                     [](const SpokenWord &a, const SpokenWord &b) { return a.ms < b.ms; });
    return clip;
}

} // namespace Speech
