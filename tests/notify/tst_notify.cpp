// Announcements mirrored to a real notification service: a private dbus-daemon of this
// test, with a small recording server in the service's name.
#include "agent/characterhost.h"
#include "app/application.h"
#include "app/optionmenu.h"
#include "face/frm_main.h"
#include "scheduler/appointmentscheduler.h"
#include "tray/trayicon.h"
#include "notify/notifier.h"
#include "scheduler/frm_message.h"
#include "settings/clock.h"
#include "settings/settings.h"
#include "runningcalendar.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

// A session bus of our own, started before the application so that every connection the
// program makes goes to it. No service files: nothing is started on demand.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString config = m_dir.path() + QStringLiteral("/bus.conf");
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write("<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(m_dir.path())
                + "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        f.close();
        const QByteArray command = "dbus-daemon --fork --print-address=1 --print-pid=1 --config-file=" + QFile::encodeName(config);
        FILE *out = ::popen(command.constData(), "r");
        if (!out)
            return;
        char line[512];
        if (std::fgets(line, sizeof line, out))
            address = QByteArray(line).trimmed();
        if (std::fgets(line, sizeof line, out))
            m_pid = QByteArray(line).trimmed().toInt();
        ::pclose(out);
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    ~PrivateBus()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }
    QByteArray address;

private:
    QTemporaryDir m_dir;
    int m_pid = 0;
};

struct Call {
    QString appName, icon, summary, body;
    QStringList actions;
};

} // namespace

// The notification service: records every Notify and answers with a new id.
class RecordingServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<Call> calls;
    QList<uint> ids;
    QList<uint> closed;

public slots:
    uint Notify(const QString &appName, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        calls.append({appName, icon, summary, body, actions});
        ids.append(uint(100 + calls.size()));
        return ids.last();
    }
    void CloseNotification(uint id) { closed.append(id); }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
};

class tst_notify : public QObject {
    Q_OBJECT
    TestHome m_home;
    QDBusConnection m_serverBus{QString()};
    RecordingServer m_server;

    void putData(const QString &record)
    {
        QFile f(m_home.programFolder() + QStringLiteral("/data.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[alarms]\r\n09/05/09/03/2026=" + record.toUtf8() + "\r\n");
    }
    static std::unique_ptr<Application> startCalendar() { return RunningCalendar::start(); }
    // The user's "Read it" on notification id.
    void invokeAction(uint id, const QString &action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(DesktopNotifier::ObjectPath, DesktopNotifier::Service,
                                                         QStringLiteral("ActionInvoked"));
        signal << id << action;
        QVERIFY(m_serverBus.send(signal));
    }
    static QString shownText()
    {
        frm_message *w = frm_message::instance();
        return w ? w->txt_message->toPlainText() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the private session bus did not start");
        m_serverBus = QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                                    QStringLiteral("server"));
        QVERIFY(m_serverBus.registerObject(DesktopNotifier::ObjectPath, &m_server, QDBusConnection::ExportAllSlots));
        QVERIFY(m_serverBus.registerService(DesktopNotifier::Service));
        // No restarter: an acknowledged announcement only ends the calendar here.
        RunningCalendar::withoutCompanions(m_home);
    }
    void init()
    {
        m_server.calls.clear();
        m_server.closed.clear();
        RunningCalendar::prepare(m_home);
    }
    void cleanup() { RunningCalendar::tidyUp(); }

