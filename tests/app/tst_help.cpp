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
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Stands in for the desktop's text viewer.
class Viewer : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class tst_help : public QObject {
    Q_OBJECT
    TestHome m_home;
    QString m_text;
    QTemporaryDir m_system;

    // A desktop entry in the user's applications folder.
    void putEntry(const QString &id, bool terminal)
    {
        const QString folder = m_home.path() + QStringLiteral("/data/applications");
        QDir().mkpath(folder);
        QFile entry(folder + u'/' + id);
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%1 %F\nMimeType=text/plain;\n"
                                   "Terminal=%2\n")
                        .arg(id.section(u'.', 0, 0), terminal ? QStringLiteral("true") : QStringLiteral("false"))
                        .toUtf8());
    }
    void putList(const QString &path, const QString &text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile list(path);
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(text.toUtf8());
    }

    void trigger(Application &window)
    {
        window.options()->mnu_settings->findChild<QAction *>(QStringLiteral("mnu_help"))->trigger();
    }

private slots:
    void initTestCase()
    {
        // The machine's own applications and lists stay out of the lookups.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_system.path()));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_system.path()));
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    void init()
    {
        m_home.clear();
        QDir().mkpath(Paths::programFolder());
        QFile file(Paths::inProgramFolder(QStringLiteral("instructions.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        m_text = QStringLiteral("Vocadia, the talking calendar\n\n");
        for (int i = 1; i <= 200; ++i)
            m_text += QStringLiteral("Line %1 of the help, with umlauts: äöü\n").arg(i);
        file.write(m_text.toUtf8());
    }
    void cleanup()
    {
        delete frm_help::instance();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        qunsetenv("XDG_CURRENT_DESKTOP");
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
        QVERIFY(help->txt_help->verticalScrollBar()->value() > 0);
        // Asked again, the same window comes forward.
        trigger(window);
        QCOMPARE(frm_help::instance(), help);
        // Escape closes it.
        QTest::keyClick(help->txt_help, Qt::Key_Escape);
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
        QFile::remove(Paths::inProgramFolder(QStringLiteral("instructions.txt")));
        Application window;
        trigger(window);
        QVERIFY(frm_help::instance()->txt_help->toPlainText().contains(QStringLiteral("instructions.txt")));
    }

    void aViewerGetsTheFile()
    {
        Viewer viewer;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
        Application window;
        trigger(window);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(viewer.opened,
                 QList<QUrl>{QUrl::fromLocalFile(Paths::inProgramFolder(QStringLiteral("instructions.txt")))});
        QVERIFY(!frm_help::instance());
    }

    // A desktop whose text viewer runs in a terminal would put vim over the calendar: the
    // program's own window shows the help instead. The lists are those xdg-mime reads.
    void terminalViewerGivesWayToTheOwnWindow_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("listText");
        QTest::addColumn<bool>("desktopViewer");

        QTest::newRow("vim is the default") << QString() << QStringLiteral("config/mimeapps.list")
                                            << QStringLiteral("[Default Applications]\ntext/plain=vim.desktop;\n") << false;
        QTest::newRow("a graphical editor is the default")
            << QString() << QStringLiteral("config/mimeapps.list")
            << QStringLiteral("[Default Applications]\ntext/plain=gedit.desktop\n") << true;
        QTest::newRow("vim named by the data folder's list")
            << QString() << QStringLiteral("data/applications/mimeapps.list")
            << QStringLiteral("[Default Applications]\ntext/plain=vim.desktop\n") << false;
        QTest::newRow("vim only associated, no default")
            << QString() << QStringLiteral("config/mimeapps.list")
            << QStringLiteral("[Added Associations]\ntext/plain=vim.desktop;gedit.desktop;\n") << false;
        QTest::newRow("a default that is not installed is passed over")
            << QString() << QStringLiteral("config/mimeapps.list")
            << QStringLiteral("[Default Applications]\ntext/plain=gone.desktop;gedit.desktop;\n") << true;
        QTest::newRow("the desktop's own list comes first")
            << QStringLiteral("ubuntu:GNOME") << QStringLiteral("config/gnome-mimeapps.list")
            << QStringLiteral("[Default Applications]\ntext/plain=vim.desktop\n") << false;
        QTest::newRow("vim from the installed applications' cache")
            << QString() << QStringLiteral("data/applications/mimeinfo.cache")
            << QStringLiteral("[MIME Cache]\ntext/plain=vim.desktop;\n") << false;
    }
    void terminalViewerGivesWayToTheOwnWindow()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, list);
        QFETCH(QString, listText);
        QFETCH(bool, desktopViewer);
        putEntry(QStringLiteral("vim.desktop"), true);
        putEntry(QStringLiteral("gedit.desktop"), false);
        // Where the desktop's list is read, a general list below it names the graphical editor.
        putList(m_home.path() + QStringLiteral("/config/mimeapps.list"),
                desktop.isEmpty() ? QString() : QStringLiteral("[Default Applications]\ntext/plain=gedit.desktop\n"));
        putList(m_home.path() + u'/' + list, listText);
        if (!desktop.isEmpty())
            qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());

        Viewer viewer;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
        const QString file = Paths::inProgramFolder(QStringLiteral("instructions.txt"));
        frm_help *help = frm_help::openHelpFile(file);
        QCOMPARE(viewer.opened.size(), desktopViewer ? 1 : 0);
        QCOMPARE(help == nullptr, desktopViewer);
        if (help)
            QCOMPARE(help->txt_help->toPlainText(), m_text);
    }
};

QTEST_MAIN(tst_help)
#include "tst_help.moc"
