#pragma once
// The message window: shows one announcement, reads it out and, for an appointment that
// asks for confirmation, holds the text back until the first OK. Acknowledging it restarts
// the program. There is one such window; a later announcement replaces the shown one.

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTextEdit;

class frm_message : public QWidget {
    Q_OBJECT

public:
    // The open window, or null.
    static frm_message *instance();
    // Shows the window, loading it first when it is not open: the load places it and, with
    // the "delay" option on, waits 8 seconds while events and ticks go on. Null when ended
    // says the program ended during that wait. parent: the calendar window, or null.
    static frm_message *open(QWidget *parent = nullptr, const std::function<bool()> &ended = {});
    // True while the window is still loading, while an announcement waits for its first OK,
    // and while one that asked for confirmation waits for the OK that acknowledges it: a
    // restart then would throw away a message nobody has read, or cut it off mid-speech.
    static bool holdsUnreadMessage();

    // Puts an announcement in the window; without confirmation it is shown and spoken now.
    void display(bool confirm, const QString &message1);

    QString currentmessage;

    QPushButton *Command1 = nullptr;
    QLabel *Picture1 = nullptr;
    QTextEdit *txt_message = nullptr;
    QLabel *Label1 = nullptr;

signals:
    // The message is shown: it is to be read out.
    void speak(const QString &message);
    // An OK: the one that reveals a waiting text, and the one that closes a shown one.
    void acknowledged();
    // The OK that closes a shown message restarts the program.
    void restartRequested();

private:
    explicit frm_message(QWidget *parent);
    void createControls();
    void Command1_Click();
    void showMessage(Qt::Alignment alignment);

    bool m_loading = true;
    bool m_messageShown = false;
    bool m_confirming = false;
    static QPointer<frm_message> s_window;
};
