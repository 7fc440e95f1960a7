// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StatementRows.h"

#include "store/StatementRecord.h"

#include <QStringList>

namespace {
// Columns by name, so a file upgraded from an older version (other column order) takes the same insert.
template <std::size_t N>
QString insertSql(const char* table, const char* const (&columns)[N])
{
    QStringList names;
    QStringList marks;
    for (const char* c : columns) {
        names << QString::fromLatin1(c);
        marks << QStringLiteral("?");
    }
    // SQLite cannot bind table or column names, so these go into the text and only the values stay
    // parameters: columns A and B give "(A,B) VALUES (?,?)".
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QString::fromLatin1(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

template <int N>
std::int64_t run(platform::Database& db, platform::Statement& st, const StatementRow<N>& row)
{
    // SQLite refuses new bindings on a statement that has run until it is reset.
    st.reset();
    // Parameters count from 1 and the row from 0, so row[0] goes to parameter 1; the order fits
    // because the column enums and the insert's names come from one macro list.
    for (int i = 0; i < N; ++i)
        st.bind(i + 1, row[i]);
    st.run();
    return db.lastInsertRowid();
}

// The record's table exists before its insert is prepared.
platform::Statement prepareBegin(platform::Database& db)
{
    db.exec(QString::fromLatin1(statements::kCreateRecord));
    return db.prepare(QString::fromLatin1(statements::kBeginStatement));
}
}  // namespace

// Preparing resolves the table names, so Transactions and Balansen must already exist in db, which
// must outlive this object.
StatementInserter::StatementInserter(platform::Database& db)
    : db_(db),
      transactions_(db.prepare(insertSql("Transactions", schema::kTransactionColumns))),
      balances_(db.prepare(insertSql("Balansen", schema::kBalanceColumns))),
      begin_(prepareBegin(db))
{
}

void StatementInserter::beginStatement()
{
    begin_.reset();
    begin_.run();
}

std::int64_t StatementInserter::insert(const TransactionRow& row) { return run(db_, transactions_, row); }

std::int64_t StatementInserter::insert(const BalanceRow& row) { return run(db_, balances_, row); }

// Shares its prepared statement with insert(const TransactionRow&), so plain and encoded rows can
// alternate.
std::int64_t StatementInserter::insertTransaction(const platform::EncodedRow& row)
{
    transactions_.reset();
    transactions_.bind(row).run();
    return db_.lastInsertRowid();
}

std::int64_t StatementInserter::insertBalance(const platform::EncodedRow& row)
{
    balances_.reset();
    balances_.bind(row).run();
    return db_.lastInsertRowid();
}
