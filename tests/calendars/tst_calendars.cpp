// The record <-> iCalendar mapping, import and export.
#include "calendars/export.h"
#include "calendars/import.h"
#include "calendars/mapping.h"
#include "filefixture.h"

#include <QProcess>
#include <QTemporaryDir>

#include <QTest>

#include <ctime>
#include <sys/stat.h>

using namespace Calendars;

namespace {

// Hands the parsed tree to Component, whose get() the tests use. Callers check it with QVERIFY
// before they use it.
Component parse(const QByteArray &text)
{
    return Component(icalparser_parse_string(text.constData()));
}

// Takes the first VEVENT only; the type filter skips VTIMEZONE and the other components.
icalcomponent *firstEvent(icalcomponent *calendar)
{
    return icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
}

// Turns a body into a whole calendar with the VERSION and PRODID it requires. The body must bring
// its own CRLF line ends.
QByteArray wrap(const QByteArray &body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

} // namespace

// The tests map single records to events and back, read foreign event shapes, import into a
// data.ini file and export from one. Each run gives the same "now" of 1 January 2027 at 10:00,
// except the export.
class tst_calendars : public QObject {
    Q_OBJECT

private slots:
    // TZ with tzset makes the C library and Qt both take Berlin as local time. umask 022 alone
    // would give an export 0644, so the 0600 expected later cannot come from the umask.
    void initTestCase()
    {
        // A zone with daylight saving, so conversions are not accidentally right in UTC.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        ::umask(022);
    }

    void roundTrip_data();
    void roundTrip();
    void zonesOnImport_data();
    void zonesOnImport();
    void changedEventKeepsItsLength_data();
    void changedEventKeepsItsLength();
    void shapeOfForeignEvents_data();
    void shapeOfForeignEvents();
    void workAllowanceIsTheFiles_data();
    void workAllowanceIsTheFiles();
    void importSummary_data();
    void importSummary();
    void realWorldFiles_data();
    void realWorldFiles();
    void exportReadsBackElsewhere();

private:
    // All tests share one folder. importSummary rewrites data.ini for each row, and realWorldFiles
    // removes real.ini first.
    QTemporaryDir m_dir;
};

// One row per alarm code, with and without the early-warning mark, each with the RRULE text its
// repeat must produce.
void tst_calendars::roundTrip_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<bool>("early");
    QTest::addColumn<QString>("rrule");
    for (const Alarms::Code &code : Alarms::codes()) {
        QString rrule;
        switch (code.repeat) {
        case Alarms::Repeat::Once: break;
        case Alarms::Repeat::Hourly: rrule = QStringLiteral("FREQ=HOURLY"); break;
        case Alarms::Repeat::Daily: rrule = QStringLiteral("FREQ=DAILY"); break;
        case Alarms::Repeat::Weekly: rrule = QStringLiteral("FREQ=WEEKLY"); break;
        case Alarms::Repeat::Monthly: rrule = QStringLiteral("FREQ=MONTHLY"); break;
        // Quarterly has no FREQ of its own: it is written as monthly with an interval of 3.
        case Alarms::Repeat::Quarterly: rrule = QStringLiteral("FREQ=MONTHLY;INTERVAL=3"); break;
        case Alarms::Repeat::Yearly: rrule = QStringLiteral("FREQ=YEARLY"); break;
        }
        // Row names are the letter, with " with mark" added, e.g. "N with mark".
        for (bool early : {false, true})
            QTest::addRow("%c%s", code.letter, early ? " with mark" : "") << QChar::fromLatin1(code.letter) << early << rrule;
    }
}

