// SPDX-License-Identifier: GPL-3.0-or-later
// How a failure of the storage under a run (a full disk, an I/O error, a
// read-only folder) is named to the user, for imports and exports alike.
#pragma once

#include <cstdint>

#include <QString>

#include "platform/WriteFailure.h"

namespace storage {

/// The text for a full disk.
inline constexpr const char* kDiskFull = platform::kDiskFull;

/// True for the database errors that come from the storage rather than from
/// the statements: full, I/O, read-only, no room for a lock or a file.
bool isStorageError(int sqliteCode);

/// The cause of a database error as the user reads it: "de schijf is vol"
/// for a full disk, otherwise the database's own text.
QString cause(int sqliteCode, const QString& message);

/// The cause of a failed file write, from the system's error number taken
/// right after it: "de schijf is vol" for a full disk, otherwise the
/// system's text; deviceText when the number says nothing.
QString fileWriteCause(int errorNumber, const QString& deviceText);

/// Whether folder takes bytes more: the cause when it does not (a full disk,
/// a read-only folder), empty when it does. Writes and removes a file of that size.
QString probeFolder(const QString& folder, std::int64_t bytes);

/// A writer's failure report with the cause of a failed write in place of a
/// device's bare "Unknown error" (a file device that lost the system's
/// error), when the target's folder shows one on being asked for what the
/// statement database holds. Any other report comes back as it is.
QString withWriteCause(const QString& report, const QString& target);

/// The storage errors that SQLite met on any connection of the process from
/// its construction on, also those that a reader caught and reported in its
/// own words (a rolled-back transaction of a full disk, say).
class Watch {
public:
    Watch();
    /// The cause of the last storage error since then; empty when none.
    QString cause() const;

private:
    std::uint64_t start_;
};

}  // namespace storage
