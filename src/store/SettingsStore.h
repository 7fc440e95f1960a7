// SPDX-License-Identifier: GPL-3.0-or-later
// The settings database main.sqlite: its two tables and the version walk.
#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "platform/Database.h"

namespace settings {

// Files in the field were made with exactly these texts.
inline constexpr const char* kCreateAlgemeen = "CREATE TABLE Algemeen (Tag TEXT,Info TEXT)";
inline constexpr const char* kCreateSwap = "CREATE TABLE Swap (Code TEXT, IBAN TEXT, LastDT TEXT, Datum TEXT)";

/// A connection to main.sqlite with the key, or none when it does not open
/// (no file, wrong key): every caller treats that as "no settings".
std::unique_ptr<platform::Database> open();

/// The versions the walk passes through from the stored version up to the running
/// one, in order (empty when there is nothing to convert). Ends for every input.
QStringList versionSteps(const QString& stored, const QString& running);

}  // namespace settings
