// Nothing the tick opens may hold it up: on this platform a timer is not served again while
// its own handler waits in a nested event loop, so a message box or the message window's
// pause inside the tick would stop every later tick, and with them the announcements of
// the minutes that pass meanwhile. Whatever can wait runs as a separate event instead.
#include "scheduler/appointmentscheduler.h"

#include "scheduler/calendarface.h"
#include "history/historylog.h"
#include "ui/msgbox.h"
#include "ui/speaker.h"
#include "scheduler/catchup.h"
#include "scheduler/duerules.h"
#include "scheduler/frm_early.h"
#include "scheduler/frm_message.h"
#include "scheduler/startupreport.h"
#include "settings/clock.h"
#include "settings/mod_clock.h"
#include "settings/paths.h"
#include "settings/settings.h"
#include "store/compaction.h"
#include "store/inifuncs.h"
#include "store/profile.h"
#include "store/scan.h"

#include <QThreadPool>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The minute last announced, as a key of data.ini, kept across restarts: a start within the
// same minute (the restart after an OK) must not announce it again, even when its move
// could not be written. The environment carries it as well, to the restarter and the next
// start, because a full disk refuses the settings store too.
const QString HandledSetting = QStringLiteral("lastannounced");
const QString SettingsSection = QStringLiteral("data"); // of the program's settings file
const char HandledVariable[] = "VOCADIA_HANDLED_MINUTE";

// Two ticks fall in the last four seconds of every minute.
const int ReadAheadMs = 4000;

// The scans at start and after skipped minutes keep only the records that take part; the
// keys a move must not land on are looked up.
bool isLiveKey(const QString &key)
{
    return Scheduler::isLiveIn(Paths::dataFile(), key);
}

QString messageOf(const QString &value)
{
    QString message = value.mid(1);
    if (message.endsWith(Alarms::EarlyMark))
        message.chop(1);
    return message;
}

} // namespace

AppointmentScheduler::AppointmentScheduler(CalendarFace *face, Speaker *speaker, QObject *parent)
    : QObject(parent)
    , m_face(face)
    , m_speaker(speaker)
{
    setObjectName(QStringLiteral("scheduler"));
    blink = new QTimer(this);
    blink->setObjectName(QStringLiteral("blink"));
    // A coarse timer may fire a tenth of a second late; an appointment is due at the first
    // tick of its minute.
    blink->setTimerType(Qt::PreciseTimer);
    connect(blink, &QTimer::timeout, this, &AppointmentScheduler::blink_Timer);
}

void AppointmentScheduler::stop()
{
    m_stopped = true;
    blink->stop();
}

void AppointmentScheduler::say(const QString &speech)
{
    if (m_speaker)
        m_speaker->say(speech);
}

void AppointmentScheduler::addOldMessage(const QString &message)
{
    if (oldcount < std::numeric_limits<qint16>::max())
        ++oldcount;
    oldmessages += Scheduler::oldMessageLine(oldcount, message);
}

QSet<QString> AppointmentScheduler::unretiredKeys() const
{
    QSet<QString> keys = m_unretired;
    for (const QString &key : {Settings::get(HandledSetting, QString()), qEnvironmentVariable(HandledVariable)}) {
        if (Alarms::Due::fromKey(key))
            keys.insert(key);
    }
    return keys;
}

bool AppointmentScheduler::holdsUnread() const
{
    return oldcount > 0 || m_reportOpen || frm_message::holdsWaitingAnnouncements();
}

