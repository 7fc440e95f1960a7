// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StatementRecord.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <sqlcipher/sqlite3.h>

#include "platform/Concurrency.h"

using platform::Database;

namespace statements {

namespace {

struct RowidSpan {
    std::int64_t lowest = 1, highest = 0;  // an empty table: nothing below 1, next rowid 1
};

// Two lookups on the rowid's tree; MIN and MAX in one SELECT would scan the table.
RowidSpan rowidSpan(Database& db, const char* table)
{
    const QString from = QStringLiteral(" FROM ") + QLatin1String(table) + QLatin1Char(')');
    auto st = db.prepare(QStringLiteral("SELECT (SELECT MIN(rowid)") + from + QStringLiteral(", (SELECT MAX(rowid)") +
                         from);
    RowidSpan span;
    if (st.step() && !st.isNull(0)) {
        span.lowest = st.integer(0);
        span.highest = st.integer(1);
    }
    return span;
}

// The record's statements begin within the table and cover all of it: no row
// below the first statement, and a rowid after the last one to end it with.
bool covers(const RowidSpan& span, std::int64_t lastFirst)
{
    return span.lowest >= 1 && span.highest < std::numeric_limits<std::int64_t>::max() && lastFirst - 1 <= span.highest;
}

// Exactly the table the readers make: one with other columns came from elsewhere.
bool hasRecordColumns(Database& db)
{
    QStringList columns = db.columns(QStringLiteral("qmStatements"));
    for (QString& c : columns)
        c = c.toLower();
    columns.sort();
    return columns ==
           QStringList{QStringLiteral("firstbalance"), QStringLiteral("firsttransaction"), QStringLiteral("nr")};
}

// NULL sorts before every text, as in SQLite.
int compareTexts(const QString& a, const QString& b)
{
    if (a.isNull() || b.isNull())
        return int(!a.isNull()) - int(!b.isNull());
    return a.compare(b);
}

bool exportOrder(const Range& a, const Range& b)
{
    if (const int c = compareTexts(a.iban, b.iban); c != 0)
        return c < 0;
    if (const int c = compareTexts(a.firstBookingDate, b.firstBookingDate); c != 0)
        return c < 0;
    if (a.seqAsNumber != b.seqAsNumber)
        return a.seqAsNumber < b.seqAsNumber;
    if (const int c = compareTexts(a.seqNb, b.seqNb); c != 0)
        return c < 0;
    return a.nr < b.nr;
}

QString nullableText(const platform::Statement& st, int col) { return st.isNull(col) ? QString() : st.text(col); }

// The record's own rows in file order, without looking into the other tables:
// false where they do not fit. The record comes with whatever file is taken in;
// trusted as it stands, one that does not fit its tables would write rows twice
// or leave them out.
bool recordRows(Database& db, std::vector<Range>& out)
{
    if (!hasRecordColumns(db))
        return false;
    auto st = db.prepare(
        QStringLiteral("SELECT Nr, FirstTransaction, FirstBalance, typeof(Nr) || typeof(FirstTransaction) ||"
                       " typeof(FirstBalance) FROM qmStatements ORDER BY Nr"));
    while (st.step()) {
        if (st.text(3) != QLatin1String("integerintegerinteger"))
            return false;
        Range r;
        r.nr = st.integer(0);
        r.firstTransaction = st.integer(1);
        r.firstBalance = st.integer(2);
        // Rows before the first recorded statement came in some other way: the record does not cover them.
        // Statements are numbered in file order, so none begins before the one ahead of it.
        const bool inOrder = out.empty() ? r.firstTransaction == 1 && r.firstBalance == 1
                                         : r.firstTransaction >= out.back().firstTransaction &&
                                               r.firstBalance >= out.back().firstBalance;
        if (r.nr != static_cast<std::int64_t>(out.size()) + 1 || !inOrder)
            return false;
        out.push_back(std::move(r));
    }
    return true;
}

// A record that this SQLite cannot read at all (a virtual table of a module it
// lacks or whose own tables are gone) is no record either. A cancel is not the
// record's fault and ends the caller's run as ever.
bool readableRecordRows(Database& db, std::vector<Range>& out)
{
    try {
        return recordRows(db, out);
    } catch (const platform::SqlError& e) {
        const platform::CancelToken* token = platform::currentCancelToken();
        if ((e.code() & 0xff) == SQLITE_INTERRUPT || (token && token->requested()))
            throw;
        return false;
    }
}

// The texts of each statement's first transaction, which order the writers'
// statements; a statement whose first rowid holds no row has none. One join
// along the record, in its order: a query of its own for each statement costs
// more than the rows it reads.
void addFirstTransactions(Database& db, std::vector<Range>& out)
{
    auto st = db.prepare(
        QStringLiteral("SELECT F.StmtIBAN, F.StmtElctrncSeqNb, CAST(F.StmtElctrncSeqNb AS INTEGER), F.BookgDt"
                       " FROM qmStatements S LEFT JOIN Transactions F ON F.rowid = S.FirstTransaction ORDER BY S.Nr"));
    for (Range& r : out) {
        if (!st.step()) {
            r.seqAsNumber = std::numeric_limits<std::int64_t>::min();
            continue;
        }
        r.iban = nullableText(st, 0);
        r.seqNb = nullableText(st, 1);
        r.seqAsNumber = st.isNull(2) ? std::numeric_limits<std::int64_t>::min() : st.integer(2);
        r.firstBookingDate = nullableText(st, 3);
    }
}

}  // namespace

bool inFileOrder(Database& db, std::vector<Range>& out)
{
    out.clear();
    // The record, the tables' extent and the first rows in one read transaction:
    // the first rows are those of the record as it was judged, and SQLite takes
    // its shared lock and looks for a journal once. It only reads, so the
    // rollback that ends it changes nothing.
    std::optional<platform::Transaction> oneRead;
    if (sqlite3_get_autocommit(db.handle()) != 0)
        oneRead.emplace(db);
    {
        auto exists = db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
        exists.bind(1, QStringLiteral("qmStatements"));
        if (!exists.step())
            return false;
    }
    const auto none = [&out] {
        out.clear();
        return false;
    };
    // The record is read alone, so that an error of Transactions stays an error.
    if (!readableRecordRows(db, out) || out.empty())
        return none();
    const RowidSpan transactions = rowidSpan(db, "Transactions");
    const RowidSpan balances = rowidSpan(db, "Balansen");
    if (!covers(transactions, out.back().firstTransaction) || !covers(balances, out.back().firstBalance))
        return none();
    addFirstTransactions(db, out);
    const std::int64_t endTransactions = transactions.highest + 1;
    const std::int64_t endBalances = balances.highest + 1;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const bool last = k + 1 == out.size();
        out[k].endTransaction = last ? endTransactions : out[k + 1].firstTransaction;
        out[k].endBalance = last ? endBalances : out[k + 1].firstBalance;
        if (!out[k].hasTransactions()) {
            // Its first rowid is the next statement's first row: none of those texts are its own.
            out[k].iban = out[k].seqNb = out[k].firstBookingDate = QString();
            out[k].seqAsNumber = std::numeric_limits<std::int64_t>::min();
        }
    }
    return true;
}

