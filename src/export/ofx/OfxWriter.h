// SPDX-License-Identifier: GPL-3.0-or-later
// OFX 1.02 in SGML form: the value formats and the statement walk that writes
// the sign-on and one statement response a statement to a device.
#pragma once

#include <string>
#include <unordered_map>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QString>

#include "export/mt940/StatementExport.h"
#include "platform/Database.h"

class CAMTMT940class;
class QIODevice;

namespace ofxout {

/// "yyyy-mm-dd" as "yyyymmdd120000"; throws ExportError on a text that is no date.
QString rowDate(const stmtexport::Row& row, std::int64_t number);
/// The stored date text without "-", followed by "120000".
QString endDate(const QString& bookgDt);
/// A signed amount with a decimal point and two decimals.
QString amount(double value);
/// NAME and MEMO values; an empty text means the element is left out.
QString nameText(const stmtexport::Row& row);
QString memoText(const stmtexport::Row& row);

/// Transaction ids made from a row's content, so that a later export gives the
/// same transaction the same id; equal rows of one day get "-2", "-3", ...
class FitidBook {
public:
    QString next(const stmtexport::Row& row);
    /// The id of a row's content alone.
    static QString contentId(const stmtexport::Row& row);

private:
    QString day_;
    std::unordered_map<std::string, int> seen_;  // by the id's ten bytes of digest
    QByteArray key_;                             // kept from row to row
    QCryptographicHash sha1_{QCryptographicHash::Sha1};
};

/// Writes the whole document: header, sign-on and the statements of the query.
/// DTSERVER carries serverTime; the opening balances come from converter.dGetSaldo.
void writeDocument(QIODevice& out, platform::Database& db, CAMTMT940class& converter, const QDateTime& serverTime,
                   const QString& whereClause);

}  // namespace ofxout
