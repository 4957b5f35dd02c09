#include "agent/speech.h"

#include <espeak-ng/speak_lib.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

namespace {

// A speech starts to play once this much of it is made, so the player never runs dry;
// a bounded one is made at most this far ahead of what has been heard.
constexpr qint64 StartAheadMs = 1000;
constexpr qint64 MostAheadMs = 30000;

// espeak-ng keeps global state: one synthesis at a time, whichever thread asks.
std::mutex synthesisLock;

} // namespace

namespace Speech {

// What one speech has made so far, shared by its owner, its sound device and the
// synthesizer's thread. Everything in it is guarded by lock.
struct Progress {
    std::mutex lock;
    std::condition_variable changed;

    QString speech;                 // as asked for
    SpeechText text;                // made from it on the synthesizer's thread
    AgentOptions options;
    bool bounded = false;
    QObject *context = nullptr;
    std::function<void()> notify;

    std::deque<QByteArray> sound;   // the sound made and not yet let go, in pieces
    qint64 letGoBytes = 0;          // how much sound went before the first piece
    qint64 madeBytes = 0;
    qint64 heardBytes = 0;
    qint64 readBytes = -1;          // how far the sound device read; -1: no device
    QVector<SpokenWord> words;      // made and not yet taken
    int sampleRate = 22050;
    qint64 estimatedMs = 0;
    bool synthesized = false;
    bool finished = false;
    bool cancelled = false;
    bool toldReady = false;

    qint64 bytesFor(qint64 ms) const { return ms * sampleRate / 1000 * 2; }
    bool ready() const { return finished || madeBytes >= bytesFor(StartAheadMs); }

    // Callers hold lock.
    void tell()
    {
        if (context && notify)
            QMetaObject::invokeMethod(context, notify, Qt::QueuedConnection);
    }
    void tellIfReady()
    {
        if (!toldReady && ready()) {
            toldReady = true;
            tell();
        }
    }
    // Lets go of the pieces nobody will read again.
    void letGo()
    {
        const qint64 keepFrom = readBytes < 0 ? heardBytes : qMin(heardBytes, readBytes);
        while (!sound.empty() && letGoBytes + sound.front().size() <= keepFrom) {
            letGoBytes += sound.front().size();
            sound.pop_front();
        }
    }
};

} // namespace Speech

