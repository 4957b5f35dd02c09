/*
 * Draws and shows the start-up splash, then hands the program to the calendar. The constructor
 * builds the picture label, the version label and a timer that ends the splash. start() takes one
 * of two paths. For a quiet start it opens the calendar at once. Otherwise it paints the picture,
 * fills in the version, starts the timer and centres the window. Both paths end in
 * openMainWindow(), which stops the timer, opens the calendar and disposes of the splash.
 */
#include "app/frm_splash.h"

#include "app/application.h"
#include "settings/version.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The splash picture: the calendar's name on a warm gradient with a small calendar leaf.
QPixmap splashPicture(qreal dpr)
{
    // Sizes are logical: the pixmap gets size times dpr device pixels and the matching ratio, so
    // at dpr 2 it holds 720 by 400 pixels while every coordinate below still spans 360 by 200.
    const QSize size(360, 200);
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x2b, 0x3a, 0x67));
    sky.setColorAt(1, QColor(0x49, 0x6a, 0x81));
    p.fillRect(QRect(QPoint(), size), sky);

    const QRect leaf(28, 40, 96, 110);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(leaf, 10, 10);
    p.setBrush(QColor(0xd6, 0x45, 0x45));
    QPainterPath top;
    // The leaf's top band is a rounded 30-high strip joined with a plain rect over its lower 15
    // px, so after simplified() only the top two corners stay rounded.
    top.addRoundedRect(QRectF(leaf.left(), leaf.top(), leaf.width(), 30), 10, 10);
    top.addRect(QRectF(leaf.left(), leaf.top() + 15, leaf.width(), 15));
    p.drawPath(top.simplified());
    p.setPen(QColor(0x2b, 0x3a, 0x67));
    QFont big(QStringLiteral("Arial"), 40, QFont::Bold);
    p.setFont(big);
    // The digits fill the leaf below the band: 110 minus 30 leaves an 80-high box.
    p.drawText(QRect(leaf.left(), leaf.top() + 30, leaf.width(), leaf.height() - 30), Qt::AlignCenter,
               QStringLiteral("12"));

    p.setPen(Qt::white);
    QFont title(QStringLiteral("Comic Sans MS"), 30, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(140, 50, 210, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vocadia"));
    QFont line(QStringLiteral("Comic Sans MS"), 11);
    p.setFont(line);
    p.setPen(QColor(0xff, 0xe0, 0x8a));
    p.drawText(QRect(142, 108, 210, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("the talking calendar"));
    return pixmap;
}

} // namespace

bool isQuietStart(const QStringList &argumentsAfterProgram)
{
    // Compares the whole list, so {"/n", "x"} and an empty list both give false.
    return argumentsAfterProgram == QStringList{QStringLiteral("/n")};
}

frm_splash::frm_splash(bool quietStart, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_quiet(quietStart)
{
    setObjectName(QStringLiteral("frm_splash"));
    setWindowTitle(ProgramTitle);

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAccessibleName(QStringLiteral("Vocadia, the talking calendar"));

    lab_version = new QLabel(this);
    lab_version->setObjectName(QStringLiteral("lab_version"));
    lab_version->setFont(QFont(QStringLiteral("Comic Sans MS"), 10));
    lab_version->setAlignment(Qt::AlignCenter);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Two whole seconds: a coarse timer may end the splash up to a tenth of a second early.
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, &frm_splash::openMainWindow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(Picture1);
    layout->addWidget(lab_version);
}

void frm_splash::start()
{
    if (m_quiet) {
        Timer1->setInterval(0);
        Timer1->stop();
        // The splash is never shown on this path; openMainWindow() opens the calendar and
        // schedules the hidden widget for deletion.
        openMainWindow();
        return;
    }
    // Drawn only when the splash is to be seen: a quiet start never shows it, and the
    // drawing (gradients, antialiased text) costs it several milliseconds.
    Picture1->setPixmap(splashPicture(devicePixelRatioF()));
    lab_version->setText(QStringLiteral("This is version ") + Version::text());
    Timer1->setInterval(2000);
    Timer1->start();
    show();
    // Placed after show(), when the layout has sized the window; subtracting its own centre from
    // the centre of the screen's free area gives the top-left that centres it.
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void frm_splash::openMainWindow()
{
    // A QTimer repeats unless stopped, so this keeps a second timeout from arriving before
    // deleteLater() takes effect.
    Timer1->stop();
    Application::open(m_quiet);
    hide();
    deleteLater();
}
