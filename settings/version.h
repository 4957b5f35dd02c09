#pragma once

#include <QString>

namespace Version {
inline constexpr int Major = VOCADIA_VERSION_MAJOR;
inline constexpr int Minor = VOCADIA_VERSION_MINOR;
inline constexpr int Revision = VOCADIA_VERSION_PATCH;
// "1.0.0": major, minor and revision without leading zeros.
inline QString text()
{
    return QStringLiteral("%1.%2.%3").arg(Major).arg(Minor).arg(Revision);
}
} // namespace Version

// The caption of every information message box.
inline const QString ProgramTitle = QStringLiteral("Vocadia");
// Where users find the latest version, and whom they write to with a problem.
inline const QString MakerSite = QStringLiteral("https://vocadia.org");
inline const QString SupportEmail = QStringLiteral("support@vocadia.org");
