// A click on a day of the calendar: what is said about that day's appointments, what is
// offered, and the Appointment Manager opened on the day.
#include "app/application.h"
#include "boxanswerer.h"
#include "face/calendarmod.h"
#include "manager/frm_set.h"
#include "settings/clock.h"
#include "settings/paths.h"
#include "testhome.h"

#include <QCalendarWidget>
#include <QDir>
#include <QScreen>
#include <QFile>
#include <QtTest>

using Buttons = QList<QMessageBox::StandardButton>;
// Registers the button list as a metatype so that a QTest data column can hold it; QFETCH needs
// one for each column type.
Q_DECLARE_METATYPE(Buttons)

class tst_showday : public QObject {
    Q_OBJECT
    TestHome m_home;
    Application *m_main = nullptr;

private slots:
    void init()
    {
        // The home is cleared before the Application is built, so no data file from an earlier row
        // is there when a row without one runs.
        m_home.clear();
        // Today is Saturday 12 December 2026.
        Clock::setNow(QDateTime(QDate(2026, 12, 12), QTime(9, 0, 0)));
        // Built after Clock::setNow, so the fixed Saturday is already in place when the
        // Application exists.
        m_main = new Application;
    }
    void cleanup()
    {
        // A Yes to the offer leaves the Appointment Manager open after showday returns. Deleting
        // it here lets the next row's check of frm_set::instance() start from none.
        delete frm_set::instance();
        // Objects queued with deleteLater are destroyed now, before the Application goes, rather
        // than at some later turn of an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete m_main;
        Clock::reset();
    }

    void showday_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QStringList>("file"); // empty: no data file
        QTest::addColumn<Buttons>("answers");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QDate>("managerOn"); // null: the manager stays closed

        // Keys read hour/minute/day/month/year. On day 20 only Dentist and Lunch count: the 2025
        // and November records share the day number only, and the one whose value is "nothing" is
        // not counted. Day 5 and day 14 hold one record each, and day 25 holds none.
        const QStringList records{"[alarms]",
                                  "08/00/20/12/2026=NDentist",
                                  "09/00/20/12/2025=NLast year",
                                  "10/00/20/11/2026=NLast month",
                                  "11/00/20/12/2026=nothing",
                                  "12/30/20/12/2026=TLunch}",
                                  "07/00/05/12/2026=NBins",
                                  "07/00/14/12/2026=NGym"};
        // Each expected box is its caption and its text joined by a bar.
        const QString attention = QStringLiteral(
            "Attention!|You don`t have any appointments set for this date, do you want to set one now?");
        const QString wouldYou = QStringLiteral("Would you?|Would you like to make an appointment for this date?");

