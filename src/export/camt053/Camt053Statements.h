// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the camt.053 export cut into statements, one statement in
// memory at a time, with the totals and the opening balance of each.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "platform/Database.h"
#include "store/StatementRecord.h"

namespace camt053 {

/// One Transactions row as the writer uses it.
struct EntryRow {
    QString msgId, stmtId, seqNb, iban, ccy, ntryRef, cdtDbtInd, bookgDt, valDt, domnCd, fmlyCd, subFmlyCd, prtryCd,
        prtryIssr, refsMsgId, refsAcctSvcrRef, refsEndToEndId, refsMndtId, partyType, partyNm, partyIban, partyBic,
        ustrd, addtlNtryInf, details;
    double amt = 0;
    double amtDtlsAmt = 0;
    bool inPeriod = true;                          // false: outside the period filter, only moves the opening balance
    const statements::Range* statement = nullptr;  // null without the record
    // The statement's stored opening balance (earliest PRCD, else earliest OPBD)
    bool balFound = false;
    double balAmt = 0;
    QString balInd, balDt;

    /// A detail row of a batch carries its own amount.
    double amount() const { return details == QLatin1String("true") ? amtDtlsAmt : amt; }
    /// Only CRDT counts positive.
    double signedAmount() const { return cdtDbtInd == QLatin1String("CRDT") ? amount() : -amount(); }
    /// The direction as written: a negative stored amount turns it round.
    bool isCredit() const { return (cdtDbtInd == QLatin1String("CRDT")) != (amount() < 0); }
    /// The magnitude as written.
    double magnitude() const { return amount() < 0 ? -amount() : amount(); }
};

/// A booking that moves the opening balance towards the statement's first day.
struct Movement {
    QString bookgDt;
    double signedAmount = 0;
};

/// One statement: its rows under the filter in export order, and every row
/// of it (of its exact account and sequence number without the record),
/// filtered or not.
struct Statement {
    std::vector<EntryRow> rows;
    std::vector<Movement> movements;
    const EntryRow& first() const { return rows.front(); }
};

/// What the statement head writes, from one pass over the statement's rows.
struct StatementTotals {
    double sum = 0;  // signed
    QString balanceDate;
    QString dayBeforeFirstBooking;
    QString lastBookingDate;
    double opening = 0;
    double closing = 0;
    std::int64_t creditCount = 0;
    std::int64_t debitCount = 0;
    double creditSum = 0;
    double debitSum = 0;
};

/// The opening balance as the balance lookup gives it: the stored balance,
/// moved by the statement's own bookings between its date and the given day.
double openingBalance(const Statement& statement, const QString& day);
/// Throws std::invalid_argument when the first row's booking date is not a date.
StatementTotals totalsOf(const Statement& statement);

/// The export's selection: the filtered accounts in statement order, the period
/// filter as a flag, each row with its statement's stored opening balance.
struct Selection {
    QString rowsSql;           // without the record
    QString statementRowsSql;  // the rows of one recorded statement (statements::RowWalk)
    QString countSql;          // the rows under the whole filter
    statements::RowWalk walk(platform::Database& db) const { return {db, statementRowsSql, rowsSql}; }
};
/// Built from the filter's whole condition (mode 1) and its period condition (mode 3).
Selection selectionFor(const QString& wholeCondition, const QString& periodCondition);

/// Walks the selection and hands out one statement at a time.
class StatementReader {
public:
    explicit StatementReader(statements::RowWalk& rows);
    /// The next statement, or false after the last one.
    bool next(Statement& out);

private:
    bool fetch(EntryRow& row);
    void noteBlock(const EntryRow& row);
    // A row to read into: one handed back earlier keeps its strings' memory.
    EntryRow spareRow();
    // Row number used of out, added when out has no such row yet.
    EntryRow& slot(Statement& out, std::size_t used);
    // Hands the rows of out after its first used ones back as spare.
    void keep(Statement& out, std::size_t used);

    statements::RowWalk& rows_;
    // The result columns of the row fields, in the order of their tables.
    std::vector<int> textAt_, realAt_, flagAt_;
    std::int64_t number_ = 0;  // rows fetched, for the place of a fault
    bool done_ = false;
    bool held_ = false;
    EntryRow heldRow_;
    bool blockSet_ = false;
    QString blockIban_, blockSeq_;
    const statements::Range* blockStatement_ = nullptr;
    std::vector<Movement> block_;  // rows outside the period of the current account and sequence number
    std::vector<EntryRow> spare_;  // rows beyond those of the statements handed out since
};

}  // namespace camt053
