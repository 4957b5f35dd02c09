#include "agent/agent.h"

#include "agent/agentlog.h"
#include "agent/audioout.h"
#include "agent/characterwindow.h"
#include "agent/propertysheet.h"
#include "agent/voicelistener.h"
#include "settings/clock.h"
#include "settings/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QToolTip>

#include <cmath>
#include <limits>

namespace {

const QString RestPose = QStringLiteral("RestPose");
constexpr qint64 BalloonLingerMs = 1500;
// How many frames are kept ready: those of rest, idling and talking, with walks and
// gestures between them (64 KB a frame on a screen of 96 dpi).
constexpr int PreparedFramesBudget = 128;
constexpr qint64 IdleEveryMs = 14000;
constexpr double WalkPixelsPerSecond = 260.0;
constexpr qint64 ShortestWalkMs = 400, LongestWalkMs = 3500;
// How long the menu's Listen item listens; the key listens while held, up to a limit.
constexpr int MenuListenMs = 5000;
constexpr int KeyListenMs = 15000;
constexpr int FileInputDelayMs = 1500;

QString requestName(AgentCharacter::Request kind)
{
    switch (kind) {
    case AgentCharacter::Request::Show: return QStringLiteral("Show");
    case AgentCharacter::Request::Hide: return QStringLiteral("Hide");
    case AgentCharacter::Request::Speak: return QStringLiteral("Speak");
    case AgentCharacter::Request::Play: return QStringLiteral("Play");
    case AgentCharacter::Request::MoveTo: return QStringLiteral("MoveTo");
    }
    return {};
}

} // namespace

// ---- The character ----

AgentCharacter::AgentCharacter(const QString &id, CharacterFile file, Agent *agent)
    : QObject(agent)
    , m_agent(agent)
    , m_id(id)
    , m_file(std::move(file))
    , m_commands(new AgentCommands(this))
    , m_window(new CharacterWindow(m_file.size))
    , m_balloon(new BalloonWindow)
    , m_voice(new AudioOut(this))
    , m_effects(new AudioOut(this))
    , m_wake(new QTimer(this))
{
    m_prepared.setMaxCost(PreparedFramesBudget);
    m_window->setAccessibleName(m_file.name.isEmpty() ? id : m_file.name);
    m_window->setAccessibleDescription(m_file.description);
    m_window->setWindowTitle(m_window->accessibleName());
    m_wake->setSingleShot(true);
    m_wake->setTimerType(Qt::PreciseTimer);
    connect(m_wake, &QTimer::timeout, this, &AgentCharacter::poll);
    connect(m_window, &CharacterWindow::menuRequested, this, &AgentCharacter::openMenu);
    connect(m_window, &CharacterWindow::listenKey, this, [this](bool down) {
        if (down)
            startListening(KeyListenMs);
        else
            stopListening();
    });
    connect(m_window, &CharacterWindow::dragged, this, [this](const QPoint &to) {
        if (!(m_running && m_run.kind == Request::MoveTo))
            placeWindow(to);
    });
    showFrame(restFrame());
    // A sound file standing in for the microphone is heard once, shortly after the start.
    if (VoiceListener::takeFileInput())
        QTimer::singleShot(FileInputDelayMs, this, [this] { startListening(KeyListenMs); });
}

AgentCharacter::~AgentCharacter()
{
    delete m_listener;
    delete m_window;
    delete m_balloon;
}

void AgentCharacter::Show(bool fast) { enqueue({Request::Show, {}, {}, fast}); }
void AgentCharacter::Hide(bool fast) { enqueue({Request::Hide, {}, {}, fast}); }
void AgentCharacter::Speak(const QString &text) { enqueue({Request::Speak, text, {}, false}); }
void AgentCharacter::Play(const QString &animation) { enqueue({Request::Play, animation, {}, false}); }
void AgentCharacter::MoveTo(qint16 x, qint16 y) { enqueue({Request::MoveTo, {}, QPoint(x, y), false}); }