void tst_calendars::roundTrip()
{
    QFETCH(QChar, letter);
    QFETCH(bool, early);
    QFETCH(QString, rrule);
    // 31 March, in the week daylight saving begins: the minute must stay the local minute.
    const QString key = QStringLiteral("14/30/31/03/2027");
    // The text holds a comma and a semicolon, which iCalendar text must escape. The round trip
    // therefore also checks escaping and unescaping.
    const auto record = Alarms::AlarmRecord::fromKeyValue(key, Alarms::composeValue(letter, QStringLiteral("Pay the rent, now; really"), early));
    QVERIFY(record);

    const QByteArray text = calendarText({*record}, QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    // The start is written as a floating time, with no Z and no TZID. It is the same wall-clock
    // 14:30 in any zone.
    QVERIFY(text.contains("DTSTART:20270331T143000\r\n"));
    QCOMPARE(text.contains("RRULE:"), !rrule.isEmpty());
    if (!rrule.isEmpty())
        QVERIFY2(text.contains("RRULE:" + rrule.toLatin1() + "\r\n"), text.constData());
    // The confirm property is written only for codes whose confirm flag is set.
    QCOMPARE(text.contains("X-VOCADIA-CONFIRM:TRUE\r\n"), Alarms::codeFor(letter)->confirm);
    // The mark becomes two alarms, seven and three days before. Without it, no VALARM is written.
    QCOMPARE(text.count("BEGIN:VALARM"), early ? 2 : 0);
    QCOMPARE(text.contains("TRIGGER:-P7D"), early);
    QCOMPARE(text.contains("TRIGGER:-P3D"), early);

    const Component calendar = parse(text);
    QVERIFY(calendar);
    // Reading back must give the same key and the same value, letter and mark included.
    const auto back = recordFor(firstEvent(calendar.get()));
    QVERIFY(back);
    QCOMPARE(back->key, record->key);
    QCOMPARE(back->value(), record->value());
}

// Expected local times in Berlin: UTC+1 in winter and UTC+2 in summer. New York 09:00 in January
// is 14:00 UTC, so 15:00 here. "Office Time" at -04:00 gives 13:00 UTC, so 14:00 here.
void tst_calendars::zonesOnImport_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QDateTime>("local");
    QTest::newRow("floating time stays") << QByteArray("DTSTART:20270115T090000\r\n")
                                         << QDateTime(QDate(2027, 1, 15), QTime(9, 0));
    QTest::newRow("UTC in winter is one hour on") << QByteArray("DTSTART:20270115T090000Z\r\n")
                                                  << QDateTime(QDate(2027, 1, 15), QTime(10, 0));
    QTest::newRow("UTC in summer is two hours on") << QByteArray("DTSTART:20270715T090000Z\r\n")
                                                   << QDateTime(QDate(2027, 7, 15), QTime(11, 0));
    QTest::newRow("zone from the database") << QByteArray("DTSTART;TZID=America/New_York:20270115T090000\r\n")
                                            << QDateTime(QDate(2027, 1, 15), QTime(15, 0));
    // The file's own VTIMEZONE wins over a name the database does not know.
    QTest::newRow("zone from the file's VTIMEZONE")
        << QByteArray("DTSTART;TZID=Office Time:20270115T090000\r\n")
        << QDateTime(QDate(2027, 1, 15), QTime(14, 0));
    // Seconds are dropped, not rounded: 08:59:59 is due at 08:59.
    QTest::newRow("seconds dropped") << QByteArray("DTSTART:20270115T085959\r\n")
                                     << QDateTime(QDate(2027, 1, 15), QTime(8, 59));
}

void tst_calendars::zonesOnImport()
{
    QFETCH(QByteArray, body);
    QFETCH(QDateTime, local);
    // A zone with one fixed offset of -04:00 all year, under a TZID name that the zone database
    // does not hold.
    const QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Office Time\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                            "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0400\r\nTZNAME:OT\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    const Component calendar = parse(wrap(zone + "BEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20260101T000000Z\r\n" + body
                                          + "SUMMARY:Call\r\nEND:VEVENT\r\n"));
    const auto record = recordFor(firstEvent(calendar.get()));
    QVERIFY(record);
    // The expected key is built from the hour, minute and date of the local time, the same way the
    // mapping keys records.
    QCOMPARE(record->key, (Alarms::Due{local.time().hour(), local.time().minute(), local.date()}.key()));
    // A plain one-off event with no mark becomes the title behind the letter N.
    QCOMPARE(record->value(), QStringLiteral("NCall"));
}

void tst_calendars::changedEventKeepsItsLength_data()
{
    QTest::addColumn<QByteArray>("times");
    // Each row is the same one-hour event, with its end given in another form.
    QTest::newRow("floating") << QByteArray("DTSTART:20270115T090000\r\nDTEND:20270115T100000\r\n");
    QTest::newRow("end in the start's zone")
        << QByteArray("DTSTART;TZID=America/New_York:20270115T090000\r\nDTEND;TZID=America/New_York:20270115T100000\r\n");
    QTest::newRow("end in another zone")
        << QByteArray("DTSTART;TZID=America/New_York:20270115T090000\r\nDTEND;TZID=Asia/Tokyo:20270116T000000\r\n");
    // 15:00 UTC is 10:00 in New York in January, again one hour after the start.
    QTest::newRow("end in UTC") << QByteArray("DTSTART;TZID=America/New_York:20270115T090000\r\nDTEND:20270115T150000Z\r\n");
    QTest::newRow("a length instead of an end") << QByteArray("DTSTART;TZID=America/New_York:20270115T090000\r\nDURATION:PT1H\r\n");
}

