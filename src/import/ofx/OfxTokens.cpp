// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/ofx/OfxTokens.h"

#include <QDate>

#include "store/Numbers.h"

namespace ofx {

namespace {
struct Stamp {
    QDate date;
    QString digits;
};

std::optional<Stamp> stamp(const QString& value)
{
    const QString t = value.trimmed();
    qsizetype n = 0;
    while (n < t.size() && n < 14 && t[n] >= u'0' && t[n] <= u'9')
        ++n;
    if (n < 8)
        return std::nullopt;
    const QString digits = t.left(n);
    const QDate d(digits.mid(0, 4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
    if (!d.isValid())
        return std::nullopt;
    return Stamp{d, digits};
}
}  // namespace

std::vector<Token> tokenize(const QStringList& lines)
{
    std::vector<Token> tokens;
    QString pending;
    bool open = false;
    auto finish = [&] {
        if (open)
            tokens.back().value = decodeEntities(pending.trimmed());
        pending.clear();
    };
    for (qsizetype ln = 0; ln < lines.size(); ++ln) {
        const QString& line = lines[ln];
        if (ln > 0)
            pending += QLatin1Char('\n');
        qsizetype i = 0;
        while (i < line.size()) {
            const qsizetype lt = line.indexOf(u'<', i);
            const qsizetype gt = lt < 0 ? -1 : line.indexOf(u'>', lt + 1);
            if (lt < 0 || gt < 0) {
                pending += QStringView(line).mid(i);
                break;
            }
            pending += QStringView(line).mid(i, lt - i);
            finish();
            tokens.push_back(Token{line.mid(lt + 1, gt - lt - 1).toUpper(), QString(), ln});
            open = true;
            i = gt + 1;
        }
    }
    finish();
    return tokens;
}

QString decodeEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString out = text;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"), Qt::CaseInsensitive);
    out.replace(QLatin1String("&gt;"), QLatin1String(">"), Qt::CaseInsensitive);
    out.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    return out;
}

std::optional<QString> date(const QString& value)
{
    const auto s = stamp(value);
    if (!s)
        return std::nullopt;
    return s->date.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QString> dateTime(const QString& value)
{
    const auto s = stamp(value);
    if (!s)
        return std::nullopt;
    auto part = [&](int from) { return s->digits.mid(from, 2).toInt(); };
    return s->date.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(" %1:%2:%3")
               .arg(part(8), 2, 10, QLatin1Char('0'))
               .arg(part(10), 2, 10, QLatin1Char('0'))
               .arg(part(12), 2, 10, QLatin1Char('0'));
}

std::optional<Amount> amount(const QString& value)
{
    QString t = value.trimmed();
    // Some banks write a decimal comma; a text with both marks has grouping and is not read.
    if (t.contains(u',') && !t.contains(u'.') && t.count(u',') == 1)
        t.replace(u',', u'.');
    const auto n = numbers::parseDecimal(t);
    if (!n)
        return std::nullopt;
    return Amount{t.startsWith(u'-'), *n};
}

}  // namespace ofx
