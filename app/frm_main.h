#pragma once
// The calendar window. It owns the face, the character, the scheduler's tick, the option
// menu and the notification-area icon, and lives from start-up to the end of the program.
// Its members are implemented beside the subsystem they belong to: start-up and shut-down
// here in app/, the face in face/, speech and the character in agent/, the tick and the
// start-up scan in scheduler/.

#include "scheduler/duerules.h"
#include "scheduler/filestamp.h"

#include <QDateTime>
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
    // Creates the calendar window and shows it as soon as its face is ready (unless the
    // start-up ended it); the rest of the start-up follows from the event loop.
    static frm_main *open(bool quietStart);

    // Form_Load: the whole start-up sequence at once, in its order. quietStart is the "/n"
    // command line.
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
    // The same for the character name; false when its file cannot be loaded, why says why.
    bool loadcharacter(const QString &name, QString *why = nullptr);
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
    // Starts the tick at the end of the start-up: every 2 seconds, at each minute boundary,
    // and once as soon as the start-up has returned.
    void startTick();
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
    QDateTime startedAt;             // when the start-up began: its minute is looked up too
    QTimer *minuteTick = nullptr;    // single shot to the next minute boundary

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
    QAction *mnu_notify = nullptr;

signals:
    void unloaded();
    // ---- Scheduler (scheduler/): the early-warning window and the old-message report ask
    // for the Appointment Manager ----
    void appointmentManagerRequested();
    // ---- Scheduler: an appointment was announced, and the user pressed OK on its window.
    // The notification mirror (notify/) and the history (history/) follow them ----
    void announced(const QString &key, const QString &text, bool confirm);
    void announcementAcknowledged();

private:
    // The start-up in two parts: what the calendar shows (settings, letters, skin, colours,
    // position, the days' marks), then the rest (character, options, scan, icon, tick).
    void loadFace();
    void loadRest(bool quietStart);
    void markAppointmentDays(); // scheduler/: the marks alone, before the calendar shows
    void createFace();       // face/
    void createCharacter();  // agent/
    void createOptionMenu(); // app/
    void createTrayIcon();   // tray/
    void createNotifier();   // notify/
    void createHistory();    // history/
    void showHistory();      // history/
    void toggleNotify();     // notify/
    QString m_lastAnnouncedKey; // history/: the announcement an OK confirms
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
    void armMinuteTick(const QDateTime &now);
    bool lookUpDue(qint64 minute); // true when it announced an appointment
    void catchUpMissed(qint64 skippedFrom, qint64 firstUnhandled);
    qint64 firstUnhandledAtStart(const QDateTime &now) const;
    qint64 rememberedMinute(qint64 current) const;
    void rememberHandled(qint64 minute, bool flushed);
    void tellMoveFailed(const QString &message);
    qint64 m_lastHandled = -1;      // wall minute this run last handled; -1 before the first tick
    bool m_catchUpPending = false;  // a move failed: try again at the next minute
    bool m_toldMoveFailure = false;
    qint64 m_deferredMinute = -1;   // a minute whose lookup waits for the next tick
    // The keyed read of the coming minute, made in the last seconds before it, and the
    // version of data.ini it was read from.
    void readAhead(qint64 minute);
    qint64 m_aheadMinute = -1;
    QString m_aheadValue;
    QList<Scheduler::Write> m_aheadWrites;
    std::shared_ptr<Profile::PreparedWrite> m_aheadPrepared; // the move's new data.ini, written ahead
    QList<Scheduler::Write> rescheduleWrites(const QString &key, const QString &value) const;
    QString m_aheadFile;
    Scheduler::FileStamp m_aheadStamp;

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
