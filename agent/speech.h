#pragma once
// The voice: espeak-ng as a library, handing back audio and word events instead of playing
// them. espeak-ng keeps global state, so one synthesis runs at a time, and it runs on a
// thread of its own: a long message is spoken while the rest of it is still being made,
// and the windows go on answering meanwhile.

#include "agent/agentoptions.h"
#include "agent/speechtext.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QObject;

struct SpokenWord {
    int start = 0;   // in SpeechText::display
    int end = 0;     // one past the word's last character
    qint64 ms = 0;   // when the voice reaches it
};

struct SpeechClip {
    SpeechText text;
    QByteArray pcm;           // signed 16-bit mono samples
    int sampleRate = 22050;
    QVector<SpokenWord> words;
    qint64 durationMs = 0;
    bool synthesized = false; // false: no voice available, the timing is estimated
};

namespace Speech { struct Progress; }

// One speech being made on the synthesizer's thread. The owner reads the sound and the
// words as they come; dropping the job stops its synthesis.
class SpeechJob {
public:
    explicit SpeechJob(std::shared_ptr<Speech::Progress> progress);
    ~SpeechJob();
    SpeechJob(const SpeechJob &) = delete;
    SpeechJob &operator=(const SpeechJob &) = delete;

    // The text as spoken and as shown; made on the synthesizer's thread too, it is there
    // once the speech is ready.
    SpeechText text() const;
    int sampleRate() const;
    // Enough sound is ready to begin playing without running dry, or the speech is done.
    bool isReady() const;
    bool isFinished() const;
    bool isSynthesized() const;
    // The whole length; known once finished.
    qint64 durationMs() const;
    // The words reached since the last call, in order of time.
    QVector<SpokenWord> takeWords();
    // The sound from the start, as it is made; the device ends with the speech.
    QIODevice *openSound(QObject *parent);
    // The speech has been heard up to ms: the sound before it may go, and the synthesis may
    // run on that much further.
    void heardUntil(qint64 ms);
    // Blocks until the synthesis is done (for callers that want the whole clip at once).
    void waitUntilFinished();
    void cancel();

private:
    std::shared_ptr<Speech::Progress> m_progress;
};

namespace Speech {

// Starts making speech (a program speech text, "\emp\" tags and all) and returns at once.
// notify runs on context's thread when the speech becomes ready to play and when it is
// done. bounded keeps the synthesis at most half a minute ahead of what heardUntil() says
// was heard, so a message of hours never holds hours of sound; unbounded makes it all.
std::unique_ptr<SpeechJob> prepare(const QString &speech, const AgentOptions &options,
                                   bool bounded = false, QObject *context = nullptr,
                                   std::function<void()> notify = {});
// Makes the whole speech and waits for it. Without a working synthesizer the clip still
// carries an estimated duration and word times.
SpeechClip synthesize(const QString &speech, const AgentOptions &options);
bool available();
// Voice names the synthesizer offers, for the options window.
QStringList voices();

} // namespace Speech
