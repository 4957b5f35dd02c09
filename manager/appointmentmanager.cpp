/*
 * Opens the one Appointment Manager window: if frm_set::instance() finds a window still open, it
 * is brought forward; otherwise a new frm_set is built, its requests are forwarded as this
 * object's signals, and it is loaded. reshowset and showOn first open the window this way, then
 * act on whichever window instance() returns.
 */
#include "manager/appointmentmanager.h"

#include "manager/frm_set.h"

#include <QDate>
#include <QVariant>

AppointmentManager::AppointmentManager(Speaker *speaker, QObject *parent)
    : QObject(parent)
    , m_speaker(speaker)
{
    setObjectName(QStringLiteral("appointmentManager"));
}

void AppointmentManager::showAppointmentManager()
{
    if (frm_set *open = frm_set::instance()) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    // It has no parent, so the window deletes itself once it unloads.
    auto *manager = new frm_set(m_speaker);
    connect(manager, &frm_set::restartRequested, this, &AppointmentManager::restartRequested);
    connect(manager, &frm_set::markRequested, this, &AppointmentManager::markRequested);
    connect(manager, &frm_set::calendarShowRequested, this, &AppointmentManager::calendarShowRequested);
    connect(manager, &frm_set::reshowRequested, this, [this](const QString &needsRestart) { reshowset(needsRestart); });
    manager->load();
}

void AppointmentManager::reshowset(const QVariant &a)
{
    showAppointmentManager();
    // Only the exact text "True" counts; any other value just reopens the window.
    if (a.toString() == QLatin1String("True")) {
        if (frm_set *open = frm_set::instance())
            open->needsreboot();
    }
}

void AppointmentManager::showOn(const QDate &date)
{
    showAppointmentManager();
    if (frm_set *manager = frm_set::instance())
        manager->showDate(date);
}