void AgentCharacter::Stop()
{
    AgentLog::write(QStringLiteral("Stop"));
    emit requestCarriedOut(QStringLiteral("Stop"), QString());
    m_queue.clear();
    if (m_running) {
        m_running = false;
        // A showing cut short goes on with the next Show, from where it has got to by then:
        // the figure never just pops up, and a speech asked for while it appears (the
        // welcome) waits only for the rest of it, not for a whole new showing.
        m_showingCut = m_run.kind == Request::Show && !m_run.frames.isEmpty();
        if (m_showingCut)
            m_cutShowing = m_run;
        m_voice->stop();
        if (m_run.kind == Request::Speak) {
            m_run.speech.reset();
            hideBalloon();
        }
    }
    m_animationName = RestPose;
    m_idling = false;
    const qint64 now = Clock::monotonicMs();
    planIdle(now);
    render(now);
    scheduleWake(now);
}

void AgentCharacter::enqueue(Queued request)
{
    m_queue.push_back(std::move(request));
    // With nothing running the request begins at once, so a quick one (a move while
    // hidden) is done before a Stop that follows could drop it.
    if (!m_running)
        poll();
}

int AgentCharacter::restFrame() const
{
    const CharacterAnimation *rest = m_file.animation(RestPose);
    return rest ? rest->frames.first() : 0;
}

void AgentCharacter::setAnimation(const QString &name, qint64 at, bool loop, Running &run)
{
    run.frames.clear();
    run.loop = loop;
    run.start = at;
    run.end = at;
    if (const CharacterAnimation *animation = m_file.animation(name)) {
        run.frames = animation->frames;
        run.end = at + qint64(run.frames.size()) * m_file.frameMs();
        if (!animation->sound.isEmpty())
            playSound(animation->sound);
    }
    m_animationName = run.frames.isEmpty() ? RestPose : name;
}

void AgentCharacter::playSound(const QString &name)
{
    if (!m_soundEffects)
        return;
    const auto sound = m_file.sounds.constFind(name);
    if (sound != m_file.sounds.constEnd())
        m_effects->play(sound->pcm, sound->sampleRate);
}

void AgentCharacter::begin(const Queued &request, qint64 at)
{
    m_running = true;
    m_idling = false;
    m_nextIdle = -1;
    m_run = Running{};
    m_run.kind = request.kind;
    m_run.start = m_run.end = at;

    if (request.kind != Request::Show)
        m_showingCut = false;
    QString argument;
    switch (request.kind) {
    case Request::Show:
        if (m_shown && m_showingCut) {
            m_showingCut = false;
            if (!request.fast && at < m_cutShowing.end) {
                m_run.frames = m_cutShowing.frames;
                m_run.start = m_cutShowing.start;
                m_run.end = m_cutShowing.end;
                m_animationName = QStringLiteral("Show");
            }
            render(at);
        } else if (!m_shown) {
            m_shown = true;
            placeWindow(m_position);
            if (!request.fast)
                setAnimation(QStringLiteral("Show"), at, false, m_run);
            render(at);
            m_window->show();
        }
        break;
    case Request::Hide:
        hideBalloon();
        if (m_shown && !request.fast)
            setAnimation(QStringLiteral("Hide"), at, false, m_run);
        break;
    case Request::Speak: {
        const AgentOptions options = AgentOptions::load();
        m_run.text = request.text;
        m_run.balloon = m_shown && options.balloon;
        if (Clock::isManual()) {
            // A test's clock stands still while the speech is made: made whole, it keeps
            // the same length however fast the machine is.
            m_run.speech = Speech::prepare(request.text, options);
            m_run.speech->waitUntilFinished();
            startSpeaking(at);
        } else {
            m_run.speech = Speech::prepare(request.text, options, true, this, [this] { poll(); });
            m_run.preparing = true;
            m_run.end = std::numeric_limits<qint64>::max();
        }
        // Carried out when its sound starts.
        return;
    }
    case Request::Play:
        argument = request.text;
        if (!m_file.animation(request.text)) {
            // A gesture the character lacks is passed over.
            m_running = false;
            return;
        }
        if (m_shown)
            setAnimation(request.text, at, false, m_run);
        break;
    case Request::MoveTo: {
        argument = QStringLiteral("%1 %2").arg(request.target.x()).arg(request.target.y());
        m_run.from = m_position;
        m_run.to = request.target;
        const QPoint delta = m_run.to - m_run.from;
        const double distance = std::hypot(delta.x(), delta.y());
        if (m_shown && distance >= 1.0) {
            setAnimation(delta.x() < 0 ? QStringLiteral("WalkLeft") : QStringLiteral("WalkRight"),
                         at, true, m_run);
            m_run.end = at + qBound(ShortestWalkMs, qint64(distance / WalkPixelsPerSecond * 1000),
                                    LongestWalkMs);
        }
        break;
    }
    }
    AgentLog::write(requestName(request.kind), argument);
    emit requestCarriedOut(requestName(request.kind), argument);
}