namespace {

using Speech::Progress;

// Live speeches, so that the end of the program can stop the ones still waiting to be heard.
std::mutex liveLock;
std::set<std::shared_ptr<Progress>> live;

void cancel(Progress &p)
{
    std::lock_guard guard(p.lock);
    p.cancelled = true;
    p.context = nullptr;
    p.notify = {};
    p.changed.notify_all();
}

void cancelAll()
{
    std::lock_guard guard(liveLock);
    for (const auto &p : live)
        cancel(*p);
}

Progress *collecting = nullptr;

int onSynthesized(short *samples, int count, espeak_EVENT *events)
{
    Progress *p = collecting;
    if (!p)
        return 0;
    std::unique_lock guard(p->lock);
    if (samples && count > 0) {
        p->sound.emplace_back(reinterpret_cast<const char *>(samples), qsizetype(count) * 2);
        p->madeBytes += qint64(count) * 2;
    }
    for (espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        // Later syntheses of a process add word events of no length at the end: not words.
        if (e->type != espeakEVENT_WORD || e->length <= 0)
            continue;
        // Positions count from 1, in the markup's code points.
        const int first = p->text.displayIndexAt(e->text_position - 1);
        const int last = p->text.displayIndexAt(e->text_position - 1 + e->length - 1);
        if (first >= 0 && last >= first)
            p->words.append({first, last + 1, qint64(e->audio_position)});
    }
    p->tellIfReady();
    if (p->bounded) {
        p->changed.wait(guard, [p] {
            return p->cancelled || p->madeBytes - p->heardBytes < p->bytesFor(MostAheadMs);
        });
    }
    // Anything but 0 ends the synthesis.
    return p->cancelled ? 1 : 0;
}

// espeak-ng made ready once, by whichever thread first needs it; the voices are listed
// then, so that the options window never waits for a synthesis to end.
struct Engine {
    int sampleRate = 0; // 0: espeak-ng cannot run (no data installed)
    QStringList voices;
};

const Engine &engine()
{
    static const Engine ready = [] {
        std::lock_guard serial(synthesisLock);
        Engine e;
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
        if (rate <= 0)
            return e;
        espeak_SetSynthCallback(onSynthesized);
        e.sampleRate = rate;
        const espeak_VOICE **list = espeak_ListVoices(nullptr);
        for (; list && *list; ++list) {
            if ((*list)->name)
                e.voices.append(QString::fromUtf8((*list)->name));
        }
        e.voices.sort(Qt::CaseInsensitive);
        e.voices.removeDuplicates();
        return e;
    }();
    return ready;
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
void estimate(Progress &p)
{
    const qint64 perWord = 60000 / qMax(1, p.options.rate);
    static const QRegularExpression word(QStringLiteral("\\S+"));
    auto it = word.globalMatch(p.text.display);
    qint64 at = 0;
    while (it.hasNext()) {
        const auto m = it.next();
        p.words.append({int(m.capturedStart()), int(m.capturedEnd()), at});
        at += perWord;
    }
    p.estimatedMs = at;
}

// Runs on the synthesizer's thread.
void synthesizeInto(const std::shared_ptr<Progress> &p)
{
    // A long message's markup takes a while to make: here, not on the window's thread.
    SpeechText text = toSpeechText(p->speech);
    {
        std::lock_guard guard(p->lock);
        p->text = std::move(text);
    }
    const int rate = engine().sampleRate;
    {
        std::lock_guard serial(synthesisLock);
        bool cancelled;
        {
            std::lock_guard guard(p->lock);
            cancelled = p->cancelled;
        }
        espeak_ERROR status = EE_INTERNAL_ERROR;
        if (rate > 0 && !cancelled) {
            applyOptions(p->options);
            {
                std::lock_guard guard(p->lock);
                p->sampleRate = rate;
            }
            collecting = p.get();
            const QByteArray utf8 = p->text.ssml.toUtf8();
            status = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                  espeakCHARS_UTF8 | espeakSSML, nullptr, nullptr);
            collecting = nullptr;
        }
        std::lock_guard guard(p->lock);
        p->synthesized = status == EE_OK;
        if (!p->synthesized && !p->cancelled) {
            p->sound.clear();
            p->madeBytes = p->letGoBytes = 0;
            p->words.clear();
            estimate(*p);
        }
        p->finished = true;
        p->toldReady = true;
        p->tell();
        p->changed.notify_all();
    }
    std::lock_guard guard(liveLock);
    live.erase(p);
}

// The sound of one speech as it is made.
class SoundDevice : public QIODevice {
public:
    SoundDevice(std::shared_ptr<Progress> progress, QObject *parent)
        : QIODevice(parent)
        , m_progress(std::move(progress))
    {
        std::lock_guard guard(m_progress->lock);
        m_progress->readBytes = qMax<qint64>(0, m_progress->readBytes);
    }

    ~SoundDevice() override
    {
        std::lock_guard guard(m_progress->lock);
        m_progress->readBytes = -1;
        m_progress->letGo();
    }

    bool isSequential() const override { return true; }

    bool atEnd() const override
    {
        std::lock_guard guard(m_progress->lock);
        return m_progress->finished && m_position >= m_progress->madeBytes;
    }

