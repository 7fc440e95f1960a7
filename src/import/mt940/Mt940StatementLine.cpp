// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/mt940/Mt940StatementLine.h"

#include "import/mt940/Mt940Values.h"

namespace mt940 {

StatementLine parseStatementLine(QStringView line)
{
    StatementLine s;
    const qsizetype blank = charAt(line, 5) == u' ' ? 1 : 0;
    s.bookingDate = sConvDatumMT940(midFrom(line, 5 + blank, 6), {});
    qsizetype m = 11 + blank;
    const QChar c11 = charAt(line, 11 + blank);
    if (c11 >= u'0' && c11 <= u'9') {
        s.valueDate = sConvDatumMT940(midFrom(line, 11 + blank, 4), s.bookingDate);
        m = 15 + blank;
    } else {
        s.valueDate = s.bookingDate;
    }
    qsizetype n = m + 1;
    if (charAt(line, m).toUpper() == u'R') {
        s.mark = midFrom(line, m, 2).toString();
        n = m + 2;
    } else {
        s.mark = midFrom(line, m, 1).toString();
    }
    s.cdtDbtInd = isCreditMark(s.mark) ? QStringLiteral("CRDT") : QStringLiteral("DBIT");
    // The funds code is one letter, and some banks write a blank in its place. A
    // comma or a sign there belongs to the amount: ",50" is 0.50, "-5,00" cannot be read.
    const char16_t funds = charAt(line, n).toUpper().unicode();
    if ((funds >= u'A' && funds <= u'Z') || funds == u' ')
        ++n;
    qsizetype p = n;
    while (p <= line.size()) {
        const QChar c = line[p - 1].toUpper();
        if (c == u'N' || c == u'F')
            break;
        ++p;
    }
    const QStringView amount = midFrom(line, n, p - n);
    s.amount = sConvAmntMT940(amount);
    s.amountText = amount.toString();
    s.readable = isReadableAmountMT940(amount, true) && isCalendarDate(s.bookingDate) && isCalendarDate(s.valueDate);
    return s;
}

}  // namespace mt940