void AgentCharacter::startSpeaking(qint64 at)
{
    SpeechJob &speech = *m_run.speech;
    m_run.preparing = false;
    m_run.start = at;
    if (m_shown)
        setAnimation(QStringLiteral("Speak"), at, true, m_run);
    m_run.end = std::numeric_limits<qint64>::max();
    m_voice->play(speech.openSound(m_voice), speech.sampleRate());
    if (m_run.balloon)
        showBalloon(speech.text().display);
    followSpeech(at);
    AgentLog::write(requestName(Request::Speak), m_run.text);
    emit requestCarriedOut(requestName(Request::Speak), m_run.text);
}

void AgentCharacter::followSpeech(qint64 now)
{
    if (!m_running || m_run.kind != Request::Speak || !m_run.speech)
        return;
    if (m_run.preparing) {
        if (!m_run.speech->isReady())
            return;
        startSpeaking(now);
        return;
    }
    const bool finished = m_run.speech->isFinished();
    m_run.words += m_run.speech->takeWords();
    if (finished && m_run.end == std::numeric_limits<qint64>::max())
        m_run.end = m_run.start + m_run.speech->durationMs();
    // A little is kept behind the voice for a sound device that lags.
    m_run.speech->heardUntil(now - m_run.start - 2000);
}

void AgentCharacter::finish()
{
    m_running = false;
    switch (m_run.kind) {
    case Request::Hide:
        if (m_shown) {
            m_shown = false;
            m_window->hide();
        }
        break;
    case Request::Speak:
        // The sound is left to play out its last few milliseconds; the output closes itself.
        m_run.speech.reset();
        if (m_balloonUp) {
            m_revealed = int(m_balloonText.size());
            m_balloon->reveal(m_revealed);
            m_balloonGone = m_run.end + BalloonLingerMs;
        }
        break;
    case Request::MoveTo:
        placeWindow(m_run.to);
        break;
    default:
        break;
    }
    m_animationName = RestPose;
}

