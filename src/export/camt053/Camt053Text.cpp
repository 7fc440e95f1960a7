// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/camt053/Camt053Text.h"

#include <algorithm>
#include <charconv>

#include <QDate>

#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"

namespace camt053 {

// Turns stored values into text the schema accepts and builds the identifiers and time stamps of a
// run. content() chains the text steps in the order drop, cut, escape, so dropped characters do
// not use up the limit and an escape is not cut in half. The differences between the banks sit in
// one constant table, kDialects, whose function pointers lead back to the identifier functions
// here; dialectOf() and dialectTexts() look rows up in it. The moment of the run is passed in by
// the caller, so equal arguments give equal identifiers.
QString withoutForbidden(const QString& text) { return CAMTMT940class::dropXMLforbidden(text); }

QString cutTo(const QString& text, int maxChars)
{
    qsizetype i = 0;
    // Here n counts characters and i counts UTF-16 units, a surrogate pair moving i by two. With a
    // letter, an emoji and a letter and maxChars 2, i goes 0, 1, 3, so the emoji stays whole.
    for (int n = 0; n < maxChars && i < text.size(); ++n)
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    return i >= text.size() ? text : text.left(i);
}

QString content(const QString& text, int maxChars)
{
    return CAMTMT940class::escapeXMLdata(cutTo(withoutForbidden(text), maxChars));
}

bool hasForbidden(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // The pair is skipped as a whole; otherwise its low half would be met on the next round
        // and reported as a lone surrogate.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (isXmlForbidden(ch.unicode()) || ch.isSurrogate())
            return true;
    }
    return false;
}

bool hasContent(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // A high surrogate counts only with its low half behind it, and any other unit must be
        // neither forbidden nor a stray low half. Nothing is trimmed.
        if (ch.isHighSurrogate() ? i + 1 < text.size() && text[i + 1].isLowSurrogate()
                                 : !isXmlForbidden(ch.unicode()) && !ch.isLowSurrogate())
            return true;
    }
    return false;
}

bool isIban(QStringView text)
{
    // [A-Z]{2}[0-9]{2}[a-zA-Z0-9]{1,30}
    const qsizetype n = text.size();
    // Two letters, two check digits and 1 to 30 further characters make 5 to 34.
    if (n < 5 || n > 34)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool upper = c >= u'A' && c <= u'Z';
        const bool lower = c >= u'a' && c <= u'z';
        const bool digit = c >= u'0' && c <= u'9';
        // The test depends on the position: capitals at 0 and 1, digits at 2 and 3, letters of
        // either case or digits after that.
        if (i < 2 ? !upper : i < 4 ? !digit : !(upper || lower || digit))
            return false;
    }
    // Reducing at each step keeps the value small, at most 96 * 100 + 35 = 9635, where the whole
    // number would overflow.
    int rest = 0;
    for (qsizetype k = 0; k < n; ++k) {
        // Reading starts at the fifth character and wraps round, so the first four come last: with
        // n = 18, k = 14 gives index 0.
        const char16_t c = text.at((k + 4) % n).unicode();
        if (c >= u'0' && c <= u'9') {
            rest = (rest * 10 + (c - u'0')) % 97;
        } else {
            // A letter stands for two digits, 10 to 35, hence the factor 100. A rest of 5 followed
            // by B (11) gives 511 % 97 = 26. The loop above has already ruled out anything but
            // letters and digits.
            const int v = (c >= u'a' ? c - u'a' : c - u'A') + 10;
            rest = (rest * 100 + v) % 97;
        }
    }
    return rest == 1;
}

bool isBic(QStringView text)
{
    // [A-Z]{6}[A-Z2-9][A-NP-Z0-9]([A-Z0-9]{3}){0,1}
    const qsizetype n = text.size();
    if (n != 8 && n != 11)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool upper = c >= u'A' && c <= u'Z';
        const bool digit = c >= u'0' && c <= u'9';
        bool ok = false;
        // Position 6 excludes the digits 0 and 1, position 7 the letter O; the optional branch
        // part from position 8 takes any capital or digit.
        if (i < 6)
            ok = upper;
        else if (i == 6)
            ok = upper || (c >= u'2' && c <= u'9');
        else if (i == 7)
            ok = (upper && c != u'O') || digit;
        else
            ok = upper || digit;
        if (!ok)
            return false;
    }
    return true;
}

QString currencyCode(const QString& text)
{
    // The length is tested after the conversion because capitals can be longer than the original.
    // " eur " gives "EUR", while "EURO" gives an empty string.
    const QString t = text.trimmed().toUpper();
    if (t.size() != 3)
        return QString();
    for (const QChar c : t) {
        if (c < u'A' || c > u'Z')
            return QString();
    }
    return t;
}

bool isDate(QStringView text) { return DECLenFUNCT::isCalendarDate(text); }

QString amountText(double value) { return numbers::formatFixed(value, 2); }

QString padded(std::int64_t number, int digits)
{
    // The sign counts as part of the text to be padded: -5 with four digits gives "00-5".
    return QString::number(number).rightJustified(digits, QLatin1Char('0'));
}

PaddedDigits paddedDigits(std::int64_t number, int digits)
{
    // As padded(): zeros before the whole text, a sign included.
    char digitsText[24];
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room. It writes no terminator; r.ptr marks the end.
    const auto r = std::to_chars(digitsText, digitsText + sizeof digitsText, number);
    const int length = static_cast<int>(r.ptr - digitsText);
    PaddedDigits p;
    // For 42 and five digits, length is 2 and zeros is 3, giving "00042". The upper bound keeps
    // zeros and digits together within data, and digits of 0 adds no zeros.
    const int zeros = std::clamp(digits - length, 0, static_cast<int>(sizeof p.data) - length);
    std::fill_n(p.data, zeros, '0');
    std::copy(digitsText, r.ptr, p.data + zeros);
    p.size = zeros + length;
    return p;
}

