// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Numbers.h"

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

std::optional<double> parseAmount(QStringView text)
{
    qsizetype i = !text.isEmpty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    while (i < text.size() && text[i] == u'0')
        ++i;
    qsizetype whole = 0;
    while (i + whole < text.size() && text[i + whole] >= u'0' && text[i + whole] <= u'9')
        ++whole;
    if (whole > kAmountIntegerDigits)
        return std::nullopt;
    return parseDecimal(text);
}

bool isAmount(double value)
{
    static const double bound = std::pow(10.0, kAmountIntegerDigits);
    return std::isfinite(value) && std::fabs(value) < bound;
}

std::optional<double> storedAmount(const QVariant& value)
{
    if (!value.isValid())
        return 0.0;
    if (value.typeId() == QMetaType::QString)
        return parseAmount(value.toString());
    const double v = value.toDouble();
    if (!isAmount(v))
        return std::nullopt;
    return v;
}

QString formatFixed(double value, int decimals)
{
    if (value == 0)
        value = 0;  // no "-0.00"
    QString s = QString::number(value, 'f', decimals);
    if (s.startsWith(u'-') && s.mid(1).toDouble() == 0)
        s.remove(0, 1);
    return s;
}

QString formatGrouped(double value)
{
    QString s = formatFixed(value, 2);
    const bool negative = s.startsWith(u'-');
    if (negative)
        s.remove(0, 1);
    for (qsizetype pos = s.indexOf(u'.') - 3; pos > 0; pos -= 3)
        s.insert(pos, u',');
    return negative ? QStringLiteral("-") + s : s;
}

}  // namespace numbers