void AgentCharacter::poll()
{
    const qint64 now = Clock::monotonicMs();
    followSpeech(now);
    // On a set clock a request that follows at once starts where the one before ended, so
    // a clock moved far ahead keeps every request's length.
    qint64 cursor = -1;
    for (;;) {
        if (m_running) {
            if (now < m_run.end)
                break;
            cursor = m_run.end;
            finish();
            continue;
        }
        if (m_queue.empty())
            break;
        const Queued next = m_queue.front();
        m_queue.pop_front();
        const qint64 at = Clock::isManual() && cursor >= 0 ? cursor : now;
        begin(next, at);
        if (!m_running)
            cursor = at;
    }
    if (m_balloonUp && m_balloonGone >= 0 && now >= m_balloonGone
        && !(m_running && m_run.kind == Request::Speak))
        hideBalloon();
    if (!m_running && m_idling && now >= m_idle.end) {
        m_idling = false;
        m_animationName = RestPose;
        planIdle(now);
    }
    if (!m_running && !m_idling && m_shown && m_nextIdle >= 0 && now >= m_nextIdle) {
        m_idling = true;
        m_idle = Running{};
        // Every animation whose name begins with "Idle" takes its turn.
        QStringList idles;
        for (auto it = m_file.animations.constBegin(); it != m_file.animations.constEnd(); ++it) {
            if (it.key().startsWith(QStringLiteral("Idle"), Qt::CaseInsensitive))
                idles << it.key();
        }
        idles.sort();
        if (!idles.isEmpty())
            setAnimation(idles.at(m_idleTurn++ % idles.size()), now, false, m_idle);
        if (m_idle.frames.isEmpty())
            m_idling = false;
        planIdle(now);
    }
    if (!m_running && !m_idling && m_nextIdle < 0)
        planIdle(now);
    render(now);
    // A synthesis may have taken a while since now was read.
    scheduleWake(Clock::monotonicMs());
}

void AgentCharacter::planIdle(qint64 now)
{
    m_nextIdle = m_shown ? now + IdleEveryMs : -1;
}

namespace {

// Whether the voice is on a word at elapsed ms into the speech, the words up to reached
// having been reached; between sentences and after the last word the beak rests. The word
// events give only where words start, so a word is taken to last as long as its letters
// take to say.
bool isVoicing(const QVector<SpokenWord> &words, int reached, qint64 elapsed)
{
    if (reached <= 0)
        return false;
    const SpokenWord &current = words.at(reached - 1);
    return elapsed < current.ms + 120 + 75 * (current.end - current.start);
}

int frameAt(const QList<qint32> &frames, bool loop, qint64 elapsed, int frameMs)
{
    if (frames.isEmpty())
        return -1;
    qint64 index = qMax<qint64>(0, elapsed) / frameMs;
    index = loop ? index % frames.size() : qMin<qint64>(index, frames.size() - 1);
    return frames.at(int(index));
}

} // namespace

void AgentCharacter::render(qint64 now)
{
    int frame = restFrame();
    if (m_running) {
        bool still = false;
        if (m_run.kind == Request::Speak) {
            const qint64 elapsed = now - m_run.start;
            while (m_run.wordsReached < m_run.words.size() && m_run.words.at(m_run.wordsReached).ms <= elapsed)
                m_run.revealedTo = qMax(m_run.revealedTo, m_run.words.at(m_run.wordsReached++).end);
            still = m_run.preparing || !isVoicing(m_run.words, m_run.wordsReached, elapsed);
            if (m_balloonUp) {
                m_revealed = qMax(m_revealed, m_run.revealedTo);
                m_balloon->reveal(m_revealed);
            }
        }
        const int f = frameAt(m_run.frames, m_run.loop, now - m_run.start, m_file.frameMs());
        if (f >= 0 && !still)
            frame = f;
        if (m_run.kind == Request::MoveTo && m_run.end > m_run.start) {
            const double t = qBound(0.0, double(now - m_run.start) / double(m_run.end - m_run.start), 1.0);
            placeWindow(m_run.from + (m_run.to - m_run.from) * t);
        }
    } else if (m_idling) {
        const int f = frameAt(m_idle.frames, false, now - m_idle.start, m_file.frameMs());
        if (f >= 0)
            frame = f;
    }
    showFrame(frame);
}

