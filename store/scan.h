#pragma once
// The sequential read of data.ini shared by the Appointment Manager's list, the day
// inspection, the start-up report and the command line. The file is read in pieces into one
// small buffer and taken apart in place: what a reader keeps is what it asks for, not the
// file, so a decade of appointments costs the reading, not the memory.

#include "store/alarmrecord.h"

#include <QByteArrayView>

#include <functional>

namespace Alarms {

struct ScanResult {
    bool opened = false;          // false: every try to open the file failed
    QList<AlarmRecord> records;   // live records in file order, with their [chosen] lines;
                                  // damaged lines passed over
    // The file holds appointment lines but no [alarms] header, so none of them is read: a
    // file cut or edited by hand. Said to the user, never mended behind their back.
    bool headerMissing = false;
};

// What the user is told about a data.ini whose header is missing.
QString headerMissingMessage(const QString &file);

// One live record line as the pass meets it. The views point into the pass's buffer and
// hold only while the visitor runs.
struct RecordLine {
    Due due;
    qint64 minute = 0;     // due on one scale of minutes: Julian day * 1440 + hour * 60 + minute
    char code = 0;         // first byte of the value
    QByteArrayView key;    // 16 bytes
    QByteArrayView value;  // without the blanks around it; never empty, never "nothing"
    AlarmRecord record() const;
};

// Opens file up to `tries` times, calling betweenTries (the scanner's pause, if any) after
// each failed try but the last, then calls visit for every live record in file order: the
// lines the keyed read finds, in [alarms], the first line of a key only, damaged lines (a
// code letter without a message) passed over. False when the file could not be opened or
// read. headerMissing, when given, is set as ScanResult's is.
bool forEachRecord(const QString &file, int tries, const std::function<void()> &betweenTries,
                   const std::function<void(const RecordLine &)> &visit, bool *headerMissing = nullptr);

// The same pass keeping every live record.
ScanResult scan(const QString &file, int tries, const std::function<void()> &betweenTries = {});

// The same pass keeping the records for which wanted(line) holds: a reader that needs one
// month of a decade builds only that month's records.
ScanResult scan(const QString &file, int tries, const std::function<void()> &betweenTries,
                const std::function<bool(const RecordLine &)> &wanted);

} // namespace Alarms