void tst_calendars::changedEventKeepsItsLength()
{
    QFETCH(QByteArray, times);
    // An event of an hour, moved to another minute by the user, still lasts an hour.
    const Component calendar = parse(wrap("BEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20260101T000000Z\r\n" + times
                                          + "SUMMARY:Call\r\nEND:VEVENT\r\n"));
    icalcomponent *event = firstEvent(calendar.get());
    const auto record = Alarms::AlarmRecord::fromKeyValue(QStringLiteral("08/30/20/01/2027"), QStringLiteral("NCall"));
    QVERIFY(record);
    // applyRecord moves the start to the record's local 08:30 on 20 January and must report
    // success.
    QVERIFY(applyRecord(event, *record, QDateTime(QDate(2027, 1, 1), QTime(10, 0))));
    QCOMPARE(localTime(icalcomponent_get_dtstart(event)), QDateTime(QDate(2027, 1, 20), QTime(8, 30)));
    // The end is the new start plus the old length, so 09:30, whatever form the end had.
    QCOMPARE(localTime(icalcomponent_get_dtend(event)), QDateTime(QDate(2027, 1, 20), QTime(9, 30)));
}

void tst_calendars::shapeOfForeignEvents_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("value");     // the record's value when it maps exactly
    QTest::addColumn<QString>("notExact");  // otherwise the reason, in part

    // A Monday, so that BYDAY=MO names the start's own weekday.
    const QByteArray start = "DTSTART:20270104T100000\r\nSUMMARY:Team\r\n"; // a Monday
    // The escaped line break and the space after it come out as a single space between the title
    // and the description.
    QTest::newRow("description appended") << QByteArray(start + "DESCRIPTION:room 4,\\n second floor\r\n")
                                          << QStringLiteral("NTeam room 4, second floor") << QString();
    // BYDAY equal to the start's weekday adds nothing, so the event maps exactly to letter Z.
    QTest::newRow("weekly on its own weekday") << QByteArray(start + "RRULE:FREQ=WEEKLY;BYDAY=MO\r\n")
                                               << QStringLiteral("ZTeam") << QString();
    QTest::newRow("weekly on two days") << QByteArray(start + "RRULE:FREQ=WEEKLY;BYDAY=MO,TH\r\n") << QString()
                                        << QStringLiteral("BY");
    QTest::newRow("count") << QByteArray(start + "RRULE:FREQ=DAILY;COUNT=3\r\n") << QString() << QStringLiteral("COUNT");
    QTest::newRow("until") << QByteArray(start + "RRULE:FREQ=DAILY;UNTIL=20270110T000000Z\r\n") << QString()
                           << QStringLiteral("UNTIL");
    QTest::newRow("every two weeks") << QByteArray(start + "RRULE:FREQ=WEEKLY;INTERVAL=2\r\n") << QString()
                                     << QStringLiteral("interval");
    QTest::newRow("exdate") << QByteArray(start + "RRULE:FREQ=DAILY\r\nEXDATE:20270105T100000\r\n") << QString()
                            << QStringLiteral("EXDATE");
    QTest::newRow("all day") << QByteArray("DTSTART;VALUE=DATE:20270104\r\nSUMMARY:Holiday\r\n") << QString()
                             << QStringLiteral("all day");
    // Only a display alarm three days ahead reads as the mark "}". An alarm one hour ahead is
    // dropped without making the event inexact.
    QTest::newRow("an alarm three days ahead is the mark")
        << QByteArray(start + "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-P3D\r\nEND:VALARM\r\n")
        << QStringLiteral("NTeam}") << QString();
    QTest::newRow("an alarm an hour ahead is not")
        << QByteArray(start + "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\n")
        << QStringLiteral("NTeam") << QString();
    // Regression: a title ending in "}" would read back as the early-warning mark.
    QTest::newRow("closing brace in the title") << QByteArray("DTSTART:20270104T100000\r\nSUMMARY:set {x}\r\n")
                                                << QStringLiteral("Nset {x") << QString();
}

void tst_calendars::shapeOfForeignEvents()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, value);
    QFETCH(QString, notExact);
    const Component calendar = parse(wrap("BEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20260101T000000Z\r\n" + body + "END:VEVENT\r\n"));
    const EventShape shape = shapeOf(firstEvent(calendar.get()));
    // An empty notExact means the event must map exactly to the given value. Otherwise shapeOf
    // must name the reason, and recordFor must refuse the event.
    if (notExact.isEmpty()) {
        QCOMPARE(shape.notExact, QString());
        const auto record = recordFor(firstEvent(calendar.get()));
        QVERIFY(record);
        QCOMPARE(record->value(), value);
    } else {
        QVERIFY2(shape.notExact.contains(notExact), qPrintable(shape.notExact));
        QVERIFY(!recordFor(firstEvent(calendar.get())));
    }
}

