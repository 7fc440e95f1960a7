// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/camt053/Camt053Writer.h"

#include <cmath>
#include <string_view>

#include "store/Numbers.h"

namespace camt053 {

namespace {

// Writes a camt.053 document line by line into a LineWriter, with no tree in between. The caller
// keeps the order: document head, group header, one writeStatement() per statement, document end;
// the opening and closing tags are spread over these functions and nothing checks the nesting.
// writeStatement() computes the totals first, because balances and summary stand before the
// entries, and then writes each row in two halves, head and details. Bank differences are read
// through textsOf(), and stored free text goes through content() or writeContent() to be cleaned,
// cut and escaped. The one thing that can change between calls is gClock, the time source behind
// clockNow().
std::function<QDateTime()> gClock;

// The helpers below are small and called for every line: inline, the length
// of a fixed text is known where it is copied.

// A line of ASCII text after its tabs.
inline void line(LineWriter& out, int tabs, std::string_view text) { out.repeat('\t', tabs).raw(text).end(); }

// <name> after the tabs; the content and close() follow.
inline LineWriter& open(LineWriter& out, int tabs, std::string_view name)
{
    return out.repeat('\t', tabs).raw("<").raw(name).raw(">");
}

// </name> and the line end.
inline void close(LineWriter& out, std::string_view name) { out.raw("</").raw(name).raw(">").end(); }

// <name>value</name>; the value is written as given.
inline void element(LineWriter& out, int tabs, std::string_view name, QStringView value)
{
    // Nothing is escaped here, so callers must pass text that cannot hold markup, such as a
    // checked IBAN, or that has already been through content().
    open(out, tabs, name).text(value);
    close(out, name);
}

inline void element(LineWriter& out, int tabs, std::string_view name, std::string_view value)
{
    // This overload takes the ASCII values, such as fixed codes and formatted numbers, and spares
    // them a QString.
    open(out, tabs, name).raw(value);
    close(out, name);
}

// <name>content</name> of a stored text.
inline void contentElement(LineWriter& out, int tabs, std::string_view name, QStringView text, int maxChars)
{
    // A text without usable characters would give an empty element, so callers test hasContent()
    // first where the element is optional.
    writeContent(open(out, tabs, name), text, maxChars);
    close(out, name);
}

// <name> with a running number as the dialect writes it.
void numberedElement(LineWriter& out, int tabs, std::string_view name, const NumberedId& id, std::int64_t number)
{
    // Callers check id.written() first, as the prefix is null for a dialect without this number.
    // With ING's 27 digits, entry 7 becomes 26 zeros and a 7.
    open(out, tabs, name).raw(id.prefix).raw(paddedDigits(number, id.digits).view()).raw(id.suffix);
    close(out, name);
}

const DialectTexts& textsOf(const Run& run) { return dialectTexts(run.dialect); }

// What a statement writes of its currency, once for all its entries.
struct Currency {
    QString code;    // three capital letters, or empty
    QString amount;  // the currency attribute is required: without a usable code in euro, as Dutch accounts are
};

Currency currencyOf(const Statement& s)
{
    Currency c;
    // The first row decides for the whole statement. "usd" gives USD in both fields; an unusable
    // "12" leaves code empty, so the account's Ccy element is dropped while the amounts carry EUR.
    c.code = currencyCode(s.first().ccy);
    c.amount = c.code.isEmpty() ? QStringLiteral("EUR") : c.code;
    return c;
}

// <Amt Ccy="…">…</Amt>
void writeAmount(LineWriter& out, int tabs, const QString& ccy, double magnitude)
{
    // The magnitude must not be negative: the direction is written separately, by directionLine().
    out.repeat('\t', tabs).raw("<Amt Ccy=\"").text(ccy).raw("\">").raw(numbers::fixedText(magnitude, 2).view());
    close(out, "Amt");
}

std::string_view directionLine(bool credit)
{
    return credit ? "<CdtDbtInd>CRDT</CdtDbtInd>" : "<CdtDbtInd>DBIT</CdtDbtInd>";
}

// <IBAN>, or <Othr><Id> for an account that is not an IBAN.
void writeAccountId(LineWriter& out, int tabs, const QString& account)
{
    // The check runs on the cleaned text, so what is tested is what gets written. A passed IBAN
    // holds only letters and digits and needs no escaping.
    const QString clean = hasForbidden(account) ? withoutForbidden(account) : account;
    if (isIban(clean)) {
        element(out, tabs, "IBAN", clean);
        return;
    }
    line(out, tabs, "<Othr>");
    // The Id must not be empty, so an account without usable characters gets a fixed text.
    if (hasContent(clean))
        contentElement(out, tabs + 1, "Id", clean, 34);
    else
        element(out, tabs + 1, "Id", "NOTPROVIDED");
    line(out, tabs, "</Othr>");
}

// <Stmt>, <Id>, <ElctrncSeqNb>, <CreDtTm>
void writeStatementId(LineWriter& out, const Run& run, const Statement& s, std::int64_t number)
{
    const DialectTexts& d = textsOf(run);
    // The text is already escaped and cut after this, which is why element() can write it as it
    // is.
    QString text = content(d.statementId(run.now, s.first().iban, s.first().stmtId, number), 35);
    // Of the four dialects only Stored can arrive here empty; the others build their identifier
    // from the time or the number.
    if (text.isEmpty())  // the identification is required
        text = ingStatementId(run.now);
    line(out, 2, "<Stmt>");
    element(out, 3, "Id", text);
    if (d.sequenceNumber.written())
        numberedElement(out, 3, "ElctrncSeqNb", d.sequenceNumber, number);
    element(out, 3, "CreDtTm", run.creationDateTime);
}

// <FrToDt>: from the day before the first booking to the end of the last booking day
void writePeriod(LineWriter& out, const StatementTotals& t)
{
    // With a first booking on 5 March 2024 and a last one on 8 March, the period runs from
    // 2024-03-04T00:00:00 to 2024-03-08T23:59:59.
    line(out, 3, "<FrToDt>");
    open(out, 4, "FrDtTm").text(t.dayBeforeFirstBooking).raw("T00:00:00");
    close(out, "FrDtTm");
    open(out, 4, "ToDtTm").text(t.lastBookingDate).raw("T23:59:59");
    close(out, "ToDtTm");
    line(out, 3, "</FrToDt>");
}

// <Acct>
void writeAccount(LineWriter& out, const Run& run, const Statement& s, const Currency& ccy)
{
    const DialectTexts& d = textsOf(run);
    // The children follow the sequence of the schema (Id, Tp, Ccy, Nm, Svcr), so a new one has to
    // go in at its place and not simply at the end.
    line(out, 3, "<Acct>");
    line(out, 4, "<Id>");
    writeAccountId(out, 5, s.first().iban);
    line(out, 4, "</Id>");
    if (d.accountType) {
        line(out, 4, "<Tp>");
        line(out, 5, "<Cd>CACC</Cd>");
        line(out, 4, "</Tp>");
    }
    // Without a usable code the element is left out; the EUR fallback is meant for the amount
    // attribute alone.
    if (!ccy.code.isEmpty())
        element(out, 4, "Ccy", ccy.code);
    if (d.accountName)
        element(out, 4, "Nm", d.accountName);
    if (d.servicerBic) {
        line(out, 4, "<Svcr>");
        line(out, 5, "<FinInstnId>");
        element(out, 6, "BIC", d.servicerBic);
        line(out, 5, "</FinInstnId>");
        line(out, 4, "</Svcr>");
    }
    line(out, 3, "</Acct>");
}

// <Bal>: the magnitude, the sign in the indicator
void writeBalance(LineWriter& out, const char* code, double value, const QString& ccy, const QString& date)
{
    line(out, 3, "<Bal>");
    line(out, 4, "<Tp>");
    line(out, 5, "<CdOrPrtry>");
    element(out, 6, "Cd", code);
    line(out, 5, "</CdOrPrtry>");
    line(out, 4, "</Tp>");
    // A value of -12.5 is written as 12.50 with DBIT. Zero counts as credit.
    writeAmount(out, 4, ccy, std::fabs(value));
    line(out, 4, directionLine(value >= 0));
    line(out, 4, "<Dt>");
    element(out, 5, "Dt", date);
    line(out, 4, "</Dt>");
    line(out, 3, "</Bal>");
}

// The <Bal> blocks of a statement, all dated on its first booking day
void writeBalances(LineWriter& out, const Run& run, const Currency& ccy, const StatementTotals& t)
{
    // Dialects with available balances get five blocks, the others just PRCD and CLBD. OPBD
    // repeats the opening amount, CLAV and FWAV repeat the closing one. Two separate tests are
    // needed because CLBD stands between the extra blocks.
    const bool five = textsOf(run).availableBalances;
    writeBalance(out, "PRCD", t.opening, ccy.amount, t.balanceDate);
    if (five)
        writeBalance(out, "OPBD", t.opening, ccy.amount, t.balanceDate);
    writeBalance(out, "CLBD", t.closing, ccy.amount, t.balanceDate);
    if (five) {
        writeBalance(out, "CLAV", t.closing, ccy.amount, t.balanceDate);
        writeBalance(out, "FWAV", t.closing, ccy.amount, t.balanceDate);
    }
}

// <NbOfNtries> and <Sum> of one total
void writeCountAndSum(LineWriter& out, std::int64_t count, double sum)
{
    // Zero digits means no padding, so 12 is written as "12" and an empty direction as "0". The
    // view points into a temporary that lives until the end of this statement, so it must not be
    // stored for later use.
    element(out, 5, "NbOfNtries", paddedDigits(count, 0).view());
    element(out, 5, "Sum", numbers::fixedText(sum, 2).view());
}

// <TtlNtriesPerBkTxCd>: Rabobank's total of one direction
void writeCodeTotals(LineWriter& out, std::int64_t count, double sum, bool credit)
{
    line(out, 4, "<TtlNtriesPerBkTxCd>");
    // The total covers a single direction, so the net amount equals the sum.
    writeCountAndSum(out, count, sum);
    element(out, 5, "TtlNetNtryAmt", numbers::fixedText(sum, 2).view());
    line(out, 5, directionLine(credit));
    line(out, 5, "<BkTxCd>");
    line(out, 6, "<Domn>");
    line(out, 7, "<Cd>PMNT</Cd>");
    line(out, 7, "<Fmly>");
    // The family has to match what writeBankTxCode() writes for entries of the same direction.
    line(out, 8, credit ? "<Cd>RCDT</Cd>" : "<Cd>ICDT</Cd>");
    line(out, 8, "<SubFmlyCd>ESCT</SubFmlyCd>");
    line(out, 7, "</Fmly>");
    line(out, 6, "</Domn>");
    // Code and issuer are fixed here and also stand in the Rabobank row of the dialect table; a
    // change to one needs the same change to the other.
    line(out, 6, "<Prtry>");
    line(out, 7, "<Cd>501</Cd>");
    line(out, 7, "<Issr>RABOBANK</Issr>");
    line(out, 6, "</Prtry>");
    line(out, 5, "</BkTxCd>");
    line(out, 4, "</TtlNtriesPerBkTxCd>");
}

// <TxsSummry>, counted from the statement's own entries
void writeSummary(LineWriter& out, const Run& run, const StatementTotals& t)
{
    line(out, 3, "<TxsSummry>");
    line(out, 4, "<TtlNtries>");
    // The overall sum adds the two directions and does not use the signed t.sum: a creditSum of
    // 100 and a debitSum of 40 give 140.00.
    writeCountAndSum(out, t.creditCount + t.debitCount, t.creditSum + t.debitSum);
    line(out, 4, "</TtlNtries>");
    line(out, 4, "<TtlCdtNtries>");
    writeCountAndSum(out, t.creditCount, t.creditSum);
    line(out, 4, "</TtlCdtNtries>");
    line(out, 4, "<TtlDbtNtries>");
    writeCountAndSum(out, t.debitCount, t.debitSum);
    line(out, 4, "</TtlDbtNtries>");
    // The totals above are written even when a direction has no entries; the totals per code
    // appear just for a direction that has some.
    if (textsOf(run).codeTotals) {
        if (t.debitCount > 0)
            writeCodeTotals(out, t.debitCount, t.debitSum, false);
        if (t.creditCount > 0)
            writeCodeTotals(out, t.creditCount, t.creditSum, true);
    }
    line(out, 3, "</TxsSummry>");
}

// <BookgDt> or <ValDt>, left out when the row holds no date
void writeDate(LineWriter& out, std::string_view name, const QString& date)
{
    // The test also keeps markup out: the date is written unescaped below, so any other stored
    // text must stop here.
    if (!isDate(date))
        return;
    open(out, 4, name).end();
    element(out, 5, "Dt", date);
    // close() writes no tabs, so a closing tag on its own line needs them put in front.
    out.repeat('\t', 4);
    close(out, name);
}

// <BkTxCd>
void writeBankTxCode(LineWriter& out, const Run& run, const EntryRow& r)
{
    const DialectTexts& d = textsOf(run);
    line(out, 4, "<BkTxCd>");
    // Either the code is built from fixed parts, with the family taken from the direction, or it
    // is copied from the row as imported.
    if (!d.storedTxCode) {
        line(out, 5, "<Domn>");
        // A row without a usable domain still gets one, as the fixed family below has to stand
        // inside a domain.
        if (d.rowDomain && hasContent(r.domnCd))
            contentElement(out, 6, "Cd", r.domnCd, 4);
        else
            line(out, 6, "<Cd>PMNT</Cd>");
        line(out, 6, "<Fmly>");
        line(out, 7, r.isCredit() ? "<Cd>RCDT</Cd>" : "<Cd>ICDT</Cd>");
        line(out, 7, "<SubFmlyCd>ESCT</SubFmlyCd>");
        line(out, 6, "</Fmly>");
        line(out, 5, "</Domn>");
        if (d.proprietaryCode && *d.proprietaryCode) {
            line(out, 5, "<Prtry>");
            element(out, 6, "Cd", d.proprietaryCode);
            if (d.proprietaryIssuer && *d.proprietaryIssuer)
                element(out, 6, "Issr", d.proprietaryIssuer);
            line(out, 5, "</Prtry>");
        }
    } else {
        // The three codes are written together or not at all, since the schema requires family and
        // subfamily within a domain.
        if (hasContent(r.domnCd) && hasContent(r.fmlyCd) && hasContent(r.subFmlyCd)) {
            line(out, 5, "<Domn>");
            contentElement(out, 6, "Cd", r.domnCd, 4);
            line(out, 6, "<Fmly>");
            contentElement(out, 7, "Cd", r.fmlyCd, 4);
            contentElement(out, 7, "SubFmlyCd", r.subFmlyCd, 4);
            line(out, 6, "</Fmly>");
            line(out, 5, "</Domn>");
        }
        // The proprietary code does not depend on the domain; the issuer is written only along
        // with it. A row with neither leaves an empty BkTxCd element.
        if (hasContent(r.prtryCd)) {
            line(out, 5, "<Prtry>");
            contentElement(out, 6, "Cd", r.prtryCd, 35);
            if (hasContent(r.prtryIssr))
                contentElement(out, 6, "Issr", r.prtryIssr, 35);
            line(out, 5, "</Prtry>");
        }
    }
    line(out, 4, "</BkTxCd>");
}

// <Ntry> up to </BkTxCd>
void writeEntryHead(LineWriter& out, const Run& run, const EntryRow& r, std::int64_t number, const Currency& ccy)
{
    const DialectTexts& d = textsOf(run);
    // The Ntry element stays open at the end of this function; writeEntryDetails() must follow for
    // the same row to close it.
    line(out, 3, "<Ntry>");
    // A reference made from the number wins over the stored one. A dialect with neither setting
    // writes no NtryRef.
    if (d.entryRef.written())
        numberedElement(out, 4, "NtryRef", d.entryRef, number);
    else if (d.storedEntryRef && hasContent(r.ntryRef))
        contentElement(out, 4, "NtryRef", r.ntryRef, 35);
    // magnitude() and isCredit() belong together: a CRDT row with a stored -25 is written as 25.00
    // with DBIT, so no sign is lost.
    writeAmount(out, 4, ccy.amount, r.magnitude());
    line(out, 4, directionLine(r.isCredit()));
    line(out, 4, "<Sts>BOOK</Sts>");
    writeDate(out, "BookgDt", r.bookgDt);
    writeDate(out, "ValDt", r.valDt);
    if (d.servicerRef.written())
        numberedElement(out, 4, "AcctSvcrRef", d.servicerRef, number);
    writeBankTxCode(out, run, r);
}

// <Refs>, left out when the row has none of the written references
void writeReferences(LineWriter& out, const EntryRow& r)
{
    // The three tests come first so that the Refs element is opened only when it will have a
    // child.
    const bool acctSvcrRef = hasContent(r.refsAcctSvcrRef);
    const bool endToEndId = hasContent(r.refsEndToEndId);
    const bool mandateId = hasContent(r.refsMndtId);
    if (!acctSvcrRef && !endToEndId && !mandateId)
        return;
    line(out, 6, "<Refs>");
    if (acctSvcrRef)
        contentElement(out, 7, "AcctSvcrRef", r.refsAcctSvcrRef, 35);
    if (endToEndId)
        contentElement(out, 7, "EndToEndId", r.refsEndToEndId, 35);
    if (mandateId)
        contentElement(out, 7, "MndtId", r.refsMndtId, 35);
    line(out, 6, "</Refs>");
}

// The party's role: only Dbtr or Cdtr make element names; anything else follows the direction.
std::string_view roleOf(const EntryRow& r)
{
    // The comparison ignores case but the literal is returned, so "DBTR" still makes the element
    // name Dbtr and stored text does not get into a tag.
    if (r.partyType.compare(QLatin1String("Dbtr"), Qt::CaseInsensitive) == 0)
        return "Dbtr";
    if (r.partyType.compare(QLatin1String("Cdtr"), Qt::CaseInsensitive) == 0)
        return "Cdtr";
    // For money coming in the counterparty is the one who paid, hence the debtor.
    return r.isCredit() ? "Dbtr" : "Cdtr";
}

// <RltdPties>: the counterparty's name and account
void writeParties(LineWriter& out, const EntryRow& r, std::string_view role, bool hasAccount, const QString& ccy)
{
    line(out, 6, "<RltdPties>");
    // The role itself is the element name here; the same role must go to writeAgents() so that
    // party, account and bank agree.
    open(out, 7, role).end();
    contentElement(out, 8, "Nm", r.partyNm, 140);
    out.repeat('\t', 7);
    close(out, role);
    if (hasAccount) {
        // open() takes a name in one piece, so a tag put together from role and suffix is spelled
        // out, at both ends.
        out.repeat('\t', 7).raw("<").raw(role).raw("Acct>").end();
        line(out, 8, "<Id>");
        writeAccountId(out, 9, r.partyIban);
        line(out, 8, "</Id>");
        line(out, 8, "<Tp>");
        line(out, 9, "<Prtry>General</Prtry>");
        line(out, 8, "</Tp>");
        if (!ccy.isEmpty())
            element(out, 8, "Ccy", ccy);
        out.repeat('\t', 7).raw("</").raw(role).raw("Acct>").end();
    }
    line(out, 6, "</RltdPties>");
}

// The counterparty's BIC as written: trimmed and in capitals; empty when it is none.
QString bicOf(const QString& stored)
{
    // The view trims without a copy, so a row with no BIC costs no string.
    const QStringView t = QStringView(stored).trimmed();
    for (const QChar c : t) {
        // One character beyond ASCII sends the whole text down the Unicode path, where isBic()
        // judges the result.
        if (c.unicode() >= 0x80) {  // capitals beyond ASCII are Unicode's to make, and may change the length
            const QString upper = stored.trimmed().toUpper();
            return isBic(upper) ? upper : QString();
        }
    }
    if (t.size() != 8 && t.size() != 11)
        return QString();
    // The buffer starts uninitialized; the loop below has to set every position before it is read.
    QString bic(t.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        // Only a to z is shifted; digits and capitals pass unchanged. "ingbnl2a" becomes
        // "INGBNL2A", and isBic() then checks the pattern.
        bic[i] = QChar(c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c);
    }
    return isBic(bic) ? bic : QString();
}

// <RltdAgts>: the counterparty's bank
void writeAgents(LineWriter& out, std::string_view role, const QString& bic)
{
    line(out, 6, "<RltdAgts>");
    out.repeat('\t', 7).raw("<").raw(role).raw("Agt>").end();
    line(out, 8, "<FinInstnId>");
    element(out, 9, "BIC", bic);
    line(out, 8, "</FinInstnId>");
    out.repeat('\t', 7).raw("</").raw(role).raw("Agt>").end();
    line(out, 6, "</RltdAgts>");
}

// <NtryDtls> up to </Ntry>
void writeEntryDetails(LineWriter& out, const Run& run, const EntryRow& r, const Currency& ccy)
{
    line(out, 4, "<NtryDtls>");
    line(out, 5, "<TxDtls>");
    writeReferences(out, r);
    // The name is the gate for all counterparty data: without it neither account nor bank is
    // written, even if the row holds them.
    if (hasContent(r.partyNm)) {
        const std::string_view role = roleOf(r);
        const bool hasAccount = hasContent(r.partyIban);
        writeParties(out, r, role, hasAccount, ccy.code);
        // The bank is written only beside an account, and only when the stored BIC fits the
        // pattern.
        if (hasAccount) {
            const QString bic = bicOf(r.partyBic);
            if (!bic.isEmpty())
                writeAgents(out, role, bic);
        }
    }
    if (textsOf(run).remittance && hasContent(r.ustrd)) {
        line(out, 6, "<RmtInf>");
        contentElement(out, 7, "Ustrd", r.ustrd, 140);
        line(out, 6, "</RmtInf>");
    }
    line(out, 5, "</TxDtls>");
    line(out, 4, "</NtryDtls>");
    // This element belongs to the entry and not to its details, so it comes after NtryDtls is
    // closed.
    if (hasContent(r.addtlNtryInf))
        contentElement(out, 4, "AddtlNtryInf", r.addtlNtryInf, 500);
    line(out, 3, "</Ntry>");
}

}  // namespace

namespace {
// The ASCII characters that content() takes as they are.
struct PlainAscii {
    bool at[128] = {};
    constexpr PlainAscii()
    {
        // Control characters, tab and line breaks among them, and 0x7F stay false and take the
        // general path in writeContent().
        for (char16_t u = 0x20; u < 0x7F; ++u)
            at[u] = !xmlEscapeOf(u);
    }
};
// The table is filled at compile time, which requires xmlEscapeOf() to stay constexpr.
constexpr PlainAscii kPlain;
}  // namespace

void writeContent(LineWriter& out, QStringView text, int maxChars)
{
    // Most stored texts need neither a drop, a cut nor an escape.
    bool plain = text.size() <= maxChars;
    for (qsizetype i = 0; plain && i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // The range test must come first, as it guards the index into the 128 places of the table.
        // The loop stops at the first character that is not plain.
        plain = u < 0x80 && kPlain.at[u];
    }
    if (plain) {
        out.text(text);
        return;
    }
    // This gives the same result as content() without building a string: "A&B" arrives as the run
    // "A", the escape and the run "B". Texts longer than maxChars units also come here, even if
    // surrogate pairs make them short enough in characters.
    forEachContentPiece(
        text, maxChars, [&out](QStringView run) { out.text(run); }, [&out](const char* entity) { out.raw(entity); });
}

// <?xml?>, <Document>, <BkToCstmrStmt>
void writeDocumentHead(LineWriter& out)
{
    line(out, 0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // Document and BkToCstmrStmt stay open until writeDocumentEnd().
    line(out, 0,
         "<Document xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\" "
         "xsi:schemaLocation=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02 camt.053.001.02.xsd\">");
    line(out, 1, "<BkToCstmrStmt>");
}

// <GrpHdr>
void writeGroupHeader(LineWriter& out, const Run& run, const EntryRow& firstRow)
{
    const DialectTexts& d = textsOf(run);
    // The number is 0 because the header belongs to no single statement; none of the messageId
    // functions in the table reads it.
    QString text = content(d.messageId(run.now, firstRow.iban, firstRow.msgId, 0), 35);
    if (text.isEmpty())  // the identification is required
        text = ingMessageId(run.now);
    line(out, 2, "<GrpHdr>");
    element(out, 3, "MsgId", text);
    // The time comes from the run and is the same text in each statement, so header and statements
    // agree.
    element(out, 3, "CreDtTm", run.creationDateTime);
    if (d.pagination) {
        line(out, 3, "<MsgPgntn>");
        line(out, 4, "<PgNb>1</PgNb>");
        line(out, 4, "<LastPgInd>true</LastPgInd>");
        line(out, 3, "</MsgPgntn>");
    }
    line(out, 2, "</GrpHdr>");
}

// <Stmt> to </Stmt>
void writeStatement(LineWriter& out, const Run& run, const Statement& statement, std::int64_t statementNumber,
                    const NextEntry& nextEntry, const Yield& yield)
{
    // Totals come before the first line of output, so a booking date that makes totalsOf() throw
    // leaves no half-written statement behind. The statement must have at least one row, as
    // first() reads the front one.
    const StatementTotals totals = totalsOf(statement);
    writeStatementId(out, run, statement, statementNumber);
    const DialectTexts& d = textsOf(run);
    if (d.period)
        writePeriod(out, totals);
    const Currency ccy = currencyOf(statement);
    writeAccount(out, run, statement, ccy);
    writeBalances(out, run, ccy, totals);
    if (d.summary)
        writeSummary(out, run, totals);
    for (const EntryRow& r : statement.rows) {
        // The number is drawn once per row, so NtryRef and AcctSvcrRef of an entry share it. The
        // count itself is kept by the caller.
        const std::int64_t number = nextEntry();
        writeEntryHead(out, run, r, number, ccy);
        writeEntryDetails(out, run, r, ccy);
        // Control goes back to the caller only between complete entries.
        yield();
    }
    line(out, 2, "</Stmt>");
}

// </BkToCstmrStmt>, </Document>
void writeDocumentEnd(LineWriter& out)
{
    line(out, 1, "</BkToCstmrStmt>");
    line(out, 0, "</Document>");
}

// An empty function brings the system clock back, since clockNow() tests for one before calling
// it.
void setClock(std::function<QDateTime()> clock) { gClock = std::move(clock); }

QDateTime clockNow() { return gClock ? gClock() : QDateTime::currentDateTime(); }

}  // namespace camt053
