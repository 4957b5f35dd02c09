#include "store/scan.h"

#include <QFile>

namespace Alarms {

ScanResult scan(const QString &file, int tries, const std::function<void()> &betweenTries)
{
    ScanResult result;
    QFile f(file);
    for (int attempt = 1; attempt <= tries; ++attempt) {
        if (f.open(QIODevice::ReadOnly)) {
            result.opened = true;
            break;
        }
        if (attempt < tries && betweenTries)
            betweenTries();
    }
    if (!result.opened)
        return result;

    const QByteArray content = f.readAll();
    f.close();
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        qsizetype stop = end;
        if (stop > start && content[stop - 1] == '\r')
            --stop;
        const QString line = QString::fromUtf8(content.constData() + start, stop - start);
        if (auto record = AlarmRecord::fromLine(line))
            result.records.append(std::move(*record));
        start = end + 1;
    }
    return result;
}

} // namespace Alarms
