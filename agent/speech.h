#pragma once
// The voice: espeak-ng as a library, handing back audio and word events instead of playing
// them. espeak-ng keeps global state, so one synthesis runs at a time, on the calling thread.

#include "agent/agentoptions.h"
#include "agent/speechtext.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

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

namespace Speech {

// Synthesizes speech (a program speech text, "\emp\" tags and all). Without a working
// synthesizer the clip still carries an estimated duration and word times.
SpeechClip synthesize(const QString &speech, const AgentOptions &options);
bool available();
// Voice names the synthesizer offers, for the options window.
QStringList voices();

} // namespace Speech