bool inExportOrder(Database& db, std::vector<Range>& out)
{
    if (!inFileOrder(db, out))
        return false;
    std::erase_if(out, [](const Range& r) { return !r.hasTransactions(); });
    std::stable_sort(out.begin(), out.end(), exportOrder);
    return true;
}

QString withinStatement(const QString& whereClause, const QString& rowid)
{
    QString range = QStringLiteral(" WHERE ") + rowid + QStringLiteral(" >= ?1 AND ") + rowid + QStringLiteral(" < ?2");
    const QString condition = whereClause.trimmed();
    if (condition.isEmpty())
        return range;
    const QLatin1String where("WHERE");
    const bool hasWhere = condition.startsWith(where, Qt::CaseInsensitive);
    return range + QStringLiteral(" AND (") + (hasWhere ? condition.mid(where.size()).trimmed() : condition) +
           QLatin1Char(')');
}

RowWalk::RowWalk(Database& db, const QString& perStatement, const QString& whole)
    : recorded_(inExportOrder(db, ranges_)),
      st_(db.prepare(recorded_ ? perStatement : whole))
{
    if (recorded_ && !ranges_.empty())
        bindRange();
}

void RowWalk::bindRange()
{
    const Range& r = ranges_[at_];
    st_.reset();
    st_.bind(1, r.firstTransaction).bind(2, r.endTransaction);
    if (st_.parameterCount() >= 4)
        st_.bind(3, r.firstBalance).bind(4, r.endBalance);
}

bool RowWalk::step()
{
    if (!recorded_)
        return st_.step();
    while (at_ < ranges_.size()) {
        if (st_.step())
            return true;
        if (++at_ < ranges_.size())
            bindRange();
    }
    return false;
}

}  // namespace statements
