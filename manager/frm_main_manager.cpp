// The Appointment Manager is not built yet; the calendar's commands that open it do nothing.
#include "app/frm_main.h"

void frm_main::showAppointmentManager() {}
