#pragma once
// The microphone side of voice commands: records the default input while asked, feeds the
// recognizer as the sound comes in and ends by itself when the speaker has finished.
// VOCADIA_VOICE_INPUT names a WAV file that stands in for the microphone: it is heard once,
// as if played into it.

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

    // Why nothing can be heard now ("no microphone was found"); empty when listening can start.
    static QString unavailableReason();
    // True once per run when VOCADIA_VOICE_INPUT names a file to be heard.
    static bool takeFileInput();

    // Starts listening for at most maxMs. False, with failure() telling why, when it cannot.
    bool start(int maxMs);
    // Ends the listening and decides what was said.
    void stop();
    bool isListening() const { return m_listening; }
    QString failure() const { return m_failure; }

signals:
    void listeningChanged(bool listening);
    // The command said.
    void recognized(const QString &command);
    // Something was said, but not a command, or not clearly enough to act on.
    void notUnderstood();

private:
    bool openMicrophone();
    bool openFile(const QString &path);
    void collect();
    void playFile();
    void hear(const QByteArray &pcm, const QAudioFormat &format);
    void close();

    const AgentCommands *m_commands;
    std::unique_ptr<VoiceRecognizer> m_recognizer;
    bool m_listening = false;
    QString m_failure;
    QAudioSource *m_source = nullptr;
    QIODevice *m_input = nullptr;
    QAudioFormat m_format;
    // The file standing in for the microphone, already in the decoder's format.
    QByteArray m_file;
    qsizetype m_played = 0;
    QTimer *m_filePlayer;
    QTimer *m_limit;
};
