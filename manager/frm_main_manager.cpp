// The calendar's way into the Appointment Manager: one window at a time.
#include "app/frm_main.h"

#include "manager/frm_set.h"

void frm_main::showAppointmentManager()
{
    if (frm_set *open = frm_set::instance()) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto *manager = new frm_set;
    manager->load();
}

void frm_main::reshowset(const QVariant &a)
{
    showAppointmentManager();
    if (a.toString() == QLatin1String("True")) {
        if (frm_set *open = frm_set::instance())
            open->needsreboot();
    }
}
