// SPDX-License-Identifier: GPL-3.0-or-later
// How a failed file write is named to the user, for every writer of a file.
#pragma once

#include <QFileDevice>
#include <QString>

namespace platform {

/// The text for a full disk.
inline constexpr const char* kDiskFull = "de schijf is vol";

/// The cause of a failed file write, from the system's error number taken
/// right after it: kDiskFull for a full disk, otherwise the system's text;
/// deviceText when the number says nothing.
QString fileWriteCause(int errorNumber, const QString& deviceText);

/// The same for a write or open on a file device, which marks a full disk as
/// out of resources also when the number was lost.
QString fileWriteCause(const QFileDevice& file, int errorNumber);

/// The cause of a write into folder whose error number was lost (a library
/// that says only that it failed): kDiskFull when the folder's disk has no
/// room left, otherwise fallback.
QString folderWriteCause(const QString& folder, const QString& fallback);

}  // namespace platform
