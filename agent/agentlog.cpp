#include "agent/agentlog.h"

#include "settings/clock.h"

#include <QFile>

namespace AgentLog {

void write(const QString &request, const QString &argument)
{
    const QString path = qEnvironmentVariable("VOCADIA_AGENT_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // A line break inside a speech would split its record; it is spoken as a blank anyway.
    QString text = argument;
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString line = Clock::now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + u'\t' + request + u'\t' + text + u'\n';
    file.write(line.toUtf8());
}

} // namespace AgentLog
