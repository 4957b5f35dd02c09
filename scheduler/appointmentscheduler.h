#pragma once
// The scheduler: the start-up scan of data.ini (old messages, early warnings, the day marks,
// the catch-up of repeating appointments), and the two-second tick that announces each
// appointment at its minute in the message window, reads the coming minute ahead, catches
// up minutes that passed without a tick, and restarts the program on a new day.

#include "scheduler/duerules.h"
#include "scheduler/filestamp.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class QTimer;
class CalendarFace;
class Speaker;
class frm_message;
namespace Profile {
class PreparedWrite;
}

class AppointmentScheduler : public QObject {
    Q_OBJECT

public:
    // face: where the marks, the time and today's flash show; speaker: who says the
    // announcements, or null.
    AppointmentScheduler(CalendarFace *face, Speaker *speaker, QObject *parent = nullptr);

    // The marks alone, before the calendar shows; the scan sets them again later.
    void markAppointmentDays();
    // The start-up scan.
    void underline();
    void blink_Timer();
    // Starts the tick at the end of the start-up: every 2 seconds, at each minute boundary,
    // and once as soon as the start-up has returned.
    void startTick();
    // Shows an announcement in the message window (loading it first) and speaks it.
    void announce(bool confirm, const QString &text);
    // The message window, loaded first when it is not open; null when the program ended
    // while it loaded.
    frm_message *openMessageWindow();
    // The notification's "Read it": the window's first OK, once the window holds the message.
    void readWaitingMessage();
    // The shut-down: no tick runs again and nothing opens.
    void stop();

    qint16 oldcount = 0;
    QString oldmessages;
    bool needrestart = false;
    QString lastminute, lastmonth;
    QDateTime startedAt;          // when the start-up began: its minute is looked up too
    QTimer *blink = nullptr;
    QTimer *minuteTick = nullptr; // single shot to the next minute boundary

signals:
    // A new day, an option that needs it, or the OK that acknowledges an announcement.
    void restartRequested();
    // The early-warning window and the old-message report ask for the Appointment Manager.
    void appointmentManagerRequested();
    // An appointment was announced, and the user pressed OK on its window.
    void announced(const QString &key, const QString &text, bool confirm);
    void announcementAcknowledged();

private:
    void say(const QString &speech);
    void openEarlyWarning(const QString &entry);
    void reportOldMessages(const QString &report);
    void armMinuteTick(const QDateTime &now);
    bool lookUpDue(qint64 minute); // true when it announced an appointment
    void catchUpMissed(qint64 skippedFrom, qint64 firstUnhandled);
    qint64 firstUnhandledAtStart(const QDateTime &now) const;
    qint64 rememberedMinute(qint64 current) const;
    void rememberHandled(qint64 minute, bool flushed);
    void tellMoveFailed(const QString &message);

    CalendarFace *m_face;
    Speaker *m_speaker;
    bool m_stopped = false;
    qint64 m_lastHandled = -1;      // wall minute this run last handled; -1 before the first tick
    bool m_catchUpPending = false;  // a move failed: try again at the next minute
    bool m_toldMoveFailure = false;
    qint64 m_deferredMinute = -1;   // a minute whose lookup waits for the next tick
    // The keyed read of the coming minute, made in the last seconds before it, and the
    // version of data.ini it was read from.
    void readAhead(qint64 minute);
    qint64 m_aheadMinute = -1;
    QString m_aheadValue;
    QList<Scheduler::Write> m_aheadWrites;
    std::shared_ptr<Profile::PreparedWrite> m_aheadPrepared; // the move's new data.ini, written ahead
    QList<Scheduler::Write> rescheduleWrites(const QString &key, const QString &value) const;
    QString m_aheadFile;
    Scheduler::FileStamp m_aheadStamp;
};
