#pragma once
// Voice commands: pocketsphinx decodes what was said against a small finite-state grammar
// holding the commands' voice texts and captions, beside a loop of single speech sounds
// that soaks up anything else. A phrase that the loop explains better than any command is
// not understood, so other speech runs nothing. A command also has to fit the sound clearly
// better than free speech sounds do (a second decoder hears those alone), and Exit by a
// wider margin, since running it by mistake costs most. In loud noise every phrase fits
// less clearly, so the margin asked for shrinks as the noise grows; a command said in full
// that the loop took, or that fell short of its margin, is heard once more against the
// commands alone, and runs if it fits more clearly than a quiet room asks. Without the
// speech model nothing is ever recognised, and nothing fails.

#include "agent/agentcommands.h"

#include <QAudioFormat>
#include <QHash>
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <initializer_list>
#include <vector>

struct ps_decoder_s;

class VoiceRecognizer {
public:
    // Where Debian installs the US English model (VOCADIA_SPEECH_MODEL names another).
    static QString defaultModelFolder();
    static bool modelInstalled(const QString &modelFolder = defaultModelFolder());
    explicit VoiceRecognizer(const QString &modelFolder = defaultModelFolder());
    ~VoiceRecognizer();
    VoiceRecognizer(const VoiceRecognizer &) = delete;
    VoiceRecognizer &operator=(const VoiceRecognizer &) = delete;

    // False when the model is missing or unreadable.
    bool isReady() const { return m_decoder != nullptr; }
    // Whether the pronouncing dictionary has the word (lower case).
    bool knows(const QString &word) const;

    // One thing that can be said, and the command it runs.
    struct Phrase {
        QString words;
        QString command;
        // A voice text said without its optional words is shorter, so more easily
        // mistaken: it has to be heard more clearly.
        bool shortened = false;
        bool operator==(const Phrase &) const = default;
    };
    // What can be said for the visible, enabled commands: each voice text with and without
    // its optional words, and each caption; words the dictionary lacks cannot be heard.
    QList<Phrase> phrases(const AgentCommands &commands) const;
    // Listens for these commands from now on. False when none of them can be heard.
    bool setCommands(const AgentCommands *commands);

    // One utterance, fed in pieces as it is spoken: signed 16-bit mono samples at 16 kHz.
    void begin();
    void feed(const QByteArray &pcm);
    // Speech was heard and has been followed by SilenceAfterSpeechMs of quiet.
    bool phraseEnded() const;
    struct Result {
        QString command; // empty: nothing to run
        QString heard;   // the words decoded; other speech shows as its speech sounds
        bool speech = false; // something was said
        // How much better, per 10 ms of sound, the phrase fits than free speech sounds.
        double confidence = 0;
        // How far the loud part of the sound stands above its quiet part, in dB.
        double signalToNoise = 0;
    };
    // Ends the utterance and decides what was said.
    Result finish();
    // begin, feed and finish at once.
    Result recognize(const QByteArray &pcm);

    // The quiet that ends a phrase.
    static constexpr int SilenceAfterSpeechMs = 600;

    // The format the decoder takes.
    static QAudioFormat decoderFormat();
    // Audio in another format (any sample format, channels, rate) as the decoder takes it.
    static QByteArray toDecoderFormat(const QByteArray &data, const QAudioFormat &format);

private:
    QString grammar(const QList<Phrase> &phrases, bool withOtherSpeech) const;
    QString otherSpeechGrammar() const;
    // Adds the grammar as the search of that name, and searches with it.
    static bool useGrammar(ps_decoder_s *decoder, const QString &grammar, const char *name);
    // What the decoders heard in the utterance just ended; alone: heard against the
    // commands without the loop of other speech.
    Result decide(bool alone);
    // The phrase of the commands listened for with these words, or none.
    const Phrase *phraseSaid(const QString &words) const;
    // decide, and when other speech or a command short of its margin was heard, the
    // utterance once more against the commands alone (unless the sound given is empty).
    Result decideOrHearAlone(const QByteArray &utterance);
    // The utterance through these decoders once more, as one piece.
    static bool decodeAgain(const QByteArray &utterance, std::initializer_list<ps_decoder_s *> decoders);

    ps_decoder_s *m_decoder = nullptr;
    // Hears only the loop of speech sounds: what any sound scores at best.
    ps_decoder_s *m_otherSpeech = nullptr;
    QPointer<const AgentCommands> m_commands;
    QList<Phrase> m_phrases;
    mutable QHash<QString, bool> m_known;
    QStringList m_garbage;
    bool m_searching = false;
    bool m_started = false;
    bool m_spoke = false;
    bool m_inSpeech = false;
    qint64 m_quietMs = 0; // fed since the decoder last heard speech
    // The power of each 10 ms of the utterance, for telling how noisy it is.
    std::vector<double> m_power;
    QByteArray m_partialFrame; // the samples of a 10 ms frame not yet complete
    // Whether the first utterance has been decided; the sound of the current one, to be
    // heard once more (the first 15 s of it).
    bool m_learnt = false;
    QByteArray m_utterance;
};
