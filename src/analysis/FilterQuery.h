// SPDX-License-Identifier: GPL-3.0-or-later
// The smart filter and pivot query: the user's table, fields, filter rows and
// pivot choices in, one statement on data.sqlite, a Dataset out. No windows.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

#include "store/Dataset.h"

namespace analysis {

/// The operator texts of a filter row, as the filter window offers them.
inline const QStringList kOperators = {QStringLiteral("gelijk aan"), QStringLiteral("ongelijk aan"),
                                       QStringLiteral("groter dan"), QStringLiteral("kleiner dan"),
                                       QStringLiteral("bevat"),      QStringLiteral("bevat niet")};
/// The pivot operations, as the filter window offers them.
inline const QStringList kOperations = {QStringLiteral("Som"), QStringLiteral("Aantal"), QStringLiteral("Gemiddeld"),
                                        QStringLiteral("Laagste"), QStringLiteral("Hoogste")};
/// The tables a query may read.
inline const QStringList kQueryTables = {QStringLiteral("Transactions"), QStringLiteral("Balansen")};
/// At most this many value columns in a pivot table.
inline constexpr int kMaxPivotColumns = 255;
/// At most this many values in the value picker.
inline constexpr int kMaxPickerValues = 30000;

struct FilterRow {
    QString veld;
    QString operatorText;
    QString waarde;
};

/// What the filter window hands to the query.
struct FilterDefinition {
    QString table;
    bool pivot = false;
    QStringList fields;  // filter mode: the result columns in order
    std::vector<FilterRow> rows;
    QString colField;  // pivot mode
    QString rowField;
    QString valueField;
    QString operation;
};

/// The counters the task window shows, owned by whoever shows them: phase 1
/// started, 2 rows being read (count of total), 3 done. Written by the query
/// only; a null counter is not written.
struct QueryCounters {
    std::atomic<std::int64_t>* iUITVfase = nullptr;
    std::atomic<std::int64_t>* iUITVcount = nullptr;
    std::atomic<std::int64_t>* iUITVtotaal = nullptr;
};

/// Counters of one's own, for a caller without a task window.
struct QueryProgress {
    std::atomic<std::int64_t> iUITVfase{0};
    std::atomic<std::int64_t> iUITVcount{0};
    std::atomic<std::int64_t> iUITVtotaal{0};
    QueryCounters counters() { return {&iUITVfase, &iUITVcount, &iUITVtotaal}; }
};

struct QueryResult {
    enum class Status {
        Done,       ///< data holds the result
        Nothing,    ///< no database or no table chosen: nothing ran, nothing to say
        Failed,     ///< error holds the message for the user
        Cancelled,  ///< the run's cancel token was requested
    };
    Status status = Status::Nothing;
    DatasetPtr data;
    QString error;
};

/// Runs the query on the database file. A cancel of the calling thread's
/// CancelToken interrupts the running statement and ends the run as
/// Cancelled. Every table and field name is checked against the schema and
/// every value is bound, so a database brought in from outside cannot change
/// what the statement does. Never throws.
QueryResult runFilterQuery(const QString& databasePath, const FilterDefinition& definition,
                           QueryCounters counters = {});

/// The value picker's list: the distinct values of one column of a query
/// table, ascending, at most `limit` of them; NULL reads as an empty text.
/// Names the schema lacks give an empty list. Throws platform::SqlError when
/// the database fails.
QStringList distinctValues(const QString& databasePath, const QString& table, const QString& column,
                           int limit = kMaxPickerValues);

/// The task window's query: the filter globals of CAMTMT940 with the chosen
/// table, on data.sqlite of the application-data folder. Sets phase 3 at its
/// end on every path. Never throws.
QueryResult Uitvoeren(const QString& sTabel, QueryCounters counters);

/// The definition kept in the filter globals of CAMTMT940, with the table.
FilterDefinition definitionFromGlobals(const QString& table);

/// The title of the result grid: "Filter op tabel: ..." or "Draaitabel op tabel: ...".
QString resultTitle(const FilterDefinition& definition);

/// The value list of an IN test: the parts between "|" each in single quotes, joined by ", ".
QString splitwaarde(const QString& value);
/// The value with every single quote doubled.
QString escapeSQL(const QString& value);
/// The column name of a pivot value: its digits, ASCII letters and blanks only.
QString sColnaam(const QString& value);

/// The headless query of the batch tool:
///   filter TABLE FIELD[,FIELD...] [--where FIELD OPERATOR VALUE]...
///   pivot TABLE ROWFIELD COLUMNFIELD VALUEFIELD OPERATION [--where FIELD OPERATOR VALUE]...
struct TableCommandResult {
    DatasetPtr data;  // null on failure
    QString title;
    QString error;              // the usage fault or the query's message
    bool badArguments = false;  // error is a usage fault, not the query's
};
TableCommandResult runTableCommand(const QString& databasePath, const QStringList& arguments);

/// Registers the tables "filter" and "pivot" (the arguments of runTableCommand
/// after its first word) over data.sqlite of the application-data folder.
void addFilterTables();
/// Registers every table a grid can show: the store's own, the smart filter's
/// and the analyses'. The program and qm-batch call it before anything looks one up.
void addAllTables();

}  // namespace analysis
