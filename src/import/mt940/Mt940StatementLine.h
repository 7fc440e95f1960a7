// SPDX-License-Identifier: GPL-3.0-or-later
// The statement line (":61:") of one transaction.
#pragma once

#include <QString>
#include <QStringView>

namespace mt940 {

/// What a statement line holds at its shifting positions: ":61:", an optional
/// blank, YYMMDD, an optional MMDD, the mark (one character, two after "R"),
/// an optional funds code (one letter) or blank, and the amount up to the first
/// "N" or "F".
struct StatementLine {
    QString bookingDate;   ///< the six-digit date, yyyy-mm-dd
    QString valueDate;     ///< the four-digit date against the booking date, else the booking date
    QString mark;          ///< "C", "D", "RC", "RD" in a well-formed line
    QString cdtDbtInd;     ///< "CRDT" for "C" and "RD" (a reversed debit books money in), else "DBIT"
    QString amount;        ///< 0.00 form
    QString amountText;    ///< the amount as the line writes it, for a report
    bool readable = true;  ///< the amount is a number and both dates are calendar dates
};

StatementLine parseStatementLine(QStringView line);

}  // namespace mt940
