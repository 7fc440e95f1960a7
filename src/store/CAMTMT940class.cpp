// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/CAMTMT940class.h"

#include <stdexcept>

#include <QDate>

// Static helpers that clean, escape and repeat text and step a date back by one day, sharing no
// state. Escaping first drops the characters XML forbids and then replaces the special ones, so
// its callers need not clean the text themselves.
QString CAMTMT940class::dropXMLforbidden(const QString& text)
{
    // XML 1.0 forbids the C0 controls other than tab, LF and CR (26 among them),
    // U+FFFE, U+FFFF and unpaired surrogates.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const char16_t u = ch.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            continue;
        // A complete pair is copied whole, and the extra step of i passes its low half; a high
        // half on its own is dropped.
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

QString CAMTMT940class::escapeXMLdata(const QString& text)
{
    const QString clean = dropXMLforbidden(text);
    QString out;
    out.reserve(clean.size() + clean.size() / 8);
    for (const QChar ch : clean) {
        switch (ch.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'\'': out += QLatin1String("&apos;"); break;
        // Line breaks go out as character references because an XML parser turns a raw CR into LF,
        // and either one into a blank within an attribute.
        case u'\n': out += QLatin1String("&#xA;"); break;
        case u'\r': out += QLatin1String("&#xD;"); break;
        default: out += ch;
        }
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
    // Doubling stops at half the wanted length, so it never overshoots and the rest is a prefix of
    // the result. "ab" five times: wanted 10, half 5, lengths 2, 4, 8, then 2 more characters.
    const qsizetype half = (wanted + 1) / 2;
    QString result = text;
    // With the full length reserved, the buffer stays in place while parts of it are appended to
    // itself.
    result.reserve(wanted);
    while (result.size() < half)
        result += result;
    result += QStringView(result).left(wanted - result.size());
    return result;
}

QString CAMTMT940class::sTabs(std::int64_t count) { return Repeat(QStringLiteral("\t"), count); }

QString CAMTMT940class::sMinusOnedayDATA(const QString& date)
{
    // A day that does not exist, such as "2023-02-30", is invalid too and throws; "2024-03-01"
    // gives "2024-02-29".
    const QDate d = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw std::invalid_argument("sMinusOnedayDATA: not a yyyy-mm-dd date");
    return d.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
}
