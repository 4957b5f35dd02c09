/*
 * Builds the colour scheme window: a group box of labels, a skin list, three buttons and two
 * read-only swatches, all placed in twips, plus one colour dialog that both colour buttons reuse.
 * The constructor creates the controls, wires the buttons and Escape, then fills the list and
 * swatches from Settings and centres the window. Choosing a skin saves its name and asks the
 * calendar to apply it. Choosing a colour recolours the swatch and the calendar's labels and saves
 * the colour under its key. While "spkhelp" is "on", focus moving onto a control makes the Speaker
 * say a help line, and showScheme brings an open window forward rather than making a second one.
 */
#include "face/frm_scheme.h"

#include "face/frm_main.h"
#include "ui/twips.h"
#include "face/colours.h"
#include "face/skins.h"
#include "settings/settings.h"
#include "ui/speaker.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

namespace {

// Shared by both colour buttons, so they show the same tip.
const QString FontTip = QStringLiteral("Click here to choose a new font colour");
const QColor DarkBlue(0x00, 0x00, 0x80);

// The window's dialog face. Its texts were laid out for a narrow face, so the narrow twin
// comes first; with a wider one they would not fit their controls.
QFont dialogFont(int points)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("MS Sans Serif")});
    font.setPointSize(points);
    return font;
}

void placeTwips(QWidget *widget, int left, int top, int width, int height)
{
    // Both corners are converted and then subtracted, rather than converting width and height
    // alone, so any twip edge is rounded to the same pixel wherever it is used.
    const int x = Twips::toPixelsX(left, widget);
    const int y = Twips::toPixelsY(top, widget);
    widget->setGeometry(x, y, Twips::toPixelsX(left + width, widget) - x, Twips::toPixelsY(top + height, widget) - y);
}

QLabel *addLabel(QWidget *parent, const char *name, const QString &text, Qt::Alignment alignment)
{
    // Labels get 12-point dialog text in dark blue, aligned to the top and wrapped so the long
    // instructions fit their twip boxes.
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(dialogFont(12));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DarkBlue);
    label->setPalette(palette);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

QPushButton *addButton(QWidget *parent, const char *name, const QString &text, const QString &tip)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    return button;
}

QLineEdit *addSwatch(QWidget *parent, const char *name, const QString &accessibleName)
{
    // A swatch shows a colour only through its Base palette entry, which setSwatch writes and
    // chooseColour reads back as the dialog's starting colour; it never takes focus.
    auto *swatch = new QLineEdit(parent);
    swatch->setObjectName(QLatin1String(name));
    swatch->setReadOnly(true);
    swatch->setFocusPolicy(Qt::NoFocus);
    swatch->setAccessibleName(accessibleName);
    return swatch;
}

void setSwatch(QLineEdit *swatch, const QColor &colour)
{
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Base, colour);
    swatch->setPalette(palette);
}

// Sets WindowText, the palette role a QLabel draws its text with, so the calendar's labels change
// colour.
void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

