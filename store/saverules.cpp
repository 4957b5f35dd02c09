/*
 * Decides whether an appointment may be saved, and builds the sentence shown once it is saved. It
 * also builds the profile entries that retire the record under a key, together with its [chosen]
 * line.
 */
#include "store/saverules.h"

#include "store/alarmrecord.h"
#include "store/inifuncs.h"

namespace Alarms {

QString storedMessage(QString message)
{
    // message is a copy, so the caller's text is not changed; a CR LF becomes two blanks.
    return message.replace(u'\r', u' ').replace(u'\n', u' ').replace(QChar::ParagraphSeparator, u' ');
}

QString saveRefusal(const QString &key, const QString &message, bool earlyWarning, const QDateTime &now)
{
    // A key equal to the key of now's own minute is refused before the message is looked at.
    if (key == Due{now.time().hour(), now.time().minute(), now.date()}.key())
        return ThisExactTime;
    // Blanks after the brace are lost on reading, so it is the last thing the record keeps.
    const QString kept = storedMessage(message).trimmed();
    // A message made only of line breaks and blanks ends up empty here.
    if (kept.isEmpty())
        return NoValidMessage;
    if (!earlyWarning && kept.endsWith(EarlyMark))
        return EndsWithMark;
    return {};
}

QList<Profile::Entry> chosenRetirement(const QString &file, const QString &key)
{
    // With no line, or one that Chosen::fromText rejects, no entry is returned and the write
    // leaves [chosen] alone.
    if (!Chosen::fromText(GetINI(file, ChosenSection, key, QString())))
        return {};
    return {{key, Nothing, ChosenSection}};
}

QList<Profile::Entry> retirement(const QString &file, const QString &key)
{
    // The [alarms] entry comes first, followed by the [chosen] entry when there is one.
    return QList<Profile::Entry>{{key, Nothing, Section}} + chosenRetirement(file, key);
}

QString savedSentence(Repeat repeat, bool confirm)
{
    QString repeats;
    switch (repeat) {
    case Repeat::Once: break;
    // confirm changes the wording: Hourly without it gives "This message will be repeated every
    // hour", and Once without it gives "Your message has been saved".
    case Repeat::Hourly: repeats = confirm ? QStringLiteral("hourly") : QStringLiteral("every hour"); break;
    case Repeat::Daily: repeats = confirm ? QStringLiteral("daily") : QStringLiteral("every day"); break;
    case Repeat::Weekly: repeats = QStringLiteral("weekly"); break;
    case Repeat::Monthly: repeats = QStringLiteral("monthly"); break;
    case Repeat::Quarterly: repeats = QStringLiteral("every quarter"); break;
    case Repeat::Yearly: repeats = QStringLiteral("yearly"); break;
    }
    QStringList parts;
    if (!repeats.isEmpty())
        parts << QStringLiteral("This message will be repeated ") + repeats;
    if (confirm)
        parts << QStringLiteral("This message requires user confirmation");
    if (parts.isEmpty())
        return QStringLiteral("Your message has been saved");
    return parts.join(QStringLiteral(", "));
}

} // namespace Alarms
