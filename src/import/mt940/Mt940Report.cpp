// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/mt940/Mt940Report.h"

namespace mt940 {

QString locatedReport(const ReportPlace& place)
{
    return QStringLiteral("Er is een fout opgetreden bij regel ") + QString::number(place.lineNumber) +
           QStringLiteral(" van totaal ") + QString::number(place.lineCount) +
           QStringLiteral(" regels. Dit betreft transactie met datum : ") + place.bookingDate +
           QStringLiteral(" en met bedrag : ") + place.amount + QStringLiteral(" en in bestand: ") + place.fileName +
           QStringLiteral("\n\n") + place.statementLine + QStringLiteral("\n\n") + place.detail;
}

QString appendedReports(const QString& reports, const QString& report)
{
    if (reports.isEmpty())
        return report;
    return reports + QStringLiteral("\n\n") + QString(87, QLatin1Char('-')) + QStringLiteral("\n\n") + report;
}

}  // namespace mt940