// imported counts events that became a single record, and expanded counts records made by working
// out dates.
void tst_calendars::importSummary_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("imported");
    QTest::addColumn<int>("expanded");
    QTest::addColumn<QStringList>("skipped");   // a part of each skipped reason, in order
    QTest::addColumn<QByteArrayList>("lines");  // lines data.ini holds afterwards
    QTest::addColumn<QString>("failure");       // a part of the failure; empty: none

    const QByteArray stamp = "UID:x\r\nDTSTAMP:20260101T000000Z\r\n";
    const auto event = [&](const QByteArray &lines) { return "BEGIN:VEVENT\r\n" + stamp + lines + "END:VEVENT\r\n"; };

    // 09:00 in New York in January is 14:00 UTC, which is 15:00 in Berlin.
    QTest::newRow("one-off in another zone")
        << event("DTSTART;TZID=America/New_York:20270115T090000\r\nSUMMARY:Call Bob\r\n") << 1 << 0 << QStringList()
        << QByteArrayList{"15/00/15/01/2027=NCall Bob"} << QString();
    // A Windows zone name is read as the zone database's zone of that name: UTC+5 all year.
    QTest::newRow("a Windows zone name")
        << event("DTSTART;TZID=\"Ekaterinburg Standard Time\":20270115T090000\r\nSUMMARY:Call Olga\r\n") << 1 << 0
        << QStringList() << QByteArrayList{"05/00/15/01/2027=NCall Olga"} << QString();
    // An all-day event is put at 09:00 on its date and counts as expanded, not imported.
    QTest::newRow("all day at nine")
        << event("DTSTART;VALUE=DATE:20270104\r\nSUMMARY:Holiday\r\n") << 0 << 1 << QStringList()
        << QByteArrayList{"09/00/04/01/2027=NHoliday"} << QString();
    // COUNT=3 gives three daily records. The confirm property turns the letter into R.
    QTest::newRow("count of three")
        << event("DTSTART:20270105T080000\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Pills\r\nX-VOCADIA-CONFIRM:TRUE\r\n")
        << 0 << 3 << QStringList()
        << QByteArrayList{"08/00/05/01/2027=RPills", "08/00/06/01/2027=RPills", "08/00/07/01/2027=RPills"} << QString();
    // Weekly from 6 January up to 20 January gives the 6th, 13th and 20th. EXDATE removes the
    // 13th, which leaves two.
    QTest::newRow("until and exdate")
        << event("DTSTART:20270106T080000\r\nRRULE:FREQ=WEEKLY;UNTIL=20270120T235959Z\r\nEXDATE:20270113T080000\r\nSUMMARY:Gym\r\n")
        << 0 << 2 << QStringList() << QByteArrayList{"08/00/06/01/2027=NGym", "08/00/20/01/2027=NGym"} << QString();
    // 29 February 2028 lies within the year; the rule's other years do not.
    QTest::newRow("leap day yearly from the past, by BYMONTHDAY")
        << event("DTSTART:20240229T120000\r\nRRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29\r\nSUMMARY:Leap\r\n") << 0 << 0
        << QStringList{"no date in the next 365 days"} << QByteArrayList() << QString();
    // A to-do with a due time becomes one record at that time.
    QTest::newRow("to-do with a due time")
        << ("BEGIN:VTODO\r\n" + stamp + "DUE:20270110T170000\r\nSUMMARY:Tax return\r\nEND:VTODO\r\n") << 0 << 1
        << QStringList() << QByteArrayList{"17/00/10/01/2027=NTax return"} << QString();
    // Three skips in file order: the to-do without a due time, the journal, and the one-off before
    // "now".
    QTest::newRow("to-do without one, journal, past one-off")
        << ("BEGIN:VTODO\r\n" + stamp + "SUMMARY:Someday\r\nEND:VTODO\r\nBEGIN:VJOURNAL\r\n" + stamp
            + "SUMMARY:Diary\r\nEND:VJOURNAL\r\n" + event("DTSTART:20261201T100000\r\nSUMMARY:Gone\r\n"))
        << 0 << 0 << QStringList{"without a due time", "only events", "in the past"} << QByteArrayList() << QString();
    // Began on a Thursday in December: kept from its next Thursday on.
    QTest::newRow("weekly from the past moves forward")
        << event("DTSTART:20261203T100000\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Choir\r\n") << 1 << 0 << QStringList()
        << QByteArrayList{"10/00/07/01/2027=ZChoir"} << QString();
    // The first Pills date, 07:30 on 5 January, meets the alarm the store already holds and is
    // skipped. Its second date is still added, and "Other" imports as a single record.
    QTest::newRow("occupied minute kept")
        << event("DTSTART:20270105T073000\r\nRRULE:FREQ=DAILY;COUNT=2\r\nSUMMARY:Pills\r\n")
            + event("DTSTART:20270301T080000\r\nSUMMARY:Other\r\n")
        << 1 << 1 << QStringList{"already holds"} << QByteArrayList{"07/30/05/01/2027=NAlready here", "07/30/06/01/2027=NPills", "08/00/01/03/2027=NOther"}
        << QString();
    // Two events at the same minute: the first one is kept, and the second is skipped as occupied.
    QTest::newRow("two events of the file at one minute")
        << event("DTSTART:20270301T090000\r\nSUMMARY:First\r\n") + event("DTSTART:20270301T090000\r\nSUMMARY:Second\r\n")
        << 1 << 0 << QStringList{"already holds"} << QByteArrayList{"09/00/01/03/2027=NFirst"} << QString();
    // Expansion stops at 1000 records and says so. Only the first of them is checked by its line.
    QTest::newRow("every minute is capped")
        << event("DTSTART:20270105T080000\r\nRRULE:FREQ=MINUTELY;COUNT=5000\r\nSUMMARY:Tick\r\n") << 0 << 1000
        << QStringList{"first 1000"} << QByteArrayList{"08/00/05/01/2027=NTick"} << QString();
    // One bad event costs only itself: it is named with its line, the others are imported.
    QTest::newRow("damaged date passes over its event")
        << event("DTSTART:2027013X\r\nSUMMARY:Bad\r\n") + event("DTSTART:20270130T100000\r\nSUMMARY:Good\r\n") << 1 << 0
        << QStringList{"line 7 holds no valid date"} << QByteArrayList{"10/00/30/01/2027=NGood"} << QString();
    // An event with no END is skipped, not failed: the file as a whole still imports.
    QTest::newRow("unclosed event")
        << QByteArray("BEGIN:VEVENT\r\n" + stamp + "DTSTART:20270130T100000\r\n") << 0 << 0
        << QStringList{"never closed"} << QByteArrayList() << QString();
    // Rules that never or rarely match end at once instead of searching for centuries;
    // the start itself is always the first occurrence.
    QTest::newRow("every minute of 30 February")
        << event("DTSTART:20270105T080000\r\nRRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30\r\nSUMMARY:Never\r\n") << 0 << 1
        << QStringList() << QByteArrayList{"08/00/05/01/2027=NNever"} << QString();
    // Like the minutely row: no second ever matches, so only the start itself is kept.
    QTest::newRow("every second of 30 February")
        << event("DTSTART:20270105T080000\r\nRRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\nSUMMARY:Never\r\n") << 0 << 1
        << QStringList() << QByteArrayList{"08/00/05/01/2027=NNever"} << QString();
    // The start is counted, and then 09:00 and 17:00 on 31 January: three records.
    QTest::newRow("hourly on 31 January at two hours")
        << event("DTSTART:20270105T080000\r\nRRULE:FREQ=HOURLY;BYMONTH=1;BYMONTHDAY=31;BYHOUR=9,17\r\nSUMMARY:Rare\r\n") << 0 << 3
        << QStringList() << QByteArrayList{"09/00/31/01/2027=NRare", "17/00/31/01/2027=NRare"} << QString();
    // Starts on Sunday 3 January at 10:00. Half-hour steps limited to hour 10 on Sundays give
    // 10:00 and 10:30 on the 3rd and the 10th, which is COUNT=4.
    QTest::newRow("every half hour on Sunday mornings, four times")
        << event("DTSTART:20270103T100000\r\nRRULE:FREQ=MINUTELY;INTERVAL=30;BYDAY=SU;BYHOUR=10;COUNT=4\r\nSUMMARY:Bells\r\n")
        << 0 << 4 << QStringList()
        << QByteArrayList{"10/00/03/01/2027=NBells", "10/30/03/01/2027=NBells", "10/00/10/01/2027=NBells", "10/30/10/01/2027=NBells"}
        << QString();
    // Capped at 1000 like the minutely row. Only the line of the first minute is checked.
    QTest::newRow("every second of January is cut")
        << event("DTSTART:20270105T080000\r\nRRULE:FREQ=SECONDLY;BYMONTH=1\r\nSUMMARY:Noise\r\n") << 0 << 1000
        << QStringList{"first 1000"} << QByteArrayList{"08/00/05/01/2027=NNoise"} << QString();
    // An empty body makes the test feed an HTML sign-in page instead. The import must fail as a
    // whole and leave data.ini byte for byte.
    QTest::newRow("not a calendar")
        << QByteArray() << 0 << 0 << QStringList() << QByteArrayList() << QStringLiteral("not a calendar");
}

