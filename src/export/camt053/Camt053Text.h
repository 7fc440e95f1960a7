// SPDX-License-Identifier: GPL-3.0-or-later
// Pure text rules of the camt.053 writer: what the schema accepts, the
// identifiers and time-stamps of a run, and the amount texts.
#pragma once

#include <cstdint>

#include <QDateTime>
#include <QString>

namespace camt053 {

/// The bank dialect of a run; any other value of the setting writes what the import stored.
enum class Dialect { Ing = 1, AbnAmro = 2, Rabobank = 3, Stored = 99 };
Dialect dialectOf(std::int64_t bank);

/// The text without the characters XML 1.0 forbids (as escapeXMLdata drops them).
QString withoutForbidden(const QString& text);
/// The first maxChars characters (code points, as the schema counts them).
QString cutTo(const QString& text, int maxChars);
/// Element content: forbidden characters dropped, cut to the schema's maximum, escaped.
/// Empty when nothing is left, so the caller can leave an optional element out.
QString content(const QString& text, int maxChars);

/// An IBAN as the schema's pattern has it, with a valid mod-97 check.
bool isIban(const QString& text);
/// A BIC as the schema's pattern has it.
bool isBic(const QString& text);
/// Three capital letters, or empty.
QString currencyCode(const QString& text);
/// A "yyyy-mm-dd" calendar date.
bool isDate(const QString& text);

/// A decimal point, two decimals, no grouping, whatever the locale.
QString amountText(double value);
/// The number with leading zeros to at least the given digits; longer numbers keep all digits.
QString padded(std::int64_t number, int digits);
/// The last count characters, or the whole text when it is shorter.
QString lastChars(const QString& text, int count);

/// yyyy-mm-ddThh:mm:ss.000+01:00: the offset is fixed, as the banks' files have it.
QString creationDateTime(const QDateTime& now);
/// ING: date, "0000000_", date and time, "000".
QString ingMessageId(const QDateTime& now);
/// ING: date and time, "0130000001".
QString ingStatementId(const QDateTime& now);
/// ABN AMRO: last ten characters of the account, ".", yyyy-mm-dd.
QString abnAmroId(const QString& account, const QDateTime& now);
/// Rabobank: "CAMT0530000000000000" and the statement number, four digits at least.
QString rabobankStatementId(std::int64_t statementNumber);

}  // namespace camt053
