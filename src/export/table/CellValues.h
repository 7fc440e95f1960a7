// SPDX-License-Identifier: GPL-3.0-or-later
// How the spreadsheet copies read a cell of a date column.
#pragma once

#include <QByteArrayView>
#include <QDate>

namespace tablexport {

/// "yyyy-mm-dd" as a calendar date; anything else is no date.
QDate sqlDate(QByteArrayView t);

}  // namespace tablexport
