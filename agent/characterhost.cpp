/*
 * Drives the one loaded character for the calendar. loadcharacter loads it under its name through
 * Agent1, adds its five menu and voice commands and walks it beside the calendar. say and sayagain
 * cut short whatever it is doing and make it speak with the next gesture of a rotation.
 * Agent1_Command carries out the user's choice, which arrives through the Agent's Command signal.
 * timersaid holds the pending hide that say arms, its interval doubling as the mark that a hide is
 * still due. agentchar is a plain pointer, cleared on every load and unload, and each request
 * checks it first.
 */
#include "agent/characterhost.h"

#include "agent/agent.h"
#include "agent/propertysheet.h"
#include "agent/speechrules.h"
#include "ui/msgbox.h"
#include "ui/placement.h"
#include "ui/twips.h"
#include "settings/clock.h"
#include "settings/mod_clock.h"
#include "settings/paths.h"
#include "settings/settings.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

namespace {
const QString Hide = QStringLiteral("hide");
// Heard as "move me home" or just "home".
const QString MoveMeVoiceAtStart = QStringLiteral("[Move Me]Home ");
// Heard as "moveme home" or "home"; used once the character has been changed.
const QString MoveMeVoiceAfterChange = QStringLiteral("[MoveMe]Home ");
} // namespace

CharacterHost::CharacterHost(QWidget *calendar, QObject *parent)
    : QObject(parent)
    , m_calendar(calendar)
{
    setObjectName(QStringLiteral("characterHost"));
    timersaid = new QTimer(this);
    timersaid->setObjectName(QStringLiteral("timersaid"));
    // Each armed hide fires once.
    timersaid->setSingleShot(true);
    Agent1 = new Agent(calendar);
    Agent1->setObjectName(QStringLiteral("Agent1"));
    m_movemeVoice = MoveMeVoiceAtStart;
    // Connected before any character is loaded, so no command is missed.
    connect(Agent1, &Agent::Command, this, &CharacterHost::Agent1_Command);
    // Five seconds means five: a coarse timer may fire a quarter of a second early.
    timersaid->setTimerType(Qt::PreciseTimer);
    connect(timersaid, &QTimer::timeout, this, &CharacterHost::timersaid_Timer);
}

void CharacterHost::stop()
{
    timersaid->stop();
}

// ---- Speaking ----

void CharacterHost::sayagain(const QString &speech)
{
    // A new speech cancels the hide pending from the last one; an interval of 0 is what
    // timersaid_Timer takes as no hide being due.
    timersaid->stop();
    timersaid->setInterval(0);
    if (agentchar) {
        // Stop drops all that is queued, so Show, Speak and Play run at once, in that order.
        agentchar->Stop();
        agentchar->Show();
        agentchar->Speak(speech);
        agentchar->Play(GestureRotation.at(std::size_t(gesturecount)));
    }
    // gesturecount cycles through 0 to 7 and moves on even without a character, so the ninth call
    // uses the first gesture again.
    gesturecount = gesturecount + 1 > 7 ? 0 : gesturecount + 1;
}

void CharacterHost::say(const QString &speech)
{
    sayagain(speech);
    // Only when the "hide" setting is true, false being its default; start also sets the interval
    // to 5000, which lets the handler act.
    if (Settings::isTrue(Hide, QStringLiteral("False")))
        timersaid->start(5000);
}

void CharacterHost::timersaid_Timer()
{
    // An interval of 0 means the hide was cancelled after this timeout was queued.
    if (timersaid->interval() == 0)
        return;
    // Hide is queued behind the speech, so a speech longer than five seconds finishes first.
    if (agentchar)
        agentchar->Hide();
    timersaid->stop();
    timersaid->setInterval(0);
}

void CharacterHost::saydate()
{
    say(spokenDate(Clock::today()));
}

// ---- The character's requests, failing silently without a character ----

void CharacterHost::showCharacter()
{
    if (agentchar)
        agentchar->Show();
}

void CharacterHost::hideCharacter()
{
    if (agentchar)
        agentchar->Hide();
}

void CharacterHost::playGesture(const QString &name)
{
    if (agentchar)
        agentchar->Play(name);
}