    qint64 bytesAvailable() const override
    {
        std::lock_guard guard(m_progress->lock);
        return qMax<qint64>(0, m_progress->madeBytes - m_position) + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        Progress &p = *m_progress;
        std::lock_guard guard(p.lock);
        // Sound let go of while the player lagged is skipped.
        m_position = qMax(m_position, p.letGoBytes);
        qint64 done = 0;
        qint64 pieceStart = p.letGoBytes;
        for (const QByteArray &piece : p.sound) {
            if (done >= maxSize)
                break;
            const qint64 pieceEnd = pieceStart + piece.size();
            if (m_position < pieceEnd) {
                const qint64 from = m_position - pieceStart;
                const qint64 n = qMin(maxSize - done, pieceEnd - m_position);
                memcpy(data + done, piece.constData() + from, size_t(n));
                done += n;
                m_position += n;
            }
            pieceStart = pieceEnd;
        }
        p.readBytes = m_position;
        p.heardBytes = qMax(p.heardBytes, m_position);
        p.letGo();
        p.changed.notify_all();
        return done;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<Progress> m_progress;
    qint64 m_position = 0;
};

} // namespace

// ---- The job ----

SpeechJob::SpeechJob(std::shared_ptr<Speech::Progress> progress)
    : m_progress(std::move(progress))
{
}

SpeechText SpeechJob::text() const
{
    std::lock_guard guard(m_progress->lock);
    return m_progress->text;
}

SpeechJob::~SpeechJob()
{
    cancel();
}

void SpeechJob::cancel()
{
    ::cancel(*m_progress);
}

int SpeechJob::sampleRate() const
{
    std::lock_guard guard(m_progress->lock);
    return m_progress->sampleRate;
}

bool SpeechJob::isReady() const
{
    std::lock_guard guard(m_progress->lock);
    return m_progress->ready();
}

bool SpeechJob::isFinished() const
{
    std::lock_guard guard(m_progress->lock);
    return m_progress->finished;
}

bool SpeechJob::isSynthesized() const
{
    std::lock_guard guard(m_progress->lock);
    return m_progress->synthesized;
}

qint64 SpeechJob::durationMs() const
{
    const Speech::Progress &p = *m_progress;
    std::lock_guard guard(m_progress->lock);
    return p.synthesized ? p.madeBytes / 2 * 1000 / p.sampleRate : p.estimatedMs;
}

QVector<SpokenWord> SpeechJob::takeWords()
{
    QVector<SpokenWord> taken;
    {
        std::lock_guard guard(m_progress->lock);
        taken.swap(m_progress->words);
    }
    std::stable_sort(taken.begin(), taken.end(),
                     [](const SpokenWord &a, const SpokenWord &b) { return a.ms < b.ms; });
    return taken;
}

QIODevice *SpeechJob::openSound(QObject *parent)
{
    auto *device = new SoundDevice(m_progress, parent);
    device->open(QIODevice::ReadOnly);
    return device;
}

void SpeechJob::heardUntil(qint64 ms)
{
    Speech::Progress &p = *m_progress;
    std::lock_guard guard(p.lock);
    p.heardBytes = qMax(p.heardBytes, p.bytesFor(ms));
    p.letGo();
    p.changed.notify_all();
}

void SpeechJob::waitUntilFinished()
{
    Speech::Progress &p = *m_progress;
    std::unique_lock guard(p.lock);
    p.changed.wait(guard, [&p] { return p.finished; });
}

// ---- Making speech ----

namespace Speech {

std::unique_ptr<SpeechJob> prepare(const QString &speech, const AgentOptions &options, bool bounded,
                                   QObject *context, std::function<void()> notify)
{
    // A speech still waiting to be heard would hold the end of the program.
    static const bool stopsAtExit = [] {
        qAddPostRoutine(cancelAll);
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, cancelAll);
        return true;
    }();
    Q_UNUSED(stopsAtExit);

    auto progress = std::make_shared<Progress>();
    progress->speech = speech;
    progress->options = options;
    progress->bounded = bounded;
    progress->context = context;
    progress->notify = std::move(notify);
    {
        std::lock_guard guard(liveLock);
        live.insert(progress);
    }
    auto job = std::make_unique<SpeechJob>(progress);
    QThreadPool::globalInstance()->start([progress] { synthesizeInto(progress); });
    return job;
}

SpeechClip synthesize(const QString &speech, const AgentOptions &options)
{
    const std::unique_ptr<SpeechJob> job = prepare(speech, options);
    job->waitUntilFinished();
    SpeechClip clip;
    clip.text = job->text();
    clip.words = job->takeWords();
    clip.sampleRate = job->sampleRate();
    clip.synthesized = job->isSynthesized();
    clip.durationMs = job->durationMs();
    QIODevice *sound = job->openSound(nullptr);
    clip.pcm = sound->readAll();
    delete sound;
    return clip;
}

bool available()
{
    return engine().sampleRate > 0;
}

QStringList voices()
{
    return engine().voices;
}

} // namespace Speech
