#include "app/frm_main.h"

#include "settings/paths.h"

#include <QCoreApplication>
#include <QProcess>

// The restarter is told this process's id and starts the new instance only once this one
// has ended, so two calendars never run side by side. Without the restarter the program
// simply ends.
void frm_main::restart()
{
    if (m_unloaded)
        return;
    QProcess::startDetached(Paths::companionProgram(QStringLiteral("vocadia-reboot")),
                            {QString::number(QCoreApplication::applicationPid())});
    unload();
}
