#pragma once
// A private, temporary home for one test program: settings, the program folder and the
// user's data folder all point into it, and it is removed when the test ends.

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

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
    }
    QString path() const { return m_dir.path(); }
    QString programFolder() const { return m_dir.path() + QStringLiteral("/home"); }
    // Empties every folder again, for a test that wants a fresh store.
    void clear()
    {
        for (const char *sub : {"config", "data", "home"}) {
            QDir dir(m_dir.path() + u'/' + QLatin1String(sub));
            dir.removeRecursively();
            QDir(m_dir.path()).mkpath(QLatin1String(sub));
        }
    }

private:
    QTemporaryDir m_dir;
};
