#pragma once
// Reading iCalendar text as people's programs write it. Exports of the big web calendars
// carry empty values and blank lines, mail programs name Windows time zones, and now and
// then one line or one event is broken: those are passed over, counted and named, so that
// one bad event never costs the others. Only text that is not a calendar at all is refused.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Calendars {

struct PassedOver {
    int line = 0;      // where the component begins
    QString what;      // "VEVENT"
    QString why;
};

struct ReadableText {
    QByteArray text;              // what libical is given: whole components and readable lines only
    int refusedLine = 0;          // 1-based line showing that this is no calendar; 0 when it is one
    QString refusal;
    int unreadableLines = 0;      // properties passed over
    int firstUnreadableLine = 0;
    QList<PassedOver> passedOver; // components passed over, each with its line
    QStringList unknownZones;     // TZIDs neither the file nor the zone database knows
};

ReadableText readableText(const QByteArray &text);

// Reads a calendar file of at most maxBytes. Only a regular file is read: a pipe or a
// device would hold the reader until something wrote to it, or for ever. False otherwise, with
// what is wrong after the file's name in *why ("cannot be read: ...", "is larger than ...").
bool readCalendarFile(const QString &path, qint64 maxBytes, QByteArray *text, QString *why);

// The zone database's name of a Windows time zone name ("W. Europe Standard Time" is
// "Europe/Berlin"); empty when the name is not one of them.
QString ianaForWindowsZone(const QString &windowsName);

} // namespace Calendars
