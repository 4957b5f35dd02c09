#pragma once
// "Choose a new colour scheme": the skin and the two text colours of the calendar. Every
// choice is stored at once and shown on the calendar at once.

#include <QPointer>
#include <QWidget>

class frm_main;
class Speaker;
class QColorDialog;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frm_scheme : public QWidget {
    Q_OBJECT

public:
    // calendar: the calendar whose colours and skin change; speaker: who gives the help.
    explicit frm_scheme(frm_main *calendar = nullptr, Speaker *speaker = nullptr, QWidget *parent = nullptr);
    // Opens the one colour scheme window for calendar, or brings it forward.
    static void showScheme(frm_main *calendar, Speaker *speaker);

    QGroupBox *Frame1 = nullptr;
    QLabel *Label7 = nullptr;
    QComboBox *com_background = nullptr;
    QPushButton *Command2 = nullptr;
    QLabel *Label8 = nullptr;
    QPushButton *Command1 = nullptr;
    QLineEdit *txt_font = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *Command3 = nullptr;
    QLineEdit *txt_fontother = nullptr;
    QColorDialog *dia = nullptr;

    // True when the speaking help talks ("spkhelp" is "on").
    bool helpon = false;

    void Command1_Click(); // choose day colour
    void Command2_Click(); // use the skin named in the list
    void Command3_Click(); // choose other colour

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void fill();
    // Shows the colour dialog; stores and applies a colour other than black.
    void chooseColour(QLineEdit *swatch, const QString &key, bool dayColour);

    QPointer<frm_main> m_calendar;
    Speaker *m_speaker = nullptr;
};
