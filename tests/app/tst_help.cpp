// "How do I?": the help text in a viewer of the desktop, or in the program's own window when
// there is none.
#include "app/frm_help.h"
#include "agent/characterhost.h"
#include "app/application.h"
#include "app/optionmenu.h"
#include "face/frm_main.h"
#include "scheduler/appointmentscheduler.h"
#include "tray/trayicon.h"
#include "settings/paths.h"
#include "testhome.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <QtTest>

// Stands in for the desktop's text viewer.
class Viewer : public QObject {
    Q_OBJECT
public:
    // Each URL handed to open, in the order the desktop services passed them.
    QList<QUrl> opened;
public slots:
    // Registered by its name as the handler for file URLs, so it has to stay a slot; it records
    // the URL and opens nothing.
    void open(const QUrl &url) { opened << url; }
};

// Each test starts from an emptied home with a freshly written help file, and ends with the help
// window deleted and the file handler removed, so no test sees another's window or viewer.
class tst_help : public QObject {
    Q_OBJECT
    TestHome m_home;
    // The exact text init writes, compared with what the window shows.
    QString m_text;

    // Runs the help item of the settings menu as the user would; the action is found by its object
    // name, so a renamed action gives a null pointer here.
    void trigger(Application &window)
    {
        window.options()->mnu_settings->findChild<QAction *>(QStringLiteral("mnu_help"))->trigger();
    }

private slots:
    void init()
    {
        m_home.clear();
        QDir().mkpath(Paths::programFolder());
        QFile file(Paths::inProgramFolder(QStringLiteral("instructions.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        m_text = QStringLiteral("Vocadia, the talking calendar\n\n");
        // Two hundred lines are more than the window shows at once, so the keyboard check can see
        // it scroll; the umlauts check that the UTF-8 file is read back unchanged.
        for (int i = 1; i <= 200; ++i)
            m_text += QStringLiteral("Line %1 of the help, with umlauts: äöü\n").arg(i);
        file.write(m_text.toUtf8());
    }
    void cleanup()
    {
        // Deleting a null pointer does nothing, so this holds after tests that closed the window;
        // unsetting the handler keeps it from reaching the next test.
        delete frm_help::instance();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    void withoutViewerTheProgramShowsTheText()
    {
        // The headless platform has no way to open a file: as a desktop without a viewer.
        Application window;
        trigger(window);
        frm_help *help = frm_help::instance();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QCOMPARE(help->txt_help->toPlainText(), m_text);
        QVERIFY(help->txt_help->isReadOnly());
        QVERIFY(!help->accessibleName().isEmpty());
        QVERIFY(!help->txt_help->accessibleName().isEmpty());
        QCOMPARE(help->focusWidget(), help->txt_help);
        // Read to the end from the keyboard.
        QTest::keyClick(help->txt_help, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(help->txt_help->textCursor().atEnd());
        // A scroll value above zero shows the text did not fit and the view followed the cursor to
        // the end.
        QVERIFY(help->txt_help->verticalScrollBar()->value() > 0);
        // Asked again, the same window comes forward.
        trigger(window);
        QCOMPARE(frm_help::instance(), help);
        // Escape closes it.
        QTest::keyClick(help->txt_help, Qt::Key_Escape);
        // The closed window is deleted later; running the deferred deletes now lets instance() be
        // seen as null within the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!frm_help::instance());
    }

    void closeButtonCloses()
    {
        Application window;
        trigger(window);
        QVERIFY(frm_help::instance());
        QTest::mouseClick(frm_help::instance()->com_close, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!frm_help::instance());
    }

    void missingFileIsSaidInTheWindow()
    {
        // Removed before the Application is made, so there is no file to read and the window has
        // to name the file instead.
        QFile::remove(Paths::inProgramFolder(QStringLiteral("instructions.txt")));
        Application window;
        trigger(window);
        QVERIFY(frm_help::instance()->txt_help->toPlainText().contains(QStringLiteral("instructions.txt")));
    }

    void aViewerGetsTheFile()
    {
        Viewer viewer;
        // With a handler registered there is a way to open file URLs, so the program hands the
        // file over and shows no window of its own.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
        Application window;
        trigger(window);
        // Unset before the checks, so a failing check leaves no handler pointing at the viewer on
        // the stack.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(viewer.opened,
                 QList<QUrl>{QUrl::fromLocalFile(Paths::inProgramFolder(QStringLiteral("instructions.txt")))});
        QVERIFY(!frm_help::instance());
    }
};

QTEST_MAIN(tst_help)
#include "tst_help.moc"
