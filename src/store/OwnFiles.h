// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own databases, which no output file may replace.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/OutputTarget.h"

namespace ownfiles {

/// The message that refuses an output file that would replace the working
/// statement database, a saved database, the settings database or a journal
/// of any of them.
inline constexpr const char* kRefusal =
    "Het bestand \"%1\" hoort bij de databases van het programma zelf en wordt niet overschreven. "
    "Kies een andere naam of map.";

/// data.sqlite and main.sqlite (in the data folder and wherever DBfolderALG
/// says), each with its -journal, -wal and -shm file.
QStringList protectedFiles();

/// kRefusal naming target when target is one of protectedFiles() or a saved
/// database ("CODE.swap" in the folder of the saved copies), by whatever path,
/// link or hard link; empty when it may be written.
QString refusal(const QString& target);
/// The same for a target resolved already: what it judges is the file that will be written.
QString refusal(const platform::OutputTarget& target);

/// A target refused as one of the program's own databases; the message is the whole refusal.
class Refused : public platform::OutputError {
public:
    using platform::OutputError::OutputError;
};

/// The target every writer writes: resolved once and judged. Throws Refused
/// with the refusal, or platform::OutputError with why it cannot be written.
platform::OutputTarget checkedTarget(const QString& path);
/// checkedTarget for a writer whose failures are plain messages: the refusal
/// as it is, any other failure as "FILE: cause".
platform::OutputTarget namedTarget(const QString& path);

}  // namespace ownfiles
