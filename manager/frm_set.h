#pragma once
// The Appointment Manager: the user types a new appointment, sees the stored ones, previews
// one and deletes it. One window at a time; saving and deleting replace it by a fresh one.

#include "store/profile.h"

#include <QPoint>
#include <QTime>
#include <QWidget>

#include <optional>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class ListCombo;
class Speaker;

class frm_set : public QWidget {
    Q_OBJECT

public:
    // speaker: who gives the spoken help and answers, or null.
    explicit frm_set(Speaker *speaker = nullptr, QWidget *parent = nullptr);
    ~frm_set() override;

    // The open Appointment Manager, or null.
    static frm_set *instance();

    // The window's load: placement, the boxes preset from the clock, the list from data.ini.
    void load();
    // Closing after this restarts the program (the calendar's marks are stale after a delete).
    void needsreboot();
    bool needsRestart() const { return m_needsRestart; }
    // Turns what the user set into a record of data.ini.
    void save();
    // The yellow bar: deletes the appointment that the list shows.
    void deleteShown();
    // EXIT: restart when needed, otherwise unload.
    void exitWindow();
    // Puts the date picker on date, widening its range when date lies outside it.
    void showDate(const QDate &date);
    // Preview of the appointment the list shows.
    void preview();

    // Where the boxes start when the window opens: the hour and half of the day of `now`,
    // the minute moved on to the next multiple of five ("00" past 55, hour unchanged).
    struct TimePreset {
        QString hour, minute, half;
    };
    static TimePreset presetFor(const QTime &now);

    // Controls, named as designed (objectName too).
    QLabel *Picture1 = nullptr;
    QPlainTextEdit *Text2 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QComboBox *com_am = nullptr;
    QComboBox *com_min = nullptr;
    QComboBox *com_hr = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QCheckBox *chk_help = nullptr;
    QCheckBox *chk_warn = nullptr;
    QCheckBox *chk_confirm = nullptr;
    QComboBox *com_repeat = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label2 = nullptr;
    QPlainTextEdit *Text1 = nullptr;
    QPlainTextEdit *txt_message = nullptr;
    ListCombo *Combo1 = nullptr;
    QPushButton *com_del = nullptr;
    QToolButton *Picture2 = nullptr;
    QToolButton *Picture3 = nullptr;
    QCalendarWidget *cal = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *lab_exit = nullptr;
    QLabel *lab_save = nullptr;

    static QString initialListText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

signals:
    // Closing after a delete: the calendar's marks are stale, the program starts again.
    void restartRequested();
    // An appointment was saved on day of the current month.
    void markRequested(int day);
    // A save or a delete: the window opens afresh; "True" makes its closing restart.
    void reshowRequested(const QString &needsRestart);
    // The window closed and the "visible" setting wants the calendar shown.
    void calendarShowRequested();

private:
    void createControls();
    void createConnections();
    void placeControls();
    void fillList();
    void helpClicked(bool checked);
    void dateHint();
    // A new page of the date picker takes the selection along, so the date saved is the one seen.
    void followPage(int year, int month);
    // What a save writes: the record, and the previewed one's old key retired when the user
    // moves it. Asks before replacing another appointment; nothing when the user says No.
    std::optional<QList<Profile::Entry>> entriesToWrite(const QString &key, const QString &value);
    void spokenHelp(QObject *control);
    // Unload: cut off speech, show the calendar when it should be seen, and go.
    void unloadWindow();
    void say(const QString &speech);
    void sayagain(const QString &speech);

    Speaker *m_speaker;
    bool m_speakingHelp = false;
    bool m_loading = false;
    bool m_dateHintGiven = false;
    bool m_needsRestart = false;
    bool m_unloaded = false;
    QString m_previewKey; // the appointment the last preview loaded into the window
    bool m_dragging = false;
    QPoint m_dragStart;   // twips, relative to the background
    QPoint m_dragWindow;  // twips
};