    void announcementBecomesNotification_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        // Regression: a confirming one carried its text to the desktop, for anyone to see,
        // while the window kept it back until the user's OK.
        QTest::newRow("confirming, early-warning mark")
            << "CPay the rent}" << "You have an announcement waiting"
            << QStringList{"default", "Read it", "read", "Read it"};
        QTest::newRow("plain, early-warning mark")
            << "XPay the rent}" << "Pay the rent, this alarm will be repeated in 1 month !" << QStringList{};
        QTest::newRow("plain one-off, speech tag") << "NCall \\emp\\mum" << "Call mum" << QStringList{};
    }
    void announcementBecomesNotification()
    {
        QFETCH(QString, record);
        putData(record);
        auto calendar = startCalendar();
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 5, 1)));
        calendar->scheduler()->blink_Timer();
        QTRY_COMPARE(m_server.calls.size(), 1);
        const Call call = m_server.calls.first();
        QCOMPARE(call.summary, QStringLiteral("Vocadia"));
        QTEST(call.body, "body");
        QTEST(call.actions, "actions");
        QVERIFY(call.icon == QLatin1String("vocadia") || QFileInfo(call.icon).isFile());
    }

    void readItDoesWhatTheFirstOkDoes()
    {
        putData(QStringLiteral("CPay the rent}"));
        auto calendar = startCalendar();
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 5, 1)));
        calendar->scheduler()->blink_Timer();
        QTRY_COMPARE(m_server.calls.size(), 1);
        QVERIFY(frm_message::holdsUnreadMessage());
        // Another action, or an id that is not ours, changes nothing.
        invokeAction(m_server.ids.last(), QStringLiteral("other"));
        invokeAction(m_server.ids.last() + 50, QStringLiteral("read"));
        invokeAction(m_server.ids.last(), QStringLiteral("read"));
        QTRY_COMPARE(shownText(), QStringLiteral("Pay the rent, this alarm will be repeated in 1 month !"));
        QTRY_COMPARE(m_server.closed, QList<uint>{m_server.ids.last()}); // the close crosses the bus
        // Revealed, as by the first OK; the window still waits for the second.
        QVERIFY(frm_message::holdsUnreadMessage());
        QVERIFY(!calendar->isUnloaded());
    }

    // A click on the notification (the default action) reads it as "Read it" does; either
    // way the notification goes, also on servers that keep it after an action.
    void actionReadsAndCloses_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("reads");
        QTest::newRow("click on the notification") << "default" << true;
        QTest::newRow("Read it") << "read" << true;
        QTest::newRow("another action") << "other" << false;
    }
    void actionReadsAndCloses()
    {
        QFETCH(QString, action);
        QFETCH(bool, reads);
        DesktopNotifier notifier;
        QSignalSpy read(&notifier, &DesktopNotifier::readRequested);
        notifier.notify(QStringLiteral("Pay the rent"), true);
        notifier.notify(QStringLiteral("Call mum"), true);
        QTRY_COMPARE(m_server.calls.size(), 2);
        const uint first = m_server.ids.at(m_server.ids.size() - 2), second = m_server.ids.last();
        QTRY_VERIFY(notifier.hasWaiting());
        invokeAction(first, action);
        // A second click, on a server that still shows the notification, does nothing more.
        invokeAction(first, action);
        // "Read it" on the other one: once it has arrived, so have the clicks before it.
        invokeAction(second, QStringLiteral("read"));
        QTRY_COMPARE(read.size(), reads ? 2 : 1);
        const QList<uint> closed = reads ? QList<uint>{first, second} : QList<uint>{second};
        QTRY_COMPARE(m_server.closed, closed);
        QCOMPARE(notifier.hasWaiting(), !reads);
    }

    // Read in the window instead, the notification's "Read it" has nothing left to do.
    void okInTheWindowTakesTheNotificationBack()
    {
        putData(QStringLiteral("CPay the rent}"));
        auto calendar = startCalendar();
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 5, 1)));
        calendar->scheduler()->blink_Timer();
        QTRY_COMPARE(m_server.calls.size(), 1);
        // The id comes back with the service's answer.
        auto *notifier = calendar->findChild<DesktopNotifier *>();
        QVERIFY(notifier);
        QTRY_VERIFY(notifier->hasWaiting());
        frm_message::instance()->Command1->click();
        QVERIFY(!notifier->hasWaiting());
        QTRY_COMPARE(m_server.closed, QList<uint>{m_server.ids.last()});
    }

    // Regression: the OK given to one announcement took back the notification of another
    // that still waited its turn, unread.
    void okTakesBackOnlyItsOwnNotification()
    {
        QFile f(m_home.programFolder() + QStringLiteral("/data.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[alarms]\r\n09/05/09/03/2026=CPay the rent\r\n09/06/09/03/2026=CCall mum\r\n");
        f.close();
        auto calendar = startCalendar();
        auto *notifier = calendar->findChild<DesktopNotifier *>();
        QVERIFY(notifier);
        for (int minute : {5, 6}) {
            Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, minute, 1)));
            calendar->scheduler()->blink_Timer();
        }
        QTRY_COMPARE(m_server.calls.size(), 2);
        const uint first = m_server.ids.at(m_server.ids.size() - 2), second = m_server.ids.last();
        // Both answers, with the ids, are in once the answer to a later call on the same
        // connection is.
        const QDBusMessage ping = QDBusMessage::createMethodCall(DesktopNotifier::Service, DesktopNotifier::ObjectPath,
                                                                 DesktopNotifier::Service, QStringLiteral("GetCapabilities"));
        QCOMPARE(QDBusConnection::sessionBus().call(ping, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
        QCoreApplication::processEvents();
        QVERIFY(notifier->hasWaiting());
        frm_message::instance()->Command1->click(); // reveals the first
        QVERIFY(shownText().startsWith(u"Pay the rent"));
        QTRY_COMPARE(m_server.closed, QList<uint>{first});
        QVERIFY(notifier->hasWaiting());
        frm_message::instance()->Command1->click(); // closes it; the second takes its place
        frm_message::instance()->Command1->click(); // reveals the second
        QVERIFY(shownText().startsWith(u"Call mum"));
        QTRY_COMPARE(m_server.closed, (QList<uint>{first, second}));
        QVERIFY(!notifier->hasWaiting());
    }

    void optionStopsTheMirror()
    {
        auto calendar = startCalendar();
        QAction *item = calendar->options()->mnu_settings->findChild<QAction *>(QStringLiteral("mnu_notify"));
        QVERIFY(item);
        QVERIFY(item->isChecked()); // on by default
        item->trigger();
        QVERIFY(!item->isChecked());
        QCOMPARE(Settings::get(QStringLiteral("notify"), QString()), QStringLiteral("False"));

        putData(QStringLiteral("NFirst"));
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 5, 1)));
        calendar->scheduler()->blink_Timer();
        QCOMPARE(shownText(), QStringLiteral("First"));
        item->trigger();
        QCOMPARE(Settings::get(QStringLiteral("notify"), QString()), QStringLiteral("True"));
        QFile f(m_home.programFolder() + QStringLiteral("/data.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[alarms]\r\n09/06/09/03/2026=NSecond\r\n");
        f.close();
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 6, 1)));
        calendar->scheduler()->blink_Timer();
        // The second one arrives; the first, sent while the option was off, never did.
        QTRY_COMPARE(m_server.calls.size(), 1);
        QCOMPARE(m_server.calls.first().body, QStringLiteral("Second"));
    }

    // Runs last: the service stays away.
    void noServiceLosesNothing()
    {
        QVERIFY(m_serverBus.unregisterService(DesktopNotifier::Service));
        putData(QStringLiteral("CPay the rent}"));
        auto calendar = startCalendar();
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 5, 1)));
        calendar->scheduler()->blink_Timer();
        QVERIFY(frm_message::instance());
        frm_message::instance()->Command1->click();
        QCOMPARE(shownText(), QStringLiteral("Pay the rent, this alarm will be repeated in 1 month !"));

        // No bus at all.
        DesktopNotifier detached(nullptr, QDBusConnection(QStringLiteral("no such connection")));
        detached.notify(QStringLiteral("Anything"), true);
    }
};

int main(int argc, char *argv[])
{
    PrivateBus bus;
    QApplication app(argc, argv);
    tst_notify test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_notify.moc"
