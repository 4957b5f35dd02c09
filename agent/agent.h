#pragma once
// The character engine: the component the calendar talks to. Agent holds the loaded
// characters and the options window; each AgentCharacter is a figure on the desktop that
// carries out Show, Hide, Speak, Play and MoveTo one after another, in the order asked.
//
// Time comes from the program's clock (Clock::monotonicMs), so a test that sets the clock
// moves the character on with Clock::advance() and poll(); on the real clock the character
// wakes itself only when something is due, and sleeps while idle.

#include "agent/acsfile.h"
#include "agent/agentcommands.h"
#include "agent/characterwindow.h"
#include "agent/speech.h"

#include <QCache>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>


class Agent;
class AgentCharacter;
class AgentPropertySheet;
class AudioOut;
class QTimer;
class QWidget;
class VoiceListener;

class AgentCharacter : public QObject {
    Q_OBJECT

public:
    enum class Request { Show, Hide, Speak, Play, MoveTo };

    AgentCharacter(const QString &id, CharacterFile file, Agent *agent);
    ~AgentCharacter() override;

    // The requests. Each is queued and carried out after the ones before it.
    void Show(bool fast = false);
    void Hide(bool fast = false);
    void Speak(const QString &text);
    void Play(const QString &animation);
    void MoveTo(qint16 x, qint16 y);
    // Ends the current request and drops every queued one, at once.
    void Stop();

    int Width() const { return m_file.size.width(); }
    int Height() const { return m_file.size.height(); }
    bool SoundEffectsOn() const { return m_soundEffects; }
    void setSoundEffectsOn(bool on) { m_soundEffects = on; }
    AgentCommands *Commands() { return m_commands; }

    QString id() const { return m_id; }
    const CharacterFile &file() const { return m_file; }
    bool isShown() const { return m_shown; }
    QPoint position() const { return m_position; }
    // True while a request runs or waits.
    bool isBusy() const { return m_running || !m_queue.empty(); }
    // The balloon's text so far; empty when no balloon is up.
    QString balloonText() const;
    // The animation on screen ("RestPose" at rest).
    QString animationName() const { return m_animationName; }

    // Carries out whatever is due by now on the program's clock.
    void poll();

    CharacterWindow *window() const { return m_window; }
    // Listens to the microphone for a voice command: until stopListening(), or for at most
    // maxMs. Nothing happens without a microphone or a speech model.
    void startListening(int maxMs);
    void stopListening();
    bool isListening() const;

signals:
    // A request begins to be carried out (also written to VOCADIA_AGENT_LOG).
    void requestCarriedOut(const QString &request, const QString &argument);

private:
    struct Queued {
        Request kind;
        QString text;
        QPoint target;
        bool fast = false;
    };
    struct Running {
        Request kind = Request::Show;
        qint64 start = 0, end = 0;
        QList<qint32> frames;
        bool loop = false;
        QPoint from, to;
        // A speech: made on the synthesizer's thread, timed from when its sound starts.
        std::shared_ptr<SpeechJob> speech;
        QString text;                  // as asked for, tags and all
        bool preparing = false;        // no sound yet; the end is not known either
        bool balloon = false;
        QVector<SpokenWord> words;     // the words made so far
        int wordsReached = 0;          // how many of them the voice has reached
        int revealedTo = 0;            // the end of the last word reached
    };

    void enqueue(Queued request);
    void begin(const Queued &request, qint64 at);
    void finish();
    void setAnimation(const QString &name, qint64 at, bool loop, Running &run);
    void render(qint64 now);
    void scheduleWake(qint64 now);
    void showFrame(int frame);
    void placeWindow(const QPoint &topLeft);
    void startSpeaking(qint64 at);
    void followSpeech(qint64 now);
    void showBalloon(const QString &text);
    void hideBalloon();
    void playSound(const QString &name);
    int restFrame() const;
    void openMenu(const QPoint &globalPos);
    void planIdle(qint64 now);

    Agent *m_agent;
    QString m_id;
    CharacterFile m_file;
    AgentCommands *m_commands;
    bool m_soundEffects = true;

    std::deque<Queued> m_queue;
    bool m_running = false;
    Running m_run;

    bool m_shown = false;
    bool m_showingCut = false;
    Running m_cutShowing; // the showing a Stop cut short, with its times
    QPoint m_position;
    QString m_animationName = QStringLiteral("RestPose");
    int m_frame = -1;
    // Frames decoded and made ready to show, by number; the least recently shown go first
    // once there are PreparedFramesBudget of them.
    QCache<int, CharacterWindow::Frame> m_prepared;
    qreal m_preparedRatio = 0;

    // Idling: an idle animation now and then while nothing is asked.
    qint64 m_nextIdle = -1;
    bool m_idling = false;
    Running m_idle;
    int m_idleTurn = 0;

    // The balloon's state: its text, how far it has been revealed, when it goes.
    QString m_balloonText;
    int m_revealed = 0;
    bool m_balloonUp = false;
    qint64 m_balloonGone = -1;

    CharacterWindow *m_window = nullptr;
    BalloonWindow *m_balloon = nullptr;
    AudioOut *m_voice = nullptr;
    AudioOut *m_effects = nullptr;
    QTimer *m_wake = nullptr;
    VoiceListener *m_listener = nullptr;
};

// The collection of loaded characters.
class AgentCharacters : public QObject {
    Q_OBJECT

public:
    explicit AgentCharacters(Agent *agent);
    ~AgentCharacters() override;
    // Loads the character file file under the name id. A bare file name is looked up in
    // the character folder without regard to letter case. False, and nothing loaded, when
    // the file is missing or damaged; why, when given, then says which.
    bool Load(const QString &id, const QString &file, QString *why = nullptr);
    // The character loaded under id, or nullptr.
    AgentCharacter *Item(const QString &id) const;
    void Unload(const QString &id);
    QStringList ids() const { return m_loaded.keys(); }

    // Where a character file name leads: the path to read, or empty when there is none.
    static QString resolve(const QString &file);

private:
    Agent *m_agent;
    QMap<QString, AgentCharacter *> m_loaded;
};

class Agent : public QObject {
    Q_OBJECT

public:
    // owner: the window the options window belongs to.
    explicit Agent(QWidget *owner);
    ~Agent() override;
    AgentCharacters *Characters() { return m_characters; }
    AgentPropertySheet *PropertySheet();

signals:
    // The user chose one of a character's commands.
    void Command(const AgentUserInput &UserInput);

private:
    QWidget *m_owner;
    AgentCharacters *m_characters;
    QPointer<AgentPropertySheet> m_propertySheet;
};