frm_scheme::frm_scheme(frm_main *calendar, Speaker *speaker, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_calendar(calendar)
    , m_speaker(speaker)
{
    setObjectName(QStringLiteral("frm_scheme"));
    setWindowTitle(QStringLiteral("Choose a new colour scheme"));
    // Deletion on close also nulls the QPointer in showScheme, so the next call builds a fresh
    // window.
    setAttribute(Qt::WA_DeleteOnClose);
    // This 8-point face is the window's default; addLabel overrides it with 12 points.
    setFont(dialogFont(8));
    createControls();

    connect(Command1, &QPushButton::clicked, this, &frm_scheme::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frm_scheme::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frm_scheme::Command3_Click);
    // Escape closes the window through closeEvent, which speaks its closing line.
    auto *escape = new QShortcut(QKeySequence::Cancel, this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // fill needs the controls to exist, and centring needs the fixed size set in createControls.
    fill();
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void frm_scheme::createControls()
{
    // 4575 by 4035 twips; every placement below is also in twips, relative to Frame1, so the
    // layout keeps its size on screens of any resolution.
    setFixedSize(Twips::toPixelsX(4575, this), Twips::toPixelsY(4035, this));
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    placeTwips(Frame1, 15, 30, 4515, 3960);

    Label7 = addLabel(Frame1, "Label7", QStringLiteral("Select a background skin from this list"), Qt::AlignLeft);
    placeTwips(Label7, 195, 240, 4050, 330);

    com_background = new QComboBox(Frame1);
    com_background->setObjectName(QStringLiteral("com_background"));
    // Editable so a skin name can be typed; NoInsert keeps a typed name out of the list, and
    // Command2_Click saves whatever text is shown.
    com_background->setEditable(true);
    com_background->setInsertPolicy(QComboBox::NoInsert);
    com_background->setToolTip(QStringLiteral("This is your current skin"));
    com_background->setAccessibleName(QStringLiteral("Background skin"));
    placeTwips(com_background, 105, 630, 2055, 315);
    Label7->setBuddy(com_background);

    Command2 = addButton(Frame1, "Command2", QStringLiteral("Click here to load new skin"),
                         QStringLiteral("Click here to save your settings"));
    placeTwips(Command2, 2295, 630, 2130, 330);

    Label8 = addLabel(Frame1, "Label8", QStringLiteral("Click on choose day colour and then pick a colour from the window"),
                      Qt::AlignHCenter);
    placeTwips(Label8, 150, 1230, 4095, 630);

    Command1 = addButton(Frame1, "Command1", QStringLiteral("choose day colour"), FontTip);
    placeTwips(Command1, 690, 1950, 1485, 270);
    txt_font = addSwatch(Frame1, "txt_font", QStringLiteral("Day colour"));
    placeTwips(txt_font, 2460, 1950, 1215, 285);

    Label1 = addLabel(Frame1, "Label1", QStringLiteral("Click on choose other colour and then choose a colour from the window"),
                      Qt::AlignHCenter);
    placeTwips(Label1, 225, 2415, 4005, 630);

    Command3 = addButton(Frame1, "Command3", QStringLiteral("choose other colour"), FontTip);
    placeTwips(Command3, 675, 3150, 1695, 285);
    txt_fontother = addSwatch(Frame1, "txt_fontother", QStringLiteral("Other colour"));
    placeTwips(txt_fontother, 2520, 3135, 1215, 285);

    dia = new QColorDialog(this);
    dia->setObjectName(QStringLiteral("dia"));
    dia->setOption(QColorDialog::DontUseNativeDialog);

    // Tab order is list, load button, day colour, other colour; the swatches take no focus, so
    // they are left out.
    setTabOrder(com_background, Command2);
    setTabOrder(Command2, Command1);
    setTabOrder(Command1, Command3);
    // Focus changes on these four controls reach eventFilter, which speaks their help.
    for (QWidget *control : {static_cast<QWidget *>(com_background), static_cast<QWidget *>(Command1),
                             static_cast<QWidget *>(Command2), static_cast<QWidget *>(Command3)})
        control->installEventFilter(this);
}

void frm_scheme::fill()
{
    com_background->addItems(Skins::Names);
    // On an editable list, setCurrentText also shows a saved name that is not among Skins::Names.
    com_background->setCurrentText(Settings::get(QStringLiteral("background"), Skins::DefaultName));
    // A setting that fromSetting cannot read gives no value, and the swatch keeps its default Base
    // colour.
    if (const auto day = Colours::fromSetting(Settings::get(Colours::DayKey, Colours::DayDefault)))
        setSwatch(txt_font, *day);
    if (const auto other = Colours::fromSetting(Settings::get(Colours::OtherKey, Colours::OtherDefault)))
        setSwatch(txt_fontother, *other);

    // Read once here, so changing "spkhelp" affects only a window opened afterwards.
    helpon = Settings::get(QStringLiteral("spkhelp"), QStringLiteral("on")) == QLatin1String("on");
    if (helpon) {
        if (m_speaker)
            m_speaker->sayagain(QStringLiteral("\\emp\\This is where you can alter the colours of the calendar if you like!"));
    }
}

bool frm_scheme::eventFilter(QObject *watched, QEvent *event)
{
    // Only focus arrivals speak, and only while help is on; every event still goes on to the base
    // filter, so focus handling is unchanged.
    if (event->type() != QEvent::FocusIn || !helpon)
        return QWidget::eventFilter(watched, event);
    QString speech;
    if (watched == com_background)
        speech = QStringLiteral("Choose your background skin by clicking on the arrow to the right of this window, "
                                "and then click on the skin you wish to use!");
    else if (watched == Command1 || watched == Command3)
        speech = QStringLiteral("Click here to choose your font colour!");
    else if (watched == Command2)
        speech = QStringLiteral("\\emp\\Your background has been saved");
    // m_speaker may be null, as the constructor's default allows.
    if (m_speaker && !speech.isEmpty())
        m_speaker->sayagain(speech);
    return QWidget::eventFilter(watched, event);
}

void frm_scheme::closeEvent(QCloseEvent *event)
{
    // Closing always speaks this line, however the window is closed; nothing is written here
    // because each choice was saved when it was made.
    if (m_speaker)
        m_speaker->say(QStringLiteral("Your colours have been saved"));
    event->accept();
}

void frm_scheme::showScheme(frm_main *calendar, Speaker *speaker)
{
    // The window is created only when the pointer is null, so while one is open, a later call's
    // calendar and speaker are ignored and the open window is raised instead.
    static QPointer<frm_scheme> open;
    if (!open) {
        open = new frm_scheme(calendar, speaker);
        open->show();
    }
    open->raise();
    open->activateWindow();
}

void frm_scheme::Command2_Click()
{
    // A typed name is stored as typed; one without a picture leaves the calendar as it is.
    Settings::save(QStringLiteral("background"), com_background->currentText());
    // m_calendar is a QPointer, so a calendar already destroyed is skipped; applySkin is called
    // only after the name is saved.
    if (m_calendar)
        m_calendar->applySkin();
    QApplication::beep();
}

void frm_scheme::Command1_Click()
{
    chooseColour(txt_font, Colours::DayKey, true);
}

void frm_scheme::Command3_Click()
{
    chooseColour(txt_fontother, Colours::OtherKey, false);
}

void frm_scheme::chooseColour(QLineEdit *swatch, const QString &key, bool dayColour)
{
    // The dialog opens at the swatch's current colour.
    dia->setCurrentColor(swatch->palette().color(QPalette::Base));
    // exec blocks until the dialog closes; Cancel changes nothing.
    if (dia->exec() != QDialog::Accepted)
        return;
    // Converted to RGB so the black test below compares red, green and blue whatever colour spec
    // the dialog returned.
    const QColor colour = dia->selectedColor().toRgb();
    // Pure black is what the dialog gives when nothing was picked.
    if (!colour.isValid() || (colour.red() == 0 && colour.green() == 0 && colour.blue() == 0))
        return;
    // The swatch is set first, then the calendar's labels, then the setting; a missing calendar is
    // skipped but the colour is still saved.
    setSwatch(swatch, colour);
    if (frm_main *main = m_calendar) {
        // The day colour goes to the day cells in pic and to lab_day; the other colour goes to the
        // weekday letters in dayLetter and to lab_time.
        if (dayColour) {
            for (QLabel *cell : main->pic)
                setTextColour(cell, colour);
            setTextColour(main->lab_day, colour);
        } else {
            for (QLabel *letter : main->dayLetter)
                setTextColour(letter, colour);
            setTextColour(main->lab_time, colour);
        }
    }
    Settings::save(key, Colours::toSetting(colour));
    QApplication::beep();
}
