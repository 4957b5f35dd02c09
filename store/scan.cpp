#include "store/scan.h"

#include "store/profiletext.h"

#include <QFile>

namespace Alarms {

// A record as the keyed read sees it: key and value without the blanks around them.
static std::optional<AlarmRecord> recordOn(QByteArrayView line)
{
    const auto entry = ProfileText::keyValue(line);
    if (!entry)
        return std::nullopt;
    if (entry->key.size() + 1 + entry->value.size() == line.size())
        return AlarmRecord::fromLine(QString::fromUtf8(line));
    return AlarmRecord::fromLine(QString::fromUtf8(entry->key) + u'=' + QString::fromUtf8(entry->value));
}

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
    // Only the lines the keyed read would find: those in [alarms], not before its header.
    ProfileText::LineReader lines(content);
    ProfileText::SectionTracker section(QByteArrayView("alarms"));
    while (const auto line = lines.next()) {
        if (section.take(*line) || !section.inside())
            continue;
        if (auto record = recordOn(*line))
            result.records.append(std::move(*record));
    }
    return result;
}

} // namespace Alarms
