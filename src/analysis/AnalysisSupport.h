// SPDX-License-Identifier: GPL-3.0-or-later
// What the analyses share: their connection, the main filter as SQL, the
// language texts of their titles, and the one place that turns a failure
// into a message.
#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "analysis/Tallyfen.h"
#include "platform/Database.h"

namespace Tallyfen::detail {

/// The signed amount of a row: the detail amount of a detail row, else the
/// entry amount, negative unless the row is a credit.
inline constexpr const char* kSignedAmount =
    "((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END))";
/// The row's own amount, unsigned.
inline constexpr const char* kOwnAmount = "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)";

/// Indexes an import adds (see the statement schema): the dates with the
/// account, and the counter-accounts with every column the totals, the names
/// and the amount analyses read, the filter's columns included.
inline constexpr const char* kDatesIndex = "qmTransactionsDates";
inline constexpr const char* kPartyIndex = "qmTransactionsParty";

/// "FROM Transactions", told to read through the index when the database has
/// it as the program makes it: without statistics the planner takes the
/// account index for any account filter, even one that holds every row, and
/// then reads the table in random order. A database made before the index
/// existed, or one whose index of that name is another, reads as it can.
QString fromTransactions(platform::Database& db, const char* index);

/// The result of a name or drill-down whose arguments cannot be used.
inline TableResult badArguments(const QString& message)
{
    TableResult r;
    r.error = message;
    r.badArguments = true;
    return r;
}

/// The main filter as a clause of its own: "" or " WHERE ...".
QString filterWhere();
/// The main filter continuing a WHERE clause: "" or " AND ...".
QString filterAnd();

/// Language text n, or its Dutch default while no texts are loaded.
QString languageText(int n, const char* dutchDefault);

/// Runs an analysis on its own read-only connection to data.sqlite. Without a
/// statement database the result is an empty table and no error; every
/// failure becomes the result's error message with an empty table.
TableResult withStatements(const QString& title, const std::function<void(platform::Database&, TableResult&)>& body);

/// Runs the statement and appends its rows to the table, with one head a result
/// column and the type code of the letter at its place in types. Room is made
/// for expectedRows rows at once, so that a big table is not copied as it grows.
void fillFromQuery(platform::Statement& st, const char* types, Dataset& table, std::int64_t expectedRows = 0);

/// The type code of a letter of a type string: R amount, D date, C code, I integer, else text.
std::int64_t typeCode(char letter);

}  // namespace Tallyfen::detail
