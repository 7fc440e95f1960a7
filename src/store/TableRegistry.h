// SPDX-License-Identifier: GPL-3.0-or-later
// The tables that a grid can show, by name, so that the menu, the grid's
// drill-downs and the developer tool qm-batch produce them through one path.
#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "store/Dataset.h"

namespace tables {

/// A table made for a grid: the table, the grid's title text and an optional
/// explanation that the grid shows above the table.
struct Table {
    DatasetPtr data;
    QString title;
    QString extraInfo;
};

/// Makes a table from its arguments; throws std::invalid_argument for wrong
/// arguments. Other failures (a query the database refuses) are the producer's
/// to turn into an empty table or an exception, as its own rules say.
using Producer = std::function<Table(const QStringList& args)>;

struct Entry {
    QString name;
    QString usage;  ///< the arguments, for qm-batch's help ("" when none)
    Producer produce;
};

/// Adds or replaces a table under a name (compared without regard to case).
void add(const QString& name, const QString& usage, Producer produce);
/// Takes a name out again (tests).
void remove(const QString& name);
/// The entry of a name, or null.
const Entry* find(const QString& name);
/// Every entry, in the order added.
std::vector<Entry> entries();

/// Names of the tables of the analysis menu and of the grid's drill-downs.
/// Registered by the analyses; until then their menu items stay disabled and
/// their drill-downs do nothing.
namespace names {
inline constexpr const char* kInfo = "info";               // import facts
inline constexpr const char* kDetails = "details";         // transactions under the main filter
inline constexpr const char* kPerParty = "perparty";       // totals per counter-account
inline constexpr const char* kBalances = "balances";       // balances per statement
inline constexpr const char* kBenford = "benford";         // first digits against Benford's law
inline constexpr const char* kWeekday = "weekday";         // transactions per day of the week
inline constexpr const char* kDoubleIban = "doublenames";  // counter-accounts under several names
// Drill-downs from a grid cell.
inline constexpr const char* kIban = "party";             // IBAN: that counter-account's transactions
inline constexpr const char* kWeekdayRows = "weekdaytx";  // N COLUMN: the transactions of a weekday
inline constexpr const char* kDigitAmounts = "digit";     // D: amounts beginning with that digit
inline constexpr const char* kAmount = "amount";          // A: the transactions of that amount
// Built in: every column of Transactions under the main filter.
inline constexpr const char* kTransactions = "transactions";
}  // namespace names

/// Registers the tables that the store itself can make ("transactions").
void addBuiltIn();

}  // namespace tables
