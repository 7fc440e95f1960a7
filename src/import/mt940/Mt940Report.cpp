// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/mt940/Mt940Report.h"

#include "store/CAMTMT940.h"

namespace mt940 {

// Puts the place of a failed read into one Dutch text and collects such texts in the shared
// CAMTMT940::sERROR, so that several failures end up in a single string.
QString locatedReport(const ReportPlace& place)
{
    return QStringLiteral("Er is een fout opgetreden bij regel ") + QString::number(place.lineNumber) +
           QStringLiteral(" van totaal ") + QString::number(place.lineCount) +
           QStringLiteral(" regels. Dit betreft transactie met datum : ") + place.bookingDate +
           QStringLiteral(" en met bedrag : ") + place.amount + QStringLiteral(" en in bestand: ") + place.fileName +
           QStringLiteral("\n\n") + place.statementLine + QStringLiteral("\n\n") + place.detail;
}

QString reportSeparator() { return QStringLiteral("\n\n") + QString(87, QLatin1Char('-')) + QStringLiteral("\n\n"); }

void appendReport(const QString& report)
{
    // Appended in place: a file with many broken entries costs no more than their reports.
    if (CAMTMT940::sERROR.isEmpty())
        CAMTMT940::sERROR = report;
    else
        CAMTMT940::sERROR += reportSeparator() + report;
}

}  // namespace mt940
