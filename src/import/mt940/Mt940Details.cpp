// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/mt940/Mt940Details.h"

#include <vector>

#include <QStringList>

#include "import/mt940/Mt940AsnTriodos.h"
#include "import/mt940/Mt940Dialect.h"
#include "import/mt940/Mt940Keywords.h"
#include "import/mt940/Mt940Values.h"

namespace mt940 {

namespace {
QString joined(QStringView a, QStringView b, QStringView c)
{
    QString s;
    s.reserve(a.size() + b.size() + c.size());
    s.append(a).append(b).append(c);
    return s;
}

// A ":25:" ends the group too: in a file whose statement broke off it starts
// the next statement, whose header must not disappear into a detail text.
bool endsGroup(QStringView line)
{
    return hasTag(line, u":61:") || hasTag(line, u":62F") || hasTag(line, u":62M") || hasTag(line, u":25:");
}

// A field of its own that the reader does not read (":NS:", ":34F:", ":64:" ...):
// a tag of two digits from 10 on with an optional letter, or "NS". A wrapped
// text line such as ":00:00/" is no tag. The fields the reader reads are not
// passed over.
bool isOtherField(QStringView line)
{
    if (line.size() < 4 || line[0] != u':')
        return false;
    qsizetype end = 0;
    if (line[1] >= u'1' && line[1] <= u'9' && line[2].isDigit() && line[2].unicode() < 128) {
        end = line[3].isLetter() && line[3].unicode() < 128 ? 4 : 3;
    } else if (line.mid(1, 3).compare(u"NS:", Qt::CaseInsensitive) == 0) {
        end = 3;
    }
    if (end == 0 || end >= line.size() || line[end] != u':')
        return false;
    for (QStringView read :
         {u":20:", u":25:", u":28:", u":28C", u":60F", u":60M", u":61:", u":62F", u":62M", u":86:"}) {
        if (hasTag(line, read))
            return false;
    }
    return true;
}

// The detail text cut at "/", walked by one index; a value past the last
// element is a failure of the parser. The elements are views into the text,
// which outlives them.
class Elements {
public:
    explicit Elements(const QString& detail)
    {
        const QStringView text(detail);
        parts_.reserve(32);  // a detail text has about twenty elements
        const QChar* c = text.data();
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (c[i] == u'/') {
                parts_.push_back(text.sliced(start, i - start));
                start = i + 1;
            }
        }
        parts_.push_back(text.sliced(start));
    }
    qsizetype last() const { return static_cast<qsizetype>(parts_.size()) - 1; }
    bool has(qsizetype k) const { return k >= 0 && k <= last(); }
    QStringView at(qsizetype k) const
    {
        if (!has(k))
            throw DetailParseError("key without its value");
        return parts_[static_cast<std::size_t>(k)];
    }
    bool is(qsizetype k, QStringView key) const { return equalsIgnoringCase(at(k), key); }

private:
    std::vector<QStringView> parts_;
};

// PREF, MARF and EREF mean the same to every bank; answers where the walk goes on, or 0.
qsizetype commonReference(const Elements& e, qsizetype k, TransactionRow& row)
{
    if (e.is(k, u"PREF"))
        setColumn(row, tx::PmtInfId, e.at(k + 1));
    else if (e.is(k, u"MARF"))
        setColumn(row, tx::RefsMndtId, e.at(k + 1));
    else if (e.is(k, u"EREF"))
        setColumn(row, tx::RefsEndToEndId, e.at(k + 1));
    else
        return 0;
    return k + 2;
}

void creditorScheme(QStringView id, TransactionRow& row)
{
    setColumn(row, tx::PrvtId, id);
    // Only a debit whose counterparty was named already is a direct debit by that creditor.
    if (columnText(row, tx::PartyType) == u"Cdtr")
        setColumn(row, tx::PrtryTp, QStringLiteral("CreditorSchemeIdentification"));
}

QString issuerOf(int dialect)
{
    switch (dialect) {
    case kAbnAmro: return QStringLiteral("ABNANL2A");
    case kKnab: return QStringLiteral("KNAB");
    case kMollie: return QStringLiteral("MOLLIE");
    case kVanLanschot: return QStringLiteral("FVLBNL22A");
    default: return QStringLiteral("");
    }
}
}  // namespace

void gatherDetails(const LineAt& line, qsizetype& index, QStringView separator, QString& detail)
{
    bool gathering = false;  // the group's first ":86:" line was taken
    bool skipping = false;   // in a field the reader does not read, up to the next tag
    for (;;) {
        const QString& next = line(index + 1);
        if (endsGroup(next))
            return;
        if (hasTag(next, u":86:")) {
            detail += separator;
            detail += gathering ? QStringView(next).mid(4) : QStringView(next);
            gathering = true;
            skipping = false;
        } else if (isOtherField(next)) {
            skipping = true;
        } else if (skipping && !next.startsWith(u':')) {
            // The passed-over field's own continuation.
        } else if (gathering) {
            detail += separator;
            detail += next;
            skipping = false;
        } else {
            return;
        }
        ++index;
    }
}

QString detailSeparator(int dialect)
{
    return dialect == kAsn || dialect == kTriodos ? QStringLiteral("|") : QString();
}

