#pragma once
// Vocadia's own files about the user's calendars (the list of followed calendars, their
// last good copies, exports) are the user's alone: files 0600 in folders 0700.

#include <QFileDevice>
#include <QString>

namespace Calendars {

inline constexpr QFileDevice::Permissions PrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Makes the folder (and any missing parent) and keeps it to its owner. False when it
// cannot be made.
bool makePrivateFolder(const QString &path);

} // namespace Calendars
