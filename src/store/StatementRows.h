// SPDX-License-Identifier: GPL-3.0-or-later
// Rows of Transactions and Balansen as the readers build them, and one
// prepared insert per table that a reader reuses for every row of a file.
#pragma once

#include <array>
#include <cstdint>

#include <QVariant>

#include "platform/Database.h"
#include "store/StatementSchema.h"

#define QM_COLUMN_ENUMERATOR(name) name,
namespace tx {
/// Columns of Transactions, in the order of a new file.
enum Column : int { QM_TRANSACTION_COLUMNS(QM_COLUMN_ENUMERATOR) Count };
}  // namespace tx

namespace bal {
/// Columns of Balansen.
enum Column : int { QM_BALANCE_COLUMNS(QM_COLUMN_ENUMERATOR) Count };
}  // namespace bal
#undef QM_COLUMN_ENUMERATOR

/// One row to insert; a column left invalid is stored as NULL.
template <int N>
struct StatementRow {
    std::array<QVariant, N> values;
    QVariant& operator[](int column) { return values[static_cast<std::size_t>(column)]; }
    const QVariant& operator[](int column) const { return values[static_cast<std::size_t>(column)]; }
    void clear()
    {
        for (auto& v : values) {
            if (v.isValid())
                v = QVariant();
        }
    }
};
using TransactionRow = StatementRow<tx::Count>;
using BalanceRow = StatementRow<bal::Count>;

template <int N>
void encodeRow(const StatementRow<N>& row, platform::EncodedRow& out)
{
    out.clear();
    for (const QVariant& v : row.values)
        out.add(v);
}

/// The two inserts of one reader run, prepared once on its connection, and
/// the record of the statements they belong to.
class StatementInserter {
public:
    explicit StatementInserter(platform::Database& db);
    /// Inserts the row and answers its rowid; throws platform::SqlError.
    std::int64_t insert(const TransactionRow& row);
    std::int64_t insert(const BalanceRow& row);
    /// The same for a row encoded ahead with encodeRow().
    std::int64_t insertTransaction(const platform::EncodedRow& row);
    std::int64_t insertBalance(const platform::EncodedRow& row);
    /// The rows inserted from now on are those of the file's next statement
    /// (see store/StatementRecord.h).
    void beginStatement();

private:
    platform::Database& db_;
    platform::Statement transactions_;
    platform::Statement balances_;
    platform::Statement begin_;
};