void CharacterHost::setSoundEffects(bool on)
{
    if (agentchar)
        agentchar->setSoundEffectsOn(on);
}

// ---- Loading and placing ----

void CharacterHost::loadcharacter()
{
    // The name in the "char" setting, Max when none is saved; a failure here is silent and leaves
    // agentchar null.
    loadcharacter(Settings::get(QStringLiteral("char"), QStringLiteral("Max")));
}

bool CharacterHost::loadcharacter(const QString &name, QString *why)
{
    charname = name;
    // Cleared first, so agentchar stays null when the load fails.
    agentchar = nullptr;
    // The id is the name itself, which for a character outside the character folder is a path
    // without its extension; success is judged by Item, not by Load's result.
    Agent1->Characters()->Load(charname, charname + QStringLiteral(".acs"), why);
    agentchar = Agent1->Characters()->Item(charname);
    if (!agentchar)
        return false;
    AgentCommands *commands = agentchar->Commands();
    commands->Add(QStringLiteral("Character"), QStringLiteral("Change this character"),
                  QStringLiteral("[Change] this character"));
    commands->Add(QStringLiteral("Properties"), QStringLiteral("Alter Character Properties"),
                  QStringLiteral("[Character] Properties"));
    commands->Add(QStringLiteral("moveme"), QStringLiteral("Move me to the calendar"), m_movemeVoice);
    commands->Add(QStringLiteral("Date"), QStringLiteral("Speak todays date"),
                  QStringLiteral("What is the [date]?"));
    commands->Add(QStringLiteral("exit"), QStringLiteral("Exit Vocadia"), QStringLiteral("[Exit] Vocadia"));
    commands->setVisible(true);

    const QWidget *w = m_calendar;
    // The calendar's rectangle is given to homePosition in twips, along with the twips per pixel
    // on each axis; the character's size stays in pixels.
    const QRectF calendar(Twips::fromPixelsX(w->x(), w), Twips::fromPixelsY(w->y(), w),
                          Twips::fromPixelsX(w->width(), w), Twips::fromPixelsY(w->height(), w));
    const QSize size(agentchar->Width(), agentchar->Height());
    // When homePosition gives no place, the character stays where it is.
    if (const auto home = homePosition(calendar, size, Twips::perPixelX(w), Twips::perPixelY(w))) {
        // Beside a calendar at the screen's edge he would stand off the screen.
        const QPoint onScreen = Placement::insideScreen(*home, size, Placement::screenArea(w));
        agentchar->MoveTo(qint16(onScreen.x()), qint16(onScreen.y()));
    }
    return true;
}

void CharacterHost::moveme()
{
    if (!agentchar)
        return;
    // Show is queued first, so the walk is seen; the placement is the same as in loadcharacter.
    agentchar->Show();
    const QWidget *w = m_calendar;
    const QRectF calendar(Twips::fromPixelsX(w->x(), w), Twips::fromPixelsY(w->y(), w),
                          Twips::fromPixelsX(w->width(), w), Twips::fromPixelsY(w->height(), w));
    const QSize size(agentchar->Width(), agentchar->Height());
    if (const auto home = homePosition(calendar, size, Twips::perPixelX(w), Twips::perPixelY(w))) {
        // Beside a calendar at the screen's edge he would stand off the screen.
        const QPoint onScreen = Placement::insideScreen(*home, size, Placement::screenArea(w));
        agentchar->MoveTo(qint16(onScreen.x()), qint16(onScreen.y()));
    }
    // The hide waits in the queue behind the walk.
    if (Settings::isTrue(Hide, QStringLiteral("False")))
        agentchar->Hide();
}

void CharacterHost::unloadCharacter()
{
    if (Agent1)
        Agent1->Characters()->Unload(charname);
    agentchar = nullptr;
}

// ---- The character's commands ----