QString lastChars(const QString& text, int count) { return text.size() <= count ? text : text.right(count); }

namespace {
QString two(int v) { return padded(v, 2); }
QString dateDigits(const QDateTime& now)
{
    const QDate d = now.date();
    // Month and day need the padding to keep a fixed width: 7 March 2024 gives "20240307".
    return QString::number(d.year()) + two(d.month()) + two(d.day());
}
QString timeDigits(const QDateTime& now)
{
    const QTime t = now.time();
    return two(t.hour()) + two(t.minute()) + two(t.second());
}
}  // namespace

QString creationDateTime(const QDateTime& now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    return QString::number(d.year()) + u'-' + two(d.month()) + u'-' + two(d.day()) + u'T' + two(t.hour()) + u':' +
           two(t.minute()) + u':' + two(t.second()) + QStringLiteral(".000+01:00");
}

QString ingMessageId(const QDateTime& now)
{
    // This comes to 33 characters, within the 35 the writer allows for an identifier.
    return dateDigits(now) + QStringLiteral("0000000_") + dateDigits(now) + timeDigits(now) + QStringLiteral("000");
}

QString ingStatementId(const QDateTime& now)
{
    return dateDigits(now) + timeDigits(now) + QStringLiteral("0130000001");
}

QString abnAmroId(const QString& account, const QDateTime& now)
{
    const QDate d = now.date();
    // Forbidden characters go first, so they do not take up any of the ten places. An empty
    // account still leaves the dot and the date, so the result is not empty.
    return lastChars(withoutForbidden(account), 10) + u'.' + QString::number(d.year()) + u'-' + two(d.month()) + u'-' +
           two(d.day());
}

QString rabobankStatementId(std::int64_t statementNumber)
{
    return QStringLiteral("CAMT0530000000000000") + padded(statementNumber, 4);
}

namespace {

// An empty stored id passes through as it is; the writer then puts an ING identifier in its place.
// The unused parameters are there to fit DialectTexts::IdText.
QString storedId(const QDateTime&, const QString&, const QString& stored, std::int64_t) { return stored; }
QString abnAmroIds(const QDateTime& now, const QString& account, const QString&, std::int64_t)
{
    return abnAmroId(account, now);
}

// Designated initializers must keep the order of the fields in DialectTexts, and a field not named
// keeps its default, which leaves its element out. The Stored row has to stay last, as
// dialectTexts() falls back on the last row.
const DialectTexts kDialects[] = {
    {
        .dialect = Dialect::Ing,
        .messageId = [](const QDateTime& now, const QString&, const QString&,
                        std::int64_t) { return ingMessageId(now); },
        .statementId = [](const QDateTime& now, const QString&, const QString&,
                          std::int64_t) { return ingStatementId(now); },
        .period = true,
        .accountType = true,
        .servicerBic = "INGBNL2A",
        .availableBalances = true,
        .summary = true,
        .entryRef = {.prefix = "", .digits = 27},
        .servicerRef = {.prefix = "", .digits = 32},
        .proprietaryCode = "00100",
        .proprietaryIssuer = "ING Group",
        .remittance = true,
    },
    {
        .dialect = Dialect::AbnAmro,
        .messageId = abnAmroIds,
        .statementId = abnAmroIds,
        .pagination = true,
        .sequenceNumber = {.prefix = "0000000000000", .digits = 5},
        .servicerBic = "ABNANL2A",
        .servicerRef = {.prefix = "", .digits = 19},
        .proprietaryCode = "N654",
        .proprietaryIssuer = "ABNAMRO",
        .remittance = true,
    },
    {
        .dialect = Dialect::Rabobank,
        .messageId = [](const QDateTime&, const QString&, const QString&,
                        std::int64_t) { return QStringLiteral("CAMT053PRO000000000001"); },
        .statementId = [](const QDateTime&, const QString&, const QString&,
                          std::int64_t number) { return rabobankStatementId(number); },
        .sequenceNumber = {.prefix = "", .digits = 5},
        .accountName = "company name",
        .availableBalances = true,
        .summary = true,
        .codeTotals = true,
        .servicerRef = {.prefix = "", .digits = 9, .suffix = ":CI000DI"},
        .rowDomain = true,
        .proprietaryCode = "501",
        .proprietaryIssuer = "RABOBANK",
        .remittance = true,
    },
    {
        .dialect = Dialect::Stored,
        .messageId = storedId,
        .statementId = storedId,
        .accountType = true,
        .summary = true,
        .storedEntryRef = true,
        .storedTxCode = true,
    },
};

}  // namespace

Dialect dialectOf(std::int64_t bank)
{
    // The setting is compared with the table instead of being cast, so an unknown number such as 4
    // ends up as Stored.
    for (const DialectTexts& d : kDialects) {
        if (static_cast<std::int64_t>(d.dialect) == bank)
            return d.dialect;
    }
    return Dialect::Stored;
}

const DialectTexts& dialectTexts(Dialect dialect)
{
    for (const DialectTexts& d : kDialects) {
        if (d.dialect == dialect)
            return d;
    }
    return kDialects[std::size(kDialects) - 1];
}

QString NumberedId::text(std::int64_t number) const
{
    // With Rabobank's servicerRef the number 12 becomes "000000012:CI000DI".
    return QLatin1String(prefix) + padded(number, digits) + QLatin1String(suffix);
}

}  // namespace camt053
