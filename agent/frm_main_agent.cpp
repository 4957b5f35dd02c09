// Speech and the character of frm_main. Placeholder until the character engine lands:
// every request does nothing, as with no character installed.
#include "app/frm_main.h"

void frm_main::createCharacter() {}
void frm_main::say(const QString &) {}
void frm_main::sayagain(const QString &) {}
void frm_main::saydate() {}
void frm_main::moveme() {}
void frm_main::loadcharacter() {}
void frm_main::showCharacter() {}
void frm_main::hideCharacter() {}
void frm_main::playGesture(const QString &) {}
void frm_main::setSoundEffects(bool) {}
void frm_main::unloadCharacter() {}
