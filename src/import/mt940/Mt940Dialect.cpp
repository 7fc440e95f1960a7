// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/mt940/Mt940Dialect.h"

#include "import/mt940/Mt940Values.h"

namespace mt940 {

namespace {
// Tells from a file's first two lines which bank wrote it, then cuts the account, statement date
// and statement number out of header lines. The dialect number has to be known first, because the
// account and the date are read differently by bank. Marker tests ignore letter case.
constexpr auto cs = Qt::CaseInsensitive;
}

int detectDialect(QStringView first, QStringView second)
{
    int dialect = kUnknown;
    // No test returns early, so reordering them changes the answer for a file that meets two:
    // ABNANL2A at the start gives 1, yet ":25:TRIODOSBANK/" in the second line makes it 10.
    if (first.startsWith(u"ABNANL2A", cs))
        dialect = kAbnAmro;
    if (first.size() >= 16 && first.mid(3, 7).compare(u"F01CENA", cs) == 0)
        dialect = kDialect3;
    if (second.startsWith(u":20:940S", cs) && first.compare(u":940:", cs) == 0)
        dialect = kRabobank;
    if (first.compare(u"{1:F01INGBNL2ABXXX0000000000}", cs) == 0)
        dialect = kIng;
    if (first.contains(u"{1:F01INGBNL2ABXXX0000000000}", cs))
        dialect = kIng;
    if (first.compare(u"0000 01INGBNL2AXXXX00001", cs) == 0)
        dialect = kIngOld;
    if (first.contains(u"{1:F01KNABNL2HAXXX0000000000}", cs))
        dialect = kKnab;
    if (first.contains(u":20:940A", cs) && second.contains(u"ABNA", cs))
        dialect = kMollie;
    if (first.contains(u"FVLBNL22AXXX", cs))
        dialect = kVanLanschot;
    // ASN's marker counts only after the first character.
    if (first.size() > 1 && first.mid(1).contains(u"F01ASNBNL", cs))
        dialect = kAsn;
    if (second.contains(u":25:TRIODOSBANK/", cs))
        dialect = kTriodos;
    return dialect;
}

QString accountFromLine(QStringView line, int dialect)
{
    QString account = line.mid(4).trimmed().toString();
    if (dialect == kTriodos) {
        const qsizetype at = account.indexOf(u"TRIODOSBANK/", 0, cs);
        if (at >= 0)
            account.remove(at, 12);
    }
    return account;
}

QString statementDateFromLine(QStringView line, int dialect)
{
    // Position 6 is 1-based and skips the tag and one letter: ":20:P140220" gives 140220, hence
    // 2014-02-20.
    if (dialect == kIng)
        return sConvDatumMT940(midFrom(line, 6, 6), {});
    if (dialect == kRabobank)
        return sConvDatumMT940(line.right(6), {});
    return {};
}

QString statementNumberFromLine(QStringView line)
{
    // The colon that closes ":28C:" is character 5, so the value starts at 6; after ":28:" it
    // starts at 5.
    const qsizetype from = hasTag(line, u":28C") ? 6 : 5;
    return midFrom(line, from).trimmed().toString();
}

}  // namespace mt940
