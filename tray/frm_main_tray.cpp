// The notification-area icon of frm_main. Placeholder until the icon lands.
#include "app/frm_main.h"

void frm_main::createTrayIcon() {}
void frm_main::removeTrayIcon() {}
