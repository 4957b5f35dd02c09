// Speech and the character of frm_main: speaking with a gesture, the date, the hide after
// speaking, loading the character and carrying out its commands.
#include "app/frm_main.h"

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
// Settings key for the option that hides the character five seconds after it speaks; it is read as
// off unless it says True.
const QString Hide = QStringLiteral("hide");
// Settings key for the character's sound effects; unlike the hide option, it is read as on when
// unset.
const QString SoundFx = QStringLiteral("soundfx");
// Voice phrase for the moveme command while the first character is loaded. changeCharacter
// switches m_movemeVoice to the phrase below before loading a new one, so the commands added in
// loadcharacter pick up whichever phrase is current.
const QString MoveMeVoiceAtStart = QStringLiteral("[Move Me]Home ");
const QString MoveMeVoiceAfterChange = QStringLiteral("[MoveMe]Home ");
} // namespace

void frm_main::createCharacter()
{
    // Agent1 is made before any character is loaded; loadcharacter and unloadCharacter reach the
    // characters through it.
    Agent1 = new Agent(this);
    Agent1->setObjectName(QStringLiteral("Agent1"));
    m_movemeVoice = MoveMeVoiceAtStart;
    connect(Agent1, &Agent::Command, this, &frm_main::Agent1_Command);
    // Five seconds means five: a coarse timer may fire a quarter of a second early.
    timersaid->setTimerType(Qt::PreciseTimer);
    // timersaid carries the pending hide. An interval of zero means no hide is pending, and a
    // start(5000) in say makes it pending.
    connect(timersaid, &QTimer::timeout, this, &frm_main::timersaid_Timer);
    connectOption(mnu_hide, &frm_main::mnu_hide_Click);
    connectOption(mnu_fx, &frm_main::mnu_fx_Click);
}

// ---- Speaking ----

void frm_main::sayagain(const QString &speech)
{
    // Setting the interval to zero before speaking cancels a hide that an earlier say scheduled,
    // so new speech is not cut off by an old timer.
    timersaid->stop();
    timersaid->setInterval(0);
    if (agentchar) {
        agentchar->Stop();
        agentchar->Show();
        agentchar->Speak(speech);
        // Gestures are taken from the rotation in turn. The counter runs 0 to 7 and wraps, so
        // eight sayings use eight gestures before repeating: at 7, the test 8 > 7 sends it back to
        // 0. The counter advances even when there is no character.
        agentchar->Play(GestureRotation.at(std::size_t(gesturecount)));
    }
    gesturecount = gesturecount + 1 > 7 ? 0 : gesturecount + 1;
}

void frm_main::say(const QString &speech)
{
    sayagain(speech);
    // Only with the hide option on does the five-second timer start; its nonzero interval is what
    // lets timersaid_Timer act.
    if (Settings::isTrue(Hide, QStringLiteral("False")))
        timersaid->start(5000);
}

void frm_main::timersaid_Timer()
{
    // A timeout that arrives after sayagain or this handler has reset the interval to zero is
    // ignored, so the character stays shown.
    if (timersaid->interval() == 0)
        return;
    if (agentchar)
        agentchar->Hide();
    timersaid->stop();
    timersaid->setInterval(0);
}

void frm_main::saydate()
{
    say(spokenDate(Clock::today()));
}

// ---- The character's requests, failing silently without a character ----

void frm_main::showCharacter()
{
    if (agentchar)
        agentchar->Show();
}

void frm_main::hideCharacter()
{
    if (agentchar)
        agentchar->Hide();
}

void frm_main::playGesture(const QString &name)
{
    if (agentchar)
        agentchar->Play(name);
}

void frm_main::setSoundEffects(bool on)
{
    if (agentchar)
        agentchar->setSoundEffectsOn(on);
}

// ---- Loading and placing ----

void frm_main::loadcharacter()
{
    // Without a stored choice the character is Max.
    loadcharacter(Settings::get(QStringLiteral("char"), QStringLiteral("Max")));
}

