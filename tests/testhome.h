#pragma once
// A private, temporary home for one test program: settings, the program folder and the
// user's data folder all point into it, and it is removed when the test ends. The program
// folder holds the six skins, as after an installation (a start-up without them stops at
// the repair message box).

#include "settings/clock.h"
#include "settings/paths.h"

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

// The day the window tests run on: Saturday 5 December 2026, 09:05.
inline const QDateTime TestDay(QDate(2026, 12, 5), QTime(9, 5, 0));

class TestHome {
public:
    TestHome()
    {
        const QString root = m_dir.path();
        for (const char *sub : {"config", "data", "home"})
            QDir(root).mkpath(QLatin1String(sub));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
        qputenv("VOCADIA_HOME", QFile::encodeName(root + QStringLiteral("/home")));
        // The minute a calendar handled is also kept in the environment, for its restart.
        qunsetenv("VOCADIA_HANDLED_MINUTE");
        putSkins();
    }
    QString path() const { return m_dir.path(); }
    QString programFolder() const { return m_dir.path() + QStringLiteral("/home"); }
    // A fresh home with the clock standing at now, for init().
    void clearAt(const QDateTime &now)
    {
        clear();
        Clock::setNow(now);
    }
    // Empties every folder again, for a test that wants a fresh store.
    void clear()
    {
        for (const char *sub : {"config", "data", "home"}) {
            QDir dir(m_dir.path() + u'/' + QLatin1String(sub));
            dir.removeRecursively();
            QDir(m_dir.path()).mkpath(QLatin1String(sub));
        }
        qunsetenv("VOCADIA_HANDLED_MINUTE");
        putSkins();
    }

private:
    // Made once by the real skin installer, then copied back after each clear().
    void putSkins()
    {
        const QDir skins(programFolder() + QStringLiteral("/skins"));
        if (m_skins.isEmpty()) {
            QProcess::execute(Paths::companionProgram(QStringLiteral("vocadia-skins")), {QStringLiteral("/Q:A")});
            for (const QString &name : skins.entryList(QDir::Files)) {
                QFile file(skins.filePath(name));
                if (file.open(QIODevice::ReadOnly))
                    m_skins.insert(name, file.readAll());
            }
            return;
        }
        skins.mkpath(QStringLiteral("."));
        for (auto it = m_skins.cbegin(); it != m_skins.cend(); ++it) {
            QFile file(skins.filePath(it.key()));
            if (file.open(QIODevice::WriteOnly))
                file.write(it.value());
        }
    }

    QTemporaryDir m_dir;
    QHash<QString, QByteArray> m_skins;
};
