/*
 * The Appointment Manager window is a frameless, always-on-top form. In it a date is picked on a
 * calendar, a time in three combo boxes and options beside them, a message is typed, and the
 * appointments read from the data file are listed. The constructor builds, wires and places the
 * controls; load() must follow to position, show and fill the window. theManager keeps the one
 * live window for instance(). Clicking a list line previews its record in the controls, focus on a
 * watched control triggers spoken help, dragging the background moves the window, and EXIT, Escape
 * and a close all go through exitWindow.
 */
#include "manager/frm_set.h"

#include "ui/msgbox.h"
#include "ui/placement.h"
#include "ui/topmost.h"
#include "ui/twips.h"
#include "settings/version.h"
#include "manager/art.h"
#include "manager/listcombo.h"
#include "settings/clock.h"
#include "settings/mod_clock.h"
#include "settings/paths.h"
#include "settings/settings.h"
#include "store/alarmrecord.h"
#include "store/inifuncs.h"
#include "store/scan.h"
#include "ui/speaker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// The registered window: QPointer turns null by itself when that window is destroyed, and
// unloadWindow clears it earlier.
QPointer<frm_set> theManager;

// This is the calendar's usual range; showDate widens it for a date outside it, so that date is
// not replaced by the nearest one in range.
const QDate FirstPickerDate(1999, 7, 1);
const QDate LastPickerDate(2500, 12, 31);

// Zero-pads to two digits: 7 gives "07", and 12 stays "12".
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString monthName(int month)
{
    static const char *const names[] = {"January ", "February ", "March ", "April ", "May ", "June ",
                                        "July ", "August ", "September ", "October ", "November ",
                                        "December"};
    // Returns an empty string for a month outside 1 to 12.
    return month >= 1 && month <= 12 ? QLatin1String(names[month - 1]) : QString();
}

// Days 1, 21 and 31 take "st", 2 and 22 take "nd", 3 and 23 take "rd"; every other day, 11 to 13
// included, takes "th".
QString ordinalSuffix(int day)
{
    if (day == 1 || day == 21 || day == 31)
        return QStringLiteral("st");
    if (day == 2 || day == 22)
        return QStringLiteral("nd");
    if (day == 3 || day == 23)
        return QStringLiteral("rd");
    return QStringLiteral("th");
}

} // namespace

