#include "app/frm_main.h"

// Filled by the restart work: start the restarter, then unload.
void frm_main::restart()
{
    unload();
}
