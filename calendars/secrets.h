#pragma once
// The passwords of followed calendars: in the desktop's secret store (libsecret) where a
// secret service answers, otherwise in a file of their own that only the user may read.
// Never in Calendar.ini.

#include <QString>

namespace Calendars::Secrets {

// The fallback file, $XDG_CONFIG_HOME/vocadia/passwords.json, mode 0600.
QString fallbackFile();

bool store(const QString &address, const QString &user, const QString &password, QString *error);
// Empty when none is kept.
QString lookup(const QString &address, const QString &user);
void forget(const QString &address, const QString &user);

} // namespace Calendars::Secrets
