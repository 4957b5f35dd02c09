#pragma once
// The message window: shows one announcement, reads it out and, for an appointment that
// asks for confirmation, holds the text back until the first OK. Acknowledging it restarts
// the program. There is one such window; an announcement that comes while it holds another
// waits its turn and is shown when that one is acknowledged, and only acknowledging the last
// restarts.

#include <QList>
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
    // Announcements that wait behind the one shown, for their turn on the window.
    static bool holdsWaitingAnnouncements();

    // Puts an announcement in the window; without confirmation it is shown and spoken now.
    // While the window holds one the user has not acknowledged, the new one waits. key: the
    // minute key of its appointment, which its OK carries; empty for one of the program's own.
    void display(bool confirm, const QString &message1, const QString &key = QString());
    // Announcements waiting behind the shown one.
    int waitingCount() const { return int(m_waiting.size()); }

    QString currentmessage;
    QString currentKey; // of the announcement on the window

    QPushButton *Command1 = nullptr;
    QLabel *Picture1 = nullptr;
    QTextEdit *txt_message = nullptr;
    QLabel *Label1 = nullptr;

signals:
    // The message is shown: it is to be read out.
    void speak(const QString &message);
    // An OK: the one that reveals a waiting text, and the one that closes a shown one. key:
    // that of the announcement on the window, not of the last one that came.
    void acknowledged(const QString &key);
    // The OK that closes a shown message restarts the program.
    void restartRequested();

private:
    explicit frm_message(QWidget *parent);
    void createControls();
    void Command1_Click();
    void showMessage(Qt::Alignment alignment, bool spoken = false);

    struct Waiting {
        bool confirm;
        QString message;
        QString key;
        bool spoken = false; // said at its minute already; shown later without a second saying
    };
    void displayNow(bool confirm, const QString &message1, const QString &key, bool spoken = false);
    bool m_holding = false; // an announcement is shown or waits for its OK
    QList<Waiting> m_waiting;

    bool m_loading = true;
    bool m_messageShown = false;
    bool m_confirming = false;
    static QPointer<frm_message> s_window;
};
