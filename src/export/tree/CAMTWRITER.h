// SPDX-License-Identifier: GPL-3.0-or-later
// The camt.053.001.02 message of the whole statement database as a document
// tree in memory: one statement over every row, headed by the earliest row.
#pragma once

#include <QDomDocument>
#include <QString>

/// Builds the message into CAMTXML. Operations are virtual, in their slot order.
class CAMTWRITER {
public:
    /// The last document that was built whole; null on a new object.
    QDomDocument CAMTXML;

    /// Builds a new document from data.sqlite and puts it into CAMTXML once it
    /// is complete. Returns at once, CAMTXML unchanged, when the database cannot
    /// be opened; any other failure passes to the caller, CAMTXML unchanged.
    virtual void maakbestand();  // slot 0
    virtual ~CAMTWRITER() = default;
};

namespace camttree {

/// An amount with at least fifteen integer digits, a point and two decimals.
QString amountText(double value);

/// Builds the document and writes it to path whole or not at all (UTF-8,
/// indented, with an XML declaration). Answers an empty text, or why nothing
/// was written.
QString writeTreeFile(const QString& path);

}  // namespace camttree
