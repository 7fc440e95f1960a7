// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one SELECT into a Dataset, with the counters a task window shows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <QString>

#include "store/Dataset.h"

namespace platform {
class Database;
}

namespace query {

/// The counters of a running query: the phase turns 2 once the statement has
/// run and the total is known; the count grows by one a row read.
struct Progress {
    std::atomic<std::int64_t> phase{0};
    std::atomic<std::int64_t> count{0};
    std::atomic<std::int64_t> total{0};
};

/// The type code of a result column by its name (and position from 0).
using ColumnType = std::function<std::int64_t(const QString& name, int position)>;

/// Type codes of the filter's result columns: amounts 2, dates 3, the rest 4.
std::int64_t filterColumnType(const QString& name, int position);

/// Runs sql (a SELECT) and appends its rows, every value as text, to a new
/// Dataset whose heads are the result's column names. The rows are counted
/// first, so progress has its total. Stops at the calling thread's cancel
/// point (once a row, and inside the statement through an interrupt). Throws
/// platform::SqlError when the database refuses the statement.
DatasetPtr selectInto(platform::Database& db, const QString& sql, const ColumnType& type, Progress* progress);

}  // namespace query
