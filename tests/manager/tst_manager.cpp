// The Appointment Manager: its list, preview, saving and deleting, on a real data.ini.
#include "app/application.h"
#include "face/frm_main.h"
#include "manager/appointmentmanager.h"
#include "boxanswerer.h"
#include "manager/frm_set.h"
#include "manager/listcombo.h"
#include "settings/clock.h"
#include "settings/paths.h"
#include "settings/settings.h"
#include "store/inifuncs.h"
#include "testhome.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QAbstractItemView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

using Buttons = QList<QMessageBox::StandardButton>;
// Registers the list of buttons as a metatype so that QTest::addColumn<Buttons> and QFETCH can
// carry the sequence of answers that saveQuestions hands to its BoxAnswerer.
Q_DECLARE_METATYPE(Buttons)

class tst_manager : public QObject {
    Q_OBJECT
    TestHome m_home;
    // Created anew in init and deleted in cleanup, so each test row starts with its own
    // Application and none inherits windows or state from the row before.
    Application *m_main = nullptr;

    // Returns the whole data file as text, or an empty string when it cannot be opened. A missing
    // file and a folder at that path both read as empty, which is why the refusal tests compare
    // against a snapshot taken before the action.
    static QString dataText()
    {
        QFile f(Paths::dataFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Joins the given lines with CRLF and ends the file with one more CRLF. That is the same
    // layout saveQuestions and pageFlipMovesTheSelection expect the program's own writes to
    // produce, so whole-file comparisons line up. The folder is created first because init clears
    // the test home.
    static void writeData(const QStringList &lines)
    {
        QDir().mkpath(Paths::programFolder());
        QFile f(Paths::dataFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    }
    // Reads one key of the [alarms] section and falls back to "nothing". A key that was never
    // written therefore reads the same as a record that has been retired.
    static QString stored(const QString &key)
    {
        return GetINI(Paths::dataFile(), QStringLiteral("alarms"), key, QStringLiteral("nothing"));
    }
    // Asks the manager to show the Appointment Manager and returns the single frm_set instance,
    // which the tests later compare by address.
    frm_set *open()
    {
        m_main->manager()->showAppointmentManager();
        return frm_set::instance();
    }
    // Delivers the pending DeferredDelete events, so windows released with deleteLater are
    // actually destroyed. Without it, a QPointer to a closed window would still be non-null and
    // frm_set::instance() could still return it.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private slots:
    // Runs before every test row. The home is wiped so that no data.ini or setting carries over,
    // and the clock is pinned before the Application exists.
    void init()
    {
        m_home.clear();
        // Saturday 12 December 2026, 10:58.
        Clock::setNow(QDateTime(QDate(2026, 12, 12), QTime(10, 58, 0)));
        // Built after the clock is pinned, so anything the Application reads from Clock during
        // construction already sees 10:58 on 12 December 2026.
        m_main = new Application;
    }
    // Tear-down order: the manager window is deleted and its deferred deletes are flushed, then
    // the Application is deleted, and only then is the real clock restored.
    void cleanup()
    {
        // When no manager window is open, instance() is null and deleting it does nothing.
        delete frm_set::instance();
        settle();
        delete m_main;
        m_main = nullptr;
        Clock::reset();
    }

    // Each row gives the pinned time, the expected hour, minute and half-day boxes, an optional
    // stored spkhelp value and the expected help box. The help box is ticked for "off" and "odd",
    // and unticked for "on" or when nothing is stored.
    void opens_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("half");
        QTest::addColumn<QString>("spkhelp"); // empty: never stored
        QTest::addColumn<bool>("helpBoxChecked");

        // The minute goes up to the next multiple of five; past 55 it is "00", hour unchanged.
        QTest::newRow("10:58 keeps the hour") << QTime(10, 58) << "10" << "00" << "am" << "" << false;
        // At 14:37 the next multiple of five is 40, and hour 14 is shown as 02 with pm.
        QTest::newRow("14:37 afternoon") << QTime(14, 37) << "02" << "40" << "pm" << "on" << false;
        // The rounding is strictly upward: 14:35, already a multiple of five, still becomes 40.
        QTest::newRow("on a multiple of five moves on") << QTime(14, 35) << "02" << "40" << "pm" << "off" << true;
        // At 23:59 the minute wraps to 00 while the hour box keeps 11 pm. It does not roll over to
        // 12 am.
        QTest::newRow("59 stays in the hour") << QTime(23, 59) << "11" << "00" << "pm" << "" << false;
        // Hour 0 is shown as 12 am, and minute 0 moves on to 05.
        QTest::newRow("midnight") << QTime(0, 0) << "12" << "05" << "am" << "odd" << true;
        // Hour 12 stays 12 and is marked pm; minute 3 rounds up to 05.
        QTest::newRow("noon") << QTime(12, 3) << "12" << "05" << "pm" << "" << false;
    }

    // Checks the state of a freshly opened window, then checks that a second open request returns
    // the same window instead of creating a new one.
    void opens()
    {
        QFETCH(QTime, now);
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QString, half);
        QFETCH(QString, spkhelp);
        QFETCH(bool, helpBoxChecked);
        // This date replaces init's December date, so the calendar check at the end tests the
        // pinned date and not a fixed default.
        Clock::setNow(QDateTime(QDate(2026, 2, 27), now));
        // Stored only when the row gives a value, so the empty rows test a key that is absent
        // rather than one holding an empty string.
        if (!spkhelp.isEmpty())
            Settings::save(QStringLiteral("spkhelp"), spkhelp);
        frm_set *w = open();
        QVERIFY(w);
        QCOMPARE(w->com_hr->currentText(), hour);
        QCOMPARE(w->com_min->currentText(), minute);
        QCOMPARE(w->com_am->currentText(), half);
        // A new appointment starts with no repeat selected.
        QCOMPARE(w->com_repeat->currentText(), QStringLiteral("Don`t repeat this message"));
        QCOMPARE(w->chk_help->isChecked(), helpBoxChecked);
        QCOMPARE(w->cal->selectedDate(), QDate(2026, 2, 27));
        // The picker stops at the last day of 2500.
        QCOMPARE(w->cal->maximumDate(), QDate(2500, 12, 31));
        // initialListText() is what the list shows while no record has been chosen. Other tests
        // also use it as the "nothing loaded" state.
        QCOMPARE(w->Combo1->text(), frm_set::initialListText());
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        // A second request brings the same window forward.
        m_main->manager()->showAppointmentManager();
        // Comparing the pointer proves the second request reused the window rather than opening
        // another.
        QCOMPARE(frm_set::instance(), w);
    }

    // Each row pairs the lines of data.ini with the list entries expected, in file order. Each
    // entry has the form "key - At HH:MM, on DD/MM/YYYY, say : message".
    void listShowsLiveRecords_data()
    {
        QTest::addColumn<QStringList>("file");
        QTest::addColumn<QStringList>("list");

        // Dropped: the retired "nothing" line, the blank line, the short and garbage lines, hour
        // 25, and 31 February. Kept: the 1999 record, because past dates still list. The trailing
        // "}" and the leading kind letter are removed from the shown message, and "a=b/c" survives
        // whole because only the first "=" splits key from value.
        QTest::newRow("live, deleted and damaged lines")
            << QStringList{"[alarms]", "14/30/24/12/1999=NDentist", "08/00/01/01/2027=nothing", "", "ab",
                           "garbage line of some length", "25/00/01/01/2027=Nbad hour", "09/05/31/02/2027=Nno such day",
                           "09/05/28/12/2026=YTake the bins out}", "07/00/02/01/2027=Xa=b/c"}
            << QStringList{"14/30/24/12/1999 - At 14:30, on 24/12/1999, say : Dentist",
                           "09/05/28/12/2026 - At 09:05, on 28/12/2026, say : Take the bins out",
                           "07/00/02/01/2027 - At 07:00, on 02/01/2027, say : a=b/c"};
        // A file holding only retired records gives an empty list.
        QTest::newRow("only retired records") << QStringList{"[alarms]", "08/00/01/01/2027=nothing"} << QStringList{};
    }

    void listShowsLiveRecords()
    {
        QFETCH(QStringList, file);
        QFETCH(QStringList, list);
        writeData(file);
        frm_set *w = open();
        QCOMPARE(w->Combo1->items(), list);
        // After opening, the list's text shows its last entry, or the initial text when there are
        // no entries.
        QCOMPARE(w->Combo1->text(), list.isEmpty() ? frm_set::initialListText() : list.last());
    }

    // The file exists but cannot be read. Opening the window reports this once, after retrying.
    void unreadableFileIsReported()
    {
        writeData({QStringLiteral("[alarms]"), QStringLiteral("14/30/24/12/2026=NDentist")});
        // Empty permissions remove every read and write bit for all users.
        QFile::setPermissions(Paths::dataFile(), {});
        // If the file can still be opened, for example by a user who bypasses file permissions,
        // the case cannot be produced, so the test is skipped.
        if (QFile(Paths::dataFile()).open(QIODevice::ReadOnly))
            QSKIP("this user reads any file");
        // Taken from the pinned Clock. The ten-second difference checked below has to come from
        // the program advancing Clock between tries.
        const QDateTime before = Clock::now();
        // With no answers given, the single error box is answered with OK.
        BoxAnswerer boxes;
        frm_set *w = open();
        QCOMPARE(boxes.seen, QStringList{"Vocadia|I can`t seem to open your data file. This error occured in the "
                                         "frm_set module. please email support@vocadia.org with this problem"});
        // Eleven tries, a second apart.
        QCOMPARE(before.secsTo(Clock::now()), 10);
        // After the failure the list stays in its initial, empty state.
        QCOMPARE(w->Combo1->text(), frm_set::initialListText());
    }

    // Each row holds a stored line, the date the picker shows before the preview, and what each
    // control must show afterwards. The warn and confirm boxes are first set to the opposite of
    // the expected values, so a preview that leaves them untouched fails.
    void preview_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QDate>("pickerBefore");
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("half");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("warn");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("repeat");

        // Kind N is no repeat and no confirmation. Hour 14 shows as 02 pm.
        QTest::newRow("afternoon, plain") << "14/30/24/12/2026=NDentist" << QDate(2026, 12, 12) << "02" << "30" << "pm"
                                          << QDate(2026, 12, 24) << "Dentist" << false << false
                                          << "Don`t repeat this message";
        // Kind C is the confirming monthly kind in save_data's table, so the confirm box is
        // ticked. Hour 12 shows as 12 pm.
        QTest::newRow("noon is 12 pm") << "12/00/05/01/2027=CRent" << QDate(2026, 12, 12) << "12" << "00" << "pm"
                                       << QDate(2027, 1, 5) << "Rent" << false << true << "Repeat every month";
        QTest::newRow("midnight is 12 am, early mark") << "00/15/06/01/2027=IBackup}" << QDate(2026, 12, 12) << "12"
                                                       << "15" << "am" << QDate(2027, 1, 6) << "Backup" << true << false
                                                       << "Repeat quarterly (3 months)";
        // Set field by field, 15 April would fail on a picker that shows the 31st.
        QTest::newRow("day the picker's month lacks") << "09/05/15/04/2027=AStretch" << QDate(2026, 12, 31) << "09"
                                                      << "05" << "am" << QDate(2027, 4, 15) << "Stretch" << false
                                                      << true << "Repeat every hour";
        // Before the picker's first date: shown as it is, not as the nearest date it offers.
        QTest::newRow("before the picker's range") << "10/00/24/12/1998=NOld" << QDate(2026, 12, 12) << "10" << "00"
                                                   << "am" << QDate(1998, 12, 24) << "Old" << false << false
                                                   << "Don`t repeat this message";
        // An unknown kind letter falls back to no repeat, with both boxes cleared.
        QTest::newRow("unknown letter") << "18/45/20/12/2026=WOdd" << QDate(2026, 12, 12) << "06" << "45" << "pm"
                                        << QDate(2026, 12, 20) << "Odd" << false << false << "Don`t repeat this message";
    }

