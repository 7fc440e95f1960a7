// SPDX-License-Identifier: GPL-3.0-or-later
// The camt.053.001.02 document, one element block a function, written line
// by line (tabs, text, CR LF) through a line writer, from pieces: the rows'
// texts go into the lines as they are, escaped on the way where they need it.
#pragma once

#include <cstdint>
#include <functional>

#include <QDateTime>
#include <QString>
#include <QStringView>

#include "export/camt053/Camt053Statements.h"
#include "export/camt053/Camt053Text.h"
#include "export/common/ExportRun.h"

namespace camt053 {

/// What every block of one run shares.
struct Run {
    Dialect dialect = Dialect::Stored;
    QDateTime now;             // the one creation moment of the run
    QString creationDateTime;  // made from now
};

/// Called before every entry; answers the entry's running number in the file.
using NextEntry = std::function<std::int64_t()>;
/// Called after every entry and every statement (a yield point).
using Yield = std::function<void()>;

using exportrun::LineWriter;

void writeDocumentHead(LineWriter& out);
void writeGroupHeader(LineWriter& out, const Run& run, const EntryRow& firstRow);
/// One Stmt block: head, balances, summary and its entries.
void writeStatement(LineWriter& out, const Run& run, const Statement& statement, std::int64_t statementNumber,
                    const NextEntry& nextEntry, const Yield& yield);
void writeDocumentEnd(LineWriter& out);

/// content(text, maxChars) appended to the line being written.
void writeContent(LineWriter& out, QStringView text, int maxChars);

/// The clock of the creation time; tests set a fixed one, an empty function restores the real clock.
void setClock(std::function<QDateTime()> clock);
QDateTime clockNow();

}  // namespace camt053
