#pragma once
// What the character did, for checks from outside: with VOCADIA_AGENT_LOG=<file> set, one
// line per request carried out, "<time>\t<request>\t<argument>", the time from the
// program's clock as yyyy-MM-ddTHH:mm:ss.zzz.

#include <QString>

namespace AgentLog {
void write(const QString &request, const QString &argument = QString());
}
