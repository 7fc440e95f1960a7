// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/mt940/Mt940AsnTriodos.h"

#include <QStringList>

#include "import/mt940/Mt940Details.h"

namespace mt940 {

// Splits a gathered detail text at "|" and fills the counterparty and remittance columns of the
// row, one function for each bank's layout. Both read the lines from a split copy and only then
// strip the separators from the caller's text, which parseDetails stores as additional entry
// information.
void parseAsnDetails(QString& detail, TransactionRow& row)
{
    const QStringList parts = detail.split(u'|');
    QString remittance = QStringLiteral("");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i == 1) {
            // "NL00TEST0123456789 A. SAMPLE": the name came with the statement line already.
            QString first = parts[1];
            // gatherDetails cuts the tag from later ":86:" lines only, so the first one still
            // carries it here.
            const qsizetype tag = first.indexOf(u":86:", 0, Qt::CaseInsensitive);
            if (tag >= 0)
                first.remove(tag, 4);
            // The row must hold the name by now; without it the whole line lands in the account
            // column.
            const QString name = columnText(row, tx::PartyNm);
            if (!name.isEmpty()) {
                const qsizetype at = first.indexOf(name, 0, Qt::CaseInsensitive);
                if (at >= 0)
                    first.remove(at, name.size());
            }
            setColumn(row, tx::PartyIBAN, first.trimmed());
        } else {
            remittance += parts[i].trimmed();
        }
    }
    setColumn(row, tx::Ustrd, remittance);
    detail.remove(u'|');
}

void parseTriodosDetails(QString& detail, TransactionRow& row)
{
    const QStringList parts = detail.split(u'|');
    setColumn(row, tx::Ustrd, QStringLiteral(""));
    QString description;
    int firstMarker = 30;  // no description: no marker to remove
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // Searching from index 2 passes over the line's own leading ">".
        const bool further = part.indexOf(u'>', 2) != -1;
        if (part.startsWith(u">20") && !further)
            setColumn(row, tx::PartyBIC, part.mid(3, 100));
        if (part.startsWith(u">21") && !further)
            setColumn(row, tx::PartyIBAN, part.mid(3, 100));
        if (part.startsWith(u">2") && further) {
            // ">22A. SAMPLE>23Invoice 17": the first line with several subfields starts the description.
            firstMarker = part.at(2).isDigit() && part.at(2).unicode() < 0x80 ? 20 + (part.at(2).unicode() - u'0') : 2;
            description = part;
            // Takes all remaining lines, so the outer loop ends here; those not starting with ">2"
            // are left out of the description.
            while (i < parts.size() - 1) {
                ++i;
                if (parts[i].startsWith(u">2"))
                    description += parts[i];
            }
        }
    }
    // With firstMarker 22, ">22A. SAMPLE>23Invoice 17" becomes "A. SAMPLEInvoice 17"; each marker
    // is removed once, at its first occurrence.
    for (int k = firstMarker; k <= 29; ++k) {
        const QString marker = QStringLiteral(">%1").arg(k, 2, 10, QLatin1Char('0'));
        const qsizetype at = description.indexOf(marker);
        if (at >= 0)
            description.remove(at, marker.size());
    }
    setColumn(row, tx::Ustrd, description);
    detail.remove(u'|');
}

}  // namespace mt940
