/*
 * Builds the calendar window in code: a SkinPicture holding fifteen grid lines, the long date,
 * seven weekday letters, 31 day cells each with a red mark, and the time. layoutFace places them
 * all in pixels from FaceLayout's twip tables. A FaceInput event filter on the window, the
 * picture, the long date and the cells turns presses, clicks, keys, focus, screen changes and
 * moves into calls on frm_main's private handlers or its signals. A drag keeps the grab point
 * under the pointer and saves FormX/FormY at each step that moves the window. Settings also supply
 * the skin, the colours and the start position; speech goes to an optional speaker.
 */
#include "face/frm_main.h"

#include "ui/msgbox.h"
#include "ui/twips.h"
#include "settings/version.h"
#include "face/calendarmod.h"
#include "face/colours.h"
#include "face/dayflash.h"
#include "face/facelayout.h"
#include "face/monthgrid.h"
#include "face/skinpicture.h"
#include "face/skins.h"
#include "settings/clock.h"
#include "settings/mod_clock.h"
#include "settings/paths.h"
#include "settings/settings.h"
#include "ui/speaker.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QProcess>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>

namespace {

const QString PictureTip = QStringLiteral("Double click here to hear the date. Right click for options");
const QString SkinProblemText = QStringLiteral(
    "There seems to be a problem with your skin files. I will now try to fix this for you. If this "
    "does not work, then you will need to download the latest FULL version of Vocadia from ");

QFont designFont(const char *family, qreal points, bool bold = false, bool italic = false)
{
    QFont font{QString::fromLatin1(family)};
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QLabel *addLabel(QWidget *parent, const QString &name, const QString &text, const QFont &font,
                 Qt::Alignment alignment)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setAlignment(alignment);
    // Without a background of their own, the labels let the skin picture show through around their
    // text.
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    return label;
}

// A line of the face: a thin filled strip, so it always covers whole device pixels.
QWidget *addLine(QWidget *parent, const QString &name, const QColor &colour)
{
    auto *line = new QWidget(parent);
    line->setObjectName(name);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    // Presses on a line fall through to the picture beneath, so a line never blocks a drag.
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    return line;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QRect pixelRect(const FaceLayout::Rect &r, const QWidget *on)
{
    // Both edges are converted and then subtracted, rather than the width, so a control's edge
    // lands on the same pixel as any other edge at that twip value.
    const int left = Twips::toPixelsX(r.left, on);
    const int top = Twips::toPixelsY(r.top, on);
    return QRect(left, top, Twips::toPixelsX(r.left + r.width, on) - left,
                 Twips::toPixelsY(r.top + r.height, on) - top);
}

QRect acrossRect(const FaceLayout::HLine &line, int thicknessTwips, const QWidget *on)
{
    // At least one pixel thick, so a 15-twip grid line still shows when the scale would round it
    // to nothing.
    const int thickness = std::max(1, Twips::toPixelsY(thicknessTwips, on));
    const int left = Twips::toPixelsX(line.x1, on);
    const int right = Twips::toPixelsX(line.x2, on);
    const int centre = Twips::toPixelsY(line.y, on);
    // The strip is centred on y: with a thickness of 3 pixels and a centre of 100, it covers rows
    // 99 to 101.
    return QRect(left, centre - thickness / 2, std::max(1, right - left), thickness);
}

QRect downRect(const FaceLayout::VLine &line, int thicknessTwips, const QWidget *on)
{
    const int thickness = std::max(1, Twips::toPixelsX(thicknessTwips, on));
    const int top = Twips::toPixelsY(line.y1, on);
    const int bottom = Twips::toPixelsY(line.y2, on);
    const int centre = Twips::toPixelsX(line.x, on);
    return QRect(centre - thickness / 2, top, thickness, std::max(1, bottom - top));
}

// Single-precision number as text, the way positions are stored: "1500", "1237.5".
QString positionText(double twips)
{
    // Rounding through float keeps seven significant digits, so 1237.5 is written "1237.5" and
    // 1500.0 as "1500".
    return QString::number(double(float(twips)), 'g', 7);
}

} // namespace

// Routes the mouse and keyboard events of the face's controls to frm_main's handlers.
class FaceInput : public QObject {
public:
    explicit FaceInput(frm_main *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QStringLiteral("faceInput"));
    }

