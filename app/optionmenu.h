#pragma once
// The option menu, popped up on the calendar by a right click: its items, their marks from
// the store, and the options it changes itself. What belongs to another room (the
// Appointment Manager, the calendar, the character, the history, the end of the program)
// it asks for through signals.

#include <QObject>

class QAction;
class QMenu;
class QPoint;
class QWidget;
class Speaker;

class OptionMenu : public QObject {
    Q_OBJECT

public:
    // calendar: the window the menu and its boxes belong to; speaker: who answers a change.
    OptionMenu(QWidget *calendar, Speaker *speaker, QObject *parent = nullptr);

    // The marks and captions from the store.
    void setOptionMarks();
    // mnu_fx's mark and caption, and the effects, from the store, as after a change of character.
    void showSoundEffectOption();
    // Pops up centred horizontally on globalPos.
    void popupAt(const QPoint &globalPos);
    void showAbout();
    void showHelp();

    QMenu *mnu_settings = nullptr;
    QAction *mnu_fx = nullptr;
    QAction *mnu_delay = nullptr;
    QAction *mnu_hide = nullptr;
    QAction *mnu_dayflash = nullptr;
    QAction *mnu_load = nullptr;
    QAction *mnu_notify = nullptr;
    // True while the marks are being set from the store: a click then changes nothing.
    bool loading = false;

signals:
    void appointmentManagerRequested();
    void hideCalendarRequested();
    void schemeRequested();
    void characterHomeRequested();
    void historyRequested();
    void exitRequested();
    // The day flash changed: it shows after a restart.
    void restartNeeded();
    void soundEffectsChanged(bool on);

private:
    void say(const QString &speech);
    // Runs command when item is clicked; while the options are being applied the click
    // changes nothing, so the mark it flipped goes back.
    void connectOption(QAction *item, void (OptionMenu::*command)());
    void applySoundEffectOption();
    void toggleDayFlash();
    void toggleDelay();
    void toggleLoadWithDesktop();
    void toggleNotify();
    void mnu_hide_Click();
    void mnu_fx_Click();

    QWidget *m_calendar;
    Speaker *m_speaker;
};