void AgentCharacter::scheduleWake(qint64 now)
{
    if (Clock::isManual())
        return; // a test moves the clock and polls
    qint64 due = -1;
    const auto consider = [&](qint64 t) {
        if (t > now && (due < 0 || t < due))
            due = t;
    };
    const qint64 frameMs = m_file.frameMs();
    if (m_running && m_run.preparing) {
        // The synthesizer says when the sound is ready.
    } else if (m_running) {
        if (m_run.end != std::numeric_limits<qint64>::max())
            consider(m_run.end);
        if (!m_run.frames.isEmpty() || m_run.kind == Request::MoveTo)
            consider(now + frameMs - qMax<qint64>(0, now - m_run.start) % frameMs);
        if (m_run.kind == Request::Speak) {
            if (m_run.wordsReached < m_run.words.size())
                consider(m_run.start + m_run.words.at(m_run.wordsReached).ms);
            // The rest of a long speech is still being made: look for its words now and then.
            if (m_run.end == std::numeric_limits<qint64>::max())
                consider(now + 1000);
        }
    } else if (!m_queue.empty()) {
        consider(now + 1);
    } else if (m_idling) {
        consider(m_idle.end);
        consider(now + frameMs - qMax<qint64>(0, now - m_idle.start) % frameMs);
    } else {
        consider(m_nextIdle);
    }
    if (m_balloonUp)
        consider(m_balloonGone);
    if (due < 0)
        m_wake->stop();
    else
        m_wake->start(int(qMin<qint64>(due - now, 60 * 60 * 1000)));
}

void AgentCharacter::showFrame(int frame)
{
    if (frame == m_frame)
        return;
    m_frame = frame;
    if (frame < 0 || frame >= m_file.frameCount())
        return;
    // Each frame is decoded the first time it is shown and kept, ready to paint, at the
    // size it is shown at; a move to a screen of another density prepares them anew.
    const qreal ratio = m_window->devicePixelRatioF();
    if (ratio != m_preparedRatio) {
        m_prepared.clear();
        m_preparedRatio = ratio;
    }
    CharacterWindow::Frame prepared;
    if (const CharacterWindow::Frame *kept = m_prepared.object(frame)) {
        prepared = *kept;
    } else {
        prepared = m_window->prepare(m_file.frame(frame));
        m_prepared.insert(frame, new CharacterWindow::Frame(prepared));
    }
    if (!prepared.isNull())
        m_window->setFrame(prepared);
}

void AgentCharacter::placeWindow(const QPoint &topLeft)
{
    m_position = topLeft;
    if (m_window->pos() == topLeft)
        return;
    m_window->move(topLeft);
    // A balloon goes where its speaker goes (the user may drag him while he talks).
    if (m_balloonUp) {
        m_balloon->present(m_balloonText, QRect(topLeft, m_file.size));
        m_balloon->reveal(m_revealed);
    }
}

void AgentCharacter::showBalloon(const QString &text)
{
    m_balloonText = text;
    m_revealed = 0;
    m_balloonUp = true;
    m_balloonGone = -1;
    m_balloon->present(text, QRect(m_position, m_file.size));
    m_balloon->show();
}

void AgentCharacter::hideBalloon()
{
    m_balloonUp = false;
    m_balloonGone = -1;
    m_revealed = 0;
    m_balloon->hide();
}

QString AgentCharacter::balloonText() const
{
    return m_balloonUp ? m_balloonText.left(m_revealed) : QString();
}

void AgentCharacter::openMenu(const QPoint &globalPos)
{
    QMenu menu;
    menu.setObjectName(QStringLiteral("agentMenu"));
    if (m_commands->Visible()) {
        for (const AgentCommands::Command &c : m_commands->items()) {
            if (!c.Visible)
                continue;
            QAction *action = menu.addAction(c.Caption);
            action->setEnabled(c.Enabled);
            action->setData(c.Name);
        }
        if (!menu.isEmpty())
            menu.addSeparator();
    }
    // Listening that cannot work is not offered; the property sheet tells why.
    QAction *listen = VoiceListener::unavailableReason().isEmpty() ? menu.addAction(tr("&Listen")) : nullptr;
    QAction *hide = menu.addAction(tr("&Hide"));
    QAction *chosen = menu.exec(globalPos);
    if (!chosen)
        return;
    if (listen && chosen == listen)
        startListening(MenuListenMs);
    else if (chosen == hide)
        Hide();
    else {
        // Delivered from the event loop: the command may unload this character ("exit", a
        // change of character), which must not happen inside his own window's mouse event.
        QMetaObject::invokeMethod(m_agent, [agent = QPointer<Agent>(m_agent), name = chosen->data().toString()] {
            if (agent)
                emit agent->Command(AgentUserInput{name});
        }, Qt::QueuedConnection);
    }
}

