// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/mt940/Mt940Values.h"

#include <algorithm>
#include <utility>

#include <QDate>

#include "store/Numbers.h"

namespace mt940 {

namespace {
// The whole number a text begins with, 0 when it begins with none.
long long leadingNumber(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long long v = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80 && v < 100000000000LL; ++i)
        v = v * 10 + (text[i].unicode() - u'0');
    return negative ? -v : v;
}

QString fourDigitYear(long long year)
{
    if (year < 0)
        return QLatin1Char('-') + QStringLiteral("%1").arg(-year, 3, 10, QLatin1Char('0'));
    return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
}

// A day past the end of its month is the month's last day; any other text stays
// as it is, for the calendar check to refuse.
QString asBankDate(QString date)
{
    if (isCalendarDate(date))
        return date;
    return DECLenFUNCT::bankDate(date).value_or(std::move(date));
}
}  // namespace

QString sConvDatumMT940(QStringView date, QStringView reference)
{
    if (date.size() == 6) {
        // "20YY-MM-DD", written in place.
        QString out(10, Qt::Uninitialized);
        QChar* d = out.data();
        const QChar* s = date.data();
        d[0] = u'2';
        d[1] = u'0';
        d[2] = s[0];
        d[3] = s[1];
        d[4] = u'-';
        d[5] = s[2];
        d[6] = s[3];
        d[7] = u'-';
        d[8] = s[4];
        d[9] = s[5];
        return asBankDate(std::move(out));
    }
    QString year;
    year.reserve(10);
    year.append(reference.left(4));
    const QStringView month = date.left(2);
    const QStringView day = date.size() >= 2 ? date.right(2) : date;
    const QStringView refMonth = reference.mid(5, 2);
    if (refMonth == u"01" && month == u"12")
        year = fourDigitYear(leadingNumber(year) - 1);
    else if (refMonth == u"12" && month == u"01")
        year = fourDigitYear(leadingNumber(year) + 1);
    year.append(u'-').append(month).append(u'-').append(day);
    return asBankDate(std::move(year));
}

QString sConvAmntMT940(QStringView amount)
{
    // Digits with at most one point, after the first comma became the point.
    const qsizetype comma = amount.indexOf(u',');
    qsizetype i = 0;
    qsizetype point = -1;
    bool digits = false;
    for (; i < amount.size(); ++i) {
        const char16_t c = i == comma ? u'.' : amount[i].unicode();
        if (c >= u'0' && c <= u'9') {
            digits = true;
        } else if (c == u'.' && point < 0) {
            point = i;
        } else {
            break;
        }
    }
    if (!digits)
        return QStringLiteral("0.00");
    const QStringView whole = amount.first(point < 0 ? i : point);
    const QStringView fraction = point < 0 ? QStringView() : amount.sliced(point + 1, i - point - 1);
    qsizetype lead = 0;
    while (lead < whole.size() && whole[lead] == u'0')
        ++lead;
    const QStringView significant = whole.sliced(lead);
    if (fraction.size() <= 2 && significant.size() <= 13) {
        // At most 15 significant digits: the double read from the text prints
        // back as the same digits, so they are written out directly.
        QString out;
        out.reserve(significant.size() + 4);
        if (significant.isEmpty())
            out.append(u'0');
        else
            out.append(significant);
        out.append(u'.').append(fraction);
        for (qsizetype pad = fraction.size(); pad < 2; ++pad)
            out.append(u'0');
        return out;
    }
    QString number = whole.toString();
    if (point >= 0)
        number.append(u'.').append(fraction);
    if (number.startsWith(u'.'))
        number.prepend(u'0');
    if (number.endsWith(u'.'))
        number.chop(1);
    const auto value = numbers::parseDecimal(number);
    return numbers::formatFixed(value ? *value : 0.0, 2);
}

bool isReadableAmountMT940(QStringView amount, bool typeMayFollow)
{
    constexpr qsizetype kMaxWholeDigits = 15;
    qsizetype i = 0;
    qsizetype digits = 0;
    qsizetype significant = 0;  // whole digits after the leading zeros
    const auto isDigit = [&](qsizetype k) { return k < amount.size() && amount[k] >= u'0' && amount[k] <= u'9'; };
    for (; isDigit(i); ++i) {
        ++digits;
        if (significant > 0 || amount[i] != u'0')
            ++significant;
    }
    if (i < amount.size() && (amount[i] == u',' || amount[i] == u'.')) {
        for (++i; isDigit(i); ++i)
            ++digits;
    }
    // As the strict number reader has it: a digit on either side of the mark
    // (",75" is 0.75), but "," alone is no amount.
    if (digits == 0 || significant > kMaxWholeDigits)
        return false;
    const QStringView rest = amount.sliced(i).trimmed();
    if (rest.isEmpty())
        return true;
    // The type code's "S", or the bank reference where a bank leaves out type code and reference.
    return typeMayFollow && (rest.front().toUpper() == u'S' || rest.startsWith(u"//"));
}

bool equalsIgnoringCaseUnicode(QStringView text, QStringView key)
{
    if (text.size() != key.size()) {
        // Case folding maps a character to one character, and a character is one
        // or two UTF-16 units: only texts with surrogate pairs can still be equal.
        if (text.size() > 2 * key.size() || key.size() > 2 * text.size())
            return false;
        const auto pair = [](QChar c) { return c.isSurrogate(); };
        if (std::none_of(text.begin(), text.end(), pair) && std::none_of(key.begin(), key.end(), pair))
            return false;
    }
    return text.compare(key, Qt::CaseInsensitive) == 0;
}

bool hasTag(QStringView line, QStringView tag) { return line.size() >= 4 && equalsIgnoringCase(line.left(4), tag); }

QStringView midFrom(QStringView text, qsizetype pos1, qsizetype n)
{
    const qsizetype start = pos1 - 1;
    if (start < 0 || start >= text.size())
        return {};
    return n < 0 ? text.mid(start) : text.mid(start, n);
}

QChar charAt(QStringView text, qsizetype pos1) { return pos1 >= 1 && pos1 <= text.size() ? text[pos1 - 1] : QChar(); }

bool isCreditMark(QStringView mark) { return equalsIgnoringCase(mark, u"C") || equalsIgnoringCase(mark, u"RD"); }

}  // namespace mt940