void CharacterHost::Agent1_Command(const AgentUserInput &UserInput)
{
    // Each name here is one given to Add in loadcharacter; any other name does nothing.
    const QString &name = UserInput.Name;
    if (name == QLatin1String("Character")) {
        changeCharacter();
    } else if (name == QLatin1String("Properties")) {
        // Any speech ends before the options window opens.
        if (agentchar)
            agentchar->Stop();
        Agent1->PropertySheet()->setVisible(true);
    } else if (name == QLatin1String("Date")) {
        saydate();
    } else if (name == QLatin1String("exit")) {
        if (agentchar)
            agentchar->Stop();
        emit exitRequested();
    } else if (name == QLatin1String("moveme")) {
        // The calendar's place is the target, so it must be on screen.
        if (m_calendar->isVisible()) {
            moveme();
        } else {
            say(QStringLiteral("Sorry, you will have to show the calendar before you can move me, sorry!"));
            MsgBox::info(QStringLiteral("You will have to show the calendar before you can move the character"), m_calendar);
        }
    }
}

void CharacterHost::changeCharacter()
{
    if (!m_calendar->isVisible()) {
        say(QStringLiteral("Sorry, you will have to show the calendar before you can change me, sorry!"));
        MsgBox::info(QStringLiteral("You will have to show the calendar before you can change the character"), m_calendar);
        return;
    }
    // Spoken before the message box, which explains the file dialog to come.
    say(QStringLiteral("Please read this"));
    MsgBox::info(QStringLiteral("In the box that pops up, please double click on the characters name that you wish to use"), m_calendar);
    // The old character is stopped and unloaded before the dialog opens, so agentchar is null
    // while it is open.
    if (agentchar)
        agentchar->Stop();
    unloadCharacter();

    const QString folder = WindowsDir() + QStringLiteral("/msagent/chars");
    QFileDialog dia(m_calendar, QString(), folder, QStringLiteral("Agent Characters (*.acs)"));
    dia.setObjectName(QStringLiteral("dia"));
    dia.setOption(QFileDialog::DontUseNativeDialog);
    dia.setFileMode(QFileDialog::ExistingFile);
    dia.setAcceptMode(QFileDialog::AcceptOpen);
    QString chosenName;
    QString chosenFile;
    // A cancelled dialog leaves chosenName empty.
    if (dia.exec() == QDialog::Accepted && !dia.selectedFiles().isEmpty()) {
        const QFileInfo chosen(dia.selectedFiles().first());
        chosenFile = chosen.fileName();
        // A character from the character folder is kept by its bare name; one from
        // elsewhere keeps its folder, so it is found again at the next start.
        const bool inCharacterFolder = QDir(chosen.absolutePath()).canonicalPath()
            == QDir(Paths::characterFolder()).canonicalPath();
        chosenName = inCharacterFolder ? chosen.fileName() : chosen.absoluteFilePath();
        // A trailing ".acs" goes in any letter case and loadcharacter adds ".acs" again;
        // "Merlin.acs" picked in the character folder is kept as "Merlin".
        if (chosenName.endsWith(QStringLiteral(".acs"), Qt::CaseInsensitive))
            chosenName.chop(4);
    }

    // The reloaded character, and any later one, gets the unspaced moveme voice text.
    m_movemeVoice = MoveMeVoiceAfterChange;
    if (chosenName.isEmpty()) {
        // Nothing chosen: the character in the "char" setting comes back.
        loadcharacter();
    } else {
        // A file that cannot be loaded must not leave the user without a character, nor
        // become the character of every later start: Max stands in, and "char" keeps the
        // character that was there before.
        QString why;
        if (loadcharacter(chosenName, &why)) {
            // Only a character that loaded is saved as "char".
            Settings::save(QStringLiteral("char"), chosenName);
        } else {
            // No reason is asked for here, so a failure to load Max is silent.
            loadcharacter(QStringLiteral("Max"));
            MsgBox::info(QStringLiteral("The character in %1 cannot be used (%2). Max takes its place.")
                             .arg(chosenFile, why), m_calendar);
        }
    }
    // Shows it when the "hide" setting is false, its default.
    if (Settings::isFalse(Hide, QStringLiteral("False")))
        showCharacter();
    // Sent before the greeting, once the new character or Max is in place.
    emit characterChanged();
    showCharacter();
    // The greeting goes through say, so with hiding on it is hidden again five seconds later.
    say(QStringLiteral("Hello, nice to see you!"));
}
