#include "calendars/export.h"

#include "calendars/mapping.h"
#include "calendars/privatefiles.h"
#include "store/scan.h"

#include <QFile>
#include <QSaveFile>

namespace Calendars {

ExportResult exportFile(const QString &path, const QString &dataFile, const QDateTime &now)
{
    ExportResult result;
    QList<Alarms::AlarmRecord> records;
    if (QFile::exists(dataFile)) {
        const Alarms::ScanResult scan = Alarms::scan(dataFile, 3);
        if (!scan.opened) {
            result.failure = QStringLiteral("%1 cannot be read.").arg(dataFile);
            return result;
        }
        // Only letters a record may carry: anything else is announced by nobody.
        for (const Alarms::AlarmRecord &r : scan.records) {
            if (Alarms::codeFor(r.code))
                records.append(r);
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.failure = QStringLiteral("%1 cannot be written: %2.").arg(path, file.errorString());
        return result;
    }
    // The user's appointments are the user's to share: the file starts out private.
    file.setPermissions(PrivateFile);
    file.write(calendarText(records, now));
    if (!file.commit()) {
        result.failure = QStringLiteral("%1 cannot be written: %2.").arg(path, file.errorString());
        return result;
    }
    result.ok = true;
    result.count = int(records.size());
    return result;
}

} // namespace Calendars