void AppointmentScheduler::underline()
{
    // An announcement the run before owed when it ended (a crash between the move of its
    // record and the window): reported now, like a missed appointment.
    const QList<History::Entry> entries = History::newestFirst(History::file(), History::KeptEntries);
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (it->due) {
            addOldMessage(it->text);
            m_owedKeys.append(it->key);
        }
    }
    if (!Paths::exactFileExists(Paths::programFolder(), QStringLiteral("data.ini")))
        return;
    for (int day = 1; day <= 31; ++day)
        m_face->setMark(day, false);

    const QDateTime now = Clock::now();
    const qint64 firstUnhandled = firstUnhandledAtStart(now);
    // Announced by the run before, though its record could not be retired, or owed by it and
    // reported above already: not old.
    QSet<QString> announcedBefore = unretiredKeys();
    for (const QString &key : std::as_const(m_owedKeys))
        announcedBefore.insert(key);
    const Alarms::ScanResult scan =
        Scheduler::scanForCatchUp(Paths::dataFile(), 10, now.date(), firstUnhandled, firstUnhandled, announcedBefore);
    if (!scan.opened) {
        MsgBox::info(Scheduler::TroubleOpening);
        return;
    }
    if (scan.headerMissing)
        MsgBox::info(Alarms::headerMissingMessage(Paths::dataFile()));
    const Scheduler::StartupFindings found = Scheduler::examine(scan.records, now, announcedBefore);
    for (const QString &message : found.oldMessages)
        addOldMessage(message);

    // Repeating appointments left under past keys move on, in one write, so they keep
    // repeating; the marks and warnings then follow where they went.
    const Scheduler::CatchUp moves =
        Scheduler::catchUp(scan.records, firstUnhandled, firstUnhandled, announcedBefore, false, isLiveKey);
    Scheduler::StartupFindings placed = found;
    // A missed repeat moved on is not found by the next start's scan: until its report has
    // been read, the history keeps it owed, so no restart, crash or power cut drops it.
    QSet<QString> movedAway;
    for (const Scheduler::Write &w : moves.writes) {
        if (w.section == Alarms::Section && w.value == Alarms::Nothing)
            movedAway.insert(w.key);
    }
    for (const Alarms::AlarmRecord &record : scan.records) {
        if (!movedAway.contains(record.key) || m_owedKeys.contains(record.key))
            continue;
        for (const QString &message : Scheduler::examine({record}, now, announcedBefore).oldMessages) {
            if (History::appendDue(History::file(), {now, record.key, message, false}))
                m_owedKeys.append(record.key);
        }
    }
    if (!moves.writes.isEmpty()) {
        if (Scheduler::applyWrites(Paths::dataFile(), moves.writes))
            placed = Scheduler::examine(moves.records, now);
        else
            m_catchUpPending = true;
    }
    if (moves.more)
        m_catchUpPending = true;
    for (const QString &entry : placed.earlyWarnings)
        openEarlyWarning(entry);
    for (int day : placed.markedDays)
        m_face->setMark(day, true);
    Pause(1);
}

void AppointmentScheduler::startTick()
{
    blink->start(2000);
    if (!minuteTick) {
        minuteTick = new QTimer(this);
        minuteTick->setObjectName(QStringLiteral("minuteTick"));
        minuteTick->setSingleShot(true);
        minuteTick->setTimerType(Qt::PreciseTimer);
        connect(minuteTick, &QTimer::timeout, this, [this] {
            if (blink->isActive())
                blink_Timer();
        });
    }
    armMinuteTick(Clock::now());
    // The first tick as soon as the start-up has returned, not one interval later.
    QTimer::singleShot(0, this, [this] {
        if (blink->isActive())
            blink_Timer();
    });
}

// Every tick sets it afresh from the clock, so a clock that jumped is followed within one
// interval, and a timer that fired a moment early fires again at the boundary.
void AppointmentScheduler::armMinuteTick(const QDateTime &now)
{
    if (minuteTick && blink->isActive())
        minuteTick->start(Scheduler::msToNextMinute(now));
}

