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
    // Writes a config for a session bus that listens on a socket in the temporary folder and
    // allows any sending, owning and eavesdropping. It then starts dbus-daemon and points
    // DBUS_SESSION_BUS_ADDRESS at it.
    PrivateBus()
    {
        const QString config = m_dir.path() + QStringLiteral("/bus.conf");
        QFile f(config);
        // If the config cannot be written, nothing is started and the environment variable is left
        // as it was.
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write("<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(m_dir.path())
                + "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        f.close();
        // With --fork the daemon detaches, so pclose returns once both lines are printed. The
        // address is read first and the pid second.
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
    // Guarded because kill with pid 0 would signal the whole process group, and m_pid stays 0 when
    // no pid line was read.
    ~PrivateBus()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }
    QByteArray address;

private:
    // Holds the config and the bus socket; the folder is removed when the bus object is destroyed.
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
    // Matches the Notifications Notify call. The replacement id, hints and timeout are ignored,
    // and each call's fields are stored in arrival order.
    uint Notify(const QString &appName, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        calls.append({appName, icon, summary, body, actions});
        // Ids are 100 plus the number of calls so far, so a test's first call gets 101. ids is not
        // cleared between tests and keeps growing, while calls is cleared, so ids.last() is always
        // the newest id.
        ids.append(uint(100 + calls.size()));
        return ids.last();
    }
    // Close requests are kept so that a test can compare them with the ids handed out.
    void CloseNotification(uint id) { closed.append(id); }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
};

class tst_notify : public QObject {
    Q_OBJECT
    TestHome m_home;
    // A second connection, named "server", distinct from the application's session connection, so
    // the service name is owned by another bus peer than the notifier. It starts empty and is
    // replaced in initTestCase.
    QDBusConnection m_serverBus{QString()};
    RecordingServer m_server;

    // Overwrites data.ini with one record due at 09:05 on 9 March 2026.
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
        // Sent from the server's connection with the notifier's path and interface, as the service
        // would send it. Its arguments are the notification id and the action key.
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
        // Connects to the same private daemon through the address that PrivateBus set.
        m_serverBus = QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                                    QStringLiteral("server"));
        // ExportAllSlots makes Notify, CloseNotification and GetCapabilities callable over the
        // bus.
        QVERIFY(m_serverBus.registerObject(DesktopNotifier::ObjectPath, &m_server, QDBusConnection::ExportAllSlots));
        // Owning the service name routes the notifier's calls to m_server.
        QVERIFY(m_serverBus.registerService(DesktopNotifier::Service));
        // No restarter: an acknowledged announcement only ends the calendar here.
        RunningCalendar::withoutCompanions(m_home);
    }
    void init()
    {
        // ids is kept; see Notify.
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
        // Actions alternate key and label. The "C" record with a closing brace gets the monthly
        // repeat sentence and a Read it action, while the "N" record loses its speech tag and
        // offers no action.
        QTest::newRow("confirming, early-warning mark")
            << "CPay the rent}" << "Pay the rent, this alarm will be repeated in 1 month !" << QStringList{"read", "Read it"};
        QTest::newRow("plain one-off, speech tag") << "NCall \\emp\\mum" << "Call mum" << QStringList{};
    }
    void announcementBecomesNotification()
    {
        QFETCH(QString, record);
        putData(record);
        auto calendar = startCalendar();
        // One second past 09:05, so the single tick below handles the 09:05 record.
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 5, 1)));
        calendar->scheduler()->blink_Timer();
        // Polled because the call crosses the bus asynchronously.
        QTRY_COMPARE(m_server.calls.size(), 1);
        const Call call = m_server.calls.first();
        QCOMPARE(call.summary, QStringLiteral("Vocadia"));
        QTEST(call.body, "body");
        QTEST(call.actions, "actions");
        // The icon is accepted either as a theme name or as the path of an existing file.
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
        // Revealed, as by the first OK; the window still waits for the second.
        QVERIFY(frm_message::holdsUnreadMessage());
        QVERIFY(!calendar->isUnloaded());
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
        // Waiting here first means the click below has an id to take back.
        QTRY_VERIFY(notifier->hasWaiting());
        frm_message::instance()->Command1->click();
        QVERIFY(!notifier->hasWaiting());
        QTRY_COMPARE(m_server.closed, QList<uint>{m_server.ids.last()});
    }

    void optionStopsTheMirror()
    {
        auto calendar = startCalendar();
        // The menu entry is looked up by its object name.
        QAction *item = calendar->options()->mnu_settings->findChild<QAction *>(QStringLiteral("mnu_notify"));
        QVERIFY(item);
        QVERIFY(item->isChecked()); // on by default
        item->trigger();
        QVERIFY(!item->isChecked());
        QCOMPARE(Settings::get(QStringLiteral("notify"), QString()), QStringLiteral("False"));

        putData(QStringLiteral("NFirst"));
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 5, 1)));
        calendar->scheduler()->blink_Timer();
        // Compared at once: with the option off, the window shows without any bus round trip.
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
        // With the name released, the notifier's calls find no receiver.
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
    // Created first and destroyed last: the environment variable is set before any connection, and
    // the daemon is killed only after the test and the application are gone.
    PrivateBus bus;
    QApplication app(argc, argv);
    tst_notify test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_notify.moc"