QString partyType(QStringView mark) { return isCreditMark(mark) ? QStringLiteral("Dbtr") : QStringLiteral("Cdtr"); }

void parseIngKeys(const QString& detail, QStringView mark, TransactionRow& row)
{
    const Elements e(detail);
    qsizetype k = 0;
    while (k <= e.last()) {
        if (const qsizetype next = commonReference(e, k, row)) {
            k = next;
        } else if (e.is(k, u"CNTP")) {
            setColumn(row, tx::PartyIBAN, e.at(k + 1));
            setColumn(row, tx::PartyBIC, e.at(k + 2));
            setColumn(row, tx::PartyNm, e.at(k + 3));
            setColumn(row, tx::PartyAdress, e.at(k + 4));
            setColumn(row, tx::PartyType, partyType(mark));
            k += 5;
        } else if (e.is(k, u"TRCD")) {
            setColumn(row, tx::PrtryCd, e.at(k + 1));
            setColumn(row, tx::PrtryIssr, QStringLiteral("INGBNL2A"));
            k += 2;
        } else if (e.is(k, u"USTD")) {
            // "/USTD//text/": a remittance text with one slash comes back with a blank there.
            if (e.has(k + 3))
                setColumn(row, tx::Ustrd, joined(e.at(k + 2), u" ", e.at(k + 3)).trimmed());
            else
                setColumn(row, tx::Ustrd, e.at(k + 2));
            k += 4;
        } else {
            ++k;
        }
    }
}

void parseRabobankKeys(const QString& detail, QStringView mark, TransactionRow& row)
{
    const Elements e(detail);
    qsizetype k = 0;
    while (k <= e.last()) {
        if (const qsizetype next = commonReference(e, k, row)) {
            k = next;
        } else if (e.is(k, u"INIT")) {
            if (e.is(k + 2, u"NAME")) {
                setColumn(row, tx::InitgPtyNm, e.at(k + 3));
                k += 4;
            } else {
                k += 3;
            }
        } else if (e.is(k, u"BENM") || e.is(k, u"ORDP")) {
            // "/ORDP//NAME/B. VOORBEELD/": the name stands three places on.
            setColumn(row, tx::PartyNm, e.at(k + 3));
            setColumn(row, tx::PartyType, partyType(mark));
            k += 4;
        } else if (e.is(k, u"TRCD")) {
            setColumn(row, tx::PrtryCd, e.at(k + 1));
            setColumn(row, tx::PrtryIssr, QStringLiteral("RABOBANK"));
            k += 2;
        } else if (e.is(k, u"REMI")) {
            setColumn(row, tx::Ustrd, joined(e.at(k + 1), u" ", {}));
            k += 2;
        } else if (e.is(k, u"CSID")) {
            creditorScheme(e.at(k + 1), row);
            k += 2;
        } else {
            ++k;
        }
    }
}

bool parseGenericKeys(const QString& detail, QStringView mark, int dialect, TransactionRow& row)
{
    const Elements e(detail);
    bool found = false;
    qsizetype k = 0;
    while (k <= e.last()) {
        qsizetype next = commonReference(e, k, row);
        if (next) {
        } else if (e.is(k, u"IBAN")) {
            setColumn(row, tx::PartyIBAN, e.at(k + 1));
            next = k + 2;
        } else if (e.is(k, u"BIC")) {
            setColumn(row, tx::PartyBIC, e.at(k + 1));
            next = k + 2;
        } else if (e.is(k, u"NAME")) {
            setColumn(row, tx::PartyNm, e.at(k + 1));
            setColumn(row, tx::PartyType, partyType(mark));
            next = k + 2;
        } else if (e.is(k, u"TRTP")) {
            setColumn(row, tx::PrtryCd, e.at(k + 1));
            setColumn(row, tx::PrtryIssr, issuerOf(dialect));
            next = k + 2;
        } else if (e.is(k, u"REMI")) {
            setColumn(row, tx::Ustrd, joined(e.at(k + 1), u" ", {}));
            next = k + 2;
        } else if (e.is(k, u"CSID")) {
            creditorScheme(e.at(k + 1), row);
            next = k + 2;
        }
        if (next) {
            found = true;
            k = next;
        } else {
            ++k;
        }
    }
    return found;
}

void parseDetails(int dialect, QString& detail, QStringView mark, TransactionRow& row)
{
    try {
        switch (dialect) {
        case kIng:
        case kIngOld: parseIngKeys(detail, mark, row); break;
        case kRabobank: parseRabobankKeys(detail, mark, row); break;
        case kAbnAmro:
        case kKnab:
        case kMollie:
        case kVanLanschot: {
            bool keyFound = parseGenericKeys(detail, mark, dialect, row);
            parseKeywordText(detail, mark, keyFound, row);
            break;
        }
        case kAsn: parseAsnDetails(detail, row); break;
        case kTriodos: parseTriodosDetails(detail, row); break;
        default: setColumn(row, tx::Ustrd, detail); break;
        }
    } catch (const std::exception&) {
        // A text the parser cannot follow is kept whole as remittance text.
        setColumn(row, tx::Ustrd, detail);
    }
    setColumn(row, tx::AddtlNtryInf, detail);
}

}  // namespace mt940
