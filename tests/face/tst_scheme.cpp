// The colour scheme window: its list and swatches, using a skin, choosing the two colours.
#include "ui/fonts.h"
#include "face/frm_main.h"
#include "face/frm_scheme.h"
#include "face/skinpicture.h"
#include "face/skins.h"
#include "faceutil.h"
#include "settings/settings.h"
#include "testhome.h"

#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class tst_scheme : public QObject {
    Q_OBJECT
    TestHome m_home;

    static QString setting(const char *key) { return Settings::get(QLatin1String(key), QStringLiteral("<none>")); }

    // Answers the colour dialog once it opens: a colour to accept, or an invalid one to cancel.
    static void answerColourDialog(frm_scheme *scheme, const QColor &choice)
    {
        // The timer is armed before the button is clicked and is tied to the window, so it is
        // dropped if the window goes first. If the dialog is not shown yet when it fires, it
        // re-arms itself with another zero-delay shot and tries again.
        QTimer::singleShot(0, scheme, [scheme, choice] {
            QColorDialog *dialog = scheme->dia;
            if (!dialog->isVisible()) {
                answerColourDialog(scheme, choice);
                return;
            }
            // An invalid colour is how the test rows ask for a cancel, so a valid one is set and
            // accepted while an invalid one is rejected.
            if (choice.isValid()) {
                dialog->setCurrentColor(choice);
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
    }

private slots:
    void initTestCase() { mapDesignFonts(); }
    // Each test and each data row starts from an emptied test home, so settings and skin files
    // from one row never reach the next.
    void init() { m_home.clear(); }

    void opensWithTheStoredChoices()
    {
        Settings::save("background", "mauve");
        Settings::save("font", "255");
        frm_scheme scheme;
        QStringList names;
        for (int i = 0; i < scheme.com_background->count(); ++i)
            names << scheme.com_background->itemText(i);
        // The stored background "mauve" is not one of the six listed names, yet it still shows as
        // the current text.
        QCOMPARE(names, (QStringList{"red", "yellow", "green", "black", "pink", "blue"}));
        QCOMPARE(scheme.com_background->currentText(), QStringLiteral("mauve"));
        // The stored font value 255 shows as pure red, while the unset other colour falls back to
        // green.
        QCOMPARE(scheme.txt_font->palette().color(QPalette::Base), QColor(255, 0, 0));
        QCOMPARE(scheme.txt_fontother->palette().color(QPalette::Base), QColor(0, 255, 0));
        QVERIFY(scheme.helpon);
    }

    void textsFitTheirControls()
    {
        frm_scheme scheme;
        for (QPushButton *button : {scheme.Command1, scheme.Command2, scheme.Command3})
            QVERIFY2(button->sizeHint().width() <= button->width() + 8, qPrintable(button->text()));
        // Label7 must fit on one line, so its text advance is compared with its width; Label8 and
        // Label1 may wrap, so their wrapped height at the current width is compared with their
        // height.
        QVERIFY(scheme.Label7->fontMetrics().horizontalAdvance(scheme.Label7->text()) <= scheme.Label7->width());
        for (QLabel *label : {scheme.Label8, scheme.Label1})
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(label->text()));
    }

    void usingASkin_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // the skin on the calendar afterwards
        QTest::newRow("a skin of the list") << "pink" << "pink";
        // With nothing stored, the calendar starts on the black skin, so "black" here means the
        // picture did not change.
        QTest::newRow("a name without a file keeps the picture") << "mauve" << "black";
        QTest::newRow("a path out of skins/ keeps the picture") << "../pink" << "black";
    }

    void usingASkin()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        putSkins({"black", "pink"});
        // A real GIF sits one level above the skins folder under the name pink, so the "../pink"
        // row finds an existing file and must still leave the picture alone.
        Gif::write(SkinArt::draw("red"), Skins::folder() + "/../pink.gif");
        frm_main window;
        window.applySkin();
        frm_scheme scheme(&window);
        scheme.com_background->setCurrentText(typed);
        QCOMPARE(setting("background"), QStringLiteral("<none>")); // nothing until the button
        QTest::mouseClick(scheme.Command2, Qt::LeftButton);
        // The typed name is stored even in the rows where the picture stays the same.
        QCOMPARE(setting("background"), typed);
        QCOMPARE(static_cast<SkinPicture *>(window.picture1)->skinFile(), Skins::file(shown));
    }

    void choosingAColour_data()
    {
        QTest::addColumn<bool>("dayColour");
        QTest::addColumn<QColor>("earlier"); // chosen first in the same window, if valid
        QTest::addColumn<QColor>("choice");  // invalid: the dialog is cancelled
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QColor>("shown");
        const QColor none;
        QTest::newRow("day colour") << true << none << QColor(255, 0, 0) << "255" << QColor(255, 0, 0);
        // The stored number is red + green*256 + blue*65536: blue (0,0,255) gives 255*65536 =
        // 16711680, and red (255,0,0) gives 255.
        QTest::newRow("other colour") << false << none << QColor(0, 0, 255) << "16711680" << QColor(0, 0, 255);
        // With nothing stored, the default day colour is yellow and the default other colour is
        // green, and these are what the swatch and labels keep here.
        QTest::newRow("pure black stores nothing") << true << none << QColor(0, 0, 0) << "<none>" << QColor(Qt::yellow);
        QTest::newRow("cancel stores nothing") << false << none << none << "<none>" << QColor(Qt::green);
        // (0,128,255) is stored as 128*256 + 255*65536 = 16744448, kept after the second dialog is
        // cancelled.
        QTest::newRow("cancel after a choice keeps the choice")
            << true << QColor(0, 128, 255) << none << "16744448" << QColor(0, 128, 255);
        // (10,20,30) gives 10 + 5120 + 1966080 = 1971210, kept when pure black is chosen next.
        QTest::newRow("black after a choice keeps the choice")
            << false << QColor(10, 20, 30) << QColor(0, 0, 0) << "1971210" << QColor(10, 20, 30);
    }

    void choosingAColour()
    {
        QFETCH(bool, dayColour);
        QFETCH(QColor, earlier);
        QFETCH(QColor, choice);
        QFETCH(QString, stored);
        QFETCH(QColor, shown);
        frm_main window;
        window.applyColours();
        frm_scheme scheme(&window);
        // Command1 picks the day colour and Command3 picks the other colour; the same button is
        // clicked for both the earlier and the later choice.
        QPushButton *button = dayColour ? scheme.Command1 : scheme.Command3;
        if (earlier.isValid()) {
            answerColourDialog(&scheme, earlier);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        answerColourDialog(&scheme, choice);
        QTest::mouseClick(button, Qt::LeftButton);

        QCOMPARE(setting(dayColour ? "font" : "fontother"), stored);
        // Choosing one colour must never write the other colour's key.
        QCOMPARE(setting(dayColour ? "fontother" : "font"), QStringLiteral("<none>"));
        QLineEdit *swatch = dayColour ? scheme.txt_font : scheme.txt_fontother;
        QCOMPARE(swatch->palette().color(QPalette::Base), shown);
        // A few of the calendar's labels for that colour are sampled, and each one's text colour
        // must match the swatch.
        const QList<QWidget *> coloured = dayColour
            ? QList<QWidget *>{window.pic[0], window.pic[30], window.lab_day}
            : QList<QWidget *>{window.dayLetter[0], window.dayLetter[6], window.lab_time};
        for (QWidget *label : coloured)
            QCOMPARE(label->palette().color(QPalette::WindowText), shown);
    }
};

QTEST_MAIN(tst_scheme)
#include "tst_scheme.moc"
