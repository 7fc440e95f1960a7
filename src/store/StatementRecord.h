// SPDX-License-Identifier: GPL-3.0-or-later
// Which rows of Transactions and Balansen each imported statement holds. Banks
// give many statements one account and number (every Rabobank statement is
// 00000/00, most banks start again each year), so the two columns cannot tell
// statements apart; the readers record each statement as they meet it instead,
// in a table of the program's own beside the three (their texts stay as they
// are). Rows reach the tables in file order, so a statement is the rowids from
// its first row in each table up to the next statement's first.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "platform/Database.h"

namespace statements {

/// One row a statement, numbered in file order, with the rowid that its first
/// row in each table has or would have had.
inline constexpr const char* kCreateRecord =
    "CREATE TABLE IF NOT EXISTS qmStatements (Nr INTEGER PRIMARY KEY, FirstTransaction INTEGER, FirstBalance "
    "INTEGER)";
/// A statement begins: the rows inserted from here on are its own.
inline constexpr const char* kBeginStatement =
    "INSERT INTO qmStatements (FirstTransaction, FirstBalance) SELECT (SELECT IFNULL(MAX(rowid), 0) + 1 FROM "
    "Transactions), (SELECT IFNULL(MAX(rowid), 0) + 1 FROM Balansen)";

/// After a table's name in a query on one statement's rows: they are read by
/// rowid. The planner would otherwise walk an index of the whole table to spare
/// the statement's small sort, once a statement.
inline constexpr const char* kByRowid = " NOT INDEXED";

/// One statement as imported: its rows of each table by rowid, first up to
/// (not including) end, and the texts of its first transaction.
struct Range {
    std::int64_t nr = 0;
    std::int64_t firstTransaction = 0, endTransaction = 0;
    std::int64_t firstBalance = 0, endBalance = 0;
    QString iban, seqNb, firstBookingDate;
    std::int64_t seqAsNumber = 0;
    bool hasTransactions() const { return endTransaction > firstTransaction; }
};

/// The recorded statements in file order. False (and out empty) for a database
/// without the record: one of an older version, one whose rows did not all
/// come through the readers, or one whose record does not fit its tables (other
/// columns, values that are no integers, numbers out of order, first rows that
/// fall or lie outside the tables) or cannot be read at all; it keeps the
/// grouping by account and number. A cancel, and an error of Transactions or
/// Balansen, still throw.
bool inFileOrder(platform::Database& db, std::vector<Range>& out);

/// The statements with transactions in the writers' order: by account, by the
/// booking date of their first row, by number (as a number, then as text) and
/// in file order. False without the record.
bool inExportOrder(platform::Database& db, std::vector<Range>& out);

/// A filter clause (" WHERE ..." or empty) narrowed to one statement's rows of
/// Transactions, whose rowid (as the query names it) is bound as ?1 and ?2; the
/// table stands in the query with kByRowid.
QString withinStatement(const QString& whereClause, const QString& rowid = QStringLiteral("rowid"));

/// The rows of a query statement by statement, in the writers' order. With the
/// record, `perStatement` runs once a statement on its rows (its Transactions
/// rowids bound as ?1 and ?2, its Balansen rowids as ?3 and ?4 when the query
/// has them) and orders the rows within it; without it, `whole` runs once over
/// every row, and statement() is null throughout.
class RowWalk {
public:
    RowWalk(platform::Database& db, const QString& perStatement, const QString& whole);
    RowWalk(const RowWalk&) = delete;
    RowWalk& operator=(const RowWalk&) = delete;

    /// To the next row: false past the last one.
    bool step();
    const platform::Statement& row() const { return st_; }
    /// The statement of the current row; null without the record.
    const Range* statement() const { return recorded_ && at_ < ranges_.size() ? &ranges_[at_] : nullptr; }

private:
    void bindRange();

    std::vector<Range> ranges_;
    bool recorded_;
    platform::Statement st_;
    std::size_t at_ = 0;
};

}  // namespace statements
