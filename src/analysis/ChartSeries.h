// SPDX-License-Identifier: GPL-3.0-or-later
// The series of the two chart reports, read from data.sqlite of the
// application-data folder: credits and debits per month of a year, and the
// balance day by day. No windows, so the batch tool and tests use them too.
#pragma once

#include <array>
#include <cstdint>

#include <QList>
#include <QString>
#include <QStringList>

namespace analysis {

/// Credits and debits of the twelve months of a year, January first; both positive.
struct MonthTotals {
    std::array<double, 12> credits{};
    std::array<double, 12> debits{};
    std::int64_t rows = 0;  // the transactions booked in the year; none: nothing to show
};

/// The years that hold transactions under the filter clause (a " WHERE ..." text
/// as the main filter gives it, or empty), ascending; a booking date that is no
/// date gives the empty text, which sorts first. Empty without data.sqlite or
/// its Transactions. Throws platform::SqlError when the database fails.
QStringList chartYears(const QString& whereClause);

/// The totals of every account's transactions booked in the year (a bound value,
/// so any text is safe). A row counts as a credit when it is marked CRDT and as a
/// debit otherwise, with the detail amount for a detail row. All zero without
/// data.sqlite or its Transactions. Throws platform::SqlError when the database fails.
MonthTotals monthlyTotals(const QString& year);

/// A chart's points: label and value in step.
struct ChartSeriesData {
    QStringList labels;
    QList<double> values;
    bool isEmpty() const { return labels.isEmpty(); }
};

/// What the balance history covers, as the main filter gives it.
struct BalanceRequest {
    QString whereClause;   // " WHERE ..." or empty
    QStringList accounts;  // the filtered accounts; their opening balances are summed
    QString periodClause;  // " AND ..." or empty: no period set
    QString startDate;     // the period, used when periodClause is set
    QString endDate;
};

/// The request of the main filter in force.
BalanceRequest balanceRequestFromFilter();

/// The balance of the accounts day by day, each label a day yyyy-mm-dd: the
/// first point the summed opening balances on the first day; then for each later
/// day its balance at the start and, on a day with movements, a second point
/// with its balance at the end. Where the database records its statements, each
/// account follows its own: an account without rows under the filter counts with
/// the closing balance of its last statement before the period, and a statement
/// whose opening balance differs from the line so far (statements missing in
/// between) starts its first day from it. It covers the request's period, or the first to
/// the last booking day when there is none. Empty when no row falls under the
/// filter, and without data.sqlite or its Transactions. Throws platform::SqlError
/// when the database fails.
ChartSeriesData balanceHistory(const BalanceRequest& request);

}  // namespace analysis
