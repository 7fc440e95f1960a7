// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers in files never depend on the locale.
#pragma once

#include <optional>
#include <string_view>

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVariant>

namespace numbers {

/// The one strict reader of numbers from text: optional sign, digits, optional
/// point and digits. No blanks, grouping, exponent, "nan", "inf" or hex.
std::optional<double> parseDecimal(QStringView text);
/// The same reader on UTF-8 bytes.
std::optional<double> parseDecimal(QByteArrayView text);

/// Most digits before the point of an amount that a statement format holds.
inline constexpr int kAmountIntegerDigits = 15;
/// An amount as the formats allow it: the strict reader's number with at most
/// kAmountIntegerDigits digits before the point, leading zeros not counted.
std::optional<double> parseAmount(QStringView text);
/// The same reader on UTF-8 bytes.
std::optional<double> parseAmount(QByteArrayView text);
/// Whether a number is one as an amount: finite and within those digits.
bool isAmount(double value);
/// A stored amount as every writer reads it: NULL as 0, a number when it is
/// one as an amount, a text only when parseAmount takes it; nothing for
/// anything else (a "NaN", "12,50", an infinity, 16 digits).
std::optional<double> storedAmount(const QVariant& value);

/// A number with a decimal point and no grouping, with the given decimals.
QString formatFixed(double value, int decimals = 2);
/// The same text in ASCII bytes, without a string of its own.
struct FixedText {
    char data[480];  // the longest double with a few decimals, grouped
    int size = 0;
    std::string_view view() const { return {data, static_cast<std::size_t>(size)}; }
};
FixedText fixedText(double value, int decimals = 2);

/// Two decimals with a point and the integer digits grouped by threes with a
/// comma, a minus sign only for a negative value: 1234567.5 gives "1,234,567.50".
QString formatGrouped(double value);
/// The same text in ASCII bytes, without a string of its own.
FixedText groupedText(double value);

}  // namespace numbers
