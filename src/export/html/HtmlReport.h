// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of the XHTML statement report: head, statement heading with its
// balance table, transaction table.
#pragma once

#include <vector>

#include <QString>

#include "export/common/ExportRun.h"

namespace htmlreport {

/// The columns of one Transactions row that the report shows.
struct ReportRow {
    QString iban, seqNb, ccy, bookgDt, valDt, details, cdtDbtInd, addtlNtryInf, ustrd, partyIban, partyNm, pmtInfId;
    double amt = 0;
    double amtDtlsAmt = 0;

    /// One sign rule for every writer: only "CRDT" is a credit.
    bool isDebit() const { return cdtDbtInd != QLatin1String("CRDT"); }
    double amount() const { return details == QLatin1String("true") ? amtDtlsAmt : amt; }
    double signedAmount() const;
};

void writeHead(exportrun::LineWriter& out);
void writeStatementHeading(exportrun::LineWriter& out, const std::vector<ReportRow>& rows, double opening);
void writeTransactionTableHead(exportrun::LineWriter& out);
void writeTransactionRow(exportrun::LineWriter& out, const ReportRow& row);
void writeStatementEnd(exportrun::LineWriter& out);

QString balanceText(double balance);
QString detailsText(const ReportRow& row);

}  // namespace htmlreport
