// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace numbers {

std::optional<double> parseDecimal(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0 || i != text.size())
        return std::nullopt;
    bool ok = false;
    const double v = text.toString().toDouble(&ok);  // QString::toDouble is locale-independent
    // Several hundred digits have the right form but overflow a double.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> parseDecimal(QByteArrayView text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* const start = p;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    // Points past the sign: the magnitude is converted alone and the sign is put back in the last
    // line.
    const char* const number = p;
    qsizetype digits = 0;
    while (p < end && *p >= '0' && *p <= '9')
        ++p, ++digits;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p, ++digits;
    }
    if (digits == 0 || p != end)
        return std::nullopt;
    double v = 0;
    // from_chars takes no "+" and no number that begins with the point.
    if (*number == '.') {
        char buf[512];
        // The added 1 is for the leading zero that turns ".5" into "0.5". A text too long for the
        // buffer goes, sign included, to the other overload.
        if (end - number + 1 > static_cast<qsizetype>(sizeof buf))
            return parseDecimal(QString::fromLatin1(text.data(), text.size()));
        buf[0] = '0';
        std::memcpy(buf + 1, number, static_cast<std::size_t>(end - number));
        const auto r = std::from_chars(buf, buf + (end - number) + 1, v);
        if (r.ec != std::errc())
            return std::nullopt;
    } else {
        const auto r = std::from_chars(number, end, v);
        if (r.ec != std::errc() || r.ptr != end)
            return std::nullopt;
    }
    if (!std::isfinite(v))
        return std::nullopt;
    return *start == '-' ? -v : v;
}

namespace {
// The integer digits of an amount's text, leading zeros not counted.
template <class Text>
qsizetype integerDigits(Text text)
{
    // "-00123.45" counts 3 and "0.5" counts 0. Counting ends at the first other character without
    // judging it; parseDecimal does that.
    qsizetype i = !text.isEmpty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    while (i < text.size() && text[i] == '0')
        ++i;
    qsizetype whole = 0;
    while (i + whole < text.size() && text[i + whole] >= '0' && text[i + whole] <= '9')
        ++whole;
    return whole;
}
}  // namespace

std::optional<double> parseAmount(QStringView text)
{
    // Counted in the text, before a double can round it: 1234567890123456 has 16 digits and is
    // refused, while 0000000000000001 is read as 1.
    if (integerDigits(text) > kAmountIntegerDigits)
        return std::nullopt;
    return parseDecimal(text);
}

std::optional<double> parseAmount(QByteArrayView text)
{
    if (integerDigits(text) > kAmountIntegerDigits)
        return std::nullopt;
    return parseDecimal(text);
}

bool isAmount(double value)
{
    // The bound, 10 to the power 15, is itself excluded, being the first number with 16 digits.
    static const double bound = std::pow(10.0, kAmountIntegerDigits);
    return std::isfinite(value) && std::fabs(value) < bound;
}

std::optional<double> storedAmount(const QVariant& value)
{
    if (!value.isValid())
        return 0.0;
    // Text takes the strict reader, because QVariant's own conversion would accept forms such as
    // an exponent.
    if (value.typeId() == QMetaType::QString)
        return parseAmount(value.toString());
    const double v = value.toDouble();
    if (!isAmount(v))
        return std::nullopt;
    return v;
}

QString formatFixed(double value, int decimals)
{
    const FixedText t = fixedText(value, decimals);
    return QString::fromLatin1(t.data, t.size);
}

FixedText fixedText(double value, int decimals)
{
    FixedText t;
    if (value == 0)
        value = 0;  // no "-0.00"
    // The shortest text that reads back as the value: when it has no more
    // decimals than asked and the value's precision is far finer than the
    // last decimal, it is the rounded text too, padded with zeros. Otherwise
    // Qt rounds, as it always did.
    static constexpr double kFine[] = {4.5e13, 4.5e12, 4.5e11, 4.5e10, 4.5e9, 4.5e8, 4.5e7};
    char* const end = t.data + sizeof t.data;
    // The range test on decimals must come before kFine is indexed with it. With 2 decimals the
    // fast way holds below 4.5e11; larger values and more than 6 decimals go to Qt.
    if (decimals >= 0 && decimals < static_cast<int>(std::size(kFine)) && std::fabs(value) < kFine[decimals])
        if (const auto r = std::to_chars(t.data, end, value, std::chars_format::fixed); r.ec == std::errc()) {
            char* p = r.ptr;
            char* const point = std::find(t.data, p, '.');
            const auto have = point == p ? 0 : static_cast<int>(p - point - 1);
            // With 2 decimals, 2.5 has one and gets a zero, and 3 gets the point and two zeros.
            // 2.345 has three, so it needs rounding and falls through to Qt.
            if (have <= decimals) {
                if (point == p && decimals > 0)
                    *p++ = '.';
                for (int k = have; k < decimals; ++k)
                    *p++ = '0';
                t.size = static_cast<int>(p - t.data);
                return t;
            }
        }
    QString s = QString::number(value, 'f', decimals);
    // Rounding can leave a sign on nothing: -0.001 with 2 decimals becomes "-0.00" and loses its
    // minus.
    if (s.startsWith(u'-') && s.mid(1).toDouble() == 0)
        s.remove(0, 1);
    const QByteArray bytes = s.toLatin1();
    // Cut to the array's size, so the copy cannot run past it.
    t.size = static_cast<int>(std::min<qsizetype>(bytes.size(), sizeof t.data));
    std::memcpy(t.data, bytes.constData(), static_cast<std::size_t>(t.size));
    return t;
}

QString formatGrouped(double value)
{
    const FixedText t = groupedText(value);
    return QString::fromLatin1(t.data, t.size);
}

FixedText groupedText(double value)
{
    // Rounded before grouping, so a carry is grouped too: 999.999 becomes 1000.00 and then
    // 1,000.00.
    const FixedText fixed = fixedText(value, 2);
    std::string_view digits = fixed.view();
    FixedText t;
    char* p = t.data;
    if (digits.starts_with('-')) {
        *p++ = '-';
        digits.remove_prefix(1);
    }
    // Commas between the threes before the point.
    const std::size_t whole = std::min(digits.find('.'), digits.size());
    // The first group takes what is left over from the threes, or a full three when nothing is.
    // 1234567.50 has 7 whole digits, so "1" is copied first, then ",234" and ",567".
    std::size_t at = whole % 3 == 0 ? std::min<std::size_t>(3, whole) : whole % 3;
    p = std::copy_n(digits.data(), at, p);
    for (; at < whole; at += 3) {
        *p++ = ',';
        p = std::copy_n(digits.data() + at, 3, p);
    }
    // The point and decimals follow unchanged.
    p = std::copy(digits.data() + at, digits.data() + digits.size(), p);
    t.size = static_cast<int>(p - t.data);
    return t;
}

}  // namespace numbers