// The window is frameless, so it has no title bar; dragging the background picture moves it
// instead.
frm_set::frm_set(Speaker *speaker, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_speaker(speaker)
{
    setObjectName(QStringLiteral("frm_set"));
    setWindowTitle(QStringLiteral("Appointment Manager"));
    setAccessibleName(QStringLiteral("Appointment Manager"));
    setFont(QFont(QStringLiteral("Arial"), 8));
    // The window is registered before its controls exist, and a later frm_set takes the place of
    // this one.
    theManager = this;
    createControls();
    createConnections();
    placeControls();
}

frm_set::~frm_set()
{
    // It is cleared only while it still points here, so a newer window stays registered.
    if (theManager == this)
        theManager = nullptr;
}

frm_set *frm_set::instance()
{
    return theManager;
}

void frm_set::say(const QString &speech)
{
    // Says nothing when no speaker was given.
    if (m_speaker)
        m_speaker->say(speech);
}

void frm_set::sayagain(const QString &speech)
{
    if (m_speaker)
        m_speaker->sayagain(speech);
}

QString frm_set::initialListText()
{
    // The placeholder line of an empty list; the 55 blanks push its words in from the left.
    return QString(55, u' ') + QStringLiteral("You don`t have any alarms set at the moment");
}

void frm_set::createControls()
{
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto combo = [](QWidget *parent, const char *name, const QString &tip) {
        auto *c = new QComboBox(parent);
        c->setObjectName(QLatin1String(name));
        c->setToolTip(tip);
        return c;
    };
    // Read-only text boxes without focus serve as instruction panels: Tab passes them by, and the
    // delete hint is their tooltip.
    auto instruction = [this](const char *name, const QString &text, const QString &tip) {
        auto *t = new QPlainTextEdit(text, this);
        t->setObjectName(QLatin1String(name));
        t->setToolTip(tip);
        t->setReadOnly(true);
        t->setFocusPolicy(Qt::NoFocus);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setAccessibleName(text);
        return t;
    };
    const QString deleteTip = QStringLiteral(
        "To delete an alarm, click on the line you wish to delete and then click on the yellow bar at the bottom");

    // The label is empty for now: load() gives it the background picture and sends it behind the
    // other controls, and eventFilter turns drags on it into moves of the window.
    Picture1 = label("Picture1", QString());
    Picture1->setAccessibleName(QStringLiteral("Appointment Manager background, drag it to move the window"));

    Text2 = instruction("Text2",
                        QStringLiteral("To preview an appointment, just click once on the appointment in this list ---------->\n"),
                        deleteTip);

    Frame2 = new QGroupBox(QStringLiteral("Announcement Time"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    // These are children of Frame2, so placeControls positions them inside the group box.
    com_am = combo(Frame2, "com_am", QStringLiteral("Please choose between am or pm"));
    com_min = combo(Frame2, "com_min", QStringLiteral("Select the minute in here"));
    com_hr = combo(Frame2, "com_hr", QStringLiteral("Select the hour in here"));
    Label1 = new QLabel(QStringLiteral("am/pm"), Frame2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setBuddy(com_am);
    Label7 = new QLabel(QStringLiteral("Hour"), Frame2);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setBuddy(com_hr);
    Label8 = new QLabel(QStringLiteral("Minute"), Frame2);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setBuddy(com_min);

    Frame1 = new QGroupBox(QStringLiteral("Optional settings"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    // Each option is a bare check box with its caption in a separate label made its buddy; the
    // caption also serves as the box's accessible name.
    auto check = [this](const char *name, const QString &tip, const char *labelName, const QString &caption) {
        auto *c = new QCheckBox(Frame1);
        c->setObjectName(QLatin1String(name));
        c->setToolTip(tip);
        c->setAccessibleName(caption);
        auto *l = new QLabel(caption, Frame1);
        l->setObjectName(QLatin1String(labelName));
        l->setToolTip(tip);
        l->setBuddy(c);
        return std::pair{c, l};
    };
    std::tie(chk_help, Label4) = check("chk_help", QStringLiteral("Enable or disable the speaking help from the Agent character"),
                                       "Label4", QStringLiteral("<----- Turn off the speaking help"));
    std::tie(chk_warn, Label3) = check("chk_warn",
                                       QStringLiteral("Enabling this setting will warn you of your appointment, 1 week before and then 3 days before it is due"),
                                       "Label3", QStringLiteral("<----- Remind me 1 week in advance"));
    std::tie(chk_confirm, Label2) = check("chk_confirm", QStringLiteral("Click here to enable or disable user confirmation"),
                                          "Label2", QStringLiteral("<----- Request user confirmation"));
    com_repeat = combo(Frame1, "com_repeat", QStringLiteral("Select whether you want this message to repeat or not"));
    com_repeat->setAccessibleName(QStringLiteral("Repeat"));

    Text1 = instruction("Text1",
                        QStringLiteral("To delete an alarm or \nappointment, simply \nHIGHLIGHT the line you \n"
                                       "wish to delete and then \nclick on the YELLOW bar \nat the bottom. ------>"),
                        deleteTip);

    txt_message = new QPlainTextEdit(this);
    txt_message->setObjectName(QStringLiteral("txt_message"));
    txt_message->setToolTip(QStringLiteral("Please enter your appointment message in here. This will be spoken on activation"));
    txt_message->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txt_message->setTabChangesFocus(true);
    txt_message->setAccessibleName(QStringLiteral("Message"));

    Combo1 = new ListCombo(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setToolTip(QStringLiteral("To preview the alarm, just click on the line you wish to look at"));
    Combo1->setAccessibleName(QStringLiteral("Appointments"));
    Combo1->list()->setAccessibleName(QStringLiteral("This is a list of your appointments"));
    // This text is shown until fillList sets a record's line as the text.
    Combo1->setText(initialListText());

    com_del = new QPushButton(QStringLiteral("HIGHLIGHT your chosen appointment and then CLICK HERE to DELETE it !"), this);
    com_del->setObjectName(QStringLiteral("com_del"));
    com_del->setToolTip(QStringLiteral("Click here to delete the highlighted message"));
    com_del->setStyleSheet(QStringLiteral(
        "QPushButton { background: rgb(255,255,0); color: black; font-weight: bold; border: 1px solid rgb(128,128,0); }"
        "QPushButton:focus { border: 2px solid black; }"
        "QPushButton:pressed { background: rgb(230,230,0); }"));

    auto iconButton = [this](const char *name, const QString &tip, const QString &accessible, const QIcon &icon) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setAccessibleName(accessible);
        b->setIcon(icon);
        b->setAutoRaise(true);
        b->setIconSize(QSize(34, 34));
        // Tool buttons take focus from Tab as well as from clicks, so they can be reached from the
        // keyboard.
        b->setFocusPolicy(Qt::StrongFocus);
        return b;
    };
    Picture2 = iconButton("Picture2", QStringLiteral("Click here to close this window"), QStringLiteral("Exit"),
                          ManagerArt::discIcon(QColor(200, 40, 40), false));
    Picture3 = iconButton("Picture3", QStringLiteral("Click here to save the alarm"), QStringLiteral("Save"),
                          ManagerArt::discIcon(QColor(40, 160, 60), true));

    cal = new QCalendarWidget(this);
    cal->setObjectName(QStringLiteral("cal"));
    cal->setToolTip(QStringLiteral("Select the appointment date with this calendar, then choose the appointment time"));
    cal->setAccessibleName(QStringLiteral("Appointment date"));
    cal->setDateRange(FirstPickerDate, LastPickerDate);
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    cal->setGridVisible(true);

    Label5 = label("Label5", QStringLiteral("Type in your message here."));
    Label5->setBuddy(txt_message);
    Label9 = label("Label9", QStringLiteral("This is a list of your appointments"));
    Label9->setBuddy(Combo1);
    lab_exit = label("lab_exit", QStringLiteral("EXIT"));
    lab_save = label("lab_save", QStringLiteral("SAVE"));
    // The captions beside the icons are larger and bold; eventFilter makes a click on either one
    // act like its button.
    for (QLabel *big : {lab_exit, lab_save}) {
        QFont f = big->font();
        f.setPointSize(11);
        f.setBold(true);
        big->setFont(f);
        big->setCursor(Qt::PointingHandCursor);
    }
    for (QLabel *heading : {Label5, Label9}) {
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
    }
}

void frm_set::createConnections()
{
    connect(Combo1, &ListCombo::clicked, this, &frm_set::preview);
    connect(com_del, &QPushButton::clicked, this, &frm_set::deleteShown);
    connect(Picture2, &QToolButton::clicked, this, &frm_set::exitWindow);
    connect(Picture3, &QToolButton::clicked, this, &frm_set::save);
    connect(chk_help, &QCheckBox::clicked, this, &frm_set::helpClicked);
    // A click, and a double click or Enter, both reach dateHint, which speaks only once per
    // opening.
    connect(cal, &QCalendarWidget::clicked, this, &frm_set::dateHint);
    connect(cal, &QCalendarWidget::activated, this, &frm_set::dateHint);
    // Paging to another month moves the selection with it; see followPage.
    connect(cal, &QCalendarWidget::currentPageChanged, this, &frm_set::followPage);

    // For these controls the filter gives spoken help on focus, makes the EXIT and SAVE labels
    // clickable, and moves the window when the background is dragged.
    Picture1->installEventFilter(this);
    for (QWidget *w : std::initializer_list<QWidget *>{lab_exit, lab_save, chk_confirm, chk_help, chk_warn, com_am,
                                                       com_hr, com_min, com_repeat, Combo1->list(), Picture2,
                                                       Picture3, txt_message})
        w->installEventFilter(this);

    // Keyboard order: what the appointment says, when, how, then the list and the way out.
    setTabOrder(txt_message, cal);
    setTabOrder(cal, com_hr);
    setTabOrder(com_hr, com_min);
    setTabOrder(com_min, com_am);
    setTabOrder(com_am, com_repeat);
    setTabOrder(com_repeat, chk_confirm);
    setTabOrder(chk_confirm, chk_warn);
    setTabOrder(chk_warn, chk_help);
    setTabOrder(chk_help, Picture3);
    setTabOrder(Picture3, Combo1);
    setTabOrder(Combo1, com_del);
    setTabOrder(com_del, Picture2);
}

void frm_set::placeControls()
{
    // Positions are laid out in pixels of a 96 dpi screen and kept in twips, like the window.
    auto place = [this](QWidget *w, int x, int y, int width, int height) {
        // Design pixels times 15 are twips, which are converted to this screen's pixels. The size
        // is taken between the converted edges, so neighbouring controls meet without rounding
        // gaps. At 96 dpi, where 15 twips make a pixel, place(cal, 12, 8, 224, 176) lands at 12,8
        // with a size of 224 by 176.
        const int left = Twips::toPixelsX(x * 15, this), top = Twips::toPixelsY(y * 15, this);
        w->setGeometry(left, top, Twips::toPixelsX((x + width) * 15, this) - left,
                       Twips::toPixelsY((y + height) * 15, this) - top);
    };
    place(cal, 12, 8, 224, 176);
    place(Label5, 14, 190, 220, 16);
    place(txt_message, 12, 206, 224, 66);

    place(Frame2, 248, 4, 226, 70);
    // From here on, the positions are relative to the group box they sit in, not to the window.
    place(Label7, 12, 18, 60, 14);
    place(com_hr, 12, 34, 60, 24);
    place(Label8, 82, 18, 60, 14);
    place(com_min, 82, 34, 60, 24);
    place(Label1, 152, 18, 62, 14);
    place(com_am, 152, 34, 62, 24);

    place(Frame1, 248, 80, 226, 136);
    place(com_repeat, 10, 22, 206, 24);
    place(chk_help, 10, 56, 18, 20);
    place(Label4, 30, 56, 190, 20);
    place(chk_warn, 10, 82, 18, 20);
    place(Label3, 30, 82, 190, 20);
    place(chk_confirm, 10, 108, 18, 20);
    place(Label2, 30, 108, 190, 20);

    place(Picture3, 262, 226, 44, 44);
    place(lab_save, 308, 238, 50, 20);
    place(Picture2, 372, 226, 44, 44);
    place(lab_exit, 418, 238, 50, 20);

    place(Text2, 12, 288, 152, 62);
    place(Text1, 12, 354, 152, 94);
    place(Label9, 172, 286, 300, 16);
    place(Combo1, 172, 304, 302, 144);
    place(com_del, 12, 456, 462, 26);

    // The instruction panels lose their frame and get a half-transparent white base, so the
    // background shows through them.
    for (QPlainTextEdit *t : {Text1, Text2}) {
        t->setFrameShape(QFrame::NoFrame);
        QPalette clear = t->palette();
        clear.setColor(QPalette::Base, QColor(255, 255, 255, 150));
        t->setPalette(clear);
    }
}

// Called after construction: resets the state of this opening, places and shows the window, then
// fills every control with its default and the list with the saved appointments.
void frm_set::load()
{
    m_needsRestart = false;
    m_unloaded = false;
    m_previewKey.clear();

    // Topmost at the corner with its designed size, then where the user last left it.
    Topmost::place(this);
    // The background is painted for this size and laid over the whole window, behind every
    // control.
    const QSize size = this->size();
    Picture1->setGeometry(0, 0, size.width(), size.height());
    Picture1->setPixmap(ManagerArt::backgroundPicture(size));
    Picture1->lower();
    bool okX = false, okY = false;
    // The saved position is in twips, as the drag code stores it; if either value does not parse,
    // the window stays where Topmost::place put it.
    const double setx = Settings::get(QStringLiteral("setx"), QStringLiteral("200")).trimmed().toDouble(&okX);
    const double sety = Settings::get(QStringLiteral("sety"), QStringLiteral("200")).trimmed().toDouble(&okY);
    if (okX && okY) {
        const QPoint wanted(Twips::toPixelsX(setx, this), Twips::toPixelsY(sety, this));
        // A position saved on a screen that is gone would leave the window out of reach.
        const QScreen *screen = QGuiApplication::screenAt(wanted + QPoint(20, 20));
        // Until the user has put the window somewhere, it does not open over the calendar or
        // the character, whose word balloon would hide the hour and the minute.
        const bool chosen = Settings::get(QStringLiteral("setx"), QString()).size() > 0;
        // The screen test uses a point 20 pixels inside the window's top left corner, not the
        // corner itself.
        if (screen && (chosen || !Placement::covers(QRect(wanted, size), Placement::calendarAndCharacter(this))))
            move(wanted);
    }
    show();
    raise();
    activateWindow();

    sayagain(QStringLiteral("Appointment Manager ?"));

    // While m_loading is set, spokenHelp says nothing for the check boxes.
    m_loading = true;
    m_speakingHelp = Settings::get(QStringLiteral("spkhelp"), QStringLiteral("on")) == QLatin1String("on");
    // A checked box means the speaking help is off.
    chk_help->setChecked(!m_speakingHelp);
    m_loading = false;
    // The date hint may be spoken once again during this opening.
    m_dateHintGiven = false;

    // Each combo is emptied before it is filled, so a reopened window holds no duplicate items.
    com_min->clear();
    for (int m = 0; m < 60; ++m)
        com_min->addItem(twoDigits(m));
    com_hr->clear();
    for (int h = 1; h <= 12; ++h)
        com_hr->addItem(twoDigits(h));
    com_am->clear();
    com_am->addItems({QStringLiteral("am"), QStringLiteral("pm")});
    com_repeat->clear();
    using Alarms::Repeat;
    // Once is listed last and chosen as the default.
    for (Repeat r : {Repeat::Hourly, Repeat::Daily, Repeat::Weekly, Repeat::Monthly, Repeat::Quarterly,
                     Repeat::Yearly, Repeat::Once})
        com_repeat->addItem(Alarms::repeatItem(r));
    com_repeat->setCurrentText(Alarms::repeatItem(Repeat::Once));

    const QDateTime now = Clock::now();
    const TimePreset preset = presetFor(now.time());
    com_hr->setCurrentText(preset.hour);
    com_min->setCurrentText(preset.minute);
    com_am->setCurrentText(preset.half);

    // The month and year of today; today is the day it opens on.
    showDate(now.date());
    // The page of the current month is set after the date, so the calendar opens on today.
    cal->setCurrentPage(now.date().year(), now.date().month());
    cal->setFocus();

    fillList();
}

// Rounds up to the next five-minute mark in 12-hour form. At 10:47 the minute goes to 48, then up
// to 50, giving "10", "50" and "am". At 10:45 it becomes 46, then 50, so a time already on a mark
// still moves on. A minute that reaches 60 is shown as "00".
frm_set::TimePreset frm_set::presetFor(const QTime &now)
{
    TimePreset preset;
    // Hours 0 and 12 both read 12; 13 reads 1, and 23 reads 11.
    const int hour12 = now.hour() % 12 == 0 ? 12 : now.hour() % 12;
    preset.hour = twoDigits(hour12);
    preset.half = now.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
    int minute = now.minute();
    if (minute < 59)
        ++minute;
    while (minute % 5 != 0)
        ++minute;
    preset.minute = twoDigits(minute >= 60 ? 0 : minute);
    return preset;
}

void frm_set::fillList()
{
    // Without data.ini in the program folder, the list keeps its placeholder.
    if (!Paths::exactFileExists(Paths::programFolder(), QStringLiteral("data.ini")))
        return;
    QPointer<frm_set> alive(this);
    const Alarms::ScanResult result = Alarms::scan(Paths::dataFile(), 11, [] { Pause(1); });
    // Checked after the scan returns: if the window was deleted or unloaded in the meantime,
    // nothing more is done.
    if (!alive || m_unloaded)
        return;
    if (!result.opened) {
        MsgBox::info(QStringLiteral("I can`t seem to open your data file. This error occured in the frm_set module. please email ")
                         + SupportEmail + QStringLiteral(" with this problem"),
                     this);
        return;
    }
    for (const Alarms::AlarmRecord &r : result.records) {
        // Each line starts with the record's key; preview() later reads the first 16 characters of
        // the chosen line back as that key.
        const QString line = r.key + QStringLiteral(" - At ") + r.hour + u':' + r.minute + QStringLiteral(", on ")
            + r.day + u'/' + r.month + u'/' + r.year + QStringLiteral(", say : ") + r.message;
        Combo1->addItem(line);
        // The text follows each added line, so after the loop it shows the last record.
        Combo1->setText(line);
    }
    // The last row is selected to match that text.
    if (Combo1->list()->count() > 0)
        Combo1->list()->setCurrentRow(Combo1->list()->count() - 1);
}

// An invalid date is ignored; otherwise the picker's range is widened to include the date before
// it is selected.
void frm_set::showDate(const QDate &date)
{
    if (!date.isValid())
        return;
    // The picker would silently show its nearest date instead, and a save would then store
    // the appointment on that other date.
    if (date < cal->minimumDate())
        cal->setMinimumDate(date);
    if (date > cal->maximumDate())
        cal->setMaximumDate(date);
    cal->setSelectedDate(date);
}

// Keeps the selection on the month the picker shows. Paging from the 31st to a 30-day month
// selects the 30th, and paging to a 28-day February selects the 28th. The result is clamped into
// the picker's range.
void frm_set::followPage(int year, int month)
{
    const QDate selected = cal->selectedDate();
    // Also reached when a selection made elsewhere moved the page; the selection then already lies
    // on the shown month and is kept.
    if (selected.year() == year && selected.month() == month)
        return;
    // The same day of the shown month, or its last day where the month is shorter.
    const QDate first(year, month, 1);
    const QDate follow(year, month, std::min(selected.day(), first.daysInMonth()));
    cal->setSelectedDate(std::clamp(follow, cal->minimumDate(), cal->maximumDate()));
}

// Only marks the window; exitWindow acts on the mark.
void frm_set::needsreboot()
{
    m_needsRestart = true;
}

// Fills the controls from the record behind the chosen list line, so it can be looked at or saved
// again.
void frm_set::preview()
{
    const QString key = Combo1->text().left(16);
    const auto record = Alarms::AlarmRecord::fromKeyValue(
        key, GetINI(Paths::dataFile(), Alarms::Section, key, Alarms::Nothing));
    // If no record is found for that key, the controls stay as they are.
    if (!record)
        return;
    const auto due = record->due();
    QApplication::beep();
    // The key is remembered as the record the window now shows.
    m_previewKey = key;

    // The whole date at once: set field by field, a day that the picker's month lacks
    // would leave it on a wrong date.
    showDate(due->date);
    txt_message->setPlainText(record->message);
    chk_warn->setChecked(record->earlyWarning);

    // Converts from 24-hour to 12-hour form: 0 becomes 12 am, 12 stays 12 pm, and 15 becomes 3 pm.
    int hour = due->hour;
    QString half = QStringLiteral("am"), spokenHalf = QStringLiteral("a.m,");
    if (hour >= 12) {
        half = QStringLiteral("pm");
        spokenHalf = QStringLiteral("p.m,");
        if (hour > 12)
            hour -= 12;
    }
    if (hour == 0)
        hour = 12;
    com_am->setCurrentText(half);
    com_hr->setCurrentText(twoDigits(hour));
    // The minute is taken as the record stores it, as text such as "05".
    com_min->setCurrentText(record->minute);

    if (m_speakingHelp) {
        // The appointment's own date: one outside the picker's range would be shown clamped.
        const QDate date = due->date;
        // The minute is left out when it is "00", so 3 pm sharp is spoken as 3 followed by p.m.
        QString speech = QStringLiteral("This appointment is set for !, ") + QString::number(hour) + QStringLiteral(", ");
        if (record->minute != QLatin1String("00"))
            speech += record->minute + QStringLiteral(", ");
        speech += spokenHalf + QStringLiteral(", on the ") + QString::number(date.day()) + ordinalSuffix(date.day())
            + QStringLiteral(", of ") + monthName(date.month()) + QStringLiteral(", ") + QString::number(date.year())
            + QStringLiteral(", and the message is !, ") + txt_message->toPlainText();
        sayagain(speech);
    }

    // An unknown code leaves confirmation off and the repeat at Once.
    const auto code = Alarms::codeFor(record->code);
    chk_confirm->setChecked(code && code->confirm);
    com_repeat->setCurrentText(Alarms::repeatItem(code ? code->repeat : Alarms::Repeat::Once));
}

void frm_set::exitWindow()
{
    // Does nothing more once the window has unloaded.
    if (m_unloaded)
        return;
    // Only where someone restarts the program; otherwise the window just closes.
    if (m_needsRestart && isSignalConnected(QMetaMethod::fromSignal(&frm_set::restartRequested))) {
        // The window is not unloaded here; the restart is left to whatever receives the signal.
        emit restartRequested();
        return;
    }
    unloadWindow();
}

// Runs only once. It deregisters the window so instance() no longer finds it, and shows the
// calendar again when the "visible" setting is true (True by default). It then hides the window
// and deletes it once control returns to the event loop.
void frm_set::unloadWindow()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (theManager == this)
        theManager = nullptr;
    say(QStringLiteral(" "));
    if (Settings::isTrue(QStringLiteral("visible"), QStringLiteral("True"))) {
        emit calendarShowRequested();
    }
    hide();
    deleteLater();
}

// A checked box turns the help off. The choice is saved to spkhelp at once, and the reply is
// spoken even when the help has just been turned off.
void frm_set::helpClicked(bool checked)
{
    QApplication::beep();
    if (checked) {
        Settings::save(QStringLiteral("spkhelp"), QStringLiteral("off"));
        m_speakingHelp = false;
        sayagain(QStringLiteral("\\emp\\Okay, I will no longer help you!"));
    } else {
        Settings::save(QStringLiteral("spkhelp"), QStringLiteral("on"));
        m_speakingHelp = true;
        sayagain(QStringLiteral("\\emp\\Hey, I would love to help you out again!"));
    }
}

void frm_set::dateHint()
{
    // The hint is spoken at most once per opening; load() resets the flag.
    if (m_dateHintGiven)
        return;
    m_dateHintGiven = true;
    if (m_speakingHelp)
        sayagain(QStringLiteral("\\emp\\Please choose the appointment date"));
}

void frm_set::spokenHelp(QObject *control)
{
    // After the click that gave the focus has placed the cursor, so a click selects all too.
    if (control == txt_message)
        QTimer::singleShot(0, txt_message, [this] { txt_message->selectAll(); });
    // The text is selected even with the help off; only the speech below depends on it.
    if (!m_speakingHelp)
        return;
    // The check boxes stay quiet while load() sets them.
    const bool checkBox = control == chk_confirm || control == chk_help || control == chk_warn;
    if (checkBox && m_loading)
        return;
    QString text;
    if (control == chk_confirm)
        text = QStringLiteral("\\emp\\Do you want user confirmation?");
    else if (control == chk_help)
        text = QStringLiteral("\\emp\\Click here to turn on or off, the speaking help");
    else if (control == chk_warn)
        text = QStringLiteral("\\emp\\Do you want an \\emp\\early warning of this alarm?, If you turn it on, you will be "
                              "notified 1 week in advance and then 3 days in advance!");
    else if (control == com_am)
        text = QStringLiteral("\\emp\\Please choose between A,M and P,M in this box");
    else if (control == com_hr)
        text = QStringLiteral("\\emp\\Enter the hour in here!");
    else if (control == com_min)
        text = QStringLiteral("\\emp\\Please select the minute!");
    else if (control == com_repeat)
        text = QStringLiteral("\\emp\\Do you want the alarm to re schedule?");
    else if (control == Combo1->list())
        text = QStringLiteral("\\emp\\To preview an appointment, just click once on the line you wish to look at. "
                              "\\emp\\To delete an appointment, do the same, and then click on the yellow button at the bottom.");
    else if (control == Picture2)
        text = QStringLiteral("Click here to exit this window!");
    else if (control == Picture3)
        text = QStringLiteral("Click on Save, to save the message");
    else if (control == txt_message)
        text = QStringLiteral("Please enter your message in here, this will be spoken on activation!");
    // A control without a line here says nothing.
    if (!text.isEmpty())
        sayagain(text);
}

bool frm_set::eventFilter(QObject *watched, QEvent *event)
{
    // Gives spoken help on focus, and returns false so the control still takes the focus as usual.
    if (event->type() == QEvent::FocusIn) {
        spokenHelp(watched);
        return false;
    }
    if (watched == lab_exit || watched == lab_save) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // It counts as a click only when the left button is released over the label, so
            // dragging off the label cancels it.
            if (mouse->button() == Qt::LeftButton && static_cast<QWidget *>(watched)->rect().contains(mouse->position().toPoint())) {
                if (watched == lab_exit)
                    exitWindow();
                else
                    save();
                // The release is consumed, so the label does nothing else with it.
                return true;
            }
        }
        return false;
    }
    if (watched == Picture1) {
        // Only mouse events are looked at below; any other event is no QMouseEvent.
        auto *mouse = dynamic_cast<QMouseEvent *>(event);
        // Converts pixels to whole twips, rounded to the nearest.
        auto twips = [this](const QPointF &p) {
            return QPoint(int(std::lround(Twips::fromPixelsX(int(p.x()), this))),
                          int(std::lround(Twips::fromPixelsY(int(p.y()), this))));
        };
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The pointer's place in the background and the window's position are both kept in
            // twips; a second press during a drag does not restart it.
            if (mouse->button() == Qt::LeftButton && !m_dragging) {
                m_dragStart = twips(mouse->position());
                m_dragWindow = twips(QPointF(x(), y()));
                m_dragging = true;
            }
            return true;
        case QEvent::MouseMove:
            if (m_dragging) {
                const QPoint at = twips(mouse->position());
                // Picture1 moves with the window, so after each move the pointer lies near
                // m_dragStart again, and at - m_dragStart is only the movement since the last
                // event. Starting at 300,300 twips, a pointer now at 315,300 moves the window 15
                // twips right.
                m_dragWindow += at - m_dragStart;
                move(Twips::toPixelsX(m_dragWindow.x(), this), Twips::toPixelsY(m_dragWindow.y(), this));
                // The position is saved on every move, in twips, which is where load() reads it
                // from.
                Settings::save(QStringLiteral("setx"), QString::number(m_dragWindow.x()));
                Settings::save(QStringLiteral("sety"), QString::number(m_dragWindow.y()));
            }
            return true;
        case QEvent::MouseButtonRelease:
            // Releasing the button ends the drag.
            m_dragging = false;
            return true;
        default:
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frm_set::closeEvent(QCloseEvent *event)
{
    // Closed by the window manager or the session: behave as EXIT, so a needed restart is
    // not skipped.
    exitWindow();
    QWidget::closeEvent(event);
}

void frm_set::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        exitWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}
