#include "app/fonts.h"
#include "app/frm_main.h"
#include "app/frm_splash.h"
#include "app/frm_wait.h"
#include "cli/cli.h"
#include "settings/paths.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The command-line verbs run without a window, beside a running calendar.
    if (Cli::isCommand(argc, argv))
        return Cli::main(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vocadia"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vocadia"));
    // The calendar lives on in the notification area when its windows are closed.
    QApplication::setQuitOnLastWindowClosed(false);
    mapDesignFonts();
    frm_main::setUnloadEndsProcess(true);
    Paths::ensureProgramFolder();

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    auto *start = new frm_wait(isQuietStart(arguments));
    start->start();
    return QApplication::exec();
}
