// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers in files never depend on the locale.
#pragma once

#include <optional>

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace numbers {

/// The one strict reader of numbers from text: optional sign, digits, optional
/// point and digits. No blanks, grouping, exponent, "nan", "inf" or hex.
std::optional<double> parseDecimal(QStringView text);
/// The same reader on UTF-8 bytes.
std::optional<double> parseDecimal(QByteArrayView text);

/// A number with a decimal point and no grouping, with the given decimals.
QString formatFixed(double value, int decimals = 2);

/// Two decimals with a point and the integer digits grouped by threes with a
/// comma, a minus sign only for a negative value: 1234567.5 gives "1,234,567.50".
QString formatGrouped(double value);

}  // namespace numbers