bool frm_main::loadcharacter(const QString &name, QString *why)
{
    charname = name;
    // agentchar is cleared before loading, so a failed load leaves no character behind rather than
    // the previous one.
    agentchar = nullptr;
    Agent1->Characters()->Load(charname, charname + QStringLiteral(".acs"), why);
    // The lookup by name is what tells success: a character that did not load is not found, and
    // the caller gets false with the reason in why.
    agentchar = Agent1->Characters()->Item(charname);
    if (!agentchar)
        return false;
    // These command names are the ones Agent1_Command matches. The third text of each is the
    // phrase that can be spoken for it.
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

    // The calendar's rectangle is given in twips, the unit homePosition works in, with the
    // twips-per-pixel factors passed so it can convert back.
    const QRectF calendar(Twips::fromPixelsX(x(), this), Twips::fromPixelsY(y(), this),
                          Twips::fromPixelsX(width(), this), Twips::fromPixelsY(height(), this));
    const QSize size(agentchar->Width(), agentchar->Height());
    // When homePosition yields nothing, the character stays where the load put it.
    if (const auto home = homePosition(calendar, size, Twips::perPixelX(this), Twips::perPixelY(this))) {
        // Beside a calendar at the screen's edge he would stand off the screen.
        const QPoint onScreen = Placement::insideScreen(*home, size, Placement::screenArea(this));
        // MoveTo takes 16-bit coordinates, so the on-screen point is narrowed to qint16.
        agentchar->MoveTo(qint16(onScreen.x()), qint16(onScreen.y()));
    }
    return true;
}

void frm_main::moveme()
{
    if (!agentchar)
        return;
    // The character is shown before moving so the move can be seen. With the hide option on it is
    // hidden again at once afterwards.
    agentchar->Show();
    const QRectF calendar(Twips::fromPixelsX(x(), this), Twips::fromPixelsY(y(), this),
                          Twips::fromPixelsX(width(), this), Twips::fromPixelsY(height(), this));
    const QSize size(agentchar->Width(), agentchar->Height());
    if (const auto home = homePosition(calendar, size, Twips::perPixelX(this), Twips::perPixelY(this))) {
        // Beside a calendar at the screen's edge he would stand off the screen.
        const QPoint onScreen = Placement::insideScreen(*home, size, Placement::screenArea(this));
        agentchar->MoveTo(qint16(onScreen.x()), qint16(onScreen.y()));
    }
    if (Settings::isTrue(Hide, QStringLiteral("False")))
        agentchar->Hide();
}

void frm_main::unloadCharacter()
{
    // Agent1 may not exist yet, and the character is unloaded by the same name loadcharacter
    // stored in charname.
    if (Agent1)
        Agent1->Characters()->Unload(charname);
    agentchar = nullptr;
}

// ---- The two character options of the menu ----

void frm_main::applySoundEffectOption()
{
    const bool on = Settings::isTrue(SoundFx, QStringLiteral("True"));
    mnu_fx->setChecked(on);
    mnu_fx->setText(on ? QStringLiteral("Character sound effects are on")
                       : QStringLiteral("Character sound effects are off"));
    // The check mark, the menu text and the character are all set from the stored value, so the
    // three always agree after this call.
    setSoundEffects(on);
}

void frm_main::mnu_hide_Click()
{
    // While loading is set, as changeCharacter does around applySoundEffectOption, a change made
    // from code is not taken as the user's choice and the stored option is left alone.
    if (loading)
        return;
    if (Settings::isTrue(Hide, QStringLiteral("False"))) {
        mnu_hide->setChecked(false);
        Settings::save(Hide, QStringLiteral("False"));
        // The setting is saved before say runs, so say already follows the new choice: turning
        // hiding on starts the five-second hide, and turning it off does not.
        say(QStringLiteral("I will no longer hide after speaking!"));
    } else {
        mnu_hide->setChecked(true);
        Settings::save(Hide, QStringLiteral("True"));
        say(QStringLiteral("I will hide 5 seconds after speaking!"));
    }
}

void frm_main::mnu_fx_Click()
{
    if (loading)
        return;
    if (Settings::isTrue(SoundFx, QStringLiteral("True"))) {
        // The new value is saved first because applySoundEffectOption reads it back from the
        // settings.
        Settings::save(SoundFx, QStringLiteral("False"));
        applySoundEffectOption();
        say(QStringLiteral("Sound effects off!"));
    } else {
        Settings::save(SoundFx, QStringLiteral("True"));
        applySoundEffectOption();
        say(QStringLiteral("Sound effects on!"));
    }
}