void tst_calendars::importSummary()
{
    QFETCH(QByteArray, body);
    QFETCH(int, imported);
    QFETCH(int, expanded);
    QFETCH(QStringList, skipped);
    QFETCH(QByteArrayList, lines);
    QFETCH(QString, failure);

    const QString data = m_dir.filePath(QStringLiteral("data.ini"));
    // The store's one alarm at 07:30 on 5 January is the minute the "occupied minute kept" row
    // runs into.
    const QByteArray before = "[alarms]\r\n07/30/05/01/2027=NAlready here\r\n";
    QVERIFY(writeFile(data, before));
    const QDateTime now(QDate(2027, 1, 1), QTime(10, 0));
    // "now" decides what lies in the past and where the year ahead ends.
    const ImportReport report = importCalendar(body.isEmpty() ? QByteArray("<html><body>Sign in</body></html>") : wrap(body), data, now);

    if (!failure.isEmpty()) {
        QVERIFY(report.failed);
        QVERIFY2(report.summary().contains(failure), qPrintable(report.summary()));
        QVERIFY(report.summary().contains(u"Nothing was imported"));
        QCOMPARE(readFile(data), before);
        return;
    }
    QVERIFY2(!report.failed, qPrintable(report.summary()));
    QCOMPARE(report.imported, imported);
    QCOMPARE(report.expanded, expanded);
    QCOMPARE(report.skipped.size(), skipped.size());
    for (int i = 0; i < skipped.size(); ++i)
        QVERIFY2(report.skipped[i].reason.contains(skipped[i]), qPrintable(report.skipped[i].reason));
    const QByteArray after = readFile(data);
    // New records are only appended after the content that was already there.
    QVERIFY(after.startsWith(before)); // nothing that was there is overwritten
    for (const QByteArray &line : lines)
        QVERIFY2(after.contains(line + "\r\n"), after.constData());
    // The section line and the alarm already there account for two CRLFs, and each added record
    // adds one more. For example, 1 imported plus 1 expanded gives 4 line ends.
    QCOMPARE(after.count("\r\n") - 2, imported + expanded);
    QVERIFY(report.summary().contains(QStringLiteral("Imported: %1\n").arg(imported)));
}

