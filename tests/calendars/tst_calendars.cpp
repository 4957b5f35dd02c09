// The record <-> iCalendar mapping, import and export.
#include "calendars/mapping.h"

#include <QTest>

#include <ctime>

using namespace Calendars;

namespace {

Component parse(const QByteArray &text)
{
    return Component(icalparser_parse_string(text.constData()));
}

icalcomponent *firstEvent(icalcomponent *calendar)
{
    return icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
}

QByteArray wrap(const QByteArray &body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

} // namespace

class tst_calendars : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A zone with daylight saving, so conversions are not accidentally right in UTC.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void roundTrip_data();
    void roundTrip();
    void zonesOnImport_data();
    void zonesOnImport();
    void shapeOfForeignEvents_data();
    void shapeOfForeignEvents();
};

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
        case Alarms::Repeat::Quarterly: rrule = QStringLiteral("FREQ=MONTHLY;INTERVAL=3"); break;
        case Alarms::Repeat::Yearly: rrule = QStringLiteral("FREQ=YEARLY"); break;
        }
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
    const auto record = Alarms::AlarmRecord::fromKeyValue(key, Alarms::composeValue(letter, QStringLiteral("Pay the rent, now; really"), early));
    QVERIFY(record);

    const QByteArray text = calendarText({*record}, QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    QVERIFY(text.contains("DTSTART:20270331T143000\r\n"));
    QCOMPARE(text.contains("RRULE:"), !rrule.isEmpty());
    if (!rrule.isEmpty())
        QVERIFY2(text.contains("RRULE:" + rrule.toLatin1() + "\r\n"), text.constData());
    QCOMPARE(text.contains("X-VOCADIA-CONFIRM:TRUE\r\n"), Alarms::codeFor(letter)->confirm);
    QCOMPARE(text.count("BEGIN:VALARM"), early ? 2 : 0);
    QCOMPARE(text.contains("TRIGGER:-P7D"), early);
    QCOMPARE(text.contains("TRIGGER:-P3D"), early);

    const Component calendar = parse(text);
    QVERIFY(calendar);
    const auto back = recordFor(firstEvent(calendar.get()));
    QVERIFY(back);
    QCOMPARE(back->key, record->key);
    QCOMPARE(back->value(), record->value());
}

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
    const QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Office Time\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                            "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0400\r\nTZNAME:OT\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    const Component calendar = parse(wrap(zone + "BEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20260101T000000Z\r\n" + body
                                          + "SUMMARY:Call\r\nEND:VEVENT\r\n"));
    const auto record = recordFor(firstEvent(calendar.get()));
    QVERIFY(record);
    QCOMPARE(record->key, (Alarms::Due{local.time().hour(), local.time().minute(), local.date()}.key()));
    QCOMPARE(record->value(), QStringLiteral("NCall"));
}

void tst_calendars::shapeOfForeignEvents_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("value");     // the record's value when it maps exactly
    QTest::addColumn<QString>("notExact");  // otherwise the reason, in part

    const QByteArray start = "DTSTART:20270104T100000\r\nSUMMARY:Team\r\n"; // a Monday
    QTest::newRow("description appended") << QByteArray(start + "DESCRIPTION:room 4,\\n second floor\r\n")
                                          << QStringLiteral("NTeam room 4, second floor") << QString();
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

QTEST_GUILESS_MAIN(tst_calendars)
#include "tst_calendars.moc"
