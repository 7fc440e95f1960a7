// SPDX-License-Identifier: GPL-3.0-or-later
// Opening (":60F", ":60M") and closing (":62F", ":62M") balance lines.
#pragma once

#include <QString>
#include <QStringView>

namespace mt940 {

/// A balance line read at its fixed positions: mark at 6, date YYMMDD at 7–12,
/// currency at 13–15, amount from 16 on. Nothing checks the layout.
struct BalanceLine {
    QString cdtDbtInd;  ///< "CRDT" for the mark "C", else "DBIT"
    QString date;       ///< yyyy-mm-dd
    QString currency;
    QString amount;        ///< 0.00 form
    QString amountText;    ///< the amount as the line writes it, for a report
    bool readable = true;  ///< the amount is a number and the date a calendar date
};

BalanceLine parseBalanceLine(QStringView line);

/// The account without the first occurrence of the currency code (letter case
/// ignored), without the blanks that stood around the code;
/// ":25:NL12BANK0123456789EUR" carries the code at its end.
QString accountWithoutCurrency(const QString& account, const QString& currency);

}  // namespace mt940