        // The mark decides: the file is not even read.
        QTest::newRow("future day without a mark, Yes") << 14 << false << records << Buttons{QMessageBox::Yes}
                                                        << QStringList{attention} << QDate(2026, 12, 14);
        // Today counts with the days ahead: unmarked, it gets the same offer as day 14, while an
        // unmarked past day such as day 3 gets no box at all.
        QTest::newRow("today without a mark, No") << 12 << false << QStringList{} << Buttons{QMessageBox::No}
                                                  << QStringList{attention} << QDate();
        // The two records' kind letter and trailing brace are gone from the list ("TLunch}" reads
        // "Lunch"), and the count question says "message(s)" without a question mark. After a
        // look, no offer follows even on this future day.
        QTest::newRow("two on a marked day, look")
            << 20 << true << records << Buttons{QMessageBox::Yes}
            << QStringList{"Messages!|You have 2 message(s) set for day 20. Would you like to have a quick look at them",
                           "Vocadia|Message 1 reads:  Dentist\nMessage 2 reads:  Lunch"}
            << QDate();
        // A single record gets the singular question. Declining the look on a future day leads to
        // the offer, and Yes opens the manager on that day.
        QTest::newRow("one on a future day, no look, make one")
            << 14 << true << records << Buttons{QMessageBox::No, QMessageBox::Yes}
            << QStringList{"Messages!|You have 1 message set for day 14. Would you like to have a quick look at it?",
                           wouldYou}
            << QDate(2026, 12, 14);
        // For a past day the mark is not consulted: day 5 is unmarked, yet its record is found.
        // After No, nothing is offered, since the day is gone.
        QTest::newRow("one on a past day, no look")
            << 5 << false << records << Buttons{QMessageBox::No}
            << QStringList{"Messages!|You have 1 message set for day 5. Would you like to have a quick look at it?"}
            << QDate();
        QTest::newRow("past day without appointments") << 3 << false << records << Buttons{} << QStringList{} << QDate();
        // Day 25 lies ahead and is marked, yet with no record on it nothing is said and nothing is
        // offered.
        QTest::newRow("marked day whose records were deleted")
            << 25 << true << records << Buttons{} << QStringList{} << QDate();
        // No file yet means no appointments, not a broken file.
        QTest::newRow("past day, no data file yet") << 3 << false << QStringList{} << Buttons{} << QStringList{} << QDate();
    }

    void showday()
    {
        QFETCH(int, day);
        QFETCH(bool, marked);
        QFETCH(QStringList, file);
        QFETCH(Buttons, answers);
        QFETCH(QStringList, boxes);
        QFETCH(QDate, managerOn);
        // An empty list means the row has no data file, and the program folder is not created
        // either.
        if (!file.isEmpty()) {
            QDir().mkpath(Paths::programFolder());
            QFile f(Paths::dataFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Records are joined with CRLF, and one more is added so that the last line ends like
            // the others.
            f.write(file.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        }
        // The answers are used in order, one for each question box that appears.
        BoxAnswerer answerer(answers);
        ::showday(day, marked, m_main->dayInspection());
        QCOMPARE(answerer.seen, boxes);
        frm_set *manager = frm_set::instance();
        // A manager exists exactly when the row expects a date, and then its calendar must show
        // that date.
        QCOMPARE(manager != nullptr, managerOn.isValid());
        if (manager)
            QCOMPARE(manager->cal->selectedDate(), managerOn);
    }

    // A long message made the list box taller than the screen, its OK out of reach.
    void longMessageListFitsTheScreen()
    {
        QString message;
        // The sentence is repeated until the text passes 6000 characters; trimming drops the final
        // space.
        while (message.size() < 6000)
            message += QStringLiteral("Bring the papers for the tax office and ask about the garden. ");
        message = message.trimmed();
        QDir().mkpath(Paths::programFolder());
        QFile f(Paths::dataFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[alarms]\r\n08/00/20/12/2026=N" + message.toUtf8() + "\r\n");
        f.close();
        BoxAnswerer answerer({QMessageBox::Yes});
        QRect listBox, okButton;
        // The hook runs while each box still waits. The question box returns early, and the list
        // box is measured while it is on screen, before its OK closes it.
        answerer.whileWaiting = [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box->windowTitle() != QLatin1String("Vocadia"))
                return;
            listBox = box->frameGeometry();
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            // The OK button's top-left corner is mapped to global coordinates, so its rectangle
            // can be compared with the screen.
            okButton = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        };
        ::showday(20, true, m_main->dayInspection());
        // Index 1 is the list box, after the question. value() yields an empty string if only one
        // box appeared, so the comparison fails without going out of range.
        QCOMPARE(answerer.texts.value(1), QStringLiteral("Message 1 reads:  ") + message);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.contains(listBox), qPrintable(QStringLiteral("%1 px tall").arg(listBox.height())));
        QVERIFY(screen.contains(okButton));
    }

    void unreadableFileIsReported()
    {
        // A folder where the file should be: every try to read it fails.
        QVERIFY(QDir().mkpath(Paths::dataFile()));
        // No question comes before the error; only the report box is expected.
        BoxAnswerer answerer;
        ::showday(3, false, m_main->dayInspection());
        QCOMPARE(answerer.seen,
                 QStringList{"Vocadia|I am having trouble openening your data file, I have tried 10 times. You need to re start Vocadia"});
    }
};

QTEST_MAIN(tst_showday)
#include "tst_showday.moc"
