// The tick and the start-up scan of frm_main. Placeholder until the scheduler lands.
#include "app/frm_main.h"

void frm_main::underline() {}
void frm_main::blink_Timer() {}
