// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/mt940/Mt940Balance.h"

#include "import/mt940/Mt940Values.h"

namespace mt940 {

// Cuts a balance line into its fields by position and takes the currency code out of an account;
// an unreadable amount or date still fills its fields and only clears the readable flag.
BalanceLine parseBalanceLine(QStringView line)
{
    BalanceLine b;
    b.cdtDbtInd = charAt(line, 6).toUpper() == u'C' ? QStringLiteral("CRDT") : QStringLiteral("DBIT");
    b.date = sConvDatumMT940(midFrom(line, 7, 6), {});
    b.currency = midFrom(line, 13, 3).toString();
    b.amount = sConvAmntMT940(midFrom(line, 16));
    b.amountText = midFrom(line, 16).toString();
    b.readable = isReadableAmountMT940(b.amountText, false) && isCalendarDate(b.date);
    return b;
}

QString accountWithoutCurrency(const QString& account, const QString& currency)
{
    QString result = account;
    // Without a currency the account goes back as it came, surrounding blanks included.
    if (currency.isEmpty())
        return result;
    const qsizetype at = result.indexOf(currency, 0, Qt::CaseInsensitive);
    if (at >= 0)
        result.remove(at, currency.size());
    // "NL12BANK0123456789 EUR" is the same account as "NL12BANK0123456789EUR".
    return result.trimmed();
}

}  // namespace mt940
