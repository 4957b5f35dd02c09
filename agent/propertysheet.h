#pragma once
// The character engine's options window: the voice, its speed, pitch and volume, and
// whether the word balloon is shown. The options are kept per user and read at each speech.

#include <QWidget>

#include <memory>

class AudioOut;
class SpeechJob;
class QCheckBox;
class QLabel;
class QComboBox;
class QSlider;

class AgentPropertySheet : public QWidget {
    Q_OBJECT

public:
    explicit AgentPropertySheet(QWidget *owner = nullptr);
    ~AgentPropertySheet() override;
    // The window shows the stored options each time it opens.
    void setVisible(bool visible) override;
    bool Visible() const { return isVisible(); }

    QComboBox *voice = nullptr;
    QSlider *rate = nullptr;
    QSlider *pitch = nullptr;
    QSlider *volume = nullptr;
    QCheckBox *balloon = nullptr;
    // Whether voice commands can be heard, and why not.
    QLabel *voiceInput = nullptr;

private:
    void readOptions();
    void apply();
    void listen();

    AudioOut *m_audio;
    // The sample being made; played once it is whole.
    std::unique_ptr<SpeechJob> m_sample;
};
