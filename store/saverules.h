#pragma once
// What a save of an appointment refuses, in one place for the Appointment Manager and the
// command line.

#include <QDateTime>
#include <QList>
#include <QString>

#include "store/alarmrecord.h"
#include "store/profile.h"

namespace Alarms {

inline const QString ThisExactTime = QStringLiteral("Sorry, you can`t set the alarm for this exact time and date");
inline const QString NoValidMessage =
    QStringLiteral("Sorry, you must enter a valid message before the alarm will work, please try again!");

// What the character says after a save: what the repeat does, and whether it asks first,
// "This message will be repeated daily, This message requires user confirmation". A part
// that does not apply is left out with its comma; with neither, it says the save was made.
QString savedSentence(Repeat repeat, bool confirm);

// The message as it is stored: every line break a blank.
QString storedMessage(QString message);

// A record marks early warning with a final "}", and nothing escapes one in the message.
inline const QString EndsWithMark = QStringLiteral(
    "A message that ends with \"}\" cannot be saved without early warning: the calendar's file reads a final \"}\" "
    "as the early-warning mark. End the message with another character, or turn early warning on.");

// Why a save of message under key at the time now is refused; empty when it may be saved.
// The current minute is refused (its tick may already have looked), and so is a message
// that is empty once its blanks are taken away. Without early warning, a message ending in
// "}" is refused too: it would read back with early warning on and without its brace, and
// older readers of the file must go on reading it as written, so it is not changed either.
QString saveRefusal(const QString &key, const QString &message, bool earlyWarning, const QDateTime &now);

// The line of key in [chosen], retired, where file has a live one: what the user chose for
// the record that stood under key must not apply to the next record saved there.
QList<Profile::Entry> chosenRetirement(const QString &file, const QString &key);
// The record under key retired, and its line in [chosen] with it: the entries of one write.
QList<Profile::Entry> retirement(const QString &file, const QString &key);

} // namespace Alarms
