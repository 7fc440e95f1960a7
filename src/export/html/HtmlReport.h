// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of the XHTML statement report: head, statement heading with its
// balance table, transaction table.
#pragma once

#include <span>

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
void writeStatementHeading(exportrun::LineWriter& out, std::span<const ReportRow> rows, double opening);
void writeTransactionTableHead(exportrun::LineWriter& out);
/// details holds the row's details put together, kept from row to row for its memory.
void writeTransactionRow(exportrun::LineWriter& out, const ReportRow& row, QString& details);
void writeStatementEnd(exportrun::LineWriter& out);

QString balanceText(double balance);
QString detailsText(const ReportRow& row);
/// The booking date as a date value reads it and gives it back as yyyy-MM-dd; a
/// null string when it reads no date.
QString dateText(const QString& date);

}  // namespace htmlreport