void AppointmentScheduler::blink_Timer()
{
    if (m_stopped)
        return;
    const QDateTime now = Clock::now();
    const QDate today = now.date();
    armMinuteTick(now);

    if (Settings::isTrue(QStringLiteral("2run"), QStringLiteral("True"))) {
        // Written before the window opens, so a tick during its loading does not welcome twice.
        Settings::save(QStringLiteral("2run"), QStringLiteral("False"));
        announce(false, Scheduler::welcomeText());
    }

    // A restart now would take away an announcement nobody has acknowledged yet, or cut it
    // off while it is being read out; its OK restarts.
    const bool mayRestart = !frm_message::holdsUnreadMessage();
    const QString todayText = today.toString(QStringLiteral("dd/MM/yyyy"));
    if (mayRestart && Scheduler::isNewDay(today, Settings::get(QStringLiteral("lastreboot"), todayText))) {
        Alarms::compact(Paths::dataFile(), today);
        emit restartRequested();
        return;
    }

    if (Settings::isFalse(QStringLiteral("visible"), QStringLiteral("True")))
        m_face->stayHidden();

    m_face->showTime(Scheduler::timeCaption(now));

    const QString month = today.toString(QStringLiteral("MM"));
    if (month != lastmonth) {
        lastmonth = month;
        for (int day : Scheduler::missingDays(today))
            m_face->hideDay(day);
    }

    if (Settings::isTrue(QStringLiteral("flash"), QStringLiteral("True"))) {
        m_face->flashDay(today.day());
    }

    if (needrestart && mayRestart) {
        emit restartRequested();
        return;
    }

    // Which minutes this tick handles. Each is remembered before anything is looked up, so a
    // nested tick never handles one twice.
    const qint64 current = Scheduler::wallMinute(now);
    const bool newMinute = current != m_lastHandled;
    qint64 startMinute = -1;          // the start's own minute, when the first tick came later
    qint64 skippedFrom = current + 1; // first minute that passed without a tick
    qint64 firstUnhandled = current;  // minutes before it are done with
    if (newMinute) {
        lastminute = Scheduler::minuteOf(now);
        if (m_lastHandled < 0) {
            const qint64 remembered = rememberedMinute(current); // by the run before this one
            const qint64 start = std::min(Scheduler::wallMinute(startedAt.isValid() ? startedAt : now), current);
            if (start < current && start > remembered)
                startMinute = start;
            skippedFrom = std::max(start, remembered) + 1;
            firstUnhandled = std::max(current, remembered + 1);
        } else if (current > m_lastHandled) {
            skippedFrom = m_lastHandled + 1;
        }
        m_lastHandled = current;
    }
    // Before the catch-up, which would move it on unannounced.
    const bool startAnnounced = startMinute >= 0 && lookUpDue(startMinute);
    if (newMinute && (skippedFrom < current || m_catchUpPending))
        catchUpMissed(skippedFrom, firstUnhandled);

    if (oldcount > 0) {
        // Taken before the first box shows: a tick while it waits finds nothing to report.
        const QString report = oldmessages;
        oldcount = 0;
        oldmessages.clear();
        m_reportOpen = true;
        QTimer::singleShot(0, this, [this, report] { reportOldMessages(report); });
    }

    // After an announcement of the start's minute the current one waits a tick, so that
    // the one is not silenced by the other before the character has begun to say it.
    if (m_deferredMinute >= 0 && (newMinute || !startAnnounced)) {
        const qint64 deferred = m_deferredMinute;
        m_deferredMinute = -1;
        lookUpDue(deferred);
    }
    if (newMinute && firstUnhandled == current) {
        if (startAnnounced)
            m_deferredMinute = current;
        else
            lookUpDue(current);
    }

    // In the last seconds of a minute the next one is read ahead, so that at its boundary
    // the announcement waits only for a look at whether data.ini changed meanwhile.
    if (Scheduler::msToNextMinute(now) <= ReadAheadMs && m_aheadMinute != current + 1)
        readAhead(current + 1);
}

// The rescheduling's look at the next keys is made here too, out of the due minute.
void AppointmentScheduler::readAhead(qint64 minute)
{
    m_aheadFile = Paths::dataFile();
    m_aheadStamp = Scheduler::FileStamp::of(m_aheadFile);
    const QString key = Scheduler::dueOfWallMinute(minute).key();
    m_aheadValue = GetINI(m_aheadFile, Alarms::Section, key, Alarms::Nothing);
    m_aheadChosen.reset();
    m_aheadWrites = Scheduler::announcementFor(m_aheadValue) ? rescheduleWrites(key, m_aheadValue, &m_aheadChosen)
                                                             : QList<Scheduler::Write>{};
    // The move's new data.ini is written and sent to the disk now, so that the due minute
    // only renames it into place.
    m_aheadPrepared = Scheduler::prepareWrites(m_aheadFile, m_aheadWrites);
    m_aheadMinute = minute;
}

