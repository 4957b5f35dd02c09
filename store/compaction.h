#pragma once
// Compaction of data.ini. Every repetition retires its old key with "nothing" and adds a
// line, so without it the file only grows (a few hourly appointments make 100,000 lines in
// some years, and every keyed read and scan pays for them).

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

namespace Alarms {

// content without the retired records of [alarms] whose date lies before today, each
// removed with its line end; every other byte stays as it was. A key that also has a live
// line is left alone: removing its "nothing" could uncover that line. Nothing when no line
// goes. The lines of [chosen] of a minute before today whose record is gone (or retired and
// removed with it) go as well.
std::optional<QByteArray> compacted(const QByteArray &content, const QDate &today);

// Compacts file in one atomic replacement under the profile lock. False when the file could
// not be read or replaced; it then stays as it was.
bool compact(const QString &file, const QDate &today);

} // namespace Alarms