void tst_calendars::workAllowanceIsTheFiles_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("allowance");
    QTest::addColumn<int>("records");
    QTest::addColumn<QStringList>("skipped"); // a part of each skipped reason, in order

    // Each event gets its own UID, given by the caller.
    const auto event = [](const QByteArray &uid, const QByteArray &lines) {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n";
    };
    // Some 9,900 steps from 2000 to the year ahead, then 365 dates in it.
    const QByteArray daily = "DTSTART:20000101T080000\r\nRRULE:FREQ=DAILY;COUNT=20000\r\nSUMMARY:Pills\r\n";
    // One event alone fits in 25,000 steps: about 9,900 to reach the year ahead plus 365 dates.
    QTest::newRow("one such event") << event("a", daily) << qint64(25'000) << 365 << QStringList();
    // Each daily needs about 10,265 steps, so two fit in 25,000 (20,530) and the third is skipped:
    // 730 records.
    QTest::newRow("three share the file's allowance")
        << event("a", daily) + event("b", daily) + event("c", daily) << qint64(25'000) << 730
        << QStringList{"the repeat rules of the file take too long to work out"};
    // What is left of it still serves an event that needs no work.
    QTest::newRow("a one-off after the allowance is spent")
        << event("a", daily) + event("b", daily) + event("c", daily)
            + event("d", "DTSTART:20270301T080000\r\nSUMMARY:Dentist\r\n")
        << qint64(25'000) << 731 << QStringList{"the repeat rules of the file take too long to work out"};
    // The next date of a plain hourly from long ago is not found in time: it is not "in the past".
    QTest::newRow("a plain repeat whose next date takes too long")
        << event("a", "DTSTART:20000101T080000\r\nRRULE:FREQ=HOURLY\r\nSUMMARY:Tick\r\n") << qint64(10'000) << 0
        << QStringList{"too long to work out"};
}

void tst_calendars::workAllowanceIsTheFiles()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, allowance);
    QFETCH(int, records);
    QFETCH(QStringList, skipped);
    // planImport works out records and skips without writing any file. Its third argument is the
    // step allowance for the whole file.
    const ImportPlan plan = planImport(wrap(body), QDateTime(QDate(2027, 1, 1), QTime(10, 0)), allowance);
    QCOMPARE(plan.records.size(), records);
    QStringList reasons;
    for (const Skipped &s : plan.skipped)
        reasons << s.reason;
    QCOMPARE(reasons.size(), skipped.size());
    for (int i = 0; i < skipped.size(); ++i)
        QVERIFY2(reasons[i].contains(skipped[i]), qPrintable(reasons[i]));
}

void tst_calendars::realWorldFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("zone");         // the user's time zone
    QTest::addColumn<QByteArrayList>("present");  // lines data.ini holds afterwards
    QTest::addColumn<QByteArrayList>("absent");   // minutes that must hold nothing
    QTest::addColumn<QStringList>("report");      // parts of the summary

    QTest::newRow("web export with empty values, blank lines, a broken line and a broken event")
        << "web_export_empty_values.ics" << QByteArray("Europe/Berlin")
        << QByteArrayList{"18/00/15/01/2027=NParents' evening", "09/00/20/01/2027=NSwimming lessons sign-up Bring the blue folder"}
        << QByteArrayList()
        << QStringList{"Imported: 2\n", "the VEVENT at line 56: line 57 holds no valid date or time",
                       "Passed over: 1 unreadable line(s), the first at line 52"};
    // 14:00 UTC weekly is 15:00 in Berlin's winter and 16:00 in its summer.
    QTest::newRow("a UTC weekly seen from Berlin")
        << "zone_crossing_weekly.ics" << QByteArray("Europe/Berlin")
        << QByteArrayList{"15/00/07/01/2027=NRelease call", "15/00/25/03/2027=NRelease call", "16/00/01/04/2027=NRelease call",
                          "15/00/04/11/2027=NRelease call", "10/00/04/01/2027=ZZurich sync"}
        << QByteArrayList{"15/00/01/04/2027"} << QStringList{"Imported: 1\n", "Expanded: 1 event(s)"};
    // New York puts its clocks on two weeks before Zurich: 10:00 there is 05:00 here meanwhile.
    QTest::newRow("a Zurich weekly seen from New York")
        << "zone_crossing_weekly.ics" << QByteArray("America/New_York")
        << QByteArrayList{"04/00/04/01/2027=NZurich sync", "05/00/15/03/2027=NZurich sync", "05/00/22/03/2027=NZurich sync",
                          "04/00/29/03/2027=NZurich sync", "09/00/07/01/2027=NRelease call", "10/00/18/03/2027=NRelease call"}
        << QByteArrayList{"04/00/15/03/2027"} << QStringList{"Imported: 0\n", "Expanded: 2 event(s)"};
    // A weekly on Mondays at 10:00 Berlin time, one repeat moved to 15:00, one cancelled, one
    // left out, and an extra date given in Tokyo time (18:00 there is 10:00 in Berlin).
    QTest::newRow("a moved, a cancelled, a left-out and an extra repeat")
        << "moved_occurrence.ics" << QByteArray("Europe/Berlin")
        << QByteArrayList{"10/00/11/01/2027=NProject review", "15/00/18/01/2027=NProject review", "10/00/25/01/2027=NProject review",
                          "10/00/08/02/2027=NProject review", "10/00/24/02/2027=NProject review"}
        << QByteArrayList{"10/00/18/01/2027", "10/00/01/02/2027", "10/00/22/02/2027", "18/00/24/02/2027"}
        << QStringList{"Imported: 1\n", "Expanded: 1 event(s)", "Skipped: 0"};
    // The same seen from New York, six hours behind: every date given with a zone is found
    // at its own minute there, not at the wall-clock time it is written with.
    QTest::newRow("the same repeats seen from New York")
        << "moved_occurrence.ics" << QByteArray("America/New_York")
        << QByteArrayList{"04/00/11/01/2027=NProject review", "09/00/18/01/2027=NProject review", "04/00/25/01/2027=NProject review",
                          "04/00/08/02/2027=NProject review", "04/00/24/02/2027=NProject review"}
        << QByteArrayList{"04/00/18/01/2027", "04/00/01/02/2027", "04/00/22/02/2027", "12/00/24/02/2027"}
        << QStringList{"Imported: 1\n", "Expanded: 1 event(s)", "Skipped: 0"};
    // Three events import, and the summary names the zone it cannot place. The 10:00 minute on 18
    // January must stay empty.
    QTest::newRow("Windows zone names, one unknown")
        << "windows_zone_names.ics" << QByteArray("Europe/London")
        << QByteArrayList{"09/00/18/01/2027=NBudget meeting", "08/00/19/01/2027=NCall the Osaka office", "09/00/20/01/2027=NRover check"}
        << QByteArrayList{"10/00/18/01/2027"} << QStringList{"Imported: 3\n", "\"Olympus Mons Time\" is unknown"};
}

