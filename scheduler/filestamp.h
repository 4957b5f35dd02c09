#pragma once
// Which version of a file is on disk: every write of data.ini renames a new file over the
// old one, so a changed file has another inode, and an edit in place another time or size.
// Lets the tick use a keyed read made a few seconds earlier when nothing was written since.

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace Scheduler {

struct FileStamp {
    bool exists = false;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp &) const = default;

    static FileStamp of(const QString &file)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) != 0)
            return {};
        return {true, quint64(st.st_ino), qint64(st.st_size),
                qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
};

} // namespace Scheduler
