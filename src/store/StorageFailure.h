// SPDX-License-Identifier: GPL-3.0-or-later
// How a failure of the storage under a run (a full disk, an I/O error, a
// read-only folder) is named to the user, for imports and exports alike.
#pragma once

#include <QString>

namespace storage {

/// The text for a full disk.
inline constexpr const char* kDiskFull = "de schijf is vol";

/// True for the database errors that come from the storage rather than from
/// the statements: full, I/O, read-only, no room for a lock or a file.
bool isStorageError(int sqliteCode);

/// The cause of a database error as the user reads it: "de schijf is vol"
/// for a full disk, otherwise the database's own text.
QString cause(int sqliteCode, const QString& message);

/// The cause of a failed file write: "de schijf is vol" when the device says
/// so, otherwise its own text (never the bare "Unknown error" of a device
/// that set none). folder is where the file was written.
QString fileWriteCause(const QString& deviceText, const QString& folder);

/// "de schijf is vol" when a report holds the database's own text for a full
/// disk; empty otherwise. Readers report their storage errors in their words.
QString causeInReport(const QString& report);

}  // namespace storage
