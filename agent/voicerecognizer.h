#pragma once
// Voice commands: pocketsphinx decodes what was said against a grammar made of the
// commands' voice texts, so only those phrases can be heard. Without the speech model
// nothing is ever recognised, and nothing fails.

#include "agent/agent.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>

struct ps_decoder_s;

class VoiceRecognizer {
public:
    // Where Debian installs the US English model.
    static QString defaultModelFolder();
    explicit VoiceRecognizer(const QString &modelFolder = defaultModelFolder());
    ~VoiceRecognizer();
    VoiceRecognizer(const VoiceRecognizer &) = delete;
    VoiceRecognizer &operator=(const VoiceRecognizer &) = delete;

    // False when the model is missing or unreadable.
    bool isReady() const { return m_decoder != nullptr; }
    // Whether the pronouncing dictionary has the word (lower case).
    bool knows(const QString &word) const;
    // The grammar of the visible, enabled commands' voice texts; empty when none can be said.
    QString grammar(const AgentCommands &commands) const;
    // Listens for these commands from now on. False when none of them can be heard.
    bool setCommands(const AgentCommands *commands);

    // One utterance, fed in pieces: signed 16-bit mono samples at 16 kHz.
    void begin();
    void feed(const QByteArray &pcm);
    // Ends the utterance: the name of the command heard, or empty.
    QString finish();
    // begin, feed and finish at once.
    QString recognize(const QByteArray &pcm);
    // The words heard in the last utterance, command or not.
    QString heard() const { return m_heard; }

    // The format the decoder takes.
    static QAudioFormat decoderFormat();
    // Audio in another format (any sample format, channels, rate) as the decoder takes it.
    static QByteArray toDecoderFormat(const QByteArray &data, const QAudioFormat &format);

private:
    bool decode(const char *search, QString *heard);

    ps_decoder_s *m_decoder = nullptr;
    QPointer<const AgentCommands> m_commands;
    mutable QHash<QString, bool> m_known;
    bool m_searching = false;
    QByteArray m_audio;
    QString m_heard;
};
