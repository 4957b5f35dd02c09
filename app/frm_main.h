#pragma once
// The calendar window. It owns the face, the character, the scheduler's tick, the option
// menu and the notification-area icon, and lives from start-up to the end of the program.
// Its members are implemented beside the subsystem they belong to: start-up and shut-down
// here in app/, the face in face/, speech and the character in agent/, the tick and the
// start-up scan in scheduler/.

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <array>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class Agent;
class AgentCharacter;
struct AgentUserInput;
class frmSysTray;

class frm_main : public QWidget {
    Q_OBJECT

public:
    explicit frm_main(QWidget *parent = nullptr);
    ~frm_main() override;

    // The one calendar window of the process; the other windows call back into it.
    static frm_main *instance();
    // Creates the calendar window, runs its start-up and shows it (unless start-up ended it).
    static frm_main *open(bool quietStart);

    // Form_Load: the start-up sequence, in its order. quietStart is the "/n" command line.
    void load(bool quietStart);
    // Form_Unload: the shut-down. Ends the program: every window closes, no timer fires again.
    void unload();
    // Whether unload() ends the event loops of the process. The program's main() turns it on;
    // tests leave it off, so that one test's unload does not end every later event loop.
    static void setUnloadEndsProcess(bool ends);
    bool isUnloaded() const { return m_unloaded; }

    // ---- Restart (app/restart.cpp) ----
    void restart();

    // ---- Option menu and icon commands (app/optionmenu.cpp, tray/) ----
    void showAbout();
    void showHelp();
    void showAppointmentManager(); // manager/
    void showScheme();             // face/

    // ---- Appointment Manager (manager/) ----
    // Opens the Appointment Manager afresh; "True" makes its closing restart the program.
    void reshowset(const QVariant &a);

    // ---- Face (face/) ----
    void setdays();
    void checkSkins();      // start-up skin check and repair
    void applySkin();       // picture1 from the "background" setting
    void applyColours();    // "font" and "fontother"
    void showLongDate();    // lab_day caption
    void placeWindow();     // "FormX"/"FormY"
    void hideCalendar();
    void showCalendar();
    // A later start of the program asked for this copy: the calendar comes back, wherever it was.
    void showRunningCopy();
    void setMark(int day, bool visible);
    bool isMarked(int day) const;
    void popupOptionMenu(const QPoint &globalPos); // centred horizontally on the mouse

signals:
    // Face: a click on the cell of day; marked when its appointment mark shows. The day
    // inspection answers it.
    void inspectDay(int day, bool marked);
    // Face: the calendar was dragged far enough that the character follows it (moveme).
    void calendarMoved();

public:
    // ---- Speech and the character (agent/) ----
    void say(const QString &speech);
    void sayagain(const QString &speech);
    void saydate();
    void moveme();
    void loadcharacter();
    void showCharacter();
    void hideCharacter();
    void playGesture(const QString &name);
    void setSoundEffects(bool on);
    void unloadCharacter();
    void timersaid_Timer();                                // the pending hide
    void Agent1_Command(const AgentUserInput &UserInput);  // the character's commands
    void mnu_hide_Click();
    void mnu_fx_Click();

    // ---- Scheduler (scheduler/) ----
    void underline();
    void blink_Timer();
    // Shows an announcement in the message window (loading it first) and speaks it.
    void announce(bool confirm, const QString &text);

    // ---- Form-level state shared by several subsystems ----
    QString charname;
    AgentCharacter *agentchar = nullptr;
    bool loading = false;
    int gesturecount = 0;
    qint16 oldcount = 0;
    QString oldmessages;
    bool needrestart = false;
    QVariant downleft, downtop;
    QString lastminute, lastmonth;

    // ---- Controls, named as designed (objectName too) ----
    QLabel *picture1 = nullptr;
    QLabel *lab_day = nullptr;
    QLabel *lab_time = nullptr;
    std::array<QLabel *, 31> pic{};      // pic1 .. pic31
    std::array<QLabel *, 7> dayLetter{}; // day_1, day_2, DAY_3 .. DAY_7
    std::array<QWidget *, 31> mark{};    // l_1 .. l_31
    QTimer *blink = nullptr;
    QTimer *timersaid = nullptr;
    Agent *Agent1 = nullptr;
    QPointer<frmSysTray> m_frmSysTray;

    QMenu *mnu_settings = nullptr;
    QAction *mnu_fx = nullptr;
    QAction *mnu_delay = nullptr;
    QAction *mnu_hide = nullptr;
    QAction *mnu_dayflash = nullptr;
    QAction *mnu_load = nullptr;

signals:
    void unloaded();
    // ---- Scheduler (scheduler/): the early-warning window and the old-message report ask
    // for the Appointment Manager ----
    void appointmentManagerRequested();

private:
    void createFace();       // face/
    void createCharacter();  // agent/
    void createOptionMenu(); // app/
    void createTrayIcon();   // tray/
    void removeTrayIcon();   // tray/
    void trayMouseDown(int button);
    void trayMenuClick(int index, const QString &key);
    void toggleDayFlash();
    void toggleDelay();
    void toggleLoadWithDesktop();
    void setOptionMarks();   // the option menu's marks and captions from the store
    // Runs command when item is clicked; while the options are being applied the click
    // changes nothing, so the mark it flipped goes back.
    void connectOption(QAction *item, void (frm_main::*command)());

    // ---- Speech and the character (agent/), private ----
    void changeCharacter();
    void applySoundEffectOption(); // mnu_fx's mark and caption, and the effects, from the store
    QString m_movemeVoice;   // the "moveme" voice text: differs after a change of character

    bool m_unloaded = false;

    // ---- Scheduler (scheduler/) ----
    void reportOldMessages(const QString &report);

    // ---- Face (face/): the drag of the picture and the layout in screen pixels ----
    friend class FaceInput;
    void layoutFace();
    void picture1_MouseDown(Qt::MouseButton button, const QPointF &twips);
    void picture1_MouseMove(const QPointF &twips);
    void picture1_MouseUp(Qt::MouseButton button, const QPoint &globalPos);
    void lab_day_MouseDown(Qt::MouseButtons buttons, const QPoint &globalPos);
    void moveToTwips(double left, double top);
    double leftTwips() const;
    double topTwips() const;
    bool dragging = false;
    int grabx = 0;
    int graby = 0;
    float startleft = 0;
    float starttop = 0;
    std::array<QWidget *, 15> gridLine{}; // Line1 .. Line15
};
