// SPDX-License-Identifier: GPL-3.0-or-later
// The import/export driver's globals, the statement readers' shared state, the
// filter window's kept choices, and the statement database's fact accessors.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/Concurrency.h"
#include "platform/Database.h"

namespace CAMTMT940 {

// Import/export driver
extern platform::GuardedString sBANKactie;
extern platform::GuardedString sBANKtype;
extern QStringList fBankFiles;
extern std::atomic<std::int64_t> iBANKfileCurrent;
extern std::atomic<std::int64_t> iBANKfileCount;
extern QString fDATAdb;
extern platform::GuardedString sBANKstatus;
extern std::atomic<bool> bBANKklaar;
extern std::atomic<std::int64_t> iBANKcurrent;
extern std::atomic<std::int64_t> iBANKtotal;
extern platform::GuardedString sERROR;
extern QStringList sIBANread;
extern std::atomic<std::int64_t> iNTRYcount;
extern std::atomic<std::int64_t> iDETAILcount;
extern std::int64_t iBANKSCRxtop;
extern std::int64_t iBANKSCRytop;
extern std::int64_t iBANKSCRwidth;
extern std::int64_t iBANKSCRheight;

// Statement readers
extern std::shared_ptr<platform::Database> DBbf;
extern bool bDeleteSpecial;
extern std::int64_t iXMLfase;
extern QString sXMLtag;
extern QStringList sDROP;
extern std::vector<std::int64_t> iDROP;

// Filter and pivot window
extern std::int64_t filterTABLElistindex;
extern QStringList filterVELD;
extern QStringList filterOPERATOR;
extern QStringList filterWAARDE;
extern QStringList filterveldenAAN;
extern bool filterBamt2saldo;
extern bool filterDRAAIaan;
extern QString filterDRAAIcolField;
extern QString filterDRAAIrowField;
extern QString filterDRAAIvalueField;
extern QString filterDRAAIbewerkingField;
extern std::vector<std::int64_t> filterDRAAIproperties;

// Analysis parameter
extern std::int64_t getal;

/// Puts every global of this module back to its initial value.
void resetGlobals();

/// What an export says, instead of writing a file, when there is no statement
/// database or no row under the filter.
inline constexpr const char* kNothingToExport = "Er zijn geen transacties om te exporteren.";

/// data.sqlite in the application-data folder.
QString dataDatabasePath();

/// The facts of an import as the summaries show them: label and Generiek key, in order.
inline constexpr const char* kImportFacts[9][2] = {{"IBAN(s)", "IBAN"},
                                                   {"TOTAL transactions", "transactions"},
                                                   {"CREDIT transactions", "transactionsCdt"},
                                                   {"DEBIT transactions", "transactionsDbt"},
                                                   {"CREDIT Amnt total", "TOTamtCdt"},
                                                   {"DEBIT Amnt total", "TOTamtDbt"},
                                                   {"Start date", "StartDate"},
                                                   {"End date", "EndDate"},
                                                   {"File count", "FileCount"}};

// Statement database
void UPDATEbankDB();
bool bBestaatKOLOM(const QString& table, const QString& column);
void SetBANKalgemeen(const QString& key, const QString& value);
QString sGetBANKalgemeen(const QString& key);

// Format detection and waiting
QString sGetTypeBank(std::int64_t index);
/// Waits at least that long. A worker yields (a cancel ends it there); the
/// main thread runs its event loop meanwhile, so its windows never freeze.
void Wacht(std::int64_t milliseconds);

}  // namespace CAMTMT940
