#pragma once
// The character host: loads the character beside the calendar, speaks with a gesture, says
// the date, walks the character home, hides it after speaking, and carries out the commands
// of its menu. It is the program's speaker.

#include "ui/speaker.h"

#include <QObject>
#include <QString>

class QTimer;
class QWidget;
class Agent;
class AgentCharacter;
struct AgentUserInput;

class CharacterHost : public QObject, public Speaker {
    Q_OBJECT

public:
    // calendar: the window the character stands beside, and over which its boxes open.
    explicit CharacterHost(QWidget *calendar, QObject *parent = nullptr);

    void say(const QString &speech) override;
    void sayagain(const QString &speech) override;
    void saydate();
    void moveme();
    void loadcharacter();
    // The same for the character name; false when its file cannot be loaded, why says why.
    bool loadcharacter(const QString &name, QString *why = nullptr);
    void showCharacter();
    void hideCharacter();
    void playGesture(const QString &name);
    void setSoundEffects(bool on);
    void unloadCharacter();
    void timersaid_Timer();                               // the pending hide
    void Agent1_Command(const AgentUserInput &UserInput); // the character's commands
    // The shut-down: no pending hide fires again.
    void stop();

    QString charname;
    AgentCharacter *agentchar = nullptr;
    int gesturecount = 0;
    QTimer *timersaid = nullptr;
    Agent *Agent1 = nullptr;

signals:
    // The character's "Exit Vocadia" command.
    void exitRequested();
    // Another character was loaded: the option menu shows its sound-effect option again.
    void characterChanged();

private:
    void changeCharacter();

    QWidget *m_calendar;
    QString m_movemeVoice; // the "moveme" voice text: differs after a change of character
};
