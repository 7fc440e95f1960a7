// SPDX-License-Identifier: GPL-3.0-or-later
// The analyses of the statement database: transaction list, totals per
// counter-account, counter-accounts under several names, balances per
// statement, weekdays, Benford's law, the import's facts and the drill-downs
// behind their cells. Each one opens its own connection to data.sqlite and
// returns a table for the grid window; the window side only shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>
#include <QStringList>
#include <QVariant>

#include "store/Dataset.h"

namespace Tallyfen {

/// A table for the grid window, with what the window needs beside it.
struct TableResult {
    DatasetPtr table = std::make_shared<Dataset>();  // never null
    QString title;                                   // the grid's title text
    QString instruct = QStringLiteral("1");          // the grid's mode
    QString extraInfo;                               // a one-shot text above the grid (Benford's verdict)
    QString error;              // not empty: the analysis failed; show this message instead of the grid
    bool badArguments = false;  // the error is about the name's arguments, not the database
    bool ok() const { return error.isEmpty(); }
};

/// An extra condition of the transaction list: SQL over its columns with one
/// "?", and the value bound to it (never written into the statement).
struct Condition {
    QString sql;
    QVariant value;
    const char* index = nullptr;  // the import's index that answers it best, if not the dates'
};

/// The transaction analyses under the main filter. Mode 1: every transaction
/// with its signed amount in booking-date order, narrowed by the condition;
/// 2: count and signed total per counter-account; 4: counter-accounts under
/// more than one name; 8: how often each amount with first digit
/// CAMTMT940::getal occurs. Modes other than 1 ignore the condition.
TableResult DSanalyse(int mode, const std::optional<Condition>& condition = std::nullopt);

/// Transactions per weekday by booking and by value date, under the main filter.
TableResult DSdayoftheweek();

/// Opening and closing balance of every statement of the import (no filter):
/// the two balances of one account and statement id form a row; an "OPBD"
/// opening counts when the statement has no "PRCD".
TableResult DSSaldoOverzicht();

/// First digits of the amounts under the main filter against Benford's law,
/// with the chi-square verdict (8 degrees of freedom) in extraInfo. The flags
/// select nothing; the program passes false for both.
TableResult DSbenfordLaw(bool first = false, bool second = false);

/// The facts of the last import (accounts, counts, totals, period, files).
TableResult importInfo();

/// Drill-downs, all under the main filter: the transactions of one
/// counter-account; of one weekday digit ("0" Sunday to "6" Saturday) of the
/// date column "BookgDt" or "ValDt"; the frequency of the amounts whose first
/// digit is the given one (sets CAMTMT940::getal); the transactions of one
/// amount, debits and credits alike ("1.234,56" and "1234.56" read the same).
TableResult ibanTransactions(const QString& partyIban);
TableResult weekdayTransactions(const QString& digit, const QString& column);
TableResult amountFrequency(std::int64_t digit);
TableResult amountTransactions(const QString& amount);

/// The tables by the names of the batch command and the registry: "details",
/// "perparty", "balances", "benford", "weekday", "doublenames", "info", and the
/// drill-downs "party IBAN", "weekdaytx N COLUMN", "digit D", "amount A" with
/// their arguments. An unknown name or wrong arguments give an error result.
TableResult tableByName(const QString& name, const QStringList& args = {});
/// The names with their arguments, for a usage text.
QStringList tableNames();
/// Puts every analysis and drill-down into the grids' table registry under its name.
/// A failure becomes an exception with the analysis's message (std::invalid_argument
/// for wrong arguments), so that the menu and the grid show it and qm-batch ends on it.
void addAnalysisTables();

/// Puts a result into the hand-off globals of the next grid window: Dshare,
/// sWindowName, sInstruct, and sExtraInfo when the result carries one.
void handOff(const TableResult& result);

/// What shows a result: the window side registers it (a grid window for a
/// table, a message for an error). It must not throw.
using Presenter = std::function<void(const TableResult&)>;
void setPresenter(Presenter presenter);

/// The drill-downs and the import information as the grids call them: build
/// the table, hand it off when it succeeded, and present it.
void ShowInfo();
void ShowIBAN(const QString& partyIban);
void Showweekdaytransactions(const QString& digit, const QString& column);
void ShowGetalfreqentie(std::int64_t digit);
void ShowAMNT(const QString& amount);

}  // namespace Tallyfen
