// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/mt940/StatementExport.h"

using platform::Database;

namespace stmtexport {

QString statementQuery(const QString& whereClause, const char* columns)
{
    return QStringLiteral("SELECT ") + QLatin1String(columns) + QStringLiteral(" FROM Transactions") + whereClause +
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

namespace {
const char* selected(RowCursor::Columns columns)
{
    return columns == RowCursor::Columns::All
               ? "*"
               : "StmtIBAN, StmtElctrncSeqNb, BookgDt, CdtDbtInd, Details, Amt, AmtDtlsAmt";
}
}  // namespace

RowCursor::RowCursor(Database& db, const QString& whereClause, Columns columns)
    : st_(db.prepare(statementQuery(whereClause, selected(columns)))),
      all_(columns == Columns::All)
{
    // In the order of the table, so that a missing column is named as it always was.
    const struct {
        int& index;
        const char* name;
        bool forBalance;
    } wanted[] = {
        {cIban_, "StmtIBAN", true},
        {cSeq_, "StmtElctrncSeqNb", true},
        {cCcy_, "StmtCcy", false},
        {cBookg_, "BookgDt", true},
        {cVal_, "ValDt", false},
        {cCdtDbt_, "CdtDbtInd", true},
        {cDetails_, "Details", true},
        {cAmt_, "Amt", true},
        {cDtlsAmt_, "AmtDtlsAmt", true},
        {cPartyNm_, "PartyNm", false},
        {cPartyIBAN_, "PartyIBAN", false},
        {cUstrd_, "Ustrd", false},
        {cNtryRef_, "NtryRef", false},
        {cAcctSvcrRef_, "RefsAcctSvcrRef", false},
        {cEndToEnd_, "RefsEndToEndId", false},
    };
    for (const auto& c : wanted)
        if (all_ || c.forBalance)
            c.index = column(st_, c.name);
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
    // Into the strings of the row before: no allocation per row once they are large enough.
    st_.textInto(cIban_, row_.iban);
    st_.textInto(cSeq_, row_.seqNb);
    st_.textInto(cBookg_, row_.bookgDt);
    st_.textInto(cCdtDbt_, row_.cdtDbtInd);
    st_.textInto(cDetails_, row_.details);
    if (all_) {
        st_.textInto(cCcy_, row_.ccy);
        st_.textInto(cVal_, row_.valDt);
        st_.textInto(cPartyNm_, row_.partyNm);
        st_.textInto(cPartyIBAN_, row_.partyIBAN);
        st_.textInto(cUstrd_, row_.ustrd);
        st_.textInto(cNtryRef_, row_.ntryRef);
        st_.textInto(cAcctSvcrRef_, row_.acctSvcrRef);
        st_.textInto(cEndToEnd_, row_.endToEndId);
    }
    const bool detail = row_.details == QLatin1String("true");
    const int col = detail ? cDtlsAmt_ : cAmt_;
    row_.amount = exportrun::amountAt(st_, col, row_.iban, row_.seqNb, number_);
}

QString where(const Row& row, std::int64_t number) { return exportrun::where(row.iban, row.seqNb, number); }

QString oneLine(const QString& text)
{
    QString out;
    appendOneLine(out, text);
    return out;
}

void appendOneLine(QString& out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    QChar* d = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
        if (!control) {
            *d++ = QChar(u);
            continue;
        }
        if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        *d++ = u' ';
    }
    out.resize(d - out.constData());
}

void trimFrom(QString& out, qsizetype from)
{
    qsizetype end = out.size();
    while (end > from && out.at(end - 1).isSpace())
        --end;
    qsizetype begin = from;
    while (begin < end && out.at(begin).isSpace())
        ++begin;
    out.truncate(end);
    if (begin > from)
        out.remove(from, begin - from);
}

}  // namespace stmtexport
