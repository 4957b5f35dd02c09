// The calendar face of frm_main. Placeholder until the face lands: a bare window.
#include "app/frm_main.h"

#include <QLabel>

// Sets the window to 250 by 215 pixels and covers it with picture1, a black label of the same
// size.
void frm_main::createFace()
{
    resize(250, 215);
    picture1 = new QLabel(this);
    picture1->setObjectName(QStringLiteral("picture1"));
    picture1->setGeometry(0, 0, 250, 215);
    picture1->setStyleSheet(QStringLiteral("background: black"));
    // lab_day and lab_time are children of picture1, not of the window, so they are drawn over its
    // black background and move with it.
    lab_day = new QLabel(picture1);
    lab_day->setObjectName(QStringLiteral("lab_day"));
    lab_time = new QLabel(picture1);
    lab_time->setObjectName(QStringLiteral("lab_time"));
}

void frm_main::setdays() {}
void frm_main::checkSkins() {}
void frm_main::applySkin() {}
void frm_main::applyColours() {}
void frm_main::showLongDate() {}
void frm_main::placeWindow() {}
void frm_main::hideCalendar() {}
void frm_main::showCalendar() {}
void frm_main::setMark(int, bool) {}
bool frm_main::isMarked(int) const { return false; }
