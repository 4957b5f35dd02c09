// Saving and deleting in the Appointment Manager: the record in data.ini, the calendar's
// mark, and a fresh window afterwards.
#include "manager/frm_set.h"

#include "ui/msgbox.h"
#include "manager/listcombo.h"
#include "settings/clock.h"
#include "settings/paths.h"
#include "store/alarmrecord.h"
#include "store/inifuncs.h"
#include "store/profile.h"
#include "store/saverules.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>

#include <optional>

namespace {

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The two sentences spoken after a save: what the repeat does, and whether it asks first.
QString savedSentence(Alarms::Repeat repeat, bool confirm)
{
    using Alarms::Repeat;
    QString repeats;
    switch (repeat) {
    case Repeat::Once: break;
    case Repeat::Hourly: repeats = confirm ? QStringLiteral("hourly") : QStringLiteral("every hour"); break;
    case Repeat::Daily: repeats = confirm ? QStringLiteral("daily") : QStringLiteral("every day"); break;
    case Repeat::Weekly: repeats = QStringLiteral("weekly"); break;
    case Repeat::Monthly: repeats = QStringLiteral("monthly"); break;
    case Repeat::Quarterly: repeats = QStringLiteral("every quarter"); break;
    case Repeat::Yearly: repeats = QStringLiteral("yearly"); break;
    }
    const QString first = repeats.isEmpty() ? QString() : QStringLiteral("This message will be repeated ") + repeats;
    const QString second = confirm ? QStringLiteral("This message requires user confirmation") : QString();
    return first + QStringLiteral(", ") + second;
}

// "24/12/2026 at 14:30" for the key 14/30/24/12/2026: the date and time it is set for.
QString whenText(const QString &key)
{
    return key.mid(6) + QStringLiteral(" at ") + key.left(2) + u':' + key.mid(3, 2);
}

std::optional<Alarms::Repeat> repeatOfItem(const QString &item)
{
    using Alarms::Repeat;
    for (Repeat r : {Repeat::Once, Repeat::Hourly, Repeat::Daily, Repeat::Weekly, Repeat::Monthly,
                     Repeat::Quarterly, Repeat::Yearly}) {
        if (Alarms::repeatItem(r) == item)
            return r;
    }
    return std::nullopt;
}

} // namespace

void frm_set::save()
{
    QString hour = com_hr->currentText().trimmed();
    const QString half = com_am->currentText();
    bool numeric = false;
    const int hourNumber = hour.toInt(&numeric);
    if (half == QLatin1String("pm") || half == QLatin1String("am")) {
        if (numeric && hourNumber == 0)
            return;
        if (half == QLatin1String("pm") && hourNumber != 12)
            hour = QString::number(hourNumber + 12);
        else if (half == QLatin1String("am") && hourNumber == 12)
            hour = QStringLiteral("00");
    }
    const QDate date = cal->selectedDate();
    if (hour.size() < 2)
        hour.prepend(u'0');
    QString minute = com_min->currentText().trimmed();
    if (minute.size() < 2)
        minute.prepend(u'0');
    const QString key = hour + u'/' + minute + u'/' + twoDigits(date.day()) + u'/' + twoDigits(date.month()) + u'/'
        + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));

    // A line break is stored as a blank, so a message of breaks and blanks says nothing.
    const QString message = Alarms::storedMessage(txt_message->toPlainText());
    const QString refusal = Alarms::saveRefusal(key, message, Clock::now());
    if (!refusal.isEmpty()) {
        MsgBox::info(refusal, this);
        return;
    }

    const auto repeat = repeatOfItem(com_repeat->currentText());
    const bool confirm = repeat && chk_confirm->isChecked();
    const Alarms::Code code = Alarms::codeFor(repeat.value_or(Alarms::Repeat::Once), confirm);
    const QString value = Alarms::composeValue(QLatin1Char(code.letter), message, chk_warn->isChecked());

    const auto entries = entriesToWrite(key, value);
    if (!entries)
        return;
    // The move retires the old key in the same write: a crash never leaves it in both places.
    if (!Profile::writeMany(Paths::dataFile(), Alarms::Section, *entries)) {
        // Nothing was stored: say so, and keep everything the user set for another try.
        MsgBox::info(QStringLiteral("Sorry, your message could not be saved, please try again!"), this);
        return;
    }

    const QDate today = Clock::today();
    if (date.month() == today.month() && date.year() == today.year()) {
        emit markRequested(date.day());
    }
    sayagain(savedSentence(code.repeat, code.confirm));
    MsgBox::info(QStringLiteral("Your message has been saved for ") + whenText(key), this);

    unloadWindow();
    emit reshowRequested(QStringLiteral("False"));
}

std::optional<QList<Profile::Entry>> frm_set::entriesToWrite(const QString &key, const QString &value)
{
    const QString file = Paths::dataFile();
    auto liveRecord = [&file](const QString &at) {
        return Alarms::AlarmRecord::fromKeyValue(at, GetINI(file, Alarms::Section, at, Alarms::Nothing));
    };
    // Saving the previewed appointment under its own key is an edit of it, not a collision.
    if (key != m_previewKey) {
        const auto occupant = liveRecord(key);
        if (occupant
            && !MsgBox::ask(QStringLiteral("There is already an appointment at that time: ") + occupant->message
                                + QStringLiteral(". Replace it?"),
                            QStringLiteral("WARNING!"), this))
            return std::nullopt;
    }
    QList<Profile::Entry> entries{{key, value}};
    // An appointment looked at and given another time or date would otherwise stay under its
    // old key too, and be announced twice.
    if (!m_previewKey.isEmpty() && key != m_previewKey && liveRecord(m_previewKey)
        && MsgBox::ask(QStringLiteral("This appointment was set for ") + whenText(m_previewKey)
                           + QStringLiteral(". Do you want to move it to ") + whenText(key)
                           + QStringLiteral("? If you answer No, you will have both."),
                       QStringLiteral("Would you?"), this))
        entries.append({m_previewKey, Alarms::Nothing});
    return entries;
}

void frm_set::deleteShown()
{
    const QString text = Combo1->text();
    // Only a line of the list names a record; anything else would write a stray line.
    if (text == initialListText() || !Alarms::Due::fromKey(QStringView(text).left(16))) {
        sayagain(QStringLiteral("You didnt select a valid appointment, please try again!"));
        MsgBox::info(QStringLiteral("You didn`t select a valid appointment, please try again!"), this);
        return;
    }
    if (!MsgBox::ask(QStringLiteral("Are you sure you want to delete this alarm"), QStringLiteral("WARNING!"), this))
        return;
    if (!WriteINI(Paths::dataFile(), Alarms::Section, text.left(16), Alarms::Nothing)) {
        MsgBox::info(QStringLiteral("Sorry, the appointment could not be deleted, please try again!"), this);
        return;
    }
    sayagain(QStringLiteral("Deleted!"));
    QApplication::beep();
    unloadWindow();
    emit reshowRequested(QStringLiteral("True"));
}
