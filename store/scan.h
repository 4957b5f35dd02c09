#pragma once
// The sequential read of data.ini shared by the Appointment Manager's list, the day
// inspection and the start-up report.

#include "store/alarmrecord.h"

#include <functional>

namespace Alarms {

struct ScanResult {
    bool opened = false;          // false: every try to open the file failed
    QList<AlarmRecord> records;   // live records in file order; damaged lines passed over
    // The file holds appointment lines but no [alarms] header, so none of them is read: a
    // file cut or edited by hand. Said to the user, never mended behind their back.
    bool headerMissing = false;
};

// What the user is told about a data.ini whose header is missing.
QString headerMissingMessage(const QString &file);

// Opens file up to `tries` times, calling betweenTries (the scanner's pause, if any) after
// each failed try but the last, then reads every live record.
ScanResult scan(const QString &file, int tries, const std::function<void()> &betweenTries = {});

} // namespace Alarms
