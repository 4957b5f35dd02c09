/*
 * Keeps one object per program that adds import, export and follow items to the option menu and
 * keeps the calendar face's day marks and minute announcements in step with data.ini, the followed
 * calendars and, once set, a sync service. The file watcher, FollowedCalendars::updated and
 * SyncService::exchanged all lead to refreshMarks, which asks MonthDays to reread the month.
 * MonthDays::ready then drives showMarks, which merges the month's days with followed and synced
 * events. The tick drives minuteCheck, and after stop both marking and announcing do nothing.
 */
#include "calendars/calendarsui.h"

#include "ui/msgbox.h"
#include "calendars/datawatcher.h"
#include "calendars/export.h"
#include "calendars/followed.h"
#include "calendars/frm_follow.h"
#include "calendars/import.h"
#include "scheduler/calendarface.h"
#include "settings/clock.h"
#include "settings/paths.h"
#include "store/monthdays.h"
#include "store/scan.h"
#include "sync/frm_sync.h"
#include "sync/syncservice.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {
// A weak pointer: it turns null when the owner deletes the object, so instance then returns null
// and a later attach builds a new one.
QPointer<CalendarsUi> theInstance;
}

CalendarsUi *CalendarsUi::attach(QMenu *optionMenu, QTimer *tick, CalendarFace *face, QObject *owner)
{
    // Only the first call builds the object; later calls return it and ignore their arguments, so
    // a second menu, tick or face is never hooked up.
    if (!theInstance)
        theInstance = new CalendarsUi(optionMenu, tick, face, owner);
    return theInstance;
}

CalendarsUi *CalendarsUi::instance()
{
    return theInstance;
}

CalendarsUi::CalendarsUi(QMenu *optionMenu, QTimer *tick, CalendarFace *face, QObject *owner)
    : QObject(owner), m_face(face), m_menu(optionMenu)
{
    setObjectName(QStringLiteral("calendars"));
    QMenu *menu = optionMenu;
    // Beside the Appointment Manager, before the calendar options.
    QAction *before = menu->actions().value(2);
    // Every item is inserted before the same action, so the three end up in the order they are
    // made; when the menu has fewer than three actions, before is null and insertAction appends
    // them.
    const auto item = [&](const char *name, const QString &caption) {
        auto *action = new QAction(caption, menu);
        action->setObjectName(QLatin1String(name));
        menu->insertAction(before, action);
        return action;
    };
    QAction *importItem = item("mnu_import", QStringLiteral("Import a calendar…"));
    QAction *exportItem = item("mnu_export", QStringLiteral("Export my appointments…"));
    QAction *followItem = item("mnu_follow", QStringLiteral("Calendars I follow…"));
    // The separator also goes before that action, so it sits after the three new items.
    menu->insertSeparator(before)->setObjectName(QStringLiteral("hypcal"));

    m_watcher = new DataWatcher(Paths::dataFile(), this);
    m_monthDays = new Alarms::MonthDays(Paths::dataFile(), this);
    m_followed = new Calendars::FollowedCalendars(this);

    connect(importItem, &QAction::triggered, this, &CalendarsUi::importCalendar);
    connect(exportItem, &QAction::triggered, this, &CalendarsUi::exportAppointments);
    connect(followItem, &QAction::triggered, this, &CalendarsUi::showFollowing);
    // A change on disk and a followed update both reread the month; the redraw then comes from
    // MonthDays::ready.
    connect(m_watcher, &DataWatcher::changed, this, &CalendarsUi::refreshMarks);
    connect(m_monthDays, &Alarms::MonthDays::ready, this, &CalendarsUi::showMarks);
    connect(m_followed, &Calendars::FollowedCalendars::updated, this, &CalendarsUi::refreshMarks);
    // Failure messages of followed calendars become speech requests unchanged.
    connect(m_followed, &Calendars::FollowedCalendars::unreachable, this, &CalendarsUi::sayRequested);
    // Followed events are looked at once a minute by the calendar's own tick, after it has
    // looked at data.ini.
    connect(tick, &QTimer::timeout, this, &CalendarsUi::minuteCheck);
    m_followed->start();
    // Read aside now, so that the first change to follow finds the month known.
    m_monthDays->refresh(Clock::today());
}

