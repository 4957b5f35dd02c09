// The scheduler's side of frm_main: the start-up scan and the two-second tick.
//
// Nothing the tick opens may hold it up: on this platform a timer is not served again while
// its own handler waits in a nested event loop, so a message box or the message window's
// pause inside the tick would stop every later tick, and with them the announcements of
// the minutes that pass meanwhile. Whatever can wait runs as a separate event instead.
#include "app/frm_main.h"
#include "face/dayflash.h"

#include "app/msgbox.h"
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
#include "store/scan.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <limits>

void frm_main::underline()
{
    if (!Paths::exactFileExists(Paths::programFolder(), QStringLiteral("data.ini")))
        return;
    for (int day = 1; day <= 31; ++day)
        setMark(day, false);

    const Alarms::ScanResult scan = Alarms::scan(Paths::dataFile(), 10);
    if (!scan.opened) {
        MsgBox::info(Scheduler::TroubleOpening);
        return;
    }
    const Scheduler::StartupFindings found = Scheduler::examine(scan.records, Clock::now());
    for (const QString &message : found.oldMessages) {
        if (oldcount < std::numeric_limits<qint16>::max())
            ++oldcount;
        oldmessages += Scheduler::oldMessageLine(oldcount, message);
    }
    for (const QString &entry : found.earlyWarnings)
        frm_early::open()->message(entry);
    for (int day : found.markedDays)
        setMark(day, true);
    Pause(1);
}

void frm_main::blink_Timer()
{
    if (m_unloaded)
        return;
    const QDateTime now = Clock::now();
    const QDate today = now.date();

    if (Settings::isTrue(QStringLiteral("2run"), QStringLiteral("True"))) {
        // Written before the window opens, so a tick during its loading does not welcome twice.
        Settings::save(QStringLiteral("2run"), QStringLiteral("False"));
        announce(false, Scheduler::welcomeText());
    }

    // A restart now would take away an announcement nobody has read yet; its OK restarts.
    const bool mayRestart = !frm_message::holdsUnreadMessage();
    const QString todayText = today.toString(QStringLiteral("dd/MM/yyyy"));
    if (mayRestart && Scheduler::isNewDay(today, Settings::get(QStringLiteral("lastreboot"), todayText))) {
        Alarms::compact(Paths::dataFile(), today);
        restart();
        return;
    }

    if (Settings::isFalse(QStringLiteral("visible"), QStringLiteral("True")))
        setVisible(false);

    if (lab_time)
        lab_time->setText(Scheduler::timeCaption(now));

    const QString month = today.toString(QStringLiteral("MM"));
    if (month != lastmonth) {
        lastmonth = month;
        for (int day : Scheduler::missingDays(today)) {
            if (QLabel *cell = pic[day - 1])
                cell->hide();
        }
    }

    if (Settings::isTrue(QStringLiteral("flash"), QStringLiteral("True"))) {
        DayFlash::toggle(pic[today.day() - 1]);
    }

    if (needrestart && mayRestart) {
        restart();
        return;
    }

    if (oldcount > 0) {
        // Taken before the first box shows: a tick while it waits finds nothing to report.
        const QString report = oldmessages;
        oldcount = 0;
        oldmessages.clear();
        QTimer::singleShot(0, this, [this, report] { reportOldMessages(report); });
    }

    const QString minute = Scheduler::minuteOf(now);
    if (minute == lastminute)
        return;
    lastminute = minute;
    const QString key = Scheduler::dueKey(now);
    const QString value = GetINI(Paths::dataFile(), Alarms::Section, key, Alarms::Nothing);
    const auto announcement = Scheduler::announcementFor(value);
    if (!announcement)
        return;
    if (announcement->confirm)
        say(Scheduler::AttentionSentence);
    announce(announcement->confirm, announcement->text);
    // At once, whatever the user later does with the window. A failed write leaves the
    // appointment live under its old key rather than lose it.
    Scheduler::applyWrites(Paths::dataFile(), Scheduler::rescheduleWrites(key, value));
}

void frm_main::announce(bool confirm, const QString &text)
{
    const auto show = [this, confirm, text] {
        if (m_unloaded)
            return;
        if (frm_message *window = frm_message::open())
            window->display(confirm, text);
    };
    // Loading the window may pause for the "delay" option; that wait runs outside the tick.
    if (!frm_message::instance() && Settings::isTrue(QStringLiteral("delay"), QStringLiteral("False")))
        QTimer::singleShot(0, this, show);
    else
        show();
}

void frm_main::reportOldMessages(const QString &report)
{
    const QPointer<frm_main> self(this);
    MsgBox::info(QStringLiteral("You have old messages that have not yet been announced. Click on OK to see them all now!"));
    if (!self || m_unloaded)
        return;
    MsgBox::info(report);
    if (!self || m_unloaded)
        return;
    if (MsgBox::ask(QStringLiteral("You should delete them now using the Appointment Manager. Would you like to do this now?"),
                    QStringLiteral("Attention!"))
        && self && !m_unloaded)
        emit appointmentManagerRequested();
}
