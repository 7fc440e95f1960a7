// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed-position fields of CODA 2.x records and their conversions.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace coda {

/// Positions from..to (1-based, inclusive) of a record; what lies beyond a
/// short line reads as the characters that exist.
QString field(const QString& line, int from, int to);

/// DDMMYY as "20YY-MM-DD"; the century is always 20. nullopt when the six
/// characters are not digits of a calendar date.
std::optional<QString> date(const QString& ddmmyy);

/// A field of digits as a whole number (an amount in thousandths, a count);
/// nullopt when it is empty or not all digits.
std::optional<std::int64_t> wholeNumber(const QString& digits);

/// A 15-digit amount with three implied decimals as "0.00" text, the third
/// decimal rounded half up; nullopt when the field is not all digits.
std::optional<QString> amount(const QString& digits);

/// Thousandths as the "0.00" text of amount().
QString amountText(std::int64_t thousandths);

/// "0" is credit; anything else, an empty field included, is debit.
inline bool isCredit(const QString& sign) { return sign == QLatin1String("0"); }

struct Account {
    QString account;
    QString currency;
};

/// The account and currency of an old-balance record from its account
/// structure code (position 2) and positions 6-42.
Account splitAccount(const QString& structure, const QString& field6to42);

/// The counterparty's account of a "23" record (positions 11-47) without the
/// statement's currency code that closes the field.
QString counterpartyAccount(const QString& field11to47, const QString& currency);

/// The communication of a "31" record: positions 44-112 for a structured
/// communication (position 40 "1"), else 41-112; not trimmed.
QString informationText(const QString& line);

}  // namespace coda
