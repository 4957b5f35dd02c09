#pragma once
// Tells when data.ini changed on disk, whoever wrote it: the command line, an import,
// another program. Writes rename a new file over the old one, which ends a watch on the
// file itself, so the folder is watched as well and the file's watch is renewed.

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>

class DataWatcher : public QObject {
    Q_OBJECT

public:
    explicit DataWatcher(const QString &file, QObject *parent = nullptr);

signals:
    // Once per change of the file's content, size, time or identity.
    void changed();

private:
    void look();
    QString signature() const;

    QString m_file;
    QString m_last;
    QFileSystemWatcher m_watcher;
};
