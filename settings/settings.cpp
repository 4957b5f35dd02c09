#include "settings/settings.h"

#include "settings/paths.h"
#include "store/profile.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <sys/stat.h>

namespace {

// What tells one version of a file from the next without reading it. Every write of the
// profile functions renames a new file into place, so the inode changes as well.
struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};

    static Stamp of(const QString &file)
    {
        Stamp s;
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) != 0)
            return s;
        s.exists = true;
        s.device = st.st_dev;
        s.inode = st.st_ino;
        s.size = st.st_size;
        s.modified = st.st_mtim;
        s.changed = st.st_ctim;
        return s;
    }
    bool operator==(const Stamp &o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size
            && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec
            && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

struct CachedFile {
    Stamp stamp;
    QByteArray content;
};

// The settings files' contents, read again only when a file changed on disk: the tick alone
// asks for several settings every two seconds.
QByteArray contentOf(const QString &file)
{
    static QMutex mutex;
    static QHash<QString, CachedFile> files;
    const QMutexLocker locker(&mutex);
    const Stamp now = Stamp::of(file);
    auto it = files.find(file);
    if (it == files.end() || !(it->stamp == now)) {
        QByteArray content;
        QFile f(file);
        if (now.exists && f.open(QIODevice::ReadOnly))
            content = f.readAll();
        it = files.insert(file, {now, content});
    }
    return it->content;
}

} // namespace

namespace Settings {

QString storeFile(const QString &application)
{
    return Paths::configFolder() + QStringLiteral("/vocadia/") + application + QStringLiteral(".ini");
}

QString get(const QString &key, const QString &fallback)
{
    return GetSetting(Application, QStringLiteral("data"), key, fallback);
}

bool save(const QString &key, const QString &value)
{
    return SaveSetting(Application, QStringLiteral("data"), key, value);
}

bool isTrue(const QString &key, const QString &fallback)
{
    return get(key, fallback) == QLatin1String("True");
}

bool isFalse(const QString &key, const QString &fallback)
{
    return get(key, fallback) == QLatin1String("False");
}

} // namespace Settings

QString GetSetting(const QString &application, const QString &section, const QString &key,
                   const QString &fallback)
{
    const QByteArray content = contentOf(Settings::storeFile(application));
    return Profile::lookup(content, section, key).value_or(fallback);
}

bool SaveSetting(const QString &application, const QString &section, const QString &key,
                 const QString &value)
{
    return Profile::write(Settings::storeFile(application), section, key, value);
}
