// SPDX-License-Identifier: GPL-3.0-or-later
// Detail texts that give their values after Dutch labels ("IBAN:", "NAAM:",
// "OMSCHRIJVING:", …), as ABN AMRO, Knab, Mollie and Van Lanschot write them
// when they use no slash keys.
#pragma once

#include <QStringView>

#include "store/StatementRows.h"

namespace mt940 {

/// Fills the row from the first of the label forms that fit, or, when none
/// fits and no key was found before, Ustrd from the text without its ":86:".
/// keyFound: whether a slash key matched already; set when a form fits.
void parseKeywordText(QStringView detail, QStringView mark, bool& keyFound, TransactionRow& row);

}  // namespace mt940