QList<Scheduler::Write> AppointmentScheduler::rescheduleWrites(const QString &key, const QString &value,
                                                               std::optional<Alarms::Chosen> *chosen) const
{
    const QString file = Paths::dataFile();
    const auto isTaken = [&file](const QString &next) {
        return Scheduler::isLive(GetINI(file, Alarms::Section, next, Alarms::Nothing));
    };
    *chosen = Alarms::Chosen::fromText(GetINI(file, Alarms::ChosenSection, key, QString()));
    return Scheduler::rescheduleWrites(key, value, isTaken, *chosen);
}

// Asked once the move is written: the occurrence it would have had is taken exactly when the
// move went elsewhere.
std::optional<Alarms::Due> AppointmentScheduler::occupiedNext(const QString &key, const QString &value,
                                                              const QString &landed,
                                                              const std::optional<Alarms::Chosen> &chosen) const
{
    return Scheduler::occupiedNextOccurrence(key, value, [&landed](const QString &next) { return next != landed; },
                                             chosen);
}

bool AppointmentScheduler::lookUpDue(qint64 minute)
{
    const QString key = Scheduler::dueOfWallMinute(minute).key();
    const QString file = Paths::dataFile();
    const bool readBefore = minute == m_aheadMinute && file == m_aheadFile
        && m_aheadStamp == Scheduler::FileStamp::of(file);
    const QString value = readBefore ? m_aheadValue : GetINI(file, Alarms::Section, key, Alarms::Nothing);
    const QList<Scheduler::Write> writesReadBefore = readBefore ? m_aheadWrites : QList<Scheduler::Write>{};
    std::optional<Alarms::Chosen> chosen = readBefore ? m_aheadChosen : std::nullopt;
    const auto prepared = readBefore ? std::exchange(m_aheadPrepared, nullptr) : nullptr;
    m_aheadPrepared.reset();
    m_aheadMinute = -1;
    auto announcement = Scheduler::announcementFor(value);
    if (!announcement)
        return false;
    const QDateTime now = Clock::now();
    if (Scheduler::isLate(Scheduler::dueOfWallMinute(minute), now))
        announcement->text = Scheduler::lateText(announcement->text, Scheduler::dueOfWallMinute(minute), now.date());
    // Owed from here until it shows: on the disk before the move, so a crash in between
    // leaves it for the next start to report.
    History::appendDue(History::file(), {now, key, announcement->text, false});
    if (announcement->confirm)
        say(Scheduler::AttentionSentence);
    const bool shown = announceAppointment(announcement->confirm, announcement->text, key);
    // The minute is remembered before the move is written, and only the move waits for the
    // disk. After a crash of the program both writes it made are there, so a restart in this
    // minute does not announce it again. After a power cut a move that reached the disk has
    // retired the key, whatever became of the settings file (on ext4 the move's flush also
    // commits the settings file's replacement made before it). Only a failed move leaves the
    // record live under its key: then the remembered minute is flushed by itself.
    rememberHandled(minute, false);
    // At once, whatever the user later does with the window. A failed write leaves the
    // appointment live under its old key; the next minute tries to move it on again.
    const auto writes = readBefore ? writesReadBefore : rescheduleWrites(key, value, &chosen);
    if (writes.isEmpty() || !((prepared && prepared->commit()) || Scheduler::applyWrites(file, writes))) {
        rememberHandled(minute, true);
        m_catchUpPending = true;
        m_unretired.insert(key);
        tellMoveFailed(messageOf(value));
    } else if (const auto skipped = occupiedNext(key, value, writes.first().key, chosen)) {
        tell(Scheduler::moveSkippedText(messageOf(value), *skipped, *Alarms::Due::fromKey(writes.first().key)));
    }
    // Last: the history and the desktop notification wait for no disk the move needs.
    if (shown)
        emit announced(key, announcement->text, announcement->confirm);
    return true;
}

