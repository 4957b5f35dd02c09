#pragma once
// Writing every live record of data.ini to an iCalendar file.

#include <QDateTime>
#include <QString>

namespace Calendars {

struct ExportResult {
    bool ok = false;
    int count = 0;       // events written
    QString failure;     // why nothing was written
};

// The file is replaced as a whole (written beside it and renamed), never left half-written.
ExportResult exportFile(const QString &path, const QString &dataFile, const QDateTime &now);

} // namespace Calendars