    // Fills the controls with values opposite to the expected ones, previews the first list line,
    // and checks that every control was overwritten from the record.
    void preview()
    {
        QFETCH(QString, line);
        QFETCH(QDate, pickerBefore);
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QString, half);
        QFETCH(QDate, date);
        QFETCH(QString, message);
        QFETCH(bool, warn);
        QFETCH(bool, confirm);
        QFETCH(QString, repeat);
        writeData({QStringLiteral("[alarms]"), line});
        frm_set *w = open();
        // Sets the picker's date before the preview. The "day the picker's month lacks" row uses
        // the 31st here, so the preview must set the whole date at once.
        w->cal->setSelectedDate(pickerBefore);
        w->chk_warn->setChecked(!warn);
        w->chk_confirm->setChecked(!confirm);
        // Index 0 is the file's only record. Choosing it runs the same preview a user's click
        // would.
        w->Combo1->choose(0);
        QCOMPARE(w->com_hr->currentText(), hour);
        QCOMPARE(w->com_min->currentText(), minute);
        QCOMPARE(w->com_am->currentText(), half);
        QCOMPARE(w->cal->selectedDate(), date);
        QCOMPARE(w->txt_message->toPlainText(), message);
        QCOMPARE(w->chk_warn->isChecked(), warn);
        QCOMPARE(w->chk_confirm->isChecked(), confirm);
        QCOMPARE(w->com_repeat->currentText(), repeat);
    }

    // Checks that the window can be used without a mouse: picture-only controls carry accessible
    // names, and arrow keys in the list preview records.
    void keyboardAlone()
    {
        writeData({QStringLiteral("[alarms]"), QStringLiteral("14/30/24/12/2026=NDentist"),
                   QStringLiteral("09/00/25/12/2026=TGifts")});
        frm_set *w = open();
        // Controls that show only a picture are named for screen readers.
        for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{w->Picture2, w->Picture3, w->chk_help,
                                                                           w->chk_warn, w->chk_confirm})
            QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->objectName()));
        // The arrow keys in the list preview the line they reach.
        w->Combo1->list()->setFocus();
        // The list opens showing its last entry (Gifts), so one Up reaches the Dentist line and
        // previews it.
        QTest::keyClick(w->Combo1->list(), Qt::Key_Up);
        // The list text, the message and the date all come from the Dentist record, 24 December
        // 2026.
        QVERIFY(w->Combo1->text().startsWith(QLatin1String("14/30/24/12/2026")));
        QCOMPARE(w->txt_message->toPlainText(), QStringLiteral("Dentist"));
        QCOMPARE(w->cal->selectedDate(), QDate(2026, 12, 24));
    }

    // Choosing a list line whose record has since become "nothing" must leave the window exactly
    // as it was.
    void previewOfNoRecordChangesNothing()
    {
        writeData({QStringLiteral("[alarms]"), QStringLiteral("14/30/24/12/2026=NDentist")});
        frm_set *w = open();
        // The line was deleted by someone else since the list was read.
        WriteINI(Paths::dataFile(), QStringLiteral("alarms"), QStringLiteral("14/30/24/12/2026"), QStringLiteral("nothing"));
        // Typed text that a preview would overwrite. It survives only if the preview is skipped.
        w->txt_message->setPlainText(QStringLiteral("typed"));
        w->Combo1->choose(0);
        QCOMPARE(w->txt_message->toPlainText(), QStringLiteral("typed"));
        // 12 December 2026 is init's pinned date, still unchanged in the picker.
        QCOMPARE(w->cal->selectedDate(), QDate(2026, 12, 12));
    }

    // Each row gives the controls to set and the key and value expected in [alarms]. Minute 05 and
    // 20 December 2026 are fixed by save itself.
    void save_data()
    {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("half");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("warn");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");

        // "02" with pm becomes hour 14; minute 05 and the date 20/12/2026 complete the key.
        const QString at2pm = QStringLiteral("14/05/20/12/2026");
        // Each repeat choice with its two kind letters: one for a plain record and one when the
        // confirm box is ticked.
        const struct {
            const char *item;
            char plain, confirming;
        } kinds[] = {{"Don`t repeat this message", 'N', 'R'}, {"Repeat every hour", 'H', 'A'},
                     {"Repeat every day", 'T', 'Y'},          {"Repeat every week", 'Z', 'V'},
                     {"Repeat every month", 'X', 'C'},        {"Repeat quarterly (3 months)", 'I', 'Q'},
                     {"Repeat every year", 'L', 'J'}};
        // Seven repeat kinds, each with and without confirmation, give fourteen rows. A confirmed
        // row's name gets the suffix ", confirmed".
        for (const auto &k : kinds) {
            for (bool confirm : {false, true}) {
                const QString letter(QLatin1Char(confirm ? k.confirming : k.plain));
                // Every generated row stores the kind letter followed by "Dentist", with no
                // early-warning mark.
                QTest::addRow("%s%s", k.item, confirm ? ", confirmed" : "")
                    << "02" << "pm" << k.item << confirm << false << at2pm << letter + "Dentist";
            }
        }
        // A ticked early-warning box appends "}" after the message.
        QTest::newRow("early warning mark") << "02" << "pm" << "Don`t repeat this message" << false << true << at2pm
                                            << "NDentist}";
        // 12 am is stored as hour 00, so the key begins "00/05".
        QTest::newRow("12 am is hour 00") << "12" << "am" << "Repeat every day" << false << false
                                          << "00/05/20/12/2026" << "TDentist";
        // 12 pm keeps hour 12. With both boxes ticked, the value is the confirming daily letter Y
        // and ends with "}".
        QTest::newRow("12 pm is hour 12") << "12" << "pm" << "Repeat every day" << true << true
                                          << "12/05/20/12/2026" << "YDentist}";
        // A morning hour is stored unchanged; the plain weekly letter is Z.
        QTest::newRow("morning hour stays") << "09" << "am" << "Repeat every week" << false << false
                                            << "09/05/20/12/2026" << "ZDentist";
    }

    // Saves through a click on the save label, then checks the stored record, the confirmation
    // box, and the window that replaces the old one.
    void save()
    {
        QFETCH(QString, hour);
        QFETCH(QString, half);
        QFETCH(QString, repeat);
        QFETCH(bool, confirm);
        QFETCH(bool, warn);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // A QPointer, because a successful save deletes this window; after settle() it reads null
        // instead of dangling.
        QPointer<frm_set> w = open();
        w->com_hr->setCurrentText(hour);
        w->com_am->setCurrentText(half);
        // Fixing the minute makes the key's second field always 05.
        w->com_min->setCurrentText(QStringLiteral("05"));
        w->cal->setSelectedDate(QDate(2026, 12, 20));
        w->com_repeat->setCurrentText(repeat);
        w->chk_confirm->setChecked(confirm);
        w->chk_warn->setChecked(warn);
        w->txt_message->setPlainText(QStringLiteral("Dentist"));
        BoxAnswerer boxes;
        // The save label reacts to a mouse click. The answerer's timer keeps firing while the
        // modal box waits, and answers it.
        QTest::mouseClick(w->lab_save, Qt::LeftButton);
        // Destroys the old window so that QVERIFY(!w) below can hold.
        settle();
        QCOMPARE(stored(key), value);
        // key.mid(6) is the date and key.left(2) is the hour. For example, "14/05/20/12/2026"
        // gives "20/12/2026 at 14:05".
        QCOMPARE(boxes.seen, QStringList{"Vocadia|Your message has been saved for " + key.mid(6) + " at "
                                         + key.left(2) + ":05"});
        // A fresh window with the new record in its list, and no restart on closing it.
        QVERIFY(!w);
        // Saving opens a fresh manager window in place of the closed one.
        frm_set *fresh = frm_set::instance();
        QVERIFY(fresh);
        // Adding a record does not mark the window as needing a restart, unlike a delete.
        QVERIFY(!fresh->needsRestart());
        // The new record is the only one in the file, so it is the entry the fresh list shows.
        QVERIFY(fresh->Combo1->text().startsWith(key));
    }

    // Each row sets controls the save must refuse, together with the single box expected.
    void saveRefuses_data()
    {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("half");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("box");

        const QString noMessage =
            QStringLiteral("Vocadia|Sorry, you must enter a valid message before the alarm will work, please try again!");
        // 10:58 am on 12 December 2026 is exactly the pinned time.
        QTest::newRow("the current minute") << "10" << "58" << "am" << QDate(2026, 12, 12) << "Dentist"
                                            << "Vocadia|Sorry, you can`t set the alarm for this exact time and date";
        // An empty message and a message of blanks alone give the same refusal.
        QTest::newRow("empty message") << "11" << "00" << "am" << QDate(2026, 12, 12) << "" << noMessage;
        // Blanks alone are empty once trimmed.
        QTest::newRow("only blanks") << "11" << "00" << "am" << QDate(2026, 12, 12) << "   " << noMessage;
        // Stored, line breaks become blanks: such a message would announce nothing.
        QTest::newRow("only line breaks and blanks") << "11" << "00" << "am" << QDate(2026, 12, 12) << "\n \n" << noMessage;
    }

    // After a refusal, nothing is written and the window keeps its input. A corrected save from
    // the same window then writes exactly the corrected values.
    void saveRefuses()
    {
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QString, half);
        QFETCH(QDate, date);
        QFETCH(QString, message);
        QFETCH(QString, box);
        frm_set *w = open();
        w->com_hr->setCurrentText(hour);
        w->com_min->setCurrentText(minute);
        w->com_am->setCurrentText(half);
        w->cal->setSelectedDate(date);
        w->txt_message->setPlainText(message);
        {
            BoxAnswerer boxes;
            // Calls save() directly, without clicking, so the check concerns only the save logic.
            w->save();
            QCOMPARE(boxes.seen, QStringList{box});
        }
        settle();
        // The home was cleared in init, so the absence of the file proves the refused save created
        // nothing.
        QVERIFY(!QFile::exists(Paths::dataFile()));
        // A refusal neither closes nor replaces the window.
        QCOMPARE(frm_set::instance(), w);
        QCOMPARE(w->txt_message->toPlainText(), message);

        // Corrected, the same window saves what the user chose, the hour converted once.
        w->cal->setSelectedDate(QDate(2026, 12, 13));
        // Only the half-day, the date and the message change; the hour and minute remain as the
        // row set them.
        w->com_am->setCurrentText(QStringLiteral("pm"));
        // The stored value joins the two lines with a blank, giving "NLine one line two".
        w->txt_message->setPlainText(QStringLiteral("Line one\nline two"));
        BoxAnswerer boxes;
        w->save();
        // Expected stored hour with pm: 12 stays 12, any other hour adds 12. Hour "10" becomes 22,
        // so the first row expects the key "22/58/13/12/2026".
        const int h = hour.toInt() == 12 ? 12 : hour.toInt() + 12;
        QCOMPARE(stored(QStringLiteral("%1/%2/13/12/2026").arg(h).arg(minute)), QStringLiteral("NLine one line two"));
    }

    // A message counts as empty only when nothing is left after trimming; blanks inside it are
    // stored as typed.
    void messageCheckRefusesOnlyEmptyText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        // Blanks count as part of a message; only one that is empty after trimming says nothing.
        QTest::newRow("x among blanks") << "  x " << "10/00/13/12/2026=N  x \r\n";
        QTest::newRow("one character") << "x" << "10/00/13/12/2026=Nx\r\n";
    }

    // Saves with the window's default time. From the pinned 10:58, that is 10 and 00, on the
    // chosen 13 December, which gives the key 10/00/13/12/2026.
    void messageCheckRefusesOnlyEmptyText()
    {
        QFETCH(QString, message);
        QFETCH(QString, line);
        frm_set *w = open();
        w->cal->setSelectedDate(QDate(2026, 12, 13));
        w->txt_message->setPlainText(message);
        BoxAnswerer boxes;
        w->save();
        QCOMPARE(boxes.seen, QStringList{"Vocadia|Your message has been saved for 13/12/2026 at 10:00"});
        // The file is checked only at its end; the failure message prints the whole file.
        QVERIFY2(dataText().endsWith(line), qPrintable(dataText()));
    }

    // Flipping the picker's page with its own arrows or keys takes the selection along, and
    // the save stores the date that is shown as selected.
    void pageFlipMovesTheSelection_data()
    {
        // Each row gives a start date, the flips to perform (arrow clicks or page keys), and the
        // date expected afterwards.
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QStringList>("flips");
        QTest::addColumn<QDate>("selected");

        // Month ends: the last day of a shorter month, in a leap year and in a common one.
        QTest::newRow("31 January, next, leap February") << QDate(2028, 1, 31) << QStringList{"next"} << QDate(2028, 2, 29);
        // 2027 is a common year, so the 31st becomes the 28th in February.
        QTest::newRow("31 January, next, common February") << QDate(2027, 1, 31) << QStringList{"next"} << QDate(2027, 2, 28);
        // Going back from 31 March also lands on the last day of February.
        QTest::newRow("31 March, previous") << QDate(2027, 3, 31) << QStringList{"previous"} << QDate(2027, 2, 28);
        // A 31st moves to June's last day, the 30th.
        QTest::newRow("31 May, next, 30 June") << QDate(2027, 5, 31) << QStringList{"next"} << QDate(2027, 6, 30);
        // The flip moves from the day shown, so February's 28th stays the 28th in March.
        QTest::newRow("31 January, next twice") << QDate(2027, 1, 31) << QStringList{"next", "next"} << QDate(2027, 3, 28);
        // December to January crosses into the next year and keeps the 12th.
        QTest::newRow("across the year") << QDate(2026, 12, 12) << QStringList{"next"} << QDate(2027, 1, 12);
        // Going back from January returns to December of the year before.
        QTest::newRow("back across the year") << QDate(2027, 1, 12) << QStringList{"previous"} << QDate(2026, 12, 12);
        // Page Down in the day grid moves like the next arrow.
        QTest::newRow("Page Down key") << QDate(2027, 1, 31) << QStringList{"PageDown"} << QDate(2027, 2, 28);
        // From 30 March, Page Up clamps to 28 February.
        QTest::newRow("Page Up key") << QDate(2027, 3, 30) << QStringList{"PageUp"} << QDate(2027, 2, 28);
        // A next followed by a previous returns to the starting day when no clamping occurs.
        QTest::newRow("there and back") << QDate(2026, 12, 20) << QStringList{"next", "previous"} << QDate(2026, 12, 20);
        // The picker's first month: the same day lies inside its range.
        QTest::newRow("to the first month") << QDate(1999, 8, 31) << QStringList{"previous"} << QDate(1999, 7, 31);
    }

    // Flips the picker's pages through its own controls, then checks the selection, the month
    // shown and the date that a save stores.
    void pageFlipMovesTheSelection()
    {
        QFETCH(QDate, start);
        QFETCH(QStringList, flips);
        QFETCH(QDate, selected);
        // A QPointer, because the successful save at the end deletes the window.
        QPointer<frm_set> w = open();
        // showDate moves the picker to the start date before any flip.
        w->showDate(start);
        // QCalendarWidget's month arrows and day grid have no public accessors, so they are found
        // by their object names.
        auto *next = w->cal->findChild<QToolButton *>(QStringLiteral("qt_calendar_nextmonth"));
        auto *previous = w->cal->findChild<QToolButton *>(QStringLiteral("qt_calendar_prevmonth"));
        auto *days = w->cal->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
        // If any of the three is missing, the flips cannot be performed and the test stops here.
        QVERIFY(next && previous && days);
        for (const QString &flip : flips) {
            // Arrow words click the matching arrow; any other entry is sent to the day grid as
            // Page Down or Page Up.
            if (flip == QLatin1String("next"))
                QTest::mouseClick(next, Qt::LeftButton);
            else if (flip == QLatin1String("previous"))
                QTest::mouseClick(previous, Qt::LeftButton);
            else
                QTest::keyClick(days, flip == QLatin1String("PageDown") ? Qt::Key_PageDown : Qt::Key_PageUp);
        }
        // The selected date and the page shown must agree on year and month.
        QCOMPARE(w->cal->selectedDate(), selected);
        QCOMPARE(w->cal->yearShown(), selected.year());
        QCOMPARE(w->cal->monthShown(), selected.month());

        // 03 with pm gives hour 15, and minute 30, so the box reads "at 15:30".
        w->com_hr->setCurrentText(QStringLiteral("03"));
        w->com_min->setCurrentText(QStringLiteral("30"));
        w->com_am->setCurrentText(QStringLiteral("pm"));
        w->txt_message->setPlainText(QStringLiteral("Dentist"));
        BoxAnswerer boxes;
        QTest::mouseClick(w->lab_save, Qt::LeftButton);
        settle();
        // The saved box and the stored key both use the day/month/year form.
        const QString date = selected.toString(QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(boxes.seen, QStringList{"Vocadia|Your message has been saved for " + date + " at 15:30"});
        // The file was empty before, so it must hold exactly the section header and this one
        // record.
        QCOMPARE(dataText(), QStringLiteral("[alarms]\r\n15/30/%1=NDentist\r\n").arg(date));
    }

    // Saving onto a minute that holds an appointment asks first; saving after a preview with
    // a new time or date asks whether to move the appointment or keep both.
    void saveQuestions_data()
    {
        // Each row gives the starting file, whether to preview, the controls to set, the answers
        // given, the boxes expected in order, and the resulting file lines.
        QTest::addColumn<QStringList>("file");
        // In the two-record files, the last line is the Dentist record.
        QTest::addColumn<bool>("previewFirst"); // the list's last line is previewed
        QTest::addColumn<QString>("hour");      // pm
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("message");   // empty: as the preview left it
        QTest::addColumn<Buttons>("answers");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("after"); // the file's lines afterwards; empty: unchanged

        // Asked when the chosen minute already holds a live record; "First" is that record's
        // message.
        const QString replaceFirst = "WARNING!|There is already an appointment at that time: First. Replace it?";
        // Asked after a preview when the time or date differs from the record's; %1 is the new
        // date and time.
        const QString moveDentist = "Would you?|This appointment was set for 24/12/2026 at 14:30. Do you want to move "
                                    "it to %1? If you answer No, you will have both.";
        const QString saved = "Vocadia|Your message has been saved for %1";
        // The record carries the early-warning mark, so a preview ticks warn and every save from
        // it keeps the "}".
        const QStringList dentist{"[alarms]", "14/30/24/12/2026=NDentist}"};

        // Yes overwrites the occupied key in place with the new message.
        QTest::newRow("occupied minute, Yes replaces")
            << QStringList{"[alarms]", "15/30/01/03/2027=NFirst"} << false << "03" << QDate(2027, 3, 1) << "Second"
            << Buttons{QMessageBox::Yes} << QStringList{replaceFirst, saved.arg("01/03/2027 at 15:30")}
            << QStringList{"[alarms]", "15/30/01/03/2027=NSecond"};
        // No stops the save: only the question appears and the file is unchanged.
        QTest::newRow("occupied minute, No writes nothing")
            << QStringList{"[alarms]", "15/30/01/03/2027=NFirst"} << false << "03" << QDate(2027, 3, 1) << "Second"
            << Buttons{QMessageBox::No} << QStringList{replaceFirst} << QStringList{};
        // A retired minute counts as free, so no question is asked.
        QTest::newRow("a retired minute is free")
            << QStringList{"[alarms]", "15/30/01/03/2027=nothing"} << false << "03" << QDate(2027, 3, 1) << "Second"
            << Buttons{} << QStringList{saved.arg("01/03/2027 at 15:30")}
            << QStringList{"[alarms]", "15/30/01/03/2027=NSecond"};
        // A preview saved back onto its own minute is an edit: no question, and the value is
        // replaced in place with the mark kept.
        QTest::newRow("previewed, same minute: an edit, no question")
            << dentist << true << "02" << QDate(2026, 12, 24) << "Dentist at ten"
            << Buttons{} << QStringList{saved.arg("24/12/2026 at 14:30")}
            << QStringList{"[alarms]", "14/30/24/12/2026=NDentist at ten}"};
        // Yes retires the old key and appends the new one after it.
        QTest::newRow("previewed, new time, Yes moves")
            << dentist << true << "03" << QDate(2026, 12, 24) << ""
            << Buttons{QMessageBox::Yes} << QStringList{moveDentist.arg("24/12/2026 at 15:30"), saved.arg("24/12/2026 at 15:30")}
            << QStringList{"[alarms]", "14/30/24/12/2026=nothing", "15/30/24/12/2026=NDentist}"};
        // No keeps the old record and adds the copy at the new date.
        QTest::newRow("previewed, new date, No keeps both")
            << dentist << true << "02" << QDate(2026, 12, 27) << ""
            << Buttons{QMessageBox::No} << QStringList{moveDentist.arg("27/12/2026 at 14:30"), saved.arg("27/12/2026 at 14:30")}
            << QStringList{"[alarms]", "14/30/24/12/2026=NDentist}", "14/30/27/12/2026=NDentist}"};
        // The replace question comes first and the move question second. The occupied key takes
        // Dentist in place, and the old key is retired.
        QTest::newRow("previewed, moved onto another, Yes and Yes")
            << QStringList{"[alarms]", "15/30/01/03/2027=NFirst", "14/30/24/12/2026=NDentist}"} << true << "03"
            << QDate(2027, 3, 1) << "" << Buttons{QMessageBox::Yes, QMessageBox::Yes}
            << QStringList{replaceFirst, moveDentist.arg("01/03/2027 at 15:30"), saved.arg("01/03/2027 at 15:30")}
            << QStringList{"[alarms]", "15/30/01/03/2027=NDentist}", "14/30/24/12/2026=nothing"};
        // No to the replace question ends the save before the move is asked.
        QTest::newRow("previewed, moved onto another, No")
            << QStringList{"[alarms]", "15/30/01/03/2027=NFirst", "14/30/24/12/2026=NDentist}"} << true << "03"
            << QDate(2027, 3, 1) << "" << Buttons{QMessageBox::No} << QStringList{replaceFirst} << QStringList{};
    }

    // Runs one save with the given answers and then checks either the unchanged window and file,
    // or the exact file written.
    void saveQuestions()
    {
        QFETCH(QStringList, file);
        QFETCH(bool, previewFirst);
        QFETCH(QString, hour);
        QFETCH(QDate, date);
        QFETCH(QString, message);
        QFETCH(Buttons, answers);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, after);
        writeData(file);
        // Snapshot used to prove that a refused save wrote nothing.
        const QString before = dataText();
        QPointer<frm_set> w = open();
        // choose() on the last index previews the record the questions are about.
        if (previewFirst)
            w->Combo1->choose(w->Combo1->items().size() - 1);
        w->com_hr->setCurrentText(hour);
        w->com_min->setCurrentText(QStringLiteral("30"));
        w->com_am->setCurrentText(QStringLiteral("pm"));
        // showDate sets the picker's date, which the save reads.
        w->showDate(date);
        if (!message.isEmpty())
            w->txt_message->setPlainText(message);
        // The message as it is at save time, either typed or left by the preview, for the check
        // after a refusal.
        const QString typed = w->txt_message->toPlainText();
        {
            // Ends the answerer before settle(), so boxes shown later cannot be answered or
            // counted by it.
            BoxAnswerer answerer(answers);
            QTest::mouseClick(w->lab_save, Qt::LeftButton);
            QCOMPARE(answerer.seen, boxes);
        }
        settle();
        // An empty "after" list marks the rows where the save is refused.
        if (after.isEmpty()) {
            // No: nothing written, and the window holds everything as the user left it.
            QCOMPARE(dataText(), before);
            QVERIFY(w);
            QCOMPARE(frm_set::instance(), w.data());
            QCOMPARE(w->txt_message->toPlainText(), typed);
            QCOMPARE(w->cal->selectedDate(), date);
            QCOMPARE(w->com_hr->currentText(), hour);
        } else {
            // CRLF after every line, including the last, matching writeData's layout.
            QCOMPARE(dataText(), after.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
            // A save that writes closes this window.
            QVERIFY(!w);
        }
    }

    // A save that cannot write shows one error box and keeps the window and the message.
    void failedSaveIsReported()
    {
        // A folder where the file should be: the write cannot succeed.
        QVERIFY(QDir().mkpath(Paths::dataFile()));
        frm_set *w = open();
        // The time and date are left at their defaults; only the message is set.
        w->txt_message->setPlainText(QStringLiteral("Dentist"));
        BoxAnswerer boxes;
        w->save();
        settle();
        // Only the failure box is expected, not the saved box.
        QCOMPARE(boxes.seen, QStringList{"Vocadia|Sorry, your message could not be saved, please try again!"});
        // The window is neither closed nor replaced after the failure.
        QCOMPARE(frm_set::instance(), w);
        QCOMPARE(w->txt_message->toPlainText(), QStringLiteral("Dentist"));
    }

    // Each row gives the file and the list entries expected after the first record is deleted.
    void deleteRetiresTheRecord_data()
    {
        QTest::addColumn<QStringList>("file");
        QTest::addColumn<QStringList>("remaining");

        // Deleting the Dentist record leaves only Gifts in the list.
        QTest::newRow("one of two") << QStringList{"[alarms]", "14/30/24/12/2026=NDentist", "09/00/25/12/2026=TGifts"}
                                    << QStringList{"09/00/25/12/2026 - At 09:00, on 25/12/2026, say : Gifts"};
        // Deleting the only record empties the list.
        QTest::newRow("the only one") << QStringList{"[alarms]", "14/30/24/12/2026=NDentist"} << QStringList{};
    }

    // Deletes the previewed record and checks that it is retired rather than removed, and that a
    // fresh window follows and now needs a restart.
    void deleteRetiresTheRecord()
    {
        QFETCH(QStringList, file);
        QFETCH(QStringList, remaining);
        writeData(file);
        QPointer<frm_set> w = open();
        // Previews the first record, which is the one the delete acts on.
        w->Combo1->choose(0);
        {
            // Yes confirms the deletion question.
            BoxAnswerer boxes({QMessageBox::Yes});
            QTest::mouseClick(w->com_del, Qt::LeftButton);
            QCOMPARE(boxes.seen, QStringList{"WARNING!|Are you sure you want to delete this alarm"});
        }
        settle();
        // The line stays in the file with the value "nothing". The leading CRLF shows it is still
        // preceded by another line.
        QVERIFY(dataText().contains(QStringLiteral("\r\n14/30/24/12/2026=nothing\r\n")));
        // A confirmed delete closes this window, and another one appears.
        QVERIFY(!w);
        frm_set *fresh = frm_set::instance();
        QVERIFY(fresh);
        QCOMPARE(fresh->Combo1->items(), remaining);
        if (remaining.isEmpty())
            QCOMPARE(fresh->Combo1->text(), frm_set::initialListText());
        // After a delete, the fresh window is marked as needing a restart.
        QVERIFY(fresh->needsRestart());
    }

    // Each row gives the file (or none at all) and the single box expected.
    void deleteRefused_data()
    {
        QTest::addColumn<QStringList>("file"); // empty: no data file
        QTest::addColumn<QString>("box");

        // The list opens showing the record, so the delete asks without any preview.
        QTest::newRow("answered No") << QStringList{"[alarms]", "14/30/24/12/2026=NDentist"}
                                     << "WARNING!|Are you sure you want to delete this alarm";
        // With no file the list holds nothing, so the delete is refused at once.
        QTest::newRow("nothing chosen") << QStringList{}
                                        << "Vocadia|You didn`t select a valid appointment, please try again!";
    }

    // A refused delete writes nothing and marks no restart, and closing afterwards only closes the
    // window.
    void deleteRefused()
    {
        QFETCH(QStringList, file);
        QFETCH(QString, box);
        // With an empty list, no data file is created at all.
        if (!file.isEmpty())
            writeData(file);
        // Empty when no file exists; the comparison below still holds.
        const QString before = dataText();
        frm_set *w = open();
        {
            // The answer No also covers the OK-only refusal box: that box has no No button, so the
            // answerer rejects it.
            BoxAnswerer boxes({QMessageBox::No});
            w->com_del->click();
            QCOMPARE(boxes.seen, QStringList{box});
        }
        settle();
        QCOMPARE(dataText(), before);
        // The file exists afterwards only in the row that wrote one.
        QCOMPARE(QFile::exists(Paths::dataFile()), !file.isEmpty());
        // The refusal keeps the same window open.
        QCOMPARE(frm_set::instance(), w);
        QVERIFY(!w->needsRestart());
        // Without a delete, closing only closes the window.
        w->Picture2->click();
        settle();
        QVERIFY(!frm_set::instance());
        // The Application keeps running after the plain close.
        QVERIFY(!m_main->isUnloaded());
    }

    // Each row gives an optional stored "visible" value and whether the main face should show
    // after closing.
    void closingShowsTheCalendarWhenItShouldBeSeen_data()
    {
        QTest::addColumn<QString>("visible"); // empty: never stored
        QTest::addColumn<bool>("shown");
        // With nothing stored, closing the manager shows the face.
        QTest::newRow("default") << "" << true;
        // A stored "False" keeps the face hidden.
        QTest::newRow("hidden calendar stays hidden") << "False" << false;
    }

    // Closes the manager with Escape and checks that the window is gone and the face is visible as
    // set.
    void closingShowsTheCalendarWhenItShouldBeSeen()
    {
        QFETCH(QString, visible);
        QFETCH(bool, shown);
        if (!visible.isEmpty())
            Settings::save(QStringLiteral("visible"), visible);
        frm_set *w = open();
        // Escape closes the window without any click.
        QTest::keyClick(w, Qt::Key_Escape);
        settle();
        QVERIFY(!frm_set::instance());
        // The face's visibility follows the stored setting.
        QCOMPARE(m_main->face()->isVisible(), shown);
    }

    // Nothing is stored at first, so the help box starts unticked. The first click ticks it and
    // stores "off"; the second unticks it and stores "on".
    void speakingHelpSwitch()
    {
        frm_set *w = open();
        w->chk_help->click();
        QCOMPARE(Settings::get(QStringLiteral("spkhelp"), QString()), QStringLiteral("off"));
        w->chk_help->click();
        QCOMPARE(Settings::get(QStringLiteral("spkhelp"), QString()), QStringLiteral("on"));
    }

    // The stored setx and sety are divided by 1440 over the logical DPI to give pixels. At 96 DPI
    // the divisor is 15, so 1500 and 3000 place the window at (100, 200).
    void dragMovesAndRemembers()
    {
        Settings::save(QStringLiteral("setx"), QStringLiteral("1500"));
        Settings::save(QStringLiteral("sety"), QStringLiteral("3000"));
        frm_set *w = open();
        const QPoint start = w->pos();
        QCOMPARE(start, QPoint(qRound(1500 / (1440.0 / w->logicalDpiX())), qRound(3000 / (1440.0 / w->logicalDpiY()))));
        // Pressing Picture1 at (100, 100) and releasing it at (130, 110) is a drag of 30 by 10
        // pixels.
        QTest::mousePress(w->Picture1, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(w->Picture1, QPoint(130, 110));
        QTest::mouseRelease(w->Picture1, Qt::LeftButton, {}, QPoint(130, 110));
        // The window moved by exactly the distance the mouse travelled.
        QCOMPARE(w->pos(), start + QPoint(30, 10));
        // The per-pixel factors that convert back to the stored units.
        const double tx = 1440.0 / w->logicalDpiX(), ty = 1440.0 / w->logicalDpiY();
        // The new value is the old value plus the move times the factor. At 96 DPI that is 1500 +
        // 450 = 1950 and 3000 + 150 = 3150.
        QCOMPARE(Settings::get(QStringLiteral("setx"), QString()), QString::number(qRound(1500 + 30 * tx)));
        QCOMPARE(Settings::get(QStringLiteral("sety"), QString()), QString::number(qRound(3000 + 10 * ty)));
    }

    // Last: the restart ends the application's event loops, and with them every later
    // message box of this program.
    void closingAfterDeleteRestarts()
    {
        // One record, so that the delete below succeeds.
        writeData({QStringLiteral("[alarms]"), QStringLiteral("14/30/24/12/2026=NDentist")});
        frm_set *w = open();
        {
            // Yes confirms the delete, which marks the window as needing a restart.
            BoxAnswerer boxes({QMessageBox::Yes});
            w->com_del->click();
        }
        // Deleting alone does not end the program; only closing does.
        settle();
        QVERIFY(!m_main->isUnloaded());
        // The calendar's marks are stale now: closing restarts the program. Without the
        // restarter at hand the restart only ends this calendar, and no real one is started.
        QTemporaryDir noPrograms;
        // Saved here so the variable can be restored after the click.
        const QByteArray programs = qgetenv("VOCADIA_BIN_DIR");
        // Points the variable at an empty temporary folder, so no program is found there.
        qputenv("VOCADIA_BIN_DIR", QFile::encodeName(noPrograms.path()));
        // Closing through the exit label triggers the restart that the delete requested.
        QTest::mouseClick(frm_set::instance()->lab_exit, Qt::LeftButton);
        // Restored before the checks, so a failed check does not leave the variable changed.
        qputenv("VOCADIA_BIN_DIR", programs);
        // The restart unloads the Application even though no new program is started.
        QVERIFY(m_main->isUnloaded());
    }
};

// Creates the application object the widgets need and runs every private slot as a test. init and
// cleanup run around each row.
QTEST_MAIN(tst_manager)
#include "tst_manager.moc"