// A skip is told about when its moves cannot be written; a retry of an earlier failure,
// which was told about then, stays quiet.
void AppointmentScheduler::catchUpMissed(qint64 skippedFrom, qint64 firstUnhandled)
{
    const bool skipped = skippedFrom < firstUnhandled;
    m_catchUpPending = false;
    const QSet<QString> unretired = unretiredKeys();
    const Alarms::ScanResult scan =
        Scheduler::scanForCatchUp(Paths::dataFile(), 1, Clock::today(), skippedFrom, firstUnhandled, unretired);
    // Minutes that passed while this run was stopped or suspended: each of their appointments
    // is spoken now, in turn, saying when it was due.
    const Scheduler::CatchUp result =
        Scheduler::catchUp(scan.records, skippedFrom, firstUnhandled, unretired, true, isLiveKey);
    const QDateTime now = Clock::now();
    // Owed from here until shown: on the disk before the move, so a crash in between leaves
    // them for the next start to report.
    QList<std::pair<QString, Scheduler::Announcement>> late;
    for (const Alarms::AlarmRecord &record : result.late) {
        auto announcement = Scheduler::announcementFor(record.value());
        if (!announcement)
            continue;
        if (Scheduler::isLate(*record.due(), now))
            announcement->text = Scheduler::lateText(announcement->text, *record.due(), now.date());
        History::appendDue(History::file(), {now, record.key, announcement->text, false});
        late.append({record.key, *announcement});
    }
    const bool written = result.writes.isEmpty() || Scheduler::applyWrites(Paths::dataFile(), result.writes);
    if (!written) {
        m_catchUpPending = true;
        if (skipped)
            tellMoveFailed(messageOf(result.writes.front().value));
    } else {
        m_unretired.clear();
    }
    for (const auto &[key, announcement] : std::as_const(late)) {
        if (!written)
            m_unretired.insert(key);
        if (announcement.confirm)
            say(Scheduler::AttentionSentence);
        if (announceAppointment(announcement.confirm, announcement.text, key))
            emit announced(key, announcement.text, announcement.confirm);
    }
    if (result.more)
        m_catchUpPending = true;
}

qint64 AppointmentScheduler::firstUnhandledAtStart(const QDateTime &now) const
{
    const qint64 current = Scheduler::wallMinute(now);
    const qint64 start = std::min(Scheduler::wallMinute(startedAt.isValid() ? startedAt : now), current);
    return std::max(start, rememberedMinute(current) + 1);
}

// A remembered minute later than now is passed over: the clock was put back, and those
// minutes are to come again.
qint64 AppointmentScheduler::rememberedMinute(qint64 current) const
{
    qint64 latest = -1;
    for (const QString &key : {Settings::get(HandledSetting, QString()), qEnvironmentVariable(HandledVariable)}) {
        if (const auto due = Alarms::Due::fromKey(key)) {
            const qint64 minute = Scheduler::wallMinute(*due);
            if (minute <= current)
                latest = std::max(latest, minute);
        }
    }
    return latest;
}

void AppointmentScheduler::rememberHandled(qint64 minute, bool flushed)
{
    const QString key = Scheduler::dueOfWallMinute(minute).key();
    qputenv(HandledVariable, key.toLatin1());
    const QString file = Settings::storeFile(Settings::Application);
    if (!flushed) {
        Profile::writeUnflushed(file, SettingsSection, HandledSetting, key);
        // Soon, but off the tick: where a file system does not keep a replacing rename after
        // the data it names, a power cut before this could leave the settings file empty.
        QThreadPool::globalInstance()->start([file] { Profile::flush(file); });
    }
    else if (!Settings::save(HandledSetting, key) || !Profile::flush(file))
        qWarning("The last minute announced could not be stored");
}

void AppointmentScheduler::tell(const QString &text)
{
    // Outside the tick: the box waits, and the tick must not.
    QTimer::singleShot(0, this, [this, text] {
        if (!m_stopped)
            MsgBox::info(text);
    });
}

