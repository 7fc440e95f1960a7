// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDate>

#include "export/mt940/Mt940Writer.h"
#include "export/mt940/StatementExport.h"
#include "store/CAMTMT940class.h"

QString CAMTMT940class::sGetMT940date(const QString& date)
{
    return date.mid(2, 2) + date.mid(5, 2) + date.mid(8, 2);
}

void CAMTMT940class::WriteMT940(std::int64_t bank)
{
    const QDate runDate = QDate::currentDate();
    stmtexport::runExport(QStringLiteral("Fout met exporteren naar MT940. Fout : "),
                          [&](QIODevice& out, platform::Database& db, const QString& whereClause) {
                              mt940out::writeStatements(out, db, *this, bank, runDate, whereClause);
                          });
}