// ---- Listening ----

void AgentCharacter::startListening(int maxMs)
{
    if (!m_listener) {
        m_listener = new VoiceListener(m_commands, this);
        connect(m_listener, &VoiceListener::listeningChanged, this, [this](bool on) {
            const QPoint above = m_window->mapToGlobal(QPoint(m_window->width() / 2, 0));
            if (on)
                QToolTip::showText(above, tr("Listening..."), m_window, QRect(), KeyListenMs);
            else
                QToolTip::hideText();
        });
        // Delivered from the event loop: a command may unload this character, which must
        // not happen inside the key event or timer that ended the listening.
        connect(m_listener, &VoiceListener::recognized, this, [this](const QString &command) {
            emit m_agent->Command(AgentUserInput{command});
        }, Qt::QueuedConnection);
        connect(m_listener, &VoiceListener::notUnderstood, this, [this] {
            Speak(tr("Sorry, I did not understand that."));
        });
    }
    if (!m_listener->start(maxMs)) {
        if (!m_listener->failure().isEmpty())
            Speak(tr("I cannot hear you: %1.").arg(m_listener->failure()));
        return;
    }
    AgentLog::write(QStringLiteral("Listen"));
    emit requestCarriedOut(QStringLiteral("Listen"), QString());
}

void AgentCharacter::stopListening()
{
    if (m_listener)
        m_listener->stop();
}

bool AgentCharacter::isListening() const
{
    return m_listener && m_listener->isListening();
}

// ---- The collection ----

AgentCharacters::AgentCharacters(Agent *agent)
    : QObject(agent)
    , m_agent(agent)
{
}

AgentCharacters::~AgentCharacters()
{
    qDeleteAll(m_loaded);
}

QString AgentCharacters::resolve(const QString &file)
{
    if (file.isEmpty())
        return {};
    const QFileInfo given(file);
    if (file.contains(u'/'))
        return given.isFile() ? given.absoluteFilePath() : QString();
    // A bare name lives in the character folder, found in any letter case.
    const QDir folder(Paths::characterFolder());
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden);
    if (entries.contains(file))
        return folder.filePath(file);
    for (const QString &entry : entries) {
        if (entry.compare(file, Qt::CaseInsensitive) == 0)
            return folder.filePath(entry);
    }
    return {};
}

bool AgentCharacters::Load(const QString &id, const QString &file, QString *why)
{
    const QString path = resolve(file);
    if (path.isEmpty()) {
        if (why)
            *why = QStringLiteral("there is no such file");
        return false;
    }
    CharacterFile data;
    if (!readCharacterFile(path, data, why))
        return false;
    Unload(id);
    m_loaded.insert(id, new AgentCharacter(id, std::move(data), m_agent));
    AgentLog::write(QStringLiteral("Load"), id);
    return true;
}

AgentCharacter *AgentCharacters::Item(const QString &id) const
{
    return m_loaded.value(id, nullptr);
}

void AgentCharacters::Unload(const QString &id)
{
    AgentCharacter *character = m_loaded.take(id);
    if (!character)
        return;
    AgentLog::write(QStringLiteral("Unload"), id);
    delete character;
}

// ---- The component ----

Agent::Agent(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
    , m_characters(new AgentCharacters(this))
{
}

Agent::~Agent()
{
    delete m_propertySheet;
}

AgentPropertySheet *Agent::PropertySheet()
{
    if (!m_propertySheet)
        m_propertySheet = new AgentPropertySheet(m_owner);
    return m_propertySheet;
}
