// SPDX-License-Identifier: GPL-3.0-or-later
// The located report of an MT940 file that could not be read whole.
#pragma once

#include <QString>

namespace mt940 {

/// Where the reader stood and what it was reading when it failed.
struct ReportPlace {
    qsizetype lineNumber = 0;  ///< 1-based; 0 when no line was read yet
    qsizetype lineCount = 0;
    QString bookingDate;  ///< of the most recent statement line, empty before the first
    QString amount;
    QString fileName;       ///< without its folder
    QString statementLine;  ///< the most recent ":61:" line
    QString detail;         ///< its detail text as far as it was read
};

/// The report: a sentence line, an empty line, the statement line, an empty
/// line and the detail text.
QString locatedReport(const ReportPlace& place);

/// What stands between two reports of one import run: an empty line, 87
/// hyphens, an empty line.
QString reportSeparator();

/// Appends a report to the run's reports in CAMTMT940::sERROR, after the
/// separator when there are reports already.
void appendReport(const QString& report);

}  // namespace mt940
