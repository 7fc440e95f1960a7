// SPDX-License-Identifier: GPL-3.0-or-later
// The bank dialects of MT940 files and the statement header lines.
#pragma once

#include <QString>
#include <QStringView>

namespace mt940 {

/// Dialect numbers: which bank wrote the file, told from its first two lines.
enum Dialect : int {
    kUnknown = 0,
    kAbnAmro = 1,
    kIng = 2,
    kDialect3 = 3,
    kRabobank = 4,
    kIngOld = 5,
    kKnab = 6,
    kMollie = 7,
    kVanLanschot = 8,
    kAsn = 9,
    kTriodos = 10,
};

/// The dialect of a file from its first and second line. Every marker is
/// tested in a fixed order and the last one that holds wins.
int detectDialect(QStringView first, QStringView second);

/// The account of a ":25:" line, trimmed; Triodos writes "TRIODOSBANK/" before it.
QString accountFromLine(QStringView line, int dialect);

/// The statement date that ING (":20:P140220…") and Rabobank (":20:940S140102")
/// put in their ":20:" line; a null text when the dialect writes none there.
QString statementDateFromLine(QStringView line, int dialect);

/// The statement number of a ":28:" or ":28C:" line, page part included.
QString statementNumberFromLine(QStringView line);

}  // namespace mt940
