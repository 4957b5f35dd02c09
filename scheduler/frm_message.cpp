/*
 * Keeps one message window. open creates and places it, optionally waits eight seconds with Pause,
 * and only then marks it loaded and shows it; later opens reuse it. display either shows and
 * speaks the text at once or, for a confirmed appointment, shows a waiting notice until the first
 * OK. The flags m_loading, m_messageShown and m_confirming together drive holdsUnreadMessage,
 * which the tick asks before any restart. The speak signal carries the full text, while the window
 * shows it without speech tags.
 */
#include "scheduler/frm_message.h"

#include "ui/topmost.h"
#include "settings/mod_clock.h"
#include "settings/settings.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextEdit>

QPointer<frm_message> frm_message::s_window;

namespace {

const QString WaitingNotice = QStringLiteral("YOU HAVE A MESSAGE WAITING, PLEASE CLICK ON OK TO READ IT!");

// A small bell, drawn rather than shipped, so the window needs no picture file.
QPixmap bellPicture(qreal dpr)
{
    const QSize size(64, 64);
    // Drawn at 64 by 64 logical pixels on a pixmap sized for the screen's pixel ratio, so it stays
    // sharp on high-density screens.
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x7a, 0x52, 0x0c), 2));
    p.setBrush(QColor(0xf2, 0xb7, 0x2e));
    QPainterPath bell;
    bell.moveTo(32, 8);
    bell.cubicTo(16, 10, 16, 30, 14, 42);
    bell.lineTo(8, 50);
    bell.lineTo(56, 50);
    bell.lineTo(50, 42);
    bell.cubicTo(48, 30, 48, 10, 32, 8);
    p.drawPath(bell);
    p.drawEllipse(QPointF(32, 54), 5, 5);
    p.drawEllipse(QPointF(32, 7), 3, 3);
    return pixmap;
}

// Speech tags stay in what is spoken but are not shown.
QString shownText(const QString &message)
{
    QString shown = message;
    return shown.remove(QStringLiteral("\\emp\\"));
}

} // namespace

frm_message::frm_message(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frm_message"));
    setWindowTitle(QStringLiteral("Alarm Message"));
    setAttribute(Qt::WA_DeleteOnClose);
    createControls();
    connect(Command1, &QPushButton::clicked, this, &frm_message::Command1_Click);
}

void frm_message::createControls()
{
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("Click here to close this window or to acknowlege the announcement"));
    Command1->setDefault(true);

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setPixmap(bellPicture(devicePixelRatioF()));
    Picture1->setAccessibleName(QStringLiteral("Alarm bell"));

    txt_message = new QTextEdit(this);
    txt_message->setObjectName(QStringLiteral("txt_message"));
    txt_message->setReadOnly(true);
    txt_message->setToolTip(QStringLiteral("This is your appointment / announcement"));
    txt_message->setAccessibleName(QStringLiteral("Announcement"));
    txt_message->setTabChangesFocus(true);

    Label1 = new QLabel(QStringLiteral("You have an announcement waiting"), this);
    Label1->setObjectName(QStringLiteral("Label1"));

    auto *layout = new QGridLayout(this);
    layout->addWidget(Picture1, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(Label1, 0, 1);
    layout->addWidget(txt_message, 1, 1);
    layout->addWidget(Command1, 1, 2, Qt::AlignBottom);
    layout->setColumnStretch(1, 1);
    setTabOrder(Command1, txt_message);
}

frm_message *frm_message::instance()
{
    return s_window;
}

frm_message *frm_message::open(QWidget *parent, const std::function<bool()> &ended)
{
    if (s_window) {
        s_window->show();
        s_window->raise();
        return s_window;
    }
    s_window = new frm_message(parent);
    QPointer<frm_message> window = s_window;
    // On top at the corner, without taking the keyboard from what the user is typing.
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    Topmost::place(window);
    if (Settings::isTrue(QStringLiteral("delay"), QStringLiteral("False")))
        Pause(8);
    // The pause runs events, so the window may be closed and deleted meanwhile (the QPointer then
    // reads null), or ended may report the program's end. In either case null is returned.
    if (!window || (ended && ended()))
        return nullptr;
    // Cleared only after the wait, so holdsUnreadMessage stays true throughout the load.
    window->m_loading = false;
    window->show();
    window->Command1->setFocus();
    return window;
}

bool frm_message::holdsUnreadMessage()
{
    // showMessage does not reset m_confirming. A confirmed announcement therefore keeps this true
    // after its text is revealed, until display is called again without confirmation.
    return s_window && (s_window->m_loading || !s_window->m_messageShown || s_window->m_confirming);
}

void frm_message::display(bool confirm, const QString &message1)
{
    currentmessage = message1;
    m_confirming = confirm;
    // One trailing closing brace is removed before the text is shown or spoken.
    if (currentmessage.endsWith(u'}'))
        currentmessage.chop(1);
    if (confirm) {
        m_messageShown = false;
        txt_message->setAlignment(Qt::AlignLeft);
        txt_message->setPlainText(WaitingNotice);
        return;
    }
    showMessage(Qt::AlignHCenter);
}

void frm_message::showMessage(Qt::Alignment alignment)
{
    m_messageShown = true;
    txt_message->setPlainText(shownText(currentmessage));
    // The alignment is set while all text is selected, so it reaches every paragraph. Moving to
    // the start then drops the selection.
    txt_message->selectAll();
    txt_message->setAlignment(alignment);
    txt_message->moveCursor(QTextCursor::Start);
    emit speak(currentmessage);
}

void frm_message::Command1_Click()
{
    emit acknowledged();
    // The first OK of a confirmed announcement reveals the text, left aligned, and speaks it. The
    // OK on a shown message asks for the restart. Both emit acknowledged first.
    if (m_messageShown) {
        emit restartRequested();
        return;
    }
    showMessage(Qt::AlignLeft);
}
