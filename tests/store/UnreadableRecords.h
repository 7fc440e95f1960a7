// SPDX-License-Identifier: GPL-3.0-or-later
// Statement records that a database can hold and this program's SQLite cannot read.
#pragma once

namespace qmtest {

/// As an SQLite with the fts5 module leaves it: its SQL is only compiled on
/// first use, so the file opens and every other table reads.
inline constexpr const char* kRecordOfAMissingModule =
    "DROP TABLE qmStatements; PRAGMA writable_schema = ON;"
    " INSERT INTO sqlite_master VALUES ('table', 'qmStatements', 'qmStatements', 0,"
    " 'CREATE VIRTUAL TABLE qmStatements USING fts5(Nr, FirstTransaction, FirstBalance)');"
    " PRAGMA writable_schema = OFF";

/// An R*Tree without its nodes: its columns come through, its rows do not.
inline constexpr const char* kRecordWithoutItsNodes =
    "DROP TABLE qmStatements; CREATE VIRTUAL TABLE qmStatements USING rtree(Nr, FirstTransaction, FirstBalance);"
    " DROP TABLE qmStatements_node";

}  // namespace qmtest
