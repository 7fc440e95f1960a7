// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/CAMTMT940class.h"

#include <stdexcept>

#include <QDate>

QString CAMTMT940class::escapeXMLdata(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const char16_t u = ch.unicode();
        switch (u) {
        case u'&': out += QLatin1String("&amp;"); continue;
        case u'"': out += QLatin1String("&quot;"); continue;
        case u'<': out += QLatin1String("&lt;"); continue;
        case u'>': out += QLatin1String("&gt;"); continue;
        case u'\'': out += QLatin1String("&apos;"); continue;
        case u'\n': out += QLatin1String("&#xA;"); continue;
        case u'\r': out += QLatin1String("&#xD;"); continue;
        default: break;
        }
        // XML 1.0 forbids the other C0 controls (26 among them), U+FFFE, U+FFFF
        // and unpaired surrogates; they are dropped so the document stays well-formed.
        if ((u < 0x20 && u != u'\t') || u == 0xFFFE || u == 0xFFFF)
            continue;
        if (ch.isHighSurrogate()) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += ch;
                out += text.at(++i);
            }
            continue;
        }
        if (ch.isLowSurrogate())
            continue;
        out += ch;
    }
    return out;
}

QString CAMTMT940class::Repeat(const QString& text, std::int64_t count)
{
    if (count <= 0 || text.isEmpty())
        return QString();
    if (count == 1)
        return text;
    // Doubling: about log2(count) concatenations.
    const qsizetype wanted = text.size() * static_cast<qsizetype>(count);
    const qsizetype half = (wanted + 1) / 2;
    QString result = text;
    result.reserve(wanted);
    while (result.size() < half)
        result += result;
    result += QStringView(result).left(wanted - result.size());
    return result;
}

QString CAMTMT940class::sTabs(std::int64_t count) { return Repeat(QStringLiteral("\t"), count); }

QString CAMTMT940class::sMinusOnedayDATA(const QString& date)
{
    const QDate d = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw std::invalid_argument("sMinusOnedayDATA: not a yyyy-mm-dd date");
    return d.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
}
