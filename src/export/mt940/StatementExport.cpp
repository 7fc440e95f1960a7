// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/mt940/StatementExport.h"

using platform::Database;

namespace stmtexport {

QString statementQuery(const QString& whereClause)
{
    return QStringLiteral("SELECT * FROM Transactions") + whereClause +
           QStringLiteral(" ORDER BY StmtIBAN, CAST(StmtElctrncSeqNb AS INTEGER), BookgDt ASC, rowid ASC");
}

namespace {
int column(const platform::Statement& st, const char* name)
{
    const int c = st.columnIndex(QLatin1String(name));
    if (c < 0)
        throw ExportError(QStringLiteral("kolom %1 ontbreekt in Transactions").arg(QLatin1String(name)));
    return c;
}

}  // namespace

RowCursor::RowCursor(Database& db, const QString& whereClause) : st_(db.prepare(statementQuery(whereClause)))
{
    cIban_ = column(st_, "StmtIBAN");
    cSeq_ = column(st_, "StmtElctrncSeqNb");
    cCcy_ = column(st_, "StmtCcy");
    cBookg_ = column(st_, "BookgDt");
    cVal_ = column(st_, "ValDt");
    cCdtDbt_ = column(st_, "CdtDbtInd");
    cDetails_ = column(st_, "Details");
    cAmt_ = column(st_, "Amt");
    cDtlsAmt_ = column(st_, "AmtDtlsAmt");
    cPartyNm_ = column(st_, "PartyNm");
    cPartyIBAN_ = column(st_, "PartyIBAN");
    cUstrd_ = column(st_, "Ustrd");
    cNtryRef_ = column(st_, "NtryRef");
    cAcctSvcrRef_ = column(st_, "RefsAcctSvcrRef");
    cEndToEnd_ = column(st_, "RefsEndToEndId");
}

bool RowCursor::next()
{
    if (atEnd_)
        return false;
    if (!st_.step()) {
        atEnd_ = true;
        return false;
    }
    ++number_;
    read();
    return true;
}

void RowCursor::read()
{
    row_.iban = st_.text(cIban_);
    row_.seqNb = st_.text(cSeq_);
    row_.ccy = st_.text(cCcy_);
    row_.bookgDt = st_.text(cBookg_);
    row_.valDt = st_.text(cVal_);
    row_.cdtDbtInd = st_.text(cCdtDbt_);
    row_.details = st_.text(cDetails_);
    row_.partyNm = st_.text(cPartyNm_);
    row_.partyIBAN = st_.text(cPartyIBAN_);
    row_.ustrd = st_.text(cUstrd_);
    row_.ntryRef = st_.text(cNtryRef_);
    row_.acctSvcrRef = st_.text(cAcctSvcrRef_);
    row_.endToEndId = st_.text(cEndToEnd_);
    const bool detail = row_.details == QLatin1String("true");
    const int col = detail ? cDtlsAmt_ : cAmt_;
    row_.amount = exportrun::amountAt(st_, col, row_.iban, row_.seqNb, number_);
}

QString where(const Row& row, std::int64_t number) { return exportrun::where(row.iban, row.seqNb, number); }

QString oneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
        if (!control) {
            out += text.at(i);
            continue;
        }
        if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        out += u' ';
    }
    return out;
}

}  // namespace stmtexport