    // Returning false for everything except the handled mouse and key events lets the watched
    // widgets still get focus, move and screen events.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return mouse(watched, static_cast<QMouseEvent *>(event));
        case QEvent::KeyPress:
            // Keys on the window itself are only for the option menu; keys on a day cell can open
            // that day.
            if (watched == m_window)
                return key(static_cast<QKeyEvent *>(event));
            return dayKey(watched, static_cast<QKeyEvent *>(event));
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The day Tab brought the keyboard to wears a frame; a click that activates the
            // window gives the first day the focus too, and draws nothing there.
            if (auto *cell = qobject_cast<QLabel *>(watched); cell && dayOf(cell)) {
                const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
                const bool byKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
                cell->setFrameShape(event->type() == QEvent::FocusIn && byKeyboard ? QFrame::Box : QFrame::NoFrame);
            }
            return false;
        // A new screen can change how many twips make a pixel, so the whole face is laid out
        // again.
        case QEvent::ScreenChangeInternal:
            if (watched == m_window)
                m_window->layoutFace();
            return false;
        case QEvent::Move:
            if (watched == m_window)
                followPlacement(static_cast<QMoveEvent *>(event));
            return false;
        default:
            return false;
        }
    }

private:
    bool mouse(QObject *watched, QMouseEvent *event)
    {
        frm_main *w = m_window;
        const QPoint global = event->globalPosition().toPoint();
        if (watched == w->picture1) {
            // Measured from the global position: local positions of events queued before the
            // window moved would be stale while it is being dragged.
            const QPointF local = event->globalPosition() - QPointF(w->picture1->mapToGlobal(QPoint(0, 0)));
            // Twips are measured with the window's scale, so the drag code works in the same units
            // as FormX/FormY.
            const QPointF twips(local.x() * Twips::perPixelX(w), local.y() * Twips::perPixelY(w));
            switch (event->type()) {
            case QEvent::MouseButtonPress:
                // This latches: after the first left press, moves made by the window system are no
                // longer followed.
                m_userMoves = m_userMoves || event->button() == Qt::LeftButton;
                w->picture1_MouseDown(event->button(), twips);
                break;
            case QEvent::MouseMove:
                w->picture1_MouseMove(twips);
                break;
            case QEvent::MouseButtonRelease:
                w->picture1_MouseUp(event->button(), global);
                break;
            case QEvent::MouseButtonDblClick:
                if (event->button() == Qt::LeftButton)
                    emit w->dateRequested();
                break;
            default:
                break;
            }
            // Every mouse event on the picture is consumed here; the picture itself handles none
            // of them.
            return true;
        }
        if (watched == w->lab_day) {
            // buttons() is the set of buttons held, so a press with two buttons down matches
            // neither case in lab_day_MouseDown.
            if (event->type() == QEvent::MouseButtonPress)
                w->lab_day_MouseDown(event->buttons(), global);
            return true;
        }
        for (int day = 1; day <= 31; ++day) {
            if (watched != w->pic[day - 1])
                continue;
            // A click: the left button pressed and released on the same cell.
            if (event->type() == QEvent::MouseButtonPress && event->button() == Qt::LeftButton)
                m_pressedDay = day;
            else if (event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton) {
                // Releasing outside the cell it was pressed on cancels the click, as a button
                // does.
                const bool inside = w->pic[day - 1]->rect().contains(event->position().toPoint());
                if (m_pressedDay == day && inside)
                    emit w->inspectDay(day, w->isMarked(day));
                m_pressedDay = 0;
            } else if (event->type() == QEvent::MouseButtonRelease && event->button() == Qt::RightButton) {
                // Anywhere on the calendar, a day too, the right button brings the option menu.
                w->popupOptionMenu(event->globalPosition().toPoint());
            }
            // Cells consume their mouse events, so a press on a day never reaches the picture and
            // never starts a drag.
            return true;
        }
        return false;
    }

    int dayOf(const QObject *watched) const
    {
        // A linear search over the 31 cells; 0 means the object is not a day cell.
        for (int day = 1; day <= 31; ++day) {
            if (watched == m_window->pic[day - 1])
                return day;
        }
        return 0;
    }

    bool dayKey(QObject *watched, const QKeyEvent *event)
    {
        const int day = dayOf(watched);
        // The keypad flag is ignored, so keypad Enter works, but any other modifier, as in
        // Shift+Space, leaves the key alone.
        if (!day || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier
            || (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter && event->key() != Qt::Key_Space))
            return false;
        emit m_window->inspectDay(day, m_window->isMarked(day));
        return true;
    }

    // The keyboard way to the option menu, for a window that is otherwise all mouse.
    bool key(QKeyEvent *event)
    {
        // The modifiers must be exactly Shift, so Ctrl+Shift+F10 does not open the menu.
        const bool menuKey = event->key() == Qt::Key_Menu
            || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
        if (!menuKey)
            return false;
        // With no pointer position to use, the menu opens at the window's centre.
        m_window->popupOptionMenu(m_window->mapToGlobal(m_window->rect().center()));
        return true;
    }

    // A window manager that places new windows itself (weston's XWayland at a first start,
    // with no place saved) moves the calendar after it showed: the character's home follows
    // it there. Only the window system's own moves count, and only until the user drags.
    void followPlacement(const QMoveEvent *event)
    {
        // spontaneous() keeps the program's own move() calls out, and the dragging and visibility
        // tests skip moves during a drag or before the window shows.
        if (event->spontaneous() && event->pos() != event->oldPos() && !m_userMoves && !m_window->dragging
            && m_window->isVisible())
            emit m_window->calendarMoved();
    }

    frm_main *m_window;
    int m_pressedDay = 0;
    bool m_userMoves = false; // the user has pressed on the picture to drag it
};

