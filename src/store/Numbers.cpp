// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Numbers.h"

#include <cmath>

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
