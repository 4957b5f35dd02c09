#include "app/fonts.h"
#include "app/frm_main.h"
#include "app/frm_splash.h"
#include "app/frm_wait.h"
#include "app/singleinstance.h"
#include "settings/paths.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vocadia"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vocadia"));
    // The calendar lives on in the notification area when its windows are closed.
    QApplication::setQuitOnLastWindowClosed(false);
    // One copy per user and display: a second start brings the first one's calendar forward.
    SingleInstance single;
    if (!single.claim())
        return 0;
    mapDesignFonts();
    frm_main::setUnloadEndsProcess(true);
    Paths::ensureProgramFolder();

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    auto *start = new frm_wait(isQuietStart(arguments));
    start->start();
    return QApplication::exec();
}