void AppointmentScheduler::tellMoveFailed(const QString &message)
{
    if (m_toldMoveFailure)
        return;
    m_toldMoveFailure = true;
    // Outside the tick: the box waits, and the tick must not.
    QTimer::singleShot(0, this, [this, message] {
        if (!m_stopped)
            MsgBox::info(Scheduler::moveFailedText(message));
    });
}

void AppointmentScheduler::announce(bool confirm, const QString &text)
{
    announceAppointment(confirm, text, QString());
}

bool AppointmentScheduler::announceAppointment(bool confirm, const QString &text, const QString &key)
{
    const auto show = [this, confirm, text, key] {
        if (m_stopped)
            return false;
        frm_message *window = openMessageWindow();
        if (window)
            window->display(confirm, text, key);
        return window != nullptr;
    };
    // Loading the window may pause for the "delay" option; that wait runs outside the tick.
    // Until the window holds the announcement it stays owed: the program may end meanwhile.
    if (!frm_message::instance() && Settings::isTrue(QStringLiteral("delay"), QStringLiteral("False"))) {
        QTimer::singleShot(0, this, [this, show, confirm, text, key] {
            if (show() && !key.isEmpty())
                emit announced(key, text, confirm);
        });
        return false;
    }
    show();
    return true;
}

frm_message *AppointmentScheduler::openMessageWindow()
{
    const QPointer<AppointmentScheduler> self(this);
    frm_message *window = frm_message::open(m_face->calendarWindow(), [self] { return !self || self->m_stopped; });
    if (!window)
        return nullptr;
    connect(window, &frm_message::speak, this, &AppointmentScheduler::say, Qt::UniqueConnection);
    connect(window, &frm_message::acknowledged, this, &AppointmentScheduler::announcementAcknowledged,
            Qt::UniqueConnection);
    connect(window, &frm_message::restartRequested, this, &AppointmentScheduler::restartRequested,
            Qt::UniqueConnection);
    return window;
}

void AppointmentScheduler::readWaitingMessage()
{
    // Only once the window holds the message: while it still loads (the "delay" option)
    // there is nothing to read yet.
    frm_message *window = frm_message::instance();
    if (window && frm_message::holdsUnreadMessage() && !window->currentmessage.isEmpty()) {
        // The notification never showed the text: the window that does comes forward.
        window->show();
        window->raise();
        window->activateWindow();
        window->Command1->click();
    }
}

void AppointmentScheduler::openEarlyWarning(const QString &entry)
{
    frm_early *window = frm_early::open(m_face->calendarWindow());
    connect(window, &frm_early::managerRequested, this, &AppointmentScheduler::appointmentManagerRequested,
            Qt::UniqueConnection);
    window->message(entry);
}

void AppointmentScheduler::reportOldMessages(const QString &report)
{
    const QPointer<AppointmentScheduler> self(this);
    MsgBox::info(QStringLiteral("You have old messages that have not yet been announced. Click on OK to see them all now!"));
    if (!self || m_stopped)
        return;
    MsgBox::info(report);
    if (!self || m_stopped)
        return;
    // Read: what was kept for it in the history is no longer owed.
    m_reportOpen = false;
    for (const QString &key : std::exchange(m_owedKeys, {}))
        History::markAnnounced(History::file(), key);
    if (MsgBox::ask(QStringLiteral("You should delete them now using the Appointment Manager. Would you like to do this now?"),
                    QStringLiteral("Attention!"))
        && self && !m_stopped)
        emit appointmentManagerRequested();
}

void AppointmentScheduler::markAppointmentDays()
{
    // The marks belong to the calendar's face, which shows before the rest of the start-up;
    // the scan at its place in the start-up sets them again and does all the rest.
    if (!Paths::exactFileExists(Paths::programFolder(), QStringLiteral("data.ini")))
        return;
    const QDateTime now = Clock::now();
    const Alarms::ScanResult scan = Alarms::scan(Paths::dataFile(), 1, {}, [&now](const Alarms::RecordLine &line) {
        return line.due.date.year() == now.date().year() && line.due.date.month() == now.date().month();
    });
    if (!scan.opened)
        return;
    for (int day : Scheduler::examine(scan.records, now).markedDays)
        m_face->setMark(day, true);
}
