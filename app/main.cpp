#include "ui/fonts.h"
#include "app/application.h"
#include "app/frm_splash.h"
#include "app/frm_wait.h"
#include "ui/platform.h"
#include "app/singleinstance.h"
#include "cli/cli.h"
#include "settings/clock.h"
#include "settings/paths.h"

#include <QApplication>
#include <QIcon>

#include <vector>

int main(int argc, char *argv[])
{
    Clock::settleZone();
    // The command-line verbs run without a window, beside a running calendar.
    if (Cli::isCommand(argc, argv))
        return Cli::main(argc, argv);
    QList<QByteArray> arguments = Platform::applicationArguments(argc, argv);
    std::vector<char *> pointers;
    for (QByteArray &argument : arguments)
        pointers.push_back(argument.data());
    int count = int(pointers.size());
    pointers.push_back(nullptr);
    QApplication app(count, pointers.data());
    QApplication::setApplicationName(QStringLiteral("vocadia"));
    // The launcher and the notifications name the program by its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("vocadia"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vocadia")));
    QApplication::setApplicationDisplayName(QStringLiteral("Vocadia"));
    // The calendar lives on in the notification area when its windows are closed.
    QApplication::setQuitOnLastWindowClosed(false);
    // One copy per user and display: a second start brings the first one's calendar forward.
    SingleInstance single;
    if (!single.claim())
        return 0;
    mapDesignFonts();
    Application::setUnloadEndsProcess(true);
    Paths::ensureProgramFolder();

    QStringList programArguments = QApplication::arguments();
    programArguments.removeFirst();
    auto *start = new frm_wait(isQuietStart(programArguments));
    start->start();
    return QApplication::exec();
}
