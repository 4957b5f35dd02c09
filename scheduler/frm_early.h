#pragma once
// The early-warning window: collects the one-week and three-day warnings of the start-up
// scan and offers the Appointment Manager. Its list lives only as long as the window.

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QTextEdit;

class frm_early : public QWidget {
    Q_OBJECT

public:
    static frm_early *instance();
    // Shows the window, loading it first when it is not open. parent: the calendar window,
    // or null.
    static frm_early *open(QWidget *parent = nullptr);

    // Appends one warning, followed by an empty line.
    void message(const QString &message);

    QPushButton *Command2 = nullptr;
    QPushButton *Command1 = nullptr;
    QTextEdit *txt_message = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label1 = nullptr;

signals:
    // "Appointment Manager": the user wants to deal with the warned appointments now.
    void managerRequested();

private:
    explicit frm_early(QWidget *parent);
    void createControls();
    void Command1_Click();
    void Command2_Click();

    static QPointer<frm_early> s_window;
};
