// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDateTime>

#include "export/mt940/StatementExport.h"
#include "export/ofx/OfxWriter.h"
#include "store/CAMTMT940class.h"

void CAMTMT940class::WriteOFX()
{
    const QDateTime serverTime = QDateTime::currentDateTime();
    stmtexport::runExport(QStringLiteral("Fout met exporteren naar OFX. Fout : "),
                          [&](QIODevice& out, platform::Database& db, const QString& whereClause) {
                              ofxout::writeDocument(out, db, *this, serverTime, whereClause);
                          });
}
