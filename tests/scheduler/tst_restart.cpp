// The restart: the calendar hands its process id to the restarter and ends; the restarter
// waits for that process to end and then starts exactly one new calendar.
#include "agent/characterhost.h"
#include "app/application.h"
#include "app/optionmenu.h"
#include "face/frm_main.h"
#include "scheduler/appointmentscheduler.h"
#include "tray/trayicon.h"
#include "settings/clock.h"
#include "settings/settings.h"
#include "testhome.h"
#include "calendarfolder.h"

#include <QProcess>
#include <QtTest>

class tst_restart : public QObject {
    Q_OBJECT
    TestHome m_home;
    QString m_bin;
    QString m_marker;

    // A stand-in program that only notes how it was started.
    void standIn(const QString &name)
    {
        const QString path = m_bin + u'/' + name;
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // "$*" joins all arguments with spaces, so a start without arguments writes an empty line,
        // which startsNoted then drops.
        f.write("#!/bin/sh\necho \"$*\" >> \"" + QFile::encodeName(m_marker) + "\"\n");
        f.close();
        // Without the owner's execute bit the script could not be started, and no start would ever
        // be noted.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    QStringList startsNoted() const
    {
        QFile f(m_marker);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // One entry per noted start. An unopenable or missing marker gives an empty list, which
        // the tests read as nothing started yet.
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QString realRestarter() const
    {
        // The restarter as built, copied beside a stand-in calendar.
        const QString built = qEnvironmentVariable("VOCADIA_BIN_DIR") + QStringLiteral("/vocadia-reboot");
        const QString copy = m_bin + QStringLiteral("/vocadia-reboot");
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier test is
        // removed first.
        QFile::remove(copy);
        return QFile::copy(built, copy) ? copy : QString();
    }

private slots:
    void init()
    {
        m_home.clear();
        m_bin = m_home.path() + QStringLiteral("/home/bin");
        m_marker = m_home.path() + QStringLiteral("/home/started.txt");
        QDir().mkpath(m_bin);
        Settings::save(QStringLiteral("2run"), QStringLiteral("False"));
        putDefaultSkin();
    }

    void restarterWaitsForTheOldProcess()
    {
        const QString restarter = realRestarter();
        QVERIFY(!restarter.isEmpty());
        standIn(QStringLiteral("vocadia"));

        QProcess oldCalendar; // lives until its input is closed
        oldCalendar.start(QStringLiteral("cat"), {});
        QVERIFY(oldCalendar.waitForStarted());

        QProcess reboot;
        reboot.start(restarter, {QString::number(oldCalendar.processId())});
        QVERIFY(reboot.waitForStarted());
        // If the restarter finished within 300 ms while cat was still alive, it did not wait for
        // that process id.
        QVERIFY2(!reboot.waitForFinished(300), "the restarter did not wait for the old process");
        QVERIFY(startsNoted().isEmpty());

        // cat ends when its input closes, so this is the moment the old calendar goes away.
        oldCalendar.closeWriteChannel();
        QVERIFY(oldCalendar.waitForFinished());
        QVERIFY(reboot.waitForFinished(10000));
        QCOMPARE(reboot.exitCode(), 0);
        QTRY_VERIFY(!startsNoted().isEmpty());
        // Exactly one line: a single new calendar, started with "/n".
        QCOMPARE(startsNoted(), QStringList{"/n"});
    }

    void restarterStartsAtOnceWhenTheProcessHasGone()
    {
        const QString restarter = realRestarter();
        standIn(QStringLiteral("vocadia"));
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForFinished());
        QProcess reboot;
        // The extra "/Q:A" argument does not change what the new calendar is started with; it
        // still gets only "/n".
        reboot.start(restarter, {QString::number(gone.processId()), QStringLiteral("/Q:A")});
        QVERIFY(reboot.waitForFinished(10000));
        QTRY_COMPARE(startsNoted(), QStringList{"/n"});
    }

    void restartHandsOverItsProcessId()
    {
        standIn(QStringLiteral("vocadia-reboot"));
        const QByteArray built = qgetenv("VOCADIA_BIN_DIR");
        qputenv("VOCADIA_BIN_DIR", QFile::encodeName(m_bin));
        Clock::setNow(QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
        Application calendar;
        calendar.load(true);
        calendar.restart();
        calendar.restart(); // a second cause in the same tick starts nothing more
        QVERIFY(calendar.isUnloaded());
        QTRY_VERIFY(!startsNoted().isEmpty());
        // The restarter is handed the process id of this test process, since Application runs
        // inside it.
        QCOMPARE(startsNoted(), QStringList{QString::number(QCoreApplication::applicationPid())});
        // Restored so that later tests see the real clock and the built restarter again.
        Clock::reset();
        qputenv("VOCADIA_BIN_DIR", built);
    }
};

QTEST_MAIN(tst_restart)
#include "tst_restart.moc"
