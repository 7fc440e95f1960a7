// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/QueryTable.h"

#include "platform/Concurrency.h"
#include "platform/Database.h"

namespace query {

// Copies the result of one SELECT into a Dataset. selectInto ties the calling thread's cancel
// token to the connection, then run counts the rows, sets up the heads and appends the values row
// by row; an interrupt caused by a cancel leaves as Cancelled. filterColumnType has the shape of
// the type callback and compares whole names without regard to case: "AMT" gives 2, "valdt" 3,
// "Amount" 4.
std::int64_t filterColumnType(const QString& name, int)
{
    for (const char* amount : {"amnt", "amt", "AmtDtlsAmt"})
        if (name.compare(QLatin1String(amount), Qt::CaseInsensitive) == 0)
            return 2;
    for (const char* date : {"CreDtTm", "BookgDt", "ValDt"})
        if (name.compare(QLatin1String(date), Qt::CaseInsensitive) == 0)
            return 3;
    return 4;
}

namespace {
DatasetPtr run(platform::Database& db, const QString& sql, const ColumnType& type, Progress* progress)
{
    std::int64_t total = 0;
    {
        // The query runs as a subquery here, so sql must be a single SELECT without a closing
        // semicolon.
        auto count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM (") + sql + QStringLiteral(")"));
        if (count.step())
            total = count.integer(0);
    }
    platform::checkpoint();
    auto st = db.prepare(sql);
    if (progress) {
        progress->total = total;
        progress->count = 0;
        // Stored last, with release order: a thread that reads phase 2 with acquire also sees the
        // total and the zeroed count.
        progress->phase.store(2, std::memory_order_release);
    }
    auto data = std::make_shared<Dataset>();
    const int columns = st.columnCount();
    for (int c = 0; c < columns; ++c)
        data->AddHead(st.columnName(c), type ? type(st.columnName(c), c) : 1);
    data->sData.reserve(static_cast<qsizetype>(total) * columns);
    while (st.step()) {
        for (int c = 0; c < columns; ++c)
            data->sData.appendUtf8(st.utf8(c));
        if (progress)
            progress->count.fetch_add(1, std::memory_order_relaxed);
        platform::checkpoint();
    }
    data->updateRowcount();
    return data;
}
}  // namespace

DatasetPtr selectInto(platform::Database& db, const QString& sql, const ColumnType& type, Progress* progress)
{
    // A cancel ends a long statement from inside SQLite, not only between rows.
    platform::CancelToken* token = platform::currentCancelToken();
    if (token)
        db.setStopCheck([token] { return token->requested(); });
    // Clears the check on return and on throw alike; the connection may outlive this call, and the
    // check holds a bare token pointer.
    struct StopOff {
        platform::Database& db;
        ~StopOff() { db.setStopCheck(nullptr); }
    } stopOff{db};

    try {
        return run(db, sql, type, progress);
    } catch (const platform::SqlError&) {
        // An interrupt asked for by a cancel is a cancel, not a failure.
        if (token && token->requested())
            throw platform::Cancelled();
        throw;
    }
}

}  // namespace query
