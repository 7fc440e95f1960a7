// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/mt940/StatementExport.h"

#include <iterator>

using platform::Database;

namespace stmtexport {

// The filter is pasted in directly after the table name, so it must be empty or bring its own
// leading blank and WHERE. The CAST sorts sequence numbers as numbers: "9" comes before "10",
// which as text would be the other way round.
QString statementQuery(const QString& whereClause, const QString& columns)
{
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Transactions") + whereClause +
           QStringLiteral(" ORDER BY StmtIBAN, CAST(StmtElctrncSeqNb AS INTEGER), BookgDt ASC, rowid ASC");
}

QString oneStatementQuery(const QString& whereClause, const QString& columns)
{
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Transactions") +
           QLatin1String(statements::kByRowid) + statements::withinStatement(whereClause) +
           QStringLiteral(" ORDER BY BookgDt ASC, rowid ASC");
}

namespace {
// The columns a Row holds, in the table's order and in that of RowCursor::Column;
// forBalance marks those of a statement's balance.
struct RowColumn {
    const char* name;
    bool forBalance;
};
// The order must match RowCursor::Column entry by entry: the static_assert in the constructor
// checks the count alone, so two swapped entries would compile and fill the wrong fields. A
// balance needs Details and both amounts because Details decides which amount counts.
constexpr RowColumn kRowColumns[] = {
    {"StmtIBAN", true},   {"StmtElctrncSeqNb", true}, {"StmtCcy", false},        {"BookgDt", true},
    {"ValDt", false},     {"CdtDbtInd", true},        {"Details", true},         {"Amt", true},
    {"AmtDtlsAmt", true}, {"PartyNm", false},         {"PartyIBAN", false},      {"Ustrd", false},
    {"NtryRef", false},   {"RefsAcctSvcrRef", false}, {"RefsEndToEndId", false},
};

// Throws instead of returning a negative index, so the -1 in col_ can only mean a column that was
// deliberately not selected.
int column(const platform::Statement& st, const char* name)
{
    const int c = st.columnIndex(QLatin1String(name));
    if (c < 0)
        throw ExportError(QStringLiteral("kolom %1 ontbreekt in Transactions").arg(QLatin1String(name)));
    return c;
}

// The query on only the columns the cursor reads: the sort then carries those
// alone. The query on every column is prepared first and never stepped, so that
// a fault in the filter or a missing column is reported as it always was.
QString checkedColumns(Database& db, const QString& whereClause, bool all)
{
    // Selecting "*" lets a missing column reach column(), which names it in an ExportError; an
    // explicit list would already fail in prepare.
    const platform::Statement every = db.prepare(statementQuery(whereClause));
    for (const RowColumn& c : kRowColumns) {
        if (all || c.forBalance)
            column(every, c.name);
    }
    return rowColumns(all ? RowCursor::Columns::All : RowCursor::Columns::Balance);
}

// Both queries get the same column list, so the positions the constructor looks up once hold for
// either of them.
statements::RowWalk cursorWalk(Database& db, const QString& whereClause, bool all)
{
    const QString columns = checkedColumns(db, whereClause, all);
    return statements::RowWalk(db, oneStatementQuery(whereClause, columns), statementQuery(whereClause, columns));
}

}  // namespace

// Balance gives "StmtIBAN, StmtElctrncSeqNb, BookgDt, CdtDbtInd, Details, Amt, AmtDtlsAmt".
QString rowColumns(RowCursor::Columns columns)
{
    QString names;
    for (const RowColumn& c : kRowColumns) {
        if (columns == RowCursor::Columns::Balance && !c.forBalance)
            continue;
        if (!names.isEmpty())
            names += QLatin1String(", ");
        names += QLatin1String(c.name);
    }
    return names;
}

// walk_ is declared before all_ and so is initialised first; its initialiser must use the
// parameter, as all_ has no value yet. No row is loaded until next() is called.
RowCursor::RowCursor(Database& db, const QString& whereClause, Columns columns)
    : walk_(cursorWalk(db, whereClause, columns == Columns::All)),
      all_(columns == Columns::All)
{
    static_assert(std::size(kRowColumns) == kColumns);
    for (int k = 0; k < kColumns; ++k)
        col_[k] = all_ || kRowColumns[k].forBalance ? column(walk_.row(), kRowColumns[k].name) : -1;
}

bool RowCursor::next()
{
    // A finished walk is not stepped again; row_ and number_ keep the values of the last row.
    if (atEnd_)
        return false;
    if (!walk_.step()) {
        atEnd_ = true;
        return false;
    }
    // Counted before read(), which passes the number on with the amount.
    ++number_;
    row_.statement = walk_.statement();
    read();
    return true;
}

void RowCursor::read()
{
    const platform::Statement& st = walk_.row();
    // Into the strings of the row before: no allocation per row once they are large enough.
    st.textInto(col_[Iban], row_.iban);
    st.textInto(col_[Seq], row_.seqNb);
    st.textInto(col_[Bookg], row_.bookgDt);
    st.textInto(col_[CdtDbt], row_.cdtDbtInd);
    st.textInto(col_[DetailsFlag], row_.details);
    // A balance cursor has -1 for these columns and leaves their fields empty.
    if (all_) {
        st.textInto(col_[Ccy], row_.ccy);
        st.textInto(col_[Val], row_.valDt);
        st.textInto(col_[PartyNm], row_.partyNm);
        st.textInto(col_[PartyIBAN], row_.partyIBAN);
        st.textInto(col_[Ustrd], row_.ustrd);
        st.textInto(col_[NtryRef], row_.ntryRef);
        st.textInto(col_[AcctSvcrRef], row_.acctSvcrRef);
        st.textInto(col_[EndToEnd], row_.endToEndId);
    }
    // Only the exact text "true" selects AmtDtlsAmt; anything else, empty included, selects Amt.
    const bool detail = row_.details == QLatin1String("true");
    const int col = col_[detail ? DtlsAmt : Amt];
    row_.amount = exportrun::amountAt(st, col, row_.iban, row_.seqNb, number_);
}

QString where(const Row& row, std::int64_t number) { return exportrun::where(row.iban, row.seqNb, number); }

QString oneLine(const QString& text)
{
    QString out;
    appendOneLine(out, text);
    return out;
}

// Makes room for the longest result, writes into it and cuts the surplus: "a\r\nb" reserves 4 and
// ends as the 3 of "a b". The text must not be a view into out, since the resize can move its
// buffer.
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

// With "ab  cd " and from 2, end becomes 6 and begin 4, leaving "abcd". If only blanks follow
// from, both meet there and the whole tail goes.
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
