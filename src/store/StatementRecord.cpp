// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StatementRecord.h"

#include <algorithm>
#include <limits>

using platform::Database;

namespace statements {

namespace {

std::int64_t nextRowid(Database& db, const char* table)
{
    auto st = db.prepare(QStringLiteral("SELECT IFNULL(MAX(rowid), 0) + 1 FROM ") + QLatin1String(table));
    return st.step() ? st.integer(0) : 1;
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

}  // namespace

bool inFileOrder(Database& db, std::vector<Range>& out)
{
    out.clear();
    {
        auto exists = db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
        exists.bind(1, QStringLiteral("qmStatements"));
        if (!exists.step())
            return false;
    }
    auto st = db.prepare(
        QStringLiteral("SELECT S.Nr, S.FirstTransaction, S.FirstBalance, F.StmtIBAN, F.StmtElctrncSeqNb,"
                       " CAST(F.StmtElctrncSeqNb AS INTEGER), F.BookgDt"
                       " FROM qmStatements S LEFT JOIN Transactions F ON F.rowid = S.FirstTransaction ORDER BY S.Nr"));
    while (st.step()) {
        Range r;
        r.nr = st.integer(0);
        r.firstTransaction = st.integer(1);
        r.firstBalance = st.integer(2);
        r.iban = nullableText(st, 3);
        r.seqNb = nullableText(st, 4);
        r.seqAsNumber = st.isNull(5) ? std::numeric_limits<std::int64_t>::min() : st.integer(5);
        r.firstBookingDate = nullableText(st, 6);
        out.push_back(std::move(r));
    }
    // Rows before the first recorded statement came in some other way: the record does not cover them.
    if (out.empty() || out.front().firstTransaction != 1 || out.front().firstBalance != 1) {
        out.clear();
        return false;
    }
    const std::int64_t endTransactions = nextRowid(db, "Transactions");
    const std::int64_t endBalances = nextRowid(db, "Balansen");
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
