#pragma once
// The Appointment Manager speaks through the calendar window's character, when there is one.

#include "app/frm_main.h"

namespace Manager {

inline void sayagain(const QString &speech)
{
    if (frm_main *main = frm_main::instance())
        main->sayagain(speech);
}

inline void say(const QString &speech)
{
    if (frm_main *main = frm_main::instance())
        main->say(speech);
}

} // namespace Manager
