// SPDX-License-Identifier: GPL-3.0-or-later
// MT940 text in the ING, ABN AMRO and Rabobank dialects: the pure line builders
// and the statement walk that writes them to a device.
#pragma once

#include <cstdint>

#include <QDate>
#include <QString>
#include <QStringList>

#include "export/mt940/StatementExport.h"
#include "platform/Database.h"

class CAMTMT940class;
class QIODevice;

namespace mt940out {

enum Dialect : std::int64_t { Ing = 1, AbnAmro = 2, Rabobank = 3 };

/// Longest :86: text of ING and Rabobank, and the length of one :86: line.
inline constexpr int kMaxInfoLength = 390;
inline constexpr int kInfoLineLength = 65;

/// The magnitude with two decimals and a decimal comma, no sign, no grouping.
QString amountText(double value);
/// "yyyy-mm-dd" as "yymmdd", appended to out: the characters at 2-3, 5-6 and 8-9.
void appendShortDate(QString& out, QStringView date);
/// Left-padded with "0" to 15 characters; a longer text is left whole.
QString padded15(const QString& amount);

/// The block openers and statement lines that start every statement.
QStringList headerLines(std::int64_t variant, const stmtexport::Row& first, const QDate& runDate);
/// ":60F:": "C" for an opening balance of 0 or more; the date is the day before the first booking.
QString openingLine(std::int64_t variant, double opening, const QString& openingDate, const QString& ccy);
/// ":62F:": "C" only for a closing balance above 0.
QString closingLine(std::int64_t variant, double closing, const QString& lastBookingDate, const QString& ccy);

/// The :61: line of each dialect (the mark follows the one sign rule).
QString ingStatementLine(const stmtexport::Row& row, std::int64_t rowNumber);
QString abnStatementLine(const stmtexport::Row& row);
QString raboStatementLine(const stmtexport::Row& row);
/// The :86: text of each dialect, ING and Rabobank capped at 390 characters.
QString ingInfo(const stmtexport::Row& row);
QString abnInfo(const stmtexport::Row& row);
QString raboInfo(const stmtexport::Row& row);
/// The Rabobank counter-account line; empty when there is none.
QString raboCounterAccount(const stmtexport::Row& row);

/// Cut to 389 characters and "/" when longer than 390.
QString capInfo(const QString& info);
/// Lines of 65 characters, the last one 1 to 65.
QStringList wrapInfo(const QString& info);

/// Counts and sums of the ING summary line, gathered while the statement is written.
struct Summary {
    std::int64_t crdtCount = 0;
    std::int64_t dbitCount = 0;
    double crdtAmt = 0;
    double dbitAmt = 0;
    void add(const stmtexport::Row& row);
};
/// ":86:/SUM/" debits count, credits count, debits amount, credits amount, "/".
QString summaryLine(const Summary& summary);

/// Writes every statement of the query in the dialect. The opening balances come
/// from converter.dGetSaldo; the ING ":20:" line carries runDate.
void writeStatements(QIODevice& out, platform::Database& db, CAMTMT940class& converter, std::int64_t variant,
                     const QDate& runDate, const QString& whereClause);

}  // namespace mt940out
