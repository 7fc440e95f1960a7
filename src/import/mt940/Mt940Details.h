// SPDX-License-Identifier: GPL-3.0-or-later
// The detail text (":86:") of a statement line: gathering its lines, and the
// parsers that read it into the counterparty, reference and remittance columns.
#pragma once

#include <functional>
#include <stdexcept>

#include <QString>
#include <QStringView>

#include "store/StatementRows.h"

namespace mt940 {

/// Raised by a detail parser that runs out of text; the parser chain catches it.
struct DetailParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Line i of the file; throws past the last line.
using LineAt = std::function<const QString&(qsizetype)>;

/// Appends the ":86:" group that follows line `index` to the detail text, each
/// line after the separator, and leaves `index` on the last line taken. The
/// group ends before a ":61:", ":62F", ":62M" or ":25:" line. The group's first line
/// keeps its ":86:" tag; a later line loses its tag, and an untagged line is
/// taken whole, so no text is cut off and no tag ends up inside a value. A
/// field that the reader does not read (":NS:" and the like), before or within
/// the group, is passed over with its continuation lines.
void gatherDetails(const LineAt& line, qsizetype& index, QStringView separator, QString& detail);

/// The separator put before every gathered line: "|" for ASN and Triodos, whose
/// parsers read the text line by line.
QString detailSeparator(int dialect);

/// Runs the dialect's parser over the detail text, filling the row; a parser
/// that fails leaves the whole text in Ustrd. Ends with AddtlNtryInf = the
/// detail text (ASN and Triodos take their separators out of it first).
void parseDetails(int dialect, QString& detail, QStringView mark, TransactionRow& row);

// The parsers one by one (the chain above picks one by dialect).
void parseIngKeys(const QString& detail, QStringView mark, TransactionRow& row);
void parseRabobankKeys(const QString& detail, QStringView mark, TransactionRow& row);
/// Answers whether any key was found.
bool parseGenericKeys(const QString& detail, QStringView mark, int dialect, TransactionRow& row);

/// "Dbtr" when the mark books money in, else "Cdtr".
QString partyType(QStringView mark);

/// A text column of the row, empty when unset.
inline QString columnText(const TransactionRow& row, int column) { return row[column].toString(); }
inline void setColumn(TransactionRow& row, int column, const QString& value)
{
    row[column] = value.isNull() ? QStringLiteral("") : value;
}
inline void setColumn(TransactionRow& row, int column, QStringView value)
{
    row[column] = value.isNull() ? QStringLiteral("") : value.toString();
}

}  // namespace mt940