void CalendarsUi::setSync(Sync::SyncService *sync)
{
    m_sync = sync;
    QMenu *menu = m_menu;
    // Found by the object name the constructor gave it. If follow sits at index 4, the new item
    // goes before index 5; if follow is last, value returns null and the item is appended.
    QAction *follow = menu->findChild<QAction *>(QStringLiteral("mnu_follow"));
    const QList<QAction *> items = menu->actions();
    auto *action = new QAction(QStringLiteral("Sync with a calendar server…"), menu);
    action->setObjectName(QStringLiteral("mnu_sync"));
    menu->insertAction(items.value(items.indexOf(follow) + 1), action);
    connect(action, &QAction::triggered, this, [this] { frm_sync::open(m_sync); });
    // A finished exchange refreshes the marks just as a followed update does.
    connect(m_sync, &Sync::SyncService::exchanged, this, &CalendarsUi::refreshMarks);
}

void CalendarsUi::refreshMarks()
{
    if (m_stopped)
        return;
    // The redraw waits for MonthDays::ready.
    m_monthDays->refresh(Clock::today());
    // Until the month has been read, followed events add their marks and take none away.
    if (!m_monthDays->isKnown())
        showMarks();
}

void CalendarsUi::showMarks()
{
    if (m_stopped)
        return;
    const QDate today = Clock::today();
    const bool known = m_monthDays->isKnown();
    // While the month is unknown, the set starts empty and holds only days with followed or synced
    // events.
    QSet<int> days = known ? m_monthDays->days() : QSet<int>{};
    const QDate first(today.year(), today.month(), 1);
    // Walks every date of today's month; in a 30-day month, day 31 falls in the next month and
    // ends the loop.
    for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) {
        if (!m_followed->onDay(d).isEmpty() || (m_sync && !m_sync->onDay(d).isEmpty()))
            days.insert(d.day());
    }
    // Runs to 31 whatever the month's length. A known month sets every day on or off, so stale
    // marks clear. An unknown one only turns days on: with one followed event on the 12th, only
    // setMark(12, true) is called.
    for (int day = 1; day <= 31; ++day) {
        if (known || days.contains(day))
            m_face->setMark(day, days.contains(day));
    }
}

void CalendarsUi::stop()
{
    m_stopped = true;
}

void CalendarsUi::minuteCheck()
{
    if (m_stopped)
        return;
    const QDateTime now = Clock::now();
    const QString minute = now.toString(QStringLiteral("yyyyMMddHHmm"));
    // The key has minute precision, so a second tick at 10:15:40 after one at 10:15:05 finds the
    // same key and announces nothing again.
    if (minute == m_lastMinute)
        return;
    m_lastMinute = minute;
    // Like a record that neither repeats nor asks first: announced once, at its minute.
    for (const Calendars::FollowedEvent &e : m_followed->dueAt(now))
        emit announceRequested(false, e.text);
    if (m_sync) {
        for (const Calendars::FollowedEvent &e : m_sync->dueAt(now))
            emit announceRequested(false, e.text);
    }
}

void CalendarsUi::importCalendar()
{
    const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Import a calendar"), QDir::homePath(),
                                                      QStringLiteral("iCalendar files (*.ics *.ical *.ifb);;All files (*)"));
    if (path.isEmpty())
        return;
    // The report's summary is shown whatever it says, and the marks are refreshed at once rather
    // than waiting for the file watcher.
    const Calendars::ImportReport report = Calendars::importFile(path, Paths::dataFile(), Clock::now());
    refreshMarks();
    MsgBox::info(report.summary());
}

void CalendarsUi::exportAppointments()
{
    QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Export my appointments"),
                                                QDir::homePath() + QStringLiteral("/vocadia.ics"),
                                                QStringLiteral("iCalendar files (*.ics)"));
    if (path.isEmpty())
        return;
    const Calendars::ExportResult result = Calendars::exportFile(path, Paths::dataFile(), Clock::now());
    // On success it states the count and path; otherwise it shows the export's own failure text.
    MsgBox::info(result.ok ? QStringLiteral("Exported %1 appointment(s) to %2.").arg(result.count).arg(path) : result.failure);
}

void CalendarsUi::showFollowing()
{
    // The form works on the same FollowedCalendars that the marks and announcements read.
    frm_follow::open(m_followed);
}