frm_main::frm_main(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frm_main"));
    setWindowTitle(ProgramTitle);
    createFace();
}

frm_main::~frm_main() = default;

void frm_main::say(const QString &speech)
{
    if (m_speaker)
        m_speaker->say(speech);
}

void frm_main::createFace()
{
    // The face is created before anything else; the accessibility factory has to be installed
    // before the picture's children exist.
    auto *picture = new SkinPicture(this);
    picture1 = picture;
    picture1->setObjectName(QStringLiteral("picture1"));
    picture1->setToolTip(PictureTip);
    picture1->setAccessibleName(QStringLiteral("Calendar"));
    picture1->setAccessibleDescription(PictureTip);
    picture1->setMouseTracking(true);
    // Tooltips show on hover as elsewhere on the desktop, not only once the calendar has
    // the keyboard focus (it seldom has: it is all mouse).
    setAttribute(Qt::WA_AlwaysShowToolTips);

    // gridLine 0 to 7 run down and 8 to 14 run across, the indexing layoutFace relies on; created
    // first, the lines are painted under every label added later.
    for (int i = 0; i < 8; ++i)
        gridLine[i] = addLine(picture1, QStringLiteral("Line%1").arg(i + 1), Qt::white);
    for (int i = 0; i < 7; ++i)
        gridLine[8 + i] = addLine(picture1, QStringLiteral("Line%1").arg(9 + i), Qt::white);

    lab_day = addLabel(picture1, QStringLiteral("lab_day"), QString(), designFont("Comic Sans MS", 9, false, true),
                       Qt::AlignLeft | Qt::AlignTop);
    lab_day->setToolTip(PictureTip);

    // Sunday-first placeholders until setdays sets the letters from the current date.
    static const QString sundayFirst[7] = {"S", "M", "T", "W", "T", "F", "S"};
    for (int i = 0; i < 7; ++i) {
        dayLetter[i] = addLabel(picture1, QString::fromLatin1(FaceLayout::LetterNames[i]), sundayFirst[i], designFont("Arial", 12, true),
                                Qt::AlignLeft | Qt::AlignTop);
        // Presses on a letter reach the picture beneath, so the calendar can be dragged by its
        // letters too.
        dayLetter[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    for (int day = 1; day <= 31; ++day) {
        QLabel *cell = addLabel(picture1, QStringLiteral("pic%1").arg(day), QString::number(day),
                                designFont("Arial", 14.25), Qt::AlignHCenter | Qt::AlignTop);
        pic[day - 1] = cell;
        // Tab walks the days; Enter or Space opens one as a click does.
        cell->setFocusPolicy(Qt::TabFocus);
        mark[day - 1] = addLine(picture1, QStringLiteral("l_%1").arg(day), Qt::red);
        // The mark is only a red line; a screen reader says what it means.
        mark[day - 1]->setAccessibleName(QStringLiteral("Appointments on day %1").arg(day));
        // Marks start hidden; setMark shows one, and isMarked reads that flag back.
        mark[day - 1]->hide();
    }

    lab_time = addLabel(picture1, QStringLiteral("lab_time"), QString(), designFont("Comic Sans MS", 9),
                        Qt::AlignHCenter | Qt::AlignTop);
    lab_time->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The design's colours until the stored ones are applied.
    for (QLabel *cell : pic)
        setTextColour(cell, Qt::yellow);
    setTextColour(lab_day, Qt::yellow);
    for (QLabel *letter : dayLetter)
        setTextColour(letter, Qt::green);
    setTextColour(lab_time, Qt::green);

    // Parented to the window, the filter is deleted with it.
    auto *input = new FaceInput(this);
    // The filter on the window itself gets the menu keys, screen changes and moves.
    installEventFilter(input);
    picture1->installEventFilter(input);
    lab_day->installEventFilter(input);
    for (QLabel *cell : pic)
        cell->installEventFilter(input);

    // A first layout at creation; the filter lays the face out again whenever the window changes
    // screens.
    layoutFace();
}

void frm_main::layoutFace()
{
    using namespace FaceLayout;
    const QRect whole = pixelRect(Picture, this);
    // The window takes the picture's size in current pixels, and can be neither larger nor
    // smaller.
    setFixedSize(whole.size());
    picture1->setGeometry(whole);
    lab_day->setGeometry(pixelRect(LongDate, this));
    lab_time->setGeometry(pixelRect(Time, this));
    for (int i = 0; i < 7; ++i)
        dayLetter[i]->setGeometry(pixelRect({LetterLeft[i], LetterTop, LetterWidth, LetterHeight}, this));
    for (int day = 1; day <= 31; ++day) {
        pic[day - 1]->setGeometry(pixelRect(cell(day), this));
        mark[day - 1]->setGeometry(acrossRect(Mark[day - 1], MarkThickness, this));
    }
    for (int i = 0; i < 8; ++i)
        gridLine[i]->setGeometry(downRect(GridDown[i], GridThickness, this));
    for (int i = 0; i < 7; ++i)
        gridLine[8 + i]->setGeometry(acrossRect(GridAcross[i], GridThickness, this));
}

void frm_main::setdays()
{
    const QStringList letters = MonthGrid::weekdayLetters(Clock::today());
    // Fewer than seven letters from MonthGrid leave the remaining ones as they were.
    for (int i = 0; i < 7 && i < letters.size(); ++i)
        dayLetter[i]->setText(letters[i]);
}

void frm_main::checkSkins()
{
    const QString background = Settings::get(QStringLiteral("background"), Skins::DefaultName);
    // A skin file that is present ends the check; otherwise the user is told, the skin installer
    // is started detached, and the setting goes back to the default skin.
    if (Skins::filePresent(background))
        return;
    MsgBox::info(SkinProblemText + MakerSite);
    QProcess::startDetached(Paths::companionProgram(Skins::InstallerProgram), {});
    Settings::save(QStringLiteral("background"), Skins::DefaultName);
    Pause(3);
}

void frm_main::applySkin()
{
    const QString background = Settings::get(QStringLiteral("background"), Skins::DefaultName);
    // picture1 is always the SkinPicture created in createFace, so the cast holds.
    static_cast<SkinPicture *>(picture1)->load(Skins::file(background));
}

void frm_main::applyColours()
{
    // A stored value that fromSetting cannot read leaves the current colours; the day colour
    // covers the cells and the long date, the other colour the letters and the time.
    if (const auto day = Colours::fromSetting(Settings::get(Colours::DayKey, Colours::DayDefault))) {
        for (QLabel *cell : pic)
            setTextColour(cell, *day);
        setTextColour(lab_day, *day);
    }
    if (const auto other = Colours::fromSetting(Settings::get(Colours::OtherKey, Colours::OtherDefault))) {
        for (QLabel *letter : dayLetter)
            setTextColour(letter, *other);
        setTextColour(lab_time, *other);
    }
}

void frm_main::showLongDate()
{
    lab_day->setText(MonthGrid::longDate(Clock::now().date()));
}

void frm_main::placeWindow()
{
    bool leftOk = false;
    bool topOk = false;
    // An axis that is not a finite number keeps the window's current place: FormX "abc" and FormY
    // "1500" only move the window down to 1500 twips.
    const double left = Settings::get(QStringLiteral("FormX"), QStringLiteral("0")).trimmed().toDouble(&leftOk);
    const double top = Settings::get(QStringLiteral("FormY"), QStringLiteral("0")).trimmed().toDouble(&topOk);
    moveToTwips(leftOk && std::isfinite(left) ? left : leftTwips(), topOk && std::isfinite(top) ? top : topTwips());
}

void frm_main::hideCalendar()
{
    hide();
    // The choice is stored, so later starts can leave the calendar hidden.
    Settings::save(QStringLiteral("visible"), QStringLiteral("False"));
    // Without a notification area there is no icon to bring it back: starting Vocadia
    // again does.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        say(QStringLiteral("Okay, the Calendar has gone. Use the notification area icon to show it again!"));
    else
        say(QStringLiteral("Okay, the Calendar has gone. Start Vocadia again to show it!"));
}

void frm_main::showRunningCopy()
{
    // A hidden calendar is shown and stored as visible; raising and activating it happen in either
    // case.
    if (!isVisible()) {
        show();
        Settings::save(QStringLiteral("visible"), QStringLiteral("True"));
    }
    raise();
    activateWindow();
    say(QStringLiteral("I am already running!"));
}

void frm_main::showCalendar()
{
    if (!isVisible()) {
        show();
        Settings::save(QStringLiteral("visible"), QStringLiteral("True"));
        say(QStringLiteral("Here it is!"));
        return;
    }
    // Already visible: the user is asked whether it is really lost before it is moved.
    say(QStringLiteral("Are you having problems seeing the calendar?"));
    if (!MsgBox::ask(QStringLiteral("Are you having problems seeing the calendar? Would you like me to make it "
                                    "visible again. Only click this if you really can`t see the calendar"),
                     QStringLiteral("Warning!")))
        return;
    moveToTwips(1000, 1000);
    // What is stored is the position reached after the clamp and rounding in moveToTwips, not 1000
    // itself.
    Settings::save(QStringLiteral("FormX"), positionText(leftTwips()));
    Settings::save(QStringLiteral("FormY"), positionText(topTwips()));
    MsgBox::info(QStringLiteral("The calendar will now re-start, please be patient"));
    emit restartRequested();
}

void frm_main::setMark(int day, bool visible)
{
    // Days outside 1 to 31 are ignored.
    if (day >= 1 && day <= 31)
        mark[day - 1]->setVisible(visible);
}

void frm_main::setAppointmentCounter(std::function<int(const QDate &)> counter)
{
    m_appointmentCounter = std::move(counter);
}

int frm_main::appointmentsOn(const QDate &date) const
{
    // With no counter set, the count comes from appointmentCount with an empty second argument.
    return m_appointmentCounter ? m_appointmentCounter(date) : appointmentCount(date, {});
}

bool frm_main::isMarked(int day) const
{
    // isHidden reads the mark's own flag, so a marked day still reports true while the whole
    // window is hidden.
    return day >= 1 && day <= 31 && !mark[day - 1]->isHidden();
}

void frm_main::showTime(const QString &caption)
{
    // Guarded, so a time that arrives before the face exists is dropped.
    if (lab_time)
        lab_time->setText(caption);
}

void frm_main::hideDay(int day)
{
    if (day >= 1 && day <= 31) {
        if (QLabel *cell = pic[day - 1])
            cell->hide();
    }
}

void frm_main::flashDay(int day)
{
    // DayFlash toggles only the number's colour, so the cell stays shown, clickable and readable.
    if (day >= 1 && day <= 31)
        DayFlash::toggle(pic[day - 1]);
}

void frm_main::stayHidden()
{
    setVisible(false);
}

void frm_main::popupOptionMenu(const QPoint &globalPos)
{
    emit optionMenuRequested(globalPos);
}

// ---- The drag: the grab point stays under the pointer, the position is saved at each step.

double frm_main::leftTwips() const
{
    return Twips::fromPixelsX(x(), this);
}

double frm_main::topTwips() const
{
    return Twips::fromPixelsY(y(), this);
}

void frm_main::moveToTwips(double left, double top)
{
    // Far enough off the screen to be lost, yet within what a window system can place; a
    // stored position of 1e300 must not overflow the conversion.
    constexpr double Farthest = 32000;
    // The clamp happens in pixels, before conversion to an integer: at 15 twips per pixel, 1500
    // twips give x = 100, while 1e300 stops at 32000.
    const double x = std::clamp(left / Twips::perPixelX(this), -Farthest, Farthest);
    const double y = std::clamp(top / Twips::perPixelY(this), -Farthest, Farthest);
    move(int(std::lround(x)), int(std::lround(y)));
}

void frm_main::picture1_MouseDown(Qt::MouseButton button, const QPointF &twips)
{
    // Only the left button drags, and a second press during a drag does not move the grab point.
    if (button != Qt::LeftButton || dragging)
        return;
    // The grab point is stored in twips within the picture and stays fixed for the whole drag.
    grabx = qRound(twips.x());
    graby = qRound(twips.y());
    startleft = float(leftTwips());
    starttop = float(topTwips());
    // The start of the drag is kept apart from startleft, which follows each step, so the release
    // can measure the whole distance.
    downleft = startleft;
    downtop = starttop;
    dragging = true;
}

void frm_main::picture1_MouseMove(const QPointF &twips)
{
    if (!dragging)
        return;
    // Example: grab at 300, window at 1000, pointer 60 twips right gives local 360 and a new left
    // of 1060; measured from there the pointer is at 300 again.
    moveToTwips(startleft + (twips.x() - grabx), starttop + (twips.y() - graby));
    // Read back rather than computed, so the saved position and startleft are where the window
    // actually stands after clamping and rounding.
    const float left = float(leftTwips());
    const float top = float(topTwips());
    if (left == startleft && top == starttop)
        return; // a step that moved nothing leaves the stored position as it is
    startleft = left;
    starttop = top;
    Settings::save(QStringLiteral("FormX"), positionText(left));
    Settings::save(QStringLiteral("FormY"), positionText(top));
}

void frm_main::picture1_MouseUp(Qt::MouseButton button, const QPoint &globalPos)
{
    // Any release ends the drag; only a drag that took the window far enough sends the character
    // after it.
    dragging = false;
    if (MonthGrid::movedFarEnough(downleft.toDouble(), downtop.toDouble(), leftTwips(), topTwips())) {
        emit calendarMoved();
    }
    // A right press starts no drag, but its release here brings the option menu at the pointer.
    if (button == Qt::RightButton)
        popupOptionMenu(globalPos);
}

void frm_main::lab_day_MouseDown(Qt::MouseButtons buttons, const QPoint &globalPos)
{
    // The held buttons must match exactly: left alone asks for the date, right alone for the menu.
    if (buttons == Qt::LeftButton)
        emit dateRequested();
    else if (buttons == Qt::RightButton)
        popupOptionMenu(globalPos);
}
