#pragma once
// The calendar window: the skin picture with the month grid laid over it, the colours, the
// drag of the window by its picture, and hiding and showing the calendar. What a click on
// it asks for (the option menu, the date, a day's appointments, the character's walk home)
// leaves as a signal; what it says goes to its speaker.

#include "scheduler/calendarface.h"

#include <QPoint>
#include <QVariant>
#include <QWidget>

#include <array>

class QLabel;
class Speaker;

class frm_main : public QWidget, public CalendarFace {
    Q_OBJECT

public:
    explicit frm_main(QWidget *parent = nullptr);
    ~frm_main() override;

    // Who speaks for the calendar; none until the character is there.
    void setSpeaker(Speaker *speaker) { m_speaker = speaker; }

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
    // The option menu, asked for at a point of the screen.
    void popupOptionMenu(const QPoint &globalPos);

    // What the scheduler and the marks need of the face.
    void setMark(int day, bool visible) override;
    bool isMarked(int day) const override;
    void showTime(const QString &caption) override;
    void hideDay(int day) override;
    void flashDay(int day) override;
    void stayHidden() override;
    QWidget *calendarWindow() override { return this; }

signals:
    // A click on the cell of day; marked when its appointment mark shows. The day
    // inspection answers it.
    void inspectDay(int day, bool marked);
    // The calendar was dragged far enough that the character follows it (moveme).
    void calendarMoved();
    // A double click on the picture or a click on the long date: the date is to be said.
    void dateRequested();
    // A right click or the menu key: the option menu, centred horizontally on globalPos.
    void optionMenuRequested(const QPoint &globalPos);
    // The calendar was brought back to a place it can be seen; the program starts again.
    void restartRequested();

public:
    // Where the window stood when the last drag began (twips), to tell how far it went.
    QVariant downleft, downtop;

    // ---- Controls, named as designed (objectName too) ----
    QLabel *picture1 = nullptr;
    QLabel *lab_day = nullptr;
    QLabel *lab_time = nullptr;
    std::array<QLabel *, 31> pic{};      // pic1 .. pic31
    std::array<QLabel *, 7> dayLetter{}; // day_1, day_2, DAY_3 .. DAY_7
    std::array<QWidget *, 31> mark{};    // l_1 .. l_31

private:
    void say(const QString &speech);
    void createFace();

    // ---- The drag of the picture and the layout in screen pixels ----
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

    Speaker *m_speaker = nullptr;
};
