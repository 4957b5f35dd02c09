#pragma once
// The start window. On the first run it counts down 21 seconds while it starts the
// character and speech installers, puts the default character in place and restores the
// skins, then opens the calendar; on every other run it hands over to the splash at once.

#include <QWidget>

class QLabel;
class QTimer;

class frm_wait : public QWidget {
    Q_OBJECT

public:
    explicit frm_wait(bool quietStart, QWidget *parent = nullptr);

    // The start decision: the installer runs while "2run" and "1run" both read "True".
    static bool isFirstRun();
    // Loading: the countdown on a first run, otherwise the splash.
    void start();
    // One second of the countdown.
    void countdownStep();

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *lab_secs = nullptr;
    QTimer *Timer1 = nullptr;
    int installcount = 0;

signals:
    // The calendar window was opened and this window is going.
    void handedOver();

private:
    void openSplash();
    void openMainWindow();

    bool m_quiet;
};
