#pragma once
// The splash: shows the version for two seconds, then opens the calendar. With the quiet
// start ("/n") it never appears.

#include <QWidget>

class QLabel;
class QTimer;

class frm_splash : public QWidget {
    Q_OBJECT

public:
    explicit frm_splash(bool quietStart, QWidget *parent = nullptr);
    // Runs the splash's load: the quiet hand-over or the two-second wait.
    void start();

    QLabel *Picture1 = nullptr;
    QLabel *lab_version = nullptr;
    QTimer *Timer1 = nullptr;

private:
    void openMainWindow();
    bool m_quiet;
};

// "/n" exactly, and nothing else, is the quiet start.
bool isQuietStart(const QStringList &argumentsAfterProgram);
