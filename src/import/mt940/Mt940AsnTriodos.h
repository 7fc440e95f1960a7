// SPDX-License-Identifier: GPL-3.0-or-later
// ASN and Triodos detail texts, read line by line (the gathered lines are
// separated by "|").
#pragma once

#include <QString>

#include "store/StatementRows.h"

namespace mt940 {

/// ASN: the first line is the counterparty account followed by the name that
/// the statement line's free line gave; the other lines are the remittance text.
void parseAsnDetails(QString& detail, TransactionRow& row);

/// Triodos: ">20" the counterparty BIC, ">21" its account, and the ">2n"
/// subfields from the first line holding several of them, the description.
void parseTriodosDetails(QString& detail, TransactionRow& row);

}  // namespace mt940
