// The calendar face: the grid's letters and layout, colours, the drag of the window, clicks
// on the face, the start-up skin check, and hiding and showing the calendar. Runs once at
// 96 dpi and once on a screen of twice the pixels.
#include "ui/fonts.h"
#include "app/application.h"
#include "app/optionmenu.h"
#include "face/frm_main.h"
#include "ui/twips.h"
#include "face/dayflash.h"
#include "face/monthgrid.h"
#include "face/skinpicture.h"
#include "face/skins.h"
#include "faceutil.h"
#include "settings/clock.h"
#include "settings/settings.h"
#include "testhome.h"

#include <QLabel>
#include <QMenu>
#include <QToolTip>
#include <QAccessible>
#include <QtTest>

// A QtTest object whose private slots run in declaration order: initTestCase once before
// everything, then init, the test function and cleanup around every test function and every data
// row. Each row therefore builds its own frm_main and sees only the settings and files it wrote
// itself.
class tst_face : public QObject {
    Q_OBJECT
    TestHome m_home;

    static QString setting(const char *key) { return Settings::get(QLatin1String(key), QStringLiteral("<none>")); }
    // The cast is unchecked: it relies on picture1 being a SkinPicture, and the skin checks read
    // skinFile() through it.
    static SkinPicture *picture(frm_main &window) { return static_cast<SkinPicture *>(window.picture1); }

private slots:
    // Runs once before every other function, so each window built later is measured with the same
    // font mapping that the width and layout checks rely on.
    void initTestCase() { mapDesignFonts(); }
    // Clears the test home at TestDay before every test function and data row, so FormX,
    // background and other values saved by an earlier row never reach the next one.
    void init() { m_home.clearAt(TestDay); }
    // Undoes any Clock::setNow after each row, so a date fixed for one row does not stay fixed for
    // the rows after it.
    void cleanup() { Clock::reset(); }

