/*
 * Builds a top-level, always-on-top window for the character's speech options: a voice list,
 * sliders for speed, pitch and volume, a balloon check box and a read-only note on voice commands.
 * readOptions fills the controls from AgentOptions when the window is built and whenever it goes
 * from hidden to shown. apply writes the controls back to the options. OK applies and hides,
 * Cancel only hides, and Apply saves while the window stays open. Listen speaks a sample with the
 * values currently shown, even unsaved ones, and plays it through the sheet's own AudioOut.
 */
#include "agent/propertysheet.h"

#include "agent/agentoptions.h"
#include "agent/audioout.h"
#include "agent/speech.h"
#include "agent/voicelistener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

QSlider *makeSlider(const char *name, int low, int high, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(low, high);
    // A page step is a tenth of the range, at least 1. For the volume's 0 to 200 it is 20; for any
    // range under 10 it is 1.
    slider->setPageStep(qMax(1, (high - low) / 10));
    return slider;
}

} // namespace

AgentPropertySheet::AgentPropertySheet(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_audio(new AudioOut(this))
{
    setObjectName(QStringLiteral("agentPropertySheet"));
    setWindowTitle(tr("Character Properties"));
    // Closing only hides the sheet, so the object and its controls remain for the next
    // setVisible(true).
    setAttribute(Qt::WA_DeleteOnClose, false);

    voice = new QComboBox(this);
    voice->setObjectName(QStringLiteral("voice"));
    voice->addItems(Speech::voices());
    rate = makeSlider("rate", AgentOptions::MinRate, AgentOptions::MaxRate, this);
    pitch = makeSlider("pitch", 0, 100, this);
    volume = makeSlider("volume", 0, 200, this);
    balloon = new QCheckBox(tr("Show the &word balloon"), this);
    balloon->setObjectName(QStringLiteral("balloon"));
    voiceInput = new QLabel(this);
    voiceInput->setObjectName(QStringLiteral("voiceInput"));
    voiceInput->setWordWrap(true);
    voiceInput->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    auto *test = new QPushButton(tr("&Listen"), this);
    test->setObjectName(QStringLiteral("listen"));

    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);

    connect(test, &QPushButton::clicked, this, &AgentPropertySheet::listen);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { apply(); hide(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::hide);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &AgentPropertySheet::apply);

    auto *speech = new QGroupBox(tr("Speech"), this);
    auto *form = new QFormLayout(speech);
    const auto addRow = [form](const QString &text, QWidget *field) {
        auto *label = new QLabel(text, field->parentWidget());
        label->setBuddy(field);
        // The label is the field's buddy, so its mnemonic moves focus to the field. The accessible
        // name drops the ampersand, so "V&olume:" becomes "Volume:".
        field->setAccessibleName(QString(text).remove(u'&'));
        form->addRow(label, field);
    };
    addRow(tr("&Voice:"), voice);
    addRow(tr("&Speed:"), rate);
    addRow(tr("&Pitch:"), pitch);
    addRow(tr("V&olume:"), volume);
    form->addRow(QString(), test);

    auto *output = new QGroupBox(tr("Output"), this);
    auto *outputLayout = new QVBoxLayout(output);
    outputLayout->addWidget(balloon);

    auto *input = new QGroupBox(tr("Voice commands"), this);
    auto *inputLayout = new QVBoxLayout(input);
    inputLayout->addWidget(voiceInput);
    voiceInput->setAccessibleName(tr("Voice commands"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(speech);
    layout->addWidget(output);
    layout->addWidget(input);
    layout->addWidget(buttons);
    readOptions();
}

void AgentPropertySheet::setVisible(bool visible)
{
    // Options are reread only when the sheet goes from hidden to shown. Reopening therefore drops
    // edits that were never applied, while showing an open sheet again keeps them.
    if (visible && !isVisible())
        readOptions();
    QWidget::setVisible(visible);
    if (visible) {
        raise();
        activateWindow();
    }
}

void AgentPropertySheet::readOptions()
{
    const AgentOptions o = AgentOptions::load();
    // A saved voice that Speech::voices did not list is added to the list, so it can still be
    // selected and is saved back unchanged by apply.
    if (voice->findText(o.voice) < 0)
        voice->addItem(o.voice);
    voice->setCurrentText(o.voice);
    rate->setValue(o.rate);
    pitch->setValue(o.pitch);
    volume->setValue(o.volume);
    balloon->setChecked(o.balloon);
    // An empty reason means voice input is available.
    const QString why = VoiceListener::unavailableReason();
    voiceInput->setText(why.isEmpty()
        ? tr("Hold Scroll Lock while I have the keyboard, or choose Listen in my menu, and say a command.")
        : tr("I cannot hear you: %1.").arg(why));
}

AgentPropertySheet::~AgentPropertySheet() = default;

void AgentPropertySheet::apply()
{
    AgentOptions o;
    o.voice = voice->currentText();
    o.rate = rate->value();
    o.pitch = pitch->value();
    o.volume = volume->value();
    o.balloon = balloon->isChecked();
    o.save();
}

void AgentPropertySheet::listen()
{
    // The sample is built from the controls as they stand, not from the saved options, so a voice
    // can be tried before it is applied.
    AgentOptions o;
    o.voice = voice->currentText();
    o.rate = rate->value();
    o.pitch = pitch->value();
    o.volume = volume->value();
    // Made on the synthesizer's thread: the window answers meanwhile.
    m_sample = Speech::prepare(tr("This is how I will sound."), o, false, this, [this] {
        // Only a sample that is still held and has finished is played. It is then released, so the
        // next Listen starts from no sample.
        if (m_sample && m_sample->isFinished()) {
            m_audio->play(m_sample->openSound(m_audio), m_sample->sampleRate());
            m_sample.reset();
        }
    });
}
