// SPDX-License-Identifier: GPL-3.0-or-later
// How a failed file write is named to the user, for every writer of a file.
#pragma once

#include <QFileDevice>
#include <QString>

namespace platform {

/// The text for a full disk.
inline constexpr const char* kDiskFull = "de schijf is vol";

/// The cause of a failed call on a file, in the program's words where it has
/// them (a full disk, a failing or read-only disk, no permission, a name too
/// long, links that do not end), else the system's text.
QString systemCause(int errorNumber);

/// The cause of a failed file write, from the system's error number taken
/// right after it: systemCause for a full or failing disk;
/// deviceText when the number says nothing more.
QString fileWriteCause(int errorNumber, const QString& deviceText);

/// The same where the system's text is all there is to say otherwise.
QString fileWriteCause(int errorNumber);

/// The same for a write or open on a file device, which marks a full disk as
/// out of resources also when the number was lost.
QString fileWriteCause(const QFileDevice& file, int errorNumber);

/// The cause of a write into folder whose error number was lost (a library
/// that says only that it failed): kDiskFull when the folder's disk has no
/// room left, otherwise fallback.
QString folderWriteCause(const QString& folder, const QString& fallback);

}  // namespace platform