void tst_calendars::realWorldFiles()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, zone);
    QFETCH(QByteArrayList, present);
    QFETCH(QByteArrayList, absent);
    QFETCH(QStringList, report);
    // TZ becomes the row's user zone for the import, and is set back to Berlin before any QVERIFY
    // can return.
    qputenv("TZ", zone);
    tzset();
    const QString data = m_dir.filePath(QStringLiteral("real.ini"));
    // Removed so each row starts without a data file, and the import creates it.
    QFile::remove(data);
    const ImportReport result = importFile(QStringLiteral(FIXTURES "/") + file, data, QDateTime(QDate(2027, 1, 1), QTime(10, 0)));
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QVERIFY2(!result.failed, qPrintable(result.summary()));
    const QByteArray after = readFile(data);
    for (const QByteArray &line : present)
        QVERIFY2(after.contains(line + "\r\n"), after.constData());
    for (const QByteArray &key : absent)
        QVERIFY2(!after.contains("\n" + key + "="), after.constData());
    for (const QString &part : report)
        QVERIFY2(result.summary().contains(part), qPrintable(result.summary()));
}

void tst_calendars::exportReadsBackElsewhere()
{
    const QString data = m_dir.filePath(QStringLiteral("export.ini"));
    // Two lines have no known letter, "n" and "?", so only the other three are exported.
    QVERIFY(writeFile(data, "[alarms]\r\n14/30/31/01/2027=CPay the rent}\r\n09/00/01/01/2027=nothing\r\n"
                            "23/59/31/12/2026=NNew year, almost; \"quoted\"\r\n08/15/29/02/2028=IQuarterly\r\n"
                            "07/00/01/03/2027=?unknown letter\r\n"));
    const QString ics = m_dir.filePath(QStringLiteral("out.ics"));
    const ExportResult result = exportFile(ics, data, QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    QVERIFY2(result.ok, qPrintable(result.failure));
    QCOMPARE(result.count, 3);
    // The user's appointments are readable by the user only, whatever the umask.
    QCOMPARE(QFile::permissions(ics), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    // libical reads every event back to the same record.
    const Component calendar = parse(readFile(ics));
    QStringList back;
    // Walks every VEVENT, in the order the export wrote them.
    for (icalcomponent *e = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
        const auto r = recordFor(e);
        QVERIFY(r);
        back << r->key + u'=' + r->value();
    }
    // The same keys and values as the store, in its order. The mark "}" and the quotes survive the
    // trip.
    QCOMPARE(back, (QStringList{"14/30/31/01/2027=CPay the rent}", "23/59/31/12/2026=NNew year, almost; \"quoted\"",
                                "08/15/29/02/2028=IQuarterly"}));

    // Python's icalendar, another reader, sees the same times, repeats, alarms and texts.
    const QString script = QStringLiteral(
        "import sys, icalendar\n"
        "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
        "for e in cal.walk('VEVENT'):\n"
        "    rr = e.get('RRULE')\n"
        "    rule = ';'.join('%s=%s' % (k, ','.join(str(x) for x in v)) for k, v in rr.items()) if rr else '-'\n"
        "    alarms = ','.join(str(a.get('TRIGGER').dt) for a in e.walk('VALARM'))\n"
        "    print('%s|%s|%s|%s|%s' % (e.decoded('DTSTART').strftime('%Y-%m-%d %H:%M'), rule, e.get('X-VOCADIA-CONFIRM', '-'), alarms, e.get('SUMMARY')))\n");
    // The script gets the file path as sys.argv[1] and prints one line per event: start, rule,
    // confirm flag, alarm triggers and summary.
    QProcess python;
    // Debian's own Python, which holds the python3-icalendar package.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, ics});
    // Allows up to 60 seconds. A non-zero exit shows Python's error output in the failure message.
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    // Python shows the mark as two alarms and not in the summary. The quarterly record reads as
    // monthly with interval 3, and 29 February 2028 comes through unchanged.
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
             (QStringList{"2027-01-31 14:30|FREQ=MONTHLY|TRUE|-7 days, 0:00:00,-3 days, 0:00:00|Pay the rent",
                          "2026-12-31 23:59|-|-||New year, almost; \"quoted\"",
                          "2028-02-29 08:15|FREQ=MONTHLY;INTERVAL=3|-||Quarterly"}));
}

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_calendars)
#include "tst_calendars.moc"
