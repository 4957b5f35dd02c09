#pragma once
// The microphone side of voice commands: records the default input while asked, then lets
// the recognizer name the command said. No microphone or no speech model: it never starts.

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

#include <memory>

class AgentCommands;
class QAudioSource;
class QIODevice;
class QTimer;
class VoiceRecognizer;

class VoiceListener : public QObject {
    Q_OBJECT

public:
    VoiceListener(const AgentCommands *commands, QObject *parent = nullptr);
    ~VoiceListener() override;

    // Starts recording for at most maxMs. False, and nothing started, without a microphone,
    // a speech model or a command to say.
    bool start(int maxMs);
    // Ends the recording and decodes it.
    void stop();
    bool isListening() const { return m_source != nullptr; }

signals:
    void listeningChanged(bool listening);
    // The command said; not sent when nothing known was said.
    void recognized(const QString &command);

private:
    void collect();
    void close();

    const AgentCommands *m_commands;
    std::unique_ptr<VoiceRecognizer> m_recognizer;
    QAudioSource *m_source = nullptr;
    QIODevice *m_input = nullptr;
    QAudioFormat m_format;
    QByteArray m_recorded;
    QTimer *m_limit;
};
