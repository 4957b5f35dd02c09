// The window "Sync with a calendar server", worked from the keyboard alone: a password over
// http:// is refused as on the command line, a collection is set up, syncing is stopped.
#include "boxanswerer.h"
#include "sync/frm_sync.h"
#include "sync/syncstate.h"
#include "testhome.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

class tst_frm_sync : public QObject {
    Q_OBJECT
    TestHome m_home;

private slots:
    void initTestCase() { qunsetenv("DBUS_SESSION_BUS_ADDRESS"); }

    void setUpAndStopFromTheKeyboard()
    {
        frm_sync *window = frm_sync::open(nullptr);
        for (QWidget *w : QList<QWidget *>{window->txt_address, window->txt_user, window->txt_password, window->spn_every,
                                           window->txt_status, window->cmd_sync, window->cmd_stop, window->cmd_close})
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        QVERIFY(window->txt_status->toPlainText().contains(u"Not syncing"));

        {
            BoxAnswerer boxes;
            window->txt_address->setFocus();
            // A server on this machine may have a password over http; any other may not.
            QTest::keyClicks(window->txt_address, QStringLiteral("http://calendar.example.org/ann/work/"));
            QTest::keyClicks(window->txt_user, QStringLiteral("ann"));
            QTest::keyClicks(window->txt_password, QStringLiteral("pw"));
            QTest::keyClick(window->txt_address, Qt::Key_Return);
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY(boxes.texts.first().contains(u"never sent over http://"));
            QVERIFY(!QFile::exists(Sync::stateFile()));
        }

        window->txt_address->setText(QStringLiteral("http://127.0.0.1:9/ann/work/"));
        window->txt_password->clear();
        window->spn_every->setValue(3);
        QTest::keyClick(window->cmd_sync, Qt::Key_Space);
        Sync::State state;
        QString error;
        QVERIFY(Sync::load(Sync::stateFile(), &state, &error));
        QCOMPARE(state.address, QStringLiteral("http://127.0.0.1:9/ann/work/"));
        QCOMPARE(state.user, QStringLiteral("ann"));
        QCOMPARE(state.everyMinutes, 3);
        QVERIFY(window->txt_status->toPlainText().contains(u"every 3 minute(s)"));

        QTest::keyClick(window->cmd_stop, Qt::Key_Space);
        QVERIFY(!QFile::exists(Sync::stateFile()));
        QVERIFY(window->txt_status->toPlainText().contains(u"Not syncing"));
        window->close();
    }
};

QTEST_MAIN(tst_frm_sync)
#include "tst_frm_sync.moc"
