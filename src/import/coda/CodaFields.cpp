// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/coda/CodaFields.h"

#include <cstdint>

#include "store/DECLenFUNCT.h"

namespace coda {

namespace {
QString dropTrailing(const QString& text, const QString& code)
{
    // Trimmed before the comparison so that padding can't hide the code, and again afterwards for
    // the gap in front of it.
    QString t = text.trimmed();
    if (!code.isEmpty() && t.endsWith(code))
        t.chop(code.size());
    return t.trimmed();
}

bool isCurrencyCode(const QString& s)
{
    if (s.size() != 3)
        return false;
    for (const QChar c : s) {
        if (c < u'A' || c > u'Z')
            return false;
    }
    return true;
}
}  // namespace

// Columns from and to count from 1 and are both included: 41 to 112 is 72 characters. A line that
// ends earlier gives a shorter or empty text.
QString field(const QString& line, int from, int to)
{
    if (from > line.size())
        return QStringLiteral("");
    return line.mid(from - 1, to - from + 1);
}

std::optional<QString> date(const QString& ddmmyy)
{
    // wholeNumber trims, so a blank at either end has to be refused here, or the remaining digits
    // would shift between day, month and year.
    if (ddmmyy.size() != 6 || ddmmyy.trimmed().size() != 6)
        return std::nullopt;
    const auto n = wholeNumber(ddmmyy);
    if (!n)
        return std::nullopt;
    // 311224 splits into year 24, month 12 and day 31; the ranges of month and day are not checked
    // here.
    return DECLenFUNCT::bankDate(2000 + static_cast<int>(*n % 100), static_cast<int>(*n / 100 % 100),
                                 static_cast<int>(*n / 10000));
}

std::optional<std::int64_t> wholeNumber(const QString& digits)
{
    const QString t = digits.trimmed();
    // Eighteen digits always fit in 64 bits, so the loop below cannot overflow.
    if (t.isEmpty() || t.size() > 18)
        return std::nullopt;
    std::int64_t n = 0;
    for (const QChar c : t) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

std::optional<QString> amount(const QString& digits)
{
    const auto n = wholeNumber(digits);
    if (!n)
        return std::nullopt;
    return amountText(*n);
}

QString amountText(std::int64_t thousandths)
{
    // Rounds half a cent up: 12345 thousandths become 1235 cents, written as 12.35. This counts on
    // a value of zero or more, as wholeNumber gives.
    const std::int64_t cents = (thousandths + 5) / 10;
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

Account splitAccount(const QString& structure, const QString& field6to42)
{
    // Structure 0 is a Belgian account number with the currency at 19-21 and
    // more codes after it; 1 to 3 put the currency at 40-42.
    const QString f = field6to42;
    // Index 0 is column 6, so the currency at column 19 is index 13 and the one at column 40 is
    // index 34.
    QString account;
    QString currency;
    if (structure == QLatin1String("0")) {
        account = f.mid(0, 12).trimmed();
        currency = f.mid(13, 3);
    } else if (structure == QLatin1String("2")) {
        account = f.mid(0, 16).trimmed();
        currency = f.mid(34, 3);
    } else if (structure == QLatin1String("1") || structure == QLatin1String("3")) {
        account = f.mid(0, 34).trimmed();
        currency = f.mid(34, 3);
    }
    // A known structure without three capitals in its currency place also falls through to the
    // reading below.
    if (isCurrencyCode(currency))
        return {account, currency};

    // Unknown structure: the currency closes the field.
    const QString t = f.trimmed();
    if (t.isEmpty())
        return {QStringLiteral(""), QStringLiteral("EUR")};
    currency = t.right(3);
    return {dropTrailing(t, currency), currency};
}

QString counterpartyAccount(const QString& field11to47, const QString& currency)
{
    return dropTrailing(field11to47, currency);
}

// With a 1 in column 40 the text starts at column 44, so columns 41 to 43 are left out.
QString informationText(const QString& line)
{
    return field(line, 40, 40) == QLatin1String("1") ? field(line, 44, 112) : field(line, 41, 112);
}

}  // namespace coda
