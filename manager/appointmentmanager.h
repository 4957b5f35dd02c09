#pragma once
// The way into the Appointment Manager: one window at a time, opened afresh or brought
// forward. What the window asks of the rest of the program (a restart, a day's mark, the
// calendar back on the screen) leaves as signals; what it says goes to the speaker.

#include <QObject>

class QDate;
class QVariant;
class Speaker;

class AppointmentManager : public QObject {
    Q_OBJECT

public:
    explicit AppointmentManager(Speaker *speaker, QObject *parent = nullptr);

    void showAppointmentManager();
    // Opens the Appointment Manager afresh; "True" makes its closing restart the program.
    void reshowset(const QVariant &a);
    // Opens it on a date of the current month.
    void showOn(const QDate &date);

signals:
    void restartRequested();
    // An appointment was saved on day of the current month.
    void markRequested(int day);
    // The window closed and the "visible" setting wants the calendar shown.
    void calendarShowRequested();

private:
    Speaker *m_speaker;
};
