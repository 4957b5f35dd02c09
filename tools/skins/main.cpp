// vocadia-skins: puts the six calendar skins into the program folder's skins/ folder.
// "/Q:A" works quietly; otherwise a small window says what was done and closes by itself.
#include "face/skins.h"
#include "skinart.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Either switch counts in any letter case and at any position.
bool isQuiet(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.compare(QStringLiteral("/Q:A"), Qt::CaseInsensitive) == 0
            || argument.compare(QStringLiteral("/Q"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool haveDisplay()
{
    // Nobody sees a window drawn offscreen, and nobody could close it.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal")))
        return false;
    // A platform named in QT_QPA_PLATFORM, other than offscreen or minimal, counts as a display
    // even without DISPLAY or WAYLAND_DISPLAY.
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || !platform.isEmpty();
}

QString report(const SkinArt::Result &result)
{
    if (!result.failed.isEmpty())
        return QStringLiteral("Some calendar skins could not be written:\n") + result.failed.join(u'\n');
    if (result.written.isEmpty())
        return QStringLiteral("Your calendar skins are all in place.");
    return QStringLiteral("Your calendar skins have been installed.");
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool quiet = isQuiet(arguments) || !haveDisplay();
    // Must be set before QApplication is built, since the platform plugin is chosen then. A quiet
    // run still builds the application and installs, but shows nothing.
    if (quiet)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vocadia-skins"));
    // Only missing or unreadable skins are written, since installMissing is called without
    // overwrite.
    const SkinArt::Result result = SkinArt::installMissing(Skins::folder());
    // Exit status 1 when the folder or any file failed.
    const int status = result.failed.isEmpty() ? 0 : 1;
    if (quiet)
        return status;

    QWidget window;
    window.setObjectName(QStringLiteral("frm_skins"));
    window.setWindowTitle(QStringLiteral("Vocadia skins"));
    // Started beside the calendar while it starts up: shown, but not taking the focus.
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(&window);
    auto *text = new QLabel(report(result), &window);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *close = new QPushButton(QStringLiteral("OK"), &window);
    layout->addWidget(text);
    layout->addWidget(close, 0, Qt::AlignRight);
    QObject::connect(close, &QPushButton::clicked, &window, &QWidget::close);
    window.resize(340, 110);
    // Centres the window in the screen's free area.
    if (const QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    // Only a success closes by itself, after four seconds; a failure list stays until OK is
    // pressed or the window is closed.
    if (status == 0)
        QTimer::singleShot(4000, &window, &QWidget::close);
    // Ends the event loop with the install status, so exec returns it.
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, [&app, status] { app.exit(status); });
    return QApplication::exec();
}