    // There is one row for each weekday a month can start on, and the day of the month varies on
    // purpose. For example, 30 June 2026 is a Tuesday, but 1 June 2026 is a Monday, so the letters
    // must begin with M.
    void lettersFollowTheFirstOfTheMonth_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("letters");
        QTest::newRow("starts on Sunday: the design row") << QDate(2026, 2, 20) << "SMTWTFS";
        QTest::newRow("starts on Monday") << QDate(2026, 6, 30) << "MTWTFSS";
        QTest::newRow("starts on Tuesday") << QDate(2026, 12, 5) << "TWTFSSM";
        QTest::newRow("starts on Wednesday") << QDate(2026, 7, 1) << "WTFSSMT";
        QTest::newRow("starts on Thursday") << QDate(2026, 1, 31) << "TFSSMTW";
        QTest::newRow("starts on Friday") << QDate(2026, 5, 15) << "FSSMTWT";
        QTest::newRow("starts on Saturday") << QDate(2026, 8, 9) << "SSMTWTF";
        // 29 February: the month's first day, not today's weekday, decides.
        QTest::newRow("leap day 2028") << QDate(2028, 2, 29) << "TWTFSSM";
    }

    void lettersFollowTheFirstOfTheMonth()
    {
        QFETCH(QDate, today);
        QFETCH(QString, letters);
        // The clock is set before the window is built and before setdays, so both read the row's
        // date. Noon keeps the date well away from either midnight.
        Clock::setNow(QDateTime(today, QTime(12, 0)));
        frm_main window;
        window.setdays();
        QString shown;
        // Concatenates the seven column letters left to right, giving one string such as "MTWTFSS"
        // to compare with the row.
        for (QLabel *letter : window.dayLetter)
            shown += letter->text();
        QCOMPARE(shown, letters);
        // A screen reader says the whole name of each column's weekday, not "T" or "S".
        const QStringList names = MonthGrid::weekdayNames(today);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(QAccessible::queryAccessibleInterface(window.dayLetter[i])->text(QAccessible::Name), names[i]);
            // The shown letter must be the first character of the spoken name, so what the eye
            // sees and what the reader says cannot drift apart.
            QCOMPARE(names[i].left(1), window.dayLetter[i]->text());
        }
        // findChild matches object names exactly, so the first and last letter labels must carry
        // these names, with this letter case.
        QCOMPARE(window.findChild<QLabel *>("day_1"), window.dayLetter[0]);
        QCOMPARE(window.findChild<QLabel *>("DAY_7"), window.dayLetter[6]);
    }

    // Each day is read with its weekday and how many appointments it holds; the lines and the
    // marks, which only draw what the cells say, are not read at all.
    void screenReaderHearsTheDays()
    {
        // Saturday 5 December 2026: two appointments on Sunday the 20th, one on the 21st.
        QDir().mkpath(m_home.programFolder());
        // The alarms are written as raw bytes with \r\n line ends before the window exists, so the
        // window reads them at construction. The last key differs from the Train entry only in its
        // 11 where the others have 12. The count of one for the 21st therefore shows that this
        // last entry is not counted.
        QFile data(m_home.programFolder() + QStringLiteral("/data.ini"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("[alarms]\r\n09/00/20/12/2026=NDentist\r\n18/30/20/12/2026=NChoir\r\n"
                   "07/15/21/12/2026=NTrain\r\n07/15/21/11/2026=nothing\r\n");
        data.close();
        frm_main window;
        // Both days get their marks, but the spoken counts below (2, one, none) still differ, so
        // the name comes from the stored appointments and not from the mark alone.
        window.setMark(20, true);
        window.setMark(21, true);
        auto name = [&](int day) {
            // pic is zero-based: day N lives at pic[N - 1].
            return QAccessible::queryAccessibleInterface(window.pic[day - 1])->text(QAccessible::Name);
        };
        QCOMPARE(name(20), QStringLiteral("20, Sunday, 2 appointments"));
        QCOMPARE(name(21), QStringLiteral("21, Monday, one appointment"));
        QCOMPARE(name(22), QStringLiteral("22, Tuesday, no appointments"));
        // Day 1 spoken as Tuesday matches a month whose first day is a Tuesday.
        QCOMPARE(name(1), QStringLiteral("1, Tuesday, no appointments"));

        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(window.picture1);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Calendar"));
        // The long date, seven weekdays, 31 days and the time; a hidden day is left out.
        window.pic[30]->hide();
        // 1 + 7 + 30 + 1 = 39 children: the long date, seven weekday letters, 30 days with day 31
        // hidden, and the time. The Line* and l_* widgets add nothing to this count.
        QCOMPARE(face->childCount(), 1 + 7 + 30 + 1);
        // Each child must map back to its own index, so walking the tree by index and asking for
        // an index give the same order.
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface *child = face->child(i);
            QVERIFY(child);
            QCOMPARE(face->indexOfChild(child), i);
            QVERIFY2(!child->object()->objectName().startsWith(QLatin1String("Line"))
                         && !child->object()->objectName().startsWith(QLatin1String("l_")),
                     qPrintable(child->object()->objectName()));
        }
        QCOMPARE(face->child(0)->object(), window.lab_day);
        // Index 8 is the first day because the long date and the seven letters come before it.
        QCOMPARE(face->child(8)->object(), window.pic[0]);
        QCOMPARE(face->child(face->childCount() - 1)->object(), window.lab_time);
    }

    // The expected rectangles are design positions in pixels at 15 twips a pixel. For example,
    // picture1's 3750 × 3225 twips give 250 × 215 px. Single-digit days are 11 px wide and later
    // days 22 px.
    void controlsSitAtTheirTwips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("pixels"); // at 96 dpi, 15 twips a pixel
        QTest::newRow("picture1") << "picture1" << QRect(0, 0, 250, 215);
        QTest::newRow("lab_day") << "lab_day" << QRect(14, 4, 169, 16);
        QTest::newRow("lab_time") << "lab_time" << QRect(39, 195, 164, 17);
        QTest::newRow("DAY_4") << "DAY_4" << QRect(116, 24, 19, 19);
        QTest::newRow("pic1, narrow") << "pic1" << QRect(22, 45, 11, 22);
        QTest::newRow("pic10, wide") << "pic10" << QRect(80, 73, 22, 22);
        QTest::newRow("pic26") << "pic26" << QRect(146, 134, 22, 22);
        QTest::newRow("pic31") << "pic31" << QRect(80, 164, 22, 22);
        QTest::newRow("l_7") << "l_7" << QRect(211, 67, 18, 2);
        QTest::newRow("l_15, raised") << "l_15" << QRect(18, 124, 20, 2);
        QTest::newRow("Line8") << "Line8" << QRect(234, 21, 1, 170);
        QTest::newRow("Line12") << "Line12" << QRect(12, 100, 223, 1);
        QTest::newRow("Line15") << "Line15" << QRect(9, 192, 226, 1);
    }

    void controlsSitAtTheirTwips()
    {
        QFETCH(QString, name);
        QFETCH(QRect, pixels);
        frm_main window;
        QWidget *control = window.findChild<QWidget *>(name);
        QVERIFY(control);
        // geometry() is in device-independent pixels, so the same rectangles also hold in the run
        // on the screen with twice the pixels.
        QCOMPARE(control->geometry(), pixels);
        // Every row also checks the window's own size, so a control placed right can still fail if
        // the form was scaled.
        QCOMPARE(window.size(), QSize(250, 215));
    }

    void everyDaySitsInItsOwnCell()
    {
        // Day N belongs in row (N - 1) / 7 and column (N - 1) % 7 of the white grid, its mark
        // in the lower half of the same cell: a day or mark put in a neighbour's place shows.
        frm_main window;
        // The vertical lines Line1 to Line8 bound the seven columns, and the horizontal lines from
        // Line10 down bound the rows.
        auto line = [&](int n) { return window.findChild<QWidget *>(QStringLiteral("Line%1").arg(n))->geometry(); };
        for (int day = 1; day <= 31; ++day) {
            const int row = (day - 1) / 7;
            const int column = (day - 1) % 7;
            // The cell's inside excludes the lines themselves. For day 31, row = 30 / 7 = 4 and
            // column = 30 % 7 = 2, so the cell runs from just right of Line3 to just left of
            // Line4, and from just below Line14 to just above Line15.
            const QRect cell(QPoint(line(1 + column).right() + 1, line(10 + row).bottom() + 1),
                             QPoint(line(2 + column).left() - 1, line(11 + row).top() - 1));
            const QRect number = window.pic[day - 1]->geometry();
            const QRect mark = window.mark[day - 1]->geometry();
            QVERIFY2(cell.contains(number), qPrintable(QStringLiteral("pic%1").arg(day)));
            // The mark must be inside the cell and start below the cell's vertical centre, that
            // is, in its lower half.
            QVERIFY2(cell.contains(mark) && mark.top() > cell.center().y(), qPrintable(QStringLiteral("l_%1").arg(day)));
            // The number's drawn width may exceed the label by at most one pixel before it counts
            // as cut off.
            QVERIFY2(window.pic[day - 1]->fontMetrics().horizontalAdvance(QString::number(day)) <= number.width() + 1,
                     qPrintable(QStringLiteral("pic%1 cut off").arg(day)));
        }
        for (int column = 0; column < 7; ++column) {
            const QRect letter = window.dayLetter[column]->geometry();
            // Only each letter's left edge is checked; it must lie strictly between its column's
            // two lines.
            QVERIFY(letter.left() > line(1 + column).right() && letter.left() < line(2 + column).left());
        }
    }

    void longDateFitsItsLine_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("text");
        QTest::newRow("December") << QDate(2026, 12, 5) << "Saturday, December 5, 2026";
        // Wednesday and September are the longest English weekday and month names, so this row
        // gives the widest long date of its year.
        QTest::newRow("the longest") << QDate(2027, 9, 29) << "Wednesday, September 29, 2027";
    }

    void longDateFitsItsLine()
    {
        QFETCH(QDate, today);
        QFETCH(QString, text);
        // The clock is fixed at the day's midnight before construction, and showLongDate then
        // formats that date into lab_day.
        Clock::setNow(QDateTime(today, QTime(0, 0)));
        frm_main window;
        window.showLongDate();
        QCOMPARE(window.lab_day->text(), text);
        // The text is measured with the label's own font metrics against its own width.
        QVERIFY2(window.lab_day->fontMetrics().horizontalAdvance(text) <= window.lab_day->width(),
                 "the long date is cut off");
    }

    // The stored colours are decimal numbers with red in the low byte and blue in the high byte:
    // 255 is red and 16711680 (0xFF0000) is blue. -1 and 16777216 (0x1000000) lie just outside 0
    // to 0xFFFFFF, so both keep the design yellow and green.
    void coloursFromTheStore_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("fontother");
        QTest::addColumn<QColor>("day");
        QTest::addColumn<QColor>("other");
        QTest::newRow("defaults") << QString() << QString() << QColor(Qt::yellow) << QColor(Qt::green);
        QTest::newRow("red low byte, blue high byte") << "255" << "16711680" << QColor(255, 0, 0) << QColor(0, 0, 255);
        QTest::newRow("not numbers keep the design") << "pink" << "" << QColor(Qt::yellow) << QColor(Qt::green);
        QTest::newRow("out of range keeps the design") << "-1" << "16777216" << QColor(Qt::yellow) << QColor(Qt::green);
    }

    void coloursFromTheStore()
    {
        QFETCH(QString, font);
        QFETCH(QString, fontother);
        QFETCH(QColor, day);
        QFETCH(QColor, other);
        // A null QString means the key is never saved. The empty string in the third row is saved
        // and must behave like any other non-number.
        if (!font.isNull())
            Settings::save("font", font);
        if (!fontother.isNull())
            Settings::save("fontother", fontother);
        frm_main window;
        window.applyColours();
        // "font" colours the day numbers and the long date, and "fontother" colours the weekday
        // letters and the time, as the assertions below divide them.
        QCOMPARE(window.pic[0]->palette().color(QPalette::WindowText), day);
        QCOMPARE(window.pic[30]->palette().color(QPalette::WindowText), day);
        QCOMPARE(window.lab_day->palette().color(QPalette::WindowText), day);
        QCOMPARE(window.dayLetter[3]->palette().color(QPalette::WindowText), other);
        QCOMPARE(window.lab_time->palette().color(QPalette::WindowText), other);
    }

    // At 15 twips a pixel, 1500 and 3000 give 100 and 200. -30000 and 45000 give -2000 and 3000
    // and are not pulled onto the screen. 1e300 is held at 32000 px, while "-inf" leaves y at its
    // earlier 9.
    void placeFromTheStore_data()
    {
        QTest::addColumn<QString>("formX");
        QTest::addColumn<QString>("formY");
        QTest::addColumn<QPoint>("pixels");
        QTest::newRow("nothing stored: top left") << QString() << QString() << QPoint(0, 0);
        QTest::newRow("twips") << "1500" << "3000" << QPoint(100, 200);
        QTest::newRow("off the screen stays off") << "-30000" << "45000" << QPoint(-2000, 3000);
        QTest::newRow("not a number keeps the coordinate") << "left" << "1500" << QPoint(7, 100);
        QTest::newRow("beyond any screen is held in range") << "1e300" << "-inf" << QPoint(32000, 9);
    }

    void placeFromTheStore()
    {
        QFETCH(QString, formX);
        QFETCH(QString, formY);
        QFETCH(QPoint, pixels);
        if (!formX.isNull())
            Settings::save("FormX", formX);
        if (!formY.isNull())
            Settings::save("FormY", formY);
        frm_main window;
        // The window is moved to 7, 9 first, so the rows that keep a coordinate show which one was
        // kept.
        window.move(7, 9);
        window.placeWindow();
        QCOMPARE(window.pos(), pixels);
    }

    // A step is one pixel on each axis. Three steps are 45 twips, which is not more than 50, so
    // there is no calendarMoved. Four steps are 60 twips, which is more than 50, so calendarMoved
    // is emitted once at release.
    void dragMovesAndRemembers_data()
    {
        QTest::addColumn<int>("steps"); // one pixel each to the right and down
        QTest::addColumn<bool>("characterFollows");
        QTest::newRow("3 px at 96 dpi: 45 twips, stays") << 3 << false;
        QTest::newRow("4 px at 96 dpi: 60 twips, follows") << 4 << true;
    }

    void dragMovesAndRemembers()
    {
        QFETCH(int, steps);
        QFETCH(bool, characterFollows);
        // 1500 twips on each axis puts the window at 100, 100 before the drag begins.
        Settings::save("FormX", "1500");
        Settings::save("FormY", "1500");
        frm_main window;
        window.placeWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.pos(), QPoint(100, 100));
        // The spy is created after placing, so only the drag's own signals are counted.
        QSignalSpy moved(&window, &frm_main::calendarMoved);

        const QPoint grab(5, 150);
        QTest::mousePress(window.picture1, Qt::LeftButton, {}, grab);
        // The pointer goes on one pixel a step; the window follows, so within the picture the
        // pointer is one pixel beyond the grab point at each step.
        for (int i = 0; i < steps; ++i)
            QTest::mouseMove(window.picture1, grab + QPoint(1, 1));
        QCOMPARE(window.pos(), QPoint(100 + steps, 100 + steps));
        // The new place is already stored before the release, and it is compared as the pixel
        // position converted back to twips.
        QCOMPARE(setting("FormX").toDouble(), Twips::fromPixelsX(100 + steps, &window));
        QCOMPARE(setting("FormY").toDouble(), Twips::fromPixelsY(100 + steps, &window));
        QTest::mouseRelease(window.picture1, Qt::LeftButton, {}, grab);
        // calendarMoved comes only at the release, and only when the total move passed the 50-twip
        // rule.
        QCOMPARE(moved.count(), characterFollows ? 1 : 0);

        // After the release the pointer moves freely again.
        QTest::mouseMove(window.picture1, grab + QPoint(20, 20));
        // Without the button held, the move of 20 pixels must leave the window where the drag
        // ended.
        QCOMPARE(window.pos(), QPoint(100 + steps, 100 + steps));
    }

    // Each axis is tested on its own against the 50-twip limit. A move of 49 on both axes is about
    // 69.3 twips along the diagonal, yet it still counts as not far.
    void moveRuleCountsOnlyMoreThan50Twips_data()
    {
        QTest::addColumn<QPointF>("moved"); // twips from the position at the press
        QTest::addColumn<bool>("far");
        QTest::newRow("not at all") << QPointF(0, 0) << false;
        // Exactly 50 is not enough; only more than 50 counts, as the 50.5 row shows.
        QTest::newRow("exactly 50 right") << QPointF(50, 0) << false;
        QTest::newRow("exactly 50 up") << QPointF(0, -50) << false;
        QTest::newRow("50.5 left") << QPointF(-50.5, 0) << true;
        QTest::newRow("51 down") << QPointF(0, 51) << true;
        QTest::newRow("49 on both axes") << QPointF(49, -49) << false;
    }

    void moveRuleCountsOnlyMoreThan50Twips()
    {
        QFETCH(QPointF, moved);
        QFETCH(bool, far);
        // Arguments are the old x and y, then the new x and y, all in twips.
        QCOMPARE(MonthGrid::movedFarEnough(1000, 2000, 1000 + moved.x(), 2000 + moved.y()), far);
    }

    void clickWithoutMovingWritesNothing()
    {
        frm_main window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy moved(&window, &frm_main::calendarMoved);
        QTest::mouseClick(window.picture1, Qt::LeftButton, {}, QPoint(5, 150));
        QCOMPARE(setting("FormX"), QStringLiteral("<none>"));
        QCOMPARE(moved.count(), 0);
    }

    void rightClickPopsUpTheMenuWithoutDragging()
    {
        Settings::save("FormX", "1500");
        Settings::save("FormY", "1500");
        // Application builds the face and the option menu together, which the menu checks below
        // need.
        Application program;
        frm_main &window = *program.face();
        window.placeWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mousePress(window.picture1, Qt::RightButton, {}, QPoint(5, 150));
        QTest::mouseMove(window.picture1, QPoint(30, 170));
        // Moving with the right button held must not drag the window.
        QCOMPARE(window.pos(), QPoint(100, 100));
        QTest::mouseRelease(window.picture1, Qt::RightButton, {}, QPoint(30, 170));
        QVERIFY(program.options()->mnu_settings->isVisible());
        program.options()->mnu_settings->hide();
        // The stored place stays exactly as saved, so the right-button path writes nothing.
        QCOMPARE(setting("FormX"), QStringLiteral("1500"));
    }

    void pressOnTheLongDate_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("menu");
        QTest::newRow("left speaks the date") << Qt::LeftButton << false;
        QTest::newRow("right opens the menu") << Qt::RightButton << true;
    }

    void pressOnTheLongDate()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, menu);
        Application program;
        frm_main &window = *program.face();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint before = window.pos();
        QTest::mousePress(window.lab_day, button, {}, QPoint(10, 8));
        // The check comes after the press but before the release, so the right button opens the
        // menu on the press itself.
        QCOMPARE(program.options()->mnu_settings->isVisible(), menu);
        program.options()->mnu_settings->hide();
        QTest::mouseRelease(window.lab_day, button, {}, QPoint(10, 8));
        // Neither button may move the window, even though the press lands on the face.
        QCOMPARE(window.pos(), before);
    }

    void menuKeyOpensTheMenu_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // Key_Menu and Shift+F10 are the two keyboard routes to the option menu.
        QTest::newRow("menu key") << int(Qt::Key_Menu) << Qt::KeyboardModifiers();
        QTest::newRow("shift F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }

    void menuKeyOpensTheMenu()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Application program;
        frm_main &window = *program.face();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key(key), modifiers);
        QVERIFY(program.options()->mnu_settings->isVisible());
        program.options()->mnu_settings->hide();
    }

    void dayClickCarriesItsMark_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("marked");
        QTest::newRow("marked day 5") << 5 << true;
        QTest::newRow("plain day 6") << 6 << false;
        QTest::newRow("marked day 31") << 31 << true;
    }

    void dayClickCarriesItsMark()
    {
        QFETCH(int, day);
        QFETCH(bool, marked);
        frm_main window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The next day gets the opposite mark, and day 31 wraps to day 1. Reading a neighbour's
        // mark by mistake would therefore flip the result.
        window.setMark(day, marked);
        window.setMark(day + 1 > 31 ? 1 : day + 1, !marked);
        QSignalSpy inspected(&window, &frm_main::inspectDay);
        // Without the automatic No, the inspection's message box would block the click until
        // someone answered it.
        BoxAnswerer answerer(QMessageBox::No); // the day inspection asks what to do next
        QTest::mouseClick(window.pic[day - 1], Qt::LeftButton, {}, QPoint(3, 5));
        QCOMPARE(inspected.count(), 1);
        // inspectDay carries the day number first and its mark as the second argument.
        QCOMPARE(inspected[0][0].toInt(), day);
        QCOMPARE(inspected[0][1].toBool(), marked);
        // Inspecting a day leaves its mark as it was.
        QCOMPARE(window.isMarked(day), marked);
        // Enter on the day Tab reached opens it as the click does.
        window.pic[day - 1]->setFocus(Qt::TabFocusReason);
        // Return on the focused day must emit the same inspectDay as the mouse click.
        QTest::keyClick(window.pic[day - 1], Qt::Key_Return);
        QCOMPARE(inspected.count(), 2);
        QCOMPARE(inspected[1][0].toInt(), day);
        QCOMPARE(inspected[1][1].toBool(), marked);
        // Bad day numbers are passed over.
        window.setMark(0, true);
        window.setMark(32, true);
        QVERIFY(!window.isMarked(32));
    }

    // The whole calendar offers the option menu to the right button, its days too; a day's
    // left click stays the day inspection.
    void rightClickOnADayOpensTheMenu()
    {
        Application program;
        frm_main &window = *program.face();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy inspected(&window, &frm_main::inspectDay);
        // pic[19] is day 20. The right click must open the menu and emit no inspectDay.
        QTest::mouseClick(window.pic[19], Qt::RightButton, {}, QPoint(3, 5));
        QVERIFY(program.options()->mnu_settings->isVisible());
        program.options()->mnu_settings->hide();
        QCOMPARE(inspected.count(), 0);
    }

    // While today's number blinks dark the cell still takes every click.
    void todayTakesClicksWhileItBlinks()
    {
        frm_main window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // pic[4] is day 5.
        QLabel *today = window.pic[4];
        QSignalSpy inspected(&window, &frm_main::inspectDay);
        BoxAnswerer answerer(QMessageBox::No);
        for (int tick = 0; tick < 2; ++tick) {
            // Each toggle flips the dark state: dark after the first tick and light again after
            // the second. The label stays visible with its text, so the click still reaches it.
            DayFlash::toggle(today);
            QVERIFY(today->isVisible());
            QCOMPARE(DayFlash::isDark(today), tick == 0);
            QCOMPARE(today->text(), QStringLiteral("5"));
            QTest::mouseClick(today, Qt::LeftButton, {}, QPoint(3, 5));
            QCOMPARE(inspected.count(), tick + 1);
        }
    }

    // Tooltips show on hover while another window has the keyboard, as elsewhere on the desktop.
    void tooltipsShowWithoutTheFocus()
    {
        frm_main window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget other;
        other.move(600, 400);
        other.resize(100, 100);
        other.show();
        // Activating the other window takes the keyboard from the calendar, which the next
        // assertion confirms.
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!window.isActiveWindow());
        QTest::mouseMove(window.picture1, QPoint(20, window.picture1->height() - 10));
        // QTRY_VERIFY polls, because a tooltip appears only after a hover delay.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Double click here to hear the date. Right click for options"));
        QToolTip::hideText();
    }

    // A later start of the program brings the calendar back, also from hiding.
    void laterStartShowsTheCalendar()
    {
        frm_main window;
        window.show();
        window.hideCalendar();
        QCOMPARE(setting("visible"), QStringLiteral("False"));
        // From hidden, a later start must show the window and save "visible" as True.
        window.showRunningCopy();
        QVERIFY(window.isVisible());
        QCOMPARE(setting("visible"), QStringLiteral("True"));
        // No BoxAnswerer is active here, so a message box would block the call; this row relies on
        // none appearing.
        window.showRunningCopy(); // already shown: stays so, asks nothing
        QVERIFY(window.isVisible());
    }

    void skinCheckAtStartUp_data()
    {
        QTest::addColumn<QString>("background");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<bool>("repair");
        QTest::newRow("black present") << "black" << QStringList{"black"} << false;
        QTest::newRow("blue missing, black present") << "blue" << QStringList{"black"} << true;
        // Skin names are compared with their letter case, so "Black" does not match black.gif and
        // counts as missing.
        QTest::newRow("letter case differs") << "Black" << QStringList{"black"} << true;
        // "../black" needs a repair even though ../black.gif exists, because that file lies
        // outside the skins folder.
        QTest::newRow("a path out of skins/") << "../black" << QStringList{"black"} << true;
        QTest::newRow("nothing at all") << "black" << QStringList{} << true;
    }

    void skinCheckAtStartUp()
    {
        QFETCH(QString, background);
        QFETCH(QStringList, present);
        QFETCH(bool, repair);
        // putSkins empties and recreates the skins folder, so the row's list is the whole folder.
        putSkins(present);
        // A picture just outside skins/ that a crafted name could reach.
        Gif::write(SkinArt::picture("red"), Skins::folder() + "/../black.gif");
        Settings::save("background", background);
        frm_main window;
        {
            // The answerer is scoped to checkSkins alone, so the boxes it records are those of the
            // check; its texts.size() counts them.
            BoxAnswerer boxes(QMessageBox::Ok);
            window.checkSkins();
            QCOMPARE(boxes.texts.size(), repair ? 1 : 0);
            if (repair)
                QVERIFY(boxes.texts[0].startsWith("There seems to be a problem with your skin files."));
        }
        window.applySkin();
        // A repair saves "black" as the background, whatever name was stored before.
        QCOMPARE(setting("background"), repair ? QStringLiteral("black") : background);
        if (repair) {
            // The real installer was started and fills the folder.
            QTRY_VERIFY_WITH_TIMEOUT(Skins::filePresent("blue"), 20000);
        }
        if (present.contains("black"))
            QCOMPARE(picture(window)->skinFile(), Skins::file("black"));
    }

    void unsafeSkinNameLoadsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent folder") << "../black";
        QTest::newRow("absolute path") << "/tmp/black";
        QTest::newRow("backslash") << "..\\black";
        QTest::newRow("dots alone") << "..";
        QTest::newRow("empty") << "";
    }

    void unsafeSkinNameLoadsNothing()
    {
        QFETCH(QString, name);
        putSkins({"pink"});
        // black.gif one folder up is the file that "../black" would reach if the name were joined
        // onto the skins path.
        Gif::write(SkinArt::picture("red"), Skins::folder() + "/../black.gif");
        Settings::save("background", "pink");
        frm_main window;
        // The good skin is loaded first, so the bad name must leave the pink picture in place
        // rather than blank the face.
        window.applySkin();
        Settings::save("background", name);
        window.applySkin();
        QCOMPARE(picture(window)->skinFile(), Skins::file("pink"));
        // Skins::file returns an empty path for every one of these names, and filePresent reports
        // no file.
        QVERIFY(Skins::file(name).isEmpty());
        QVERIFY(!Skins::filePresent(name));
    }

    void faceIsCrispAtTheScreensResolution()
    {
        putSkins({"blue"});
        Settings::save("background", "blue");
        frm_main window;
        window.applySkin();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The ratio is 1 in the 96-dpi run and 2 on the screen of twice the pixels, and grab()
        // returns device pixels.
        const qreal ratio = window.devicePixelRatioF();
        const QImage face = window.grab().toImage();
        QCOMPARE(face.size(), QSize(qRound(250 * ratio), qRound(215 * ratio)));
        // Line1 at x = 165 twips: whole device pixels of pure white, with skin beside them.
        const int y = qRound(80 * ratio);
        // 165 twips / 15 = 11 px, scaled by the ratio. With ratio 2, device pixels 22 and 23 must
        // be white, while 21 and 24 must show skin.
        const int x = qRound(11 * ratio);
        for (int i = 0; i < qRound(ratio); ++i)
            QCOMPARE(face.pixelColor(x + i, y), QColor(Qt::white));
        QVERIFY(face.pixelColor(x - 1, y) != QColor(Qt::white));
        QVERIFY(face.pixelColor(x + qRound(ratio), y) != QColor(Qt::white));
    }

    void hideAndShow()
    {
        frm_main window;
        window.show();
        // hideCalendar hides the window and saves "visible" as False; showCalendar saves True.
        window.hideCalendar();
        QVERIFY(!window.isVisible());
        QCOMPARE(setting("visible"), QStringLiteral("False"));
        window.showCalendar();
        QVERIFY(window.isVisible());
        QCOMPARE(setting("visible"), QStringLiteral("True"));
    }

    void recoveryOfACalendarOutOfSight_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("No leaves it") << QMessageBox::No;
        QTest::newRow("Yes puts it at 1000, 1000 and restarts") << QMessageBox::Yes;
    }

    void recoveryOfACalendarOutOfSight()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        // No restarter here: the restart only unloads.
        QTemporaryDir noPrograms;
        const QByteArray programs = qgetenv("VOCADIA_BIN_DIR");
        qputenv("VOCADIA_BIN_DIR", QFile::encodeName(noPrograms.path()));
        // -30000 and 45000 twips are -2000 and 3000 px at 96 dpi, far outside the screen, so
        // showCalendar finds the window out of sight.
        Settings::save("FormX", "-30000");
        Settings::save("FormY", "45000");
        Application program;
        frm_main &window = *program.face();
        window.placeWindow();
        window.show();
        QSignalSpy unloaded(&program, &Application::unloaded);
        BoxAnswerer boxes(answer);
        window.showCalendar();
        qputenv("VOCADIA_BIN_DIR", programs);
        // value(0) gives an empty string when no box was shown, so a missing box fails the
        // comparison instead of reading past the list.
        QCOMPARE(boxes.captions.value(0), QStringLiteral("Warning!"));
        if (answer == QMessageBox::No) {
            QCOMPARE(boxes.texts.size(), 1);
            QCOMPARE(setting("FormX"), QStringLiteral("-30000"));
            QCOMPARE(unloaded.count(), 0);
            return;
        }
        QCOMPARE(boxes.texts.value(1), QStringLiteral("The calendar will now re-start, please be patient"));
        // 1000 twips is no whole pixel: the window stands on the nearest one, and that is stored.
        QCOMPARE(setting("FormX").toDouble(), Twips::fromPixelsX(Twips::toPixelsX(1000, &window), &window));
        QCOMPARE(setting("FormY").toDouble(), Twips::fromPixelsY(Twips::toPixelsY(1000, &window), &window));
        QCOMPARE(unloaded.count(), 1);
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_face)
#include "tst_face.moc"
