// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own databases, which no output file may replace.
#pragma once

#include <QString>
#include <QStringList>

namespace ownfiles {

/// The message that refuses an output file that would replace the working
/// statement database, the settings database or a journal of either.
inline constexpr const char* kRefusal =
    "Het bestand \"%1\" hoort bij de databases van het programma zelf en wordt niet overschreven. "
    "Kies een andere naam of map.";

/// data.sqlite and main.sqlite (in the data folder and wherever DBfolderALG
/// says), each with its -journal, -wal and -shm file.
QStringList protectedFiles();

/// kRefusal naming target when target is one of protectedFiles(), by whatever
/// path, link or hard link; empty when it may be written.
QString refusal(const QString& target);

}  // namespace ownfiles