// ---- The character's commands ----

void frm_main::Agent1_Command(const AgentUserInput &UserInput)
{
    // The names compared here are those given to commands->Add in loadcharacter.
    const QString &name = UserInput.Name;
    if (name == QLatin1String("Character")) {
        changeCharacter();
    } else if (name == QLatin1String("Properties")) {
        if (agentchar)
            agentchar->Stop();
        Agent1->PropertySheet()->setVisible(true);
    } else if (name == QLatin1String("Date")) {
        saydate();
    } else if (name == QLatin1String("exit")) {
        if (agentchar)
            agentchar->Stop();
        unload();
    } else if (name == QLatin1String("moveme")) {
        // moveme places the character beside the calendar's geometry, so the calendar has to be
        // shown for the move to make sense.
        if (isVisible()) {
            moveme();
        } else {
            say(QStringLiteral("Sorry, you will have to show the calendar before you can move me, sorry!"));
            MsgBox::info(QStringLiteral("You will have to show the calendar before you can move the character"), this);
        }
    }
}

void frm_main::changeCharacter()
{
    if (!isVisible()) {
        say(QStringLiteral("Sorry, you will have to show the calendar before you can change me, sorry!"));
        MsgBox::info(QStringLiteral("You will have to show the calendar before you can change the character"), this);
        return;
    }
    say(QStringLiteral("Please read this"));
    MsgBox::info(QStringLiteral("In the box that pops up, please double click on the characters name that you wish to use"), this);
    // The current character is stopped and unloaded before the dialog opens. Every path below
    // loads some character again.
    if (agentchar)
        agentchar->Stop();
    unloadCharacter();

    const QString folder = WindowsDir() + QStringLiteral("/msagent/chars");
    QFileDialog dia(this, QString(), folder, QStringLiteral("Agent Characters (*.acs)"));
    dia.setObjectName(QStringLiteral("dia"));
    dia.setOption(QFileDialog::DontUseNativeDialog);
    dia.setFileMode(QFileDialog::ExistingFile);
    dia.setAcceptMode(QFileDialog::AcceptOpen);
    QString chosenName;
    QString chosenFile;
    if (dia.exec() == QDialog::Accepted && !dia.selectedFiles().isEmpty()) {
        const QFileInfo chosen(dia.selectedFiles().first());
        chosenFile = chosen.fileName();
        // A character from the character folder is kept by its bare name; one from
        // elsewhere keeps its folder, so it is found again at the next start.
        const bool inCharacterFolder = QDir(chosen.absolutePath()).canonicalPath()
            == QDir(Paths::characterFolder()).canonicalPath();
        // For example, Merlin.acs in the character folder is stored as Merlin. The same file
        // chosen from another folder keeps its full path minus the extension, since loadcharacter
        // appends .acs itself.
        chosenName = inCharacterFolder ? chosen.fileName() : chosen.absoluteFilePath();
        if (chosenName.endsWith(QStringLiteral(".acs"), Qt::CaseInsensitive))
            chosenName.chop(4);
    }

    // The phrase is switched before any load below, so the reloaded character's moveme command
    // uses it.
    m_movemeVoice = MoveMeVoiceAfterChange;
    if (chosenName.isEmpty()) {
        // A cancelled dialog reloads the character named in the "char" setting.
        loadcharacter();
    } else {
        // A file that cannot be loaded must not leave the user without a character, nor
        // become the character of every later start: Max stands in, and "char" keeps the
        // character that was there before.
        QString why;
        if (loadcharacter(chosenName, &why)) {
            Settings::save(QStringLiteral("char"), chosenName);
        } else {
            loadcharacter(QStringLiteral("Max"));
            MsgBox::info(QStringLiteral("The character in %1 cannot be used (%2). Max takes its place.")
                             .arg(chosenFile, why), this);
        }
    }
    if (Settings::isFalse(Hide, QStringLiteral("False")))
        showCharacter();
    // loading is raised so that setting the sound-effects check mark from code does not run
    // mnu_fx_Click's toggle.
    loading = true;
    applySoundEffectOption();
    loading = false;
    showCharacter();
    // The greeting goes through say, so with the hide option on the character hides again five
    // seconds later.
    say(QStringLiteral("Hello, nice to see you!"));
}
