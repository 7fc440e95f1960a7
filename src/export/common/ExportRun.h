// SPDX-License-Identifier: GPL-3.0-or-later
// What every statement writer's run shares: the statement database to read,
// the row order of statements, the report of a failure and line output.
#pragma once

#include <memory>

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "platform/Database.h"

namespace exportrun {

/// data.sqlite opened for reading, or null when it is missing or refused.
std::unique_ptr<platform::Database> openStatementDatabase();

/// Row order of every writer: by account, by sequence number as a number and,
/// so that "12/1" and "12/2" (both 12 as a number) never interleave, as text;
/// then by booking date and the order of import.
inline constexpr const char* kStatementOrder =
    " ORDER BY StmtIBAN, CAST(StmtElctrncSeqNb AS INTEGER), StmtElctrncSeqNb, BookgDt ASC, NTRYcount, rowid";

/// Adds one message of a writer to the run's error report, on a line of its own.
void appendReport(const QString& report);
/// Says that there was nothing to export (no database, or no row under the filter).
void reportNothingToExport();
/// Adds one located failure report of a writer to the run's error report.
void reportFailure(const QString& what, const QString& detail);
/// Marks the writer finished; set last, after everything it announces.
void finish();

/// Lines with CR LF ends, gathered in a buffer and written in large pieces.
class LineWriter {
public:
    explicit LineWriter(QIODevice& out) : out_(out) {}
    ~LineWriter() = default;
    void line(const QString& text);
    void line(const QByteArray& text);
    /// Writes what is buffered; throws std::runtime_error when the device refuses.
    void flush();

private:
    QIODevice& out_;
    QByteArray buffer_;
};

}  // namespace exportrun
