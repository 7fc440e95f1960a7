// SPDX-License-Identifier: GPL-3.0-or-later
// The MT940 value converters and the small text tests every step of the reader shares.
#pragma once

#include <QString>
#include <QStringView>

#include "store/DECLenFUNCT.h"

namespace mt940 {

/// An MT940 date as "yyyy-mm-dd". Six characters are YYMMDD in the years
/// 20YY; anything else is MMDD, whose year comes from the reference date
/// ("yyyy-mm-dd") and rolls back for a December date against January and on
/// for a January date against December. A day past the end of its month, up
/// to 31, is the month's last day (30 February from banks that count 30-day
/// months); any other text that is no date is passed on for the calendar check.
QString sConvDatumMT940(QStringView date, QStringView reference);

/// An MT940 amount with a decimal comma ("1234,56") as "1234.56": the number
/// the text begins with, two decimals, never locale-dependent; 0.00 when the
/// text begins with no number.
QString sConvAmntMT940(QStringView amount);

/// Whether sConvAmntMT940 reads the text as it stands: a number with at most
/// 15 digits before its decimal mark and a digit on at least one side of it
/// (",75" is 0.75, "," is no number), followed by nothing but blanks or, where
/// the amount text runs on into the rest of a statement line, by the type code's
/// "S" ("12,50S103") or straight by the bank reference ("2500,00//778899001122").
bool isReadableAmountMT940(QStringView amount, bool typeMayFollow);

/// Whether a converted date is a calendar date "yyyy-mm-dd": the program's one check.
using DECLenFUNCT::isCalendarDate;

/// Text equality without regard to letter case, as QStringView::compare with
/// Qt::CaseInsensitive answers it.
bool equalsIgnoringCaseUnicode(QStringView text, QStringView key);

/// The same answer, without the cost of Unicode case folding for ASCII texts.
inline bool equalsIgnoringCase(QStringView text, QStringView key)
{
    const qsizetype n = text.size();
    if (n != key.size()) {
        // A character is one or two UTF-16 units.
        if (n > 2 * key.size() || key.size() > 2 * n)
            return false;
        return equalsIgnoringCaseUnicode(text, key);
    }
    const char16_t* a = text.utf16();
    const char16_t* b = key.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        if (x == y)
            continue;
        if ((x | y) >= 0x80)
            return equalsIgnoringCaseUnicode(text, key);
        if (x >= u'A' && x <= u'Z')
            x += 0x20;
        if (y >= u'A' && y <= u'Z')
            y += 0x20;
        if (x != y)
            return false;
    }
    return true;
}

/// True when the line's first four characters are the tag, letter case ignored.
bool hasTag(QStringView line, QStringView tag);

/// Characters from the 1-based position on, at most n (n < 0: to the end);
/// empty past the end of the text.
QStringView midFrom(QStringView text, qsizetype pos1, qsizetype n = -1);

/// The character at the 1-based position, or a null character past the end.
QChar charAt(QStringView text, qsizetype pos1);

/// True for the marks that book money in: "C", and "RD", the reversal of a debit.
bool isCreditMark(QStringView mark);

}  // namespace mt940
