#include "calendars/datawatcher.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

DataWatcher::DataWatcher(const QString &file, QObject *parent)
    : QObject(parent), m_file(file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    m_watcher.addPath(QFileInfo(file).absolutePath());
    if (QFileInfo::exists(file))
        m_watcher.addPath(file);
    m_last = signature();
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &DataWatcher::look);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &DataWatcher::look);
}

// The inode changes with every rename over the file, so even a write within the same
// second and of the same size is seen.
QString DataWatcher::signature() const
{
    struct stat st {};
    if (::stat(QFile::encodeName(m_file).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1:%2:%3.%4").arg(st.st_ino).arg(st.st_size).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
}

void DataWatcher::look()
{
    if (QFileInfo::exists(m_file) && !m_watcher.files().contains(m_file))
        m_watcher.addPath(m_file);
    const QString now = signature();
    if (now == m_last)
        return;
    m_last = now;
    emit changed();
}
