/*
 * Runs the first-run install countdown, or passes straight on to the splash. start() asks
 * isFirstRun(). On a first run the window is placed and a one-second timer drives countdownStep().
 * Each step shows the seconds left and, at fixed ticks, starts companion installers or puts the
 * default character file in place; the last tick opens the calendar. Both exits emit handedOver()
 * and schedule this window for deletion.
 */
#include "app/frm_wait.h"

#include "app/application.h"
#include "app/frm_splash.h"
#include "ui/topmost.h"
#include "settings/version.h"
#include "settings/paths.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

namespace {

void startCompanion(const QString &name, const QStringList &arguments)
{
    // Detached, so the countdown goes on without waiting, and each companion runs with the program
    // folder as its working folder.
    QProcess::startDetached(Paths::companionProgram(name), arguments, Paths::programFolder());
}

} // namespace

frm_wait::frm_wait(bool quietStart, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_quiet(quietStart)
{
    setObjectName(QStringLiteral("frm_wait"));
    setWindowTitle(ProgramTitle);
    // Needed for the Window colour of the palette below to be painted behind the labels.
    setAutoFillBackground(true);
    QPalette yellow = palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 0));
    yellow.setColor(QPalette::WindowText, Qt::black);
    setPalette(yellow);

    const QFont font(QStringLiteral("MS Sans Serif"), 10, QFont::Bold);
    Label1 = new QLabel(QStringLiteral("PLEASE WAIT!  Whilst important files are being installed on to your computer."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setFont(font);
    Label2 = new QLabel(QStringLiteral("Seconds remaining to install = "), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(font);
    lab_secs = new QLabel(QStringLiteral("21"), this);
    lab_secs->setObjectName(QStringLiteral("lab_secs"));
    lab_secs->setFont(font);
    Label2->setBuddy(lab_secs);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &frm_wait::countdownStep);

    auto *count = new QHBoxLayout;
    count->addWidget(Label2);
    count->addWidget(lab_secs);
    count->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(count);
}

bool frm_wait::isFirstRun()
{
    // Both keys must read true; either one stored otherwise ends the first-run path.
    return Settings::isTrue(QStringLiteral("2run"), QStringLiteral("True"))
        && Settings::isTrue(QStringLiteral("1run"), QStringLiteral("True"));
}

void frm_wait::start()
{
    if (!isFirstRun()) {
        openSplash();
        return;
    }
    Topmost::place(this);
    // Reset so that a repeated start() counts from 21 again; the first tick comes one second
    // later.
    installcount = 0;
    Timer1->start(1000);
}

void frm_wait::countdownStep()
{
    // Shown before the increment: count 0 shows 21 and count 20 shows 1, so 21 ticks run before
    // the calendar opens.
    lab_secs->setText(QString::number(21 - installcount));
    switch (installcount) {
    case 2:
        startCompanion(QStringLiteral("vocadia-agent"), {QStringLiteral("/Q:A")});
        break;
    case 7:
        // Made two ticks before the copy at count 9, which needs the folder to exist.
        QDir().mkpath(Paths::characterFolder());
        break;
    case 9: {
        const QString target = Paths::characterFolder() + QStringLiteral("/max.acs");
        const QString source = Paths::inProgramFolder(QStringLiteral("max.acs"));
        // Replace the old file only once the new one is there to copy.
        if (QFile::exists(source)) {
            // QFile::copy refuses to overwrite an existing file, so the old target is removed
            // first.
            QFile::remove(target);
            QFile::copy(source, target);
        }
        break;
    }
    case 13:
        startCompanion(QStringLiteral("vocadia-speech"), {QStringLiteral("/Q:A")});
        break;
    case 16:
        startCompanion(QStringLiteral("vocadia-skins"), {});
        break;
    default:
        break;
    }
    if (installcount == 20) {
        Timer1->stop();
        openMainWindow();
        return;
    }
    ++installcount;
}

void frm_wait::openSplash()
{
    auto *splash = new frm_splash(m_quiet);
    splash->start();
    // Emitted after the splash has started, so the next window exists before this one goes.
    emit handedOver();
    deleteLater();
}

void frm_wait::openMainWindow()
{
    Application::open(m_quiet);
    hide();
    emit handedOver();
    deleteLater();
}
