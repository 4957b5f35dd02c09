#pragma once
// The running calendar in a test program that drives its tick itself: each test starts in
// a fresh home with the clock standing at a moment of its choice and the welcome already
// seen, and what a test's calendar leaves behind (its message window, the application's
// quit request) is cleared before the next one.

#include "agent/characterhost.h"
#include "app/application.h"
#include "app/optionmenu.h"
#include "face/frm_main.h"
#include "scheduler/appointmentscheduler.h"
#include "scheduler/calendarfolder.h"
#include "scheduler/frm_message.h"
#include "settings/clock.h"
#include "settings/settings.h"
#include "testhome.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <memory>

namespace RunningCalendar {

// Monday 9 March 2026, ten seconds before 09:05.
inline const QDateTime Start(QDate(2026, 3, 9), QTime(9, 4, 50));

// For initTestCase: no restarter and no installers at hand, so a restart in these tests
// only ends the calendar and nothing outlives the test.
inline void withoutCompanions(const TestHome &home)
{
    const QString noPrograms = home.path() + QStringLiteral("/bin");
    QDir().mkpath(noPrograms);
    qputenv("VOCADIA_BIN_DIR", QFile::encodeName(noPrograms));
}

// For init.
inline void prepare(TestHome &home, const QDateTime &now = Start)
{
    home.clear();
    Clock::setNow(now);
    Settings::save(QStringLiteral("2run"), QStringLiteral("False"));
    putDefaultSkin();
}

// For cleanup.
inline void tidyUp()
{
    delete frm_message::instance();
    Clock::reset();
    // An ended calendar tells the application to quit; that request is used up here.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// A started calendar whose tick the test drives itself.
inline std::unique_ptr<Application> start()
{
    auto calendar = std::make_unique<Application>();
    calendar->load(true);
    calendar->scheduler()->blink->stop();
    return calendar;
}

} // namespace RunningCalendar
