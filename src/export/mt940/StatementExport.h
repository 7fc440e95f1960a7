// SPDX-License-Identifier: GPL-3.0-or-later
// What the MT940 and OFX writers share: the statement query, a forward cursor
// over its rows, the one sign rule and their texts.
#pragma once

#include <cstdint>

#include <QString>

#include "export/common/ExportRun.h"
#include "platform/Database.h"
#include "store/StatementRecord.h"

namespace stmtexport {

using exportrun::ExportError;
using exportrun::toWindows1252;
/// Lines of the MT940 and OFX files: UTF-8 or Windows-1252, each with CR LF.
using LineOut = exportrun::LineWriter;

/// The columns of one Transactions row that the statement writers use.
struct Row {
    QString iban;   // StmtIBAN
    QString seqNb;  // StmtElctrncSeqNb
    QString ccy;    // StmtCcy
    QString bookgDt;
    QString valDt;
    QString cdtDbtInd;
    QString details;
    QString partyNm;
    QString partyIBAN;
    QString ustrd;
    QString ntryRef;
    QString acctSvcrRef;                           // RefsAcctSvcrRef
    QString endToEndId;                            // RefsEndToEndId
    double amount = 0;                             // AmtDtlsAmt for a detail row, else Amt; as stored (positive)
    const statements::Range* statement = nullptr;  // null without the record

    /// Only "CRDT" counts positive; every other mark is a debit.
    bool isCredit() const { return cdtDbtInd == QLatin1String("CRDT"); }
    double signedAmount() const { return isCredit() ? amount : -amount; }
};

/// Rows of the same statement: the same recorded one, with equal account and sequence number texts.
inline bool sameStatement(const Row& a, const Row& b)
{
    return a.statement == b.statement && a.iban == b.iban && a.seqNb == b.seqNb;
}

/// "SELECT * FROM Transactions", the filter clause, and the writers' order; rowid
/// breaks ties so that two runs of the query give the rows in the same order,
/// whichever columns they select. For a database without the record.
QString statementQuery(const QString& whereClause, const QString& columns = QStringLiteral("*"));
/// The same for the rows of one recorded statement (statements::RowWalk).
QString oneStatementQuery(const QString& whereClause, const QString& columns = QStringLiteral("*"));

/// Walks the rows of the statement query once, forwards.
class RowCursor {
public:
    /// Every column of the Row, or only those of a statement's balance: the
    /// account, the sequence number, the booking date and the signed amount.
    enum class Columns { All, Balance };
    RowCursor(platform::Database& db, const QString& whereClause, Columns columns = Columns::All);
    /// Steps to the next row: false past the last one.
    bool next();
    bool atEnd() const { return atEnd_; }
    const Row& row() const { return row_; }
    /// 1 for the first row of the query.
    std::int64_t number() const { return number_; }

private:
    void read();
    statements::RowWalk walk_;
    Row row_;
    bool atEnd_ = false;
    std::int64_t number_ = 0;
    bool all_;
    // Where each column is in the query, by the order of the table; -1 when not read.
    enum Column {
        Iban,
        Seq,
        Ccy,
        Bookg,
        Val,
        CdtDbt,
        DetailsFlag,
        Amt,
        DtlsAmt,
        PartyNm,
        PartyIBAN,
        Ustrd,
        NtryRef,
        AcctSvcrRef,
        EndToEnd,
        kColumns
    };
    int col_[kColumns];
};

/// The columns a cursor selects, as a list for statementQuery.
QString rowColumns(RowCursor::Columns columns);

/// " (rekening X, volgnummer Y, rij N)": where in the selection a fault was met.
QString where(const Row& row, std::int64_t number);

/// The text on one line: every line break (CR LF, CR, LF, NEL, U+2028, U+2029)
/// and every other control character becomes one blank.
QString oneLine(const QString& text);
/// The same, appended to out.
void appendOneLine(QString& out, QStringView text);
/// Trims what out holds from position from on as QString::trimmed() would.
void trimFrom(QString& out, qsizetype from);
/// The text that build appends to an empty string: the form of a line builder
/// that returns its line.
template <typename Build>
QString built(Build build)
{
    QString s;
    build(s);
    return s;
}
/// Empties a string that is reused line after line, keeping its memory.
inline void reuse(QString& s) { s.resize(0); }

}  // namespace stmtexport
