// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/camt053/Camt053Writer.h"

#include <cmath>

#include "export/common/ExportRun.h"
#include "store/CAMTMT940class.h"

namespace camt053 {

namespace {

std::function<QDateTime()> gClock;

// Tabs, the text and CR LF, in UTF-8.
void line(QIODevice& out, int tabs, const QString& text)
{
    exportrun::writeLine(out, CAMTMT940class::sTabs(tabs) + text);
}

void line(QIODevice& out, int tabs, const char* text) { line(out, tabs, QString::fromLatin1(text)); }

// <name>value</name>; the value is written as given.
void element(QIODevice& out, int tabs, const QString& name, const QString& value)
{
    line(out, tabs, u'<' + name + u'>' + value + QStringLiteral("</") + name + u'>');
}

void element(QIODevice& out, int tabs, const char* name, const QString& value)
{
    element(out, tabs, QString::fromLatin1(name), value);
}

const DialectTexts& textsOf(const Run& run) { return dialectTexts(run.dialect); }

// The currency attribute is required: a statement without a usable code is in euro, as Dutch accounts are.
QString amountCurrency(const Statement& s)
{
    const QString ccy = currencyCode(s.first().ccy);
    return ccy.isEmpty() ? QStringLiteral("EUR") : ccy;
}

// <Amt Ccy="…">…</Amt>
void writeAmount(QIODevice& out, int tabs, const QString& ccy, double magnitude)
{
    line(out, tabs,
         QStringLiteral("<Amt Ccy=\"") + ccy + QStringLiteral("\">") + amountText(magnitude) +
             QStringLiteral("</Amt>"));
}

// <IBAN>, or <Othr><Id> for an account that is not an IBAN.
void writeAccountId(QIODevice& out, int tabs, const QString& account)
{
    const QString clean = withoutForbidden(account);
    if (isIban(clean)) {
        element(out, tabs, "IBAN", clean);
        return;
    }
    QString id = content(clean, 34);
    if (id.isEmpty())
        id = QStringLiteral("NOTPROVIDED");
    line(out, tabs, "<Othr>");
    element(out, tabs + 1, "Id", id);
    line(out, tabs, "</Othr>");
}

// <Stmt>, <Id>, <ElctrncSeqNb>, <CreDtTm>
void writeStatementId(QIODevice& out, const Run& run, const Statement& s, std::int64_t number)
{
    const DialectTexts& d = textsOf(run);
    QString text = content(d.statementId(run.now, s.first().iban, s.first().stmtId, number), 35);
    if (text.isEmpty())  // the identification is required
        text = ingStatementId(run.now);
    line(out, 2, "<Stmt>");
    element(out, 3, "Id", text);
    if (d.sequenceNumber.written())
        element(out, 3, "ElctrncSeqNb", d.sequenceNumber.text(number));
    element(out, 3, "CreDtTm", run.creationDateTime);
}

// <FrToDt>: from the day before the first booking to the end of the last booking day
void writePeriod(QIODevice& out, const StatementTotals& t)
{
    line(out, 3, "<FrToDt>");
    element(out, 4, "FrDtTm", t.dayBeforeFirstBooking + QStringLiteral("T00:00:00"));
    element(out, 4, "ToDtTm", t.lastBookingDate + QStringLiteral("T23:59:59"));
    line(out, 3, "</FrToDt>");
}

// <Acct>
void writeAccount(QIODevice& out, const Run& run, const Statement& s)
{
    const DialectTexts& d = textsOf(run);
    line(out, 3, "<Acct>");
    line(out, 4, "<Id>");
    writeAccountId(out, 5, s.first().iban);
    line(out, 4, "</Id>");
    if (d.accountType) {
        line(out, 4, "<Tp>");
        line(out, 5, "<Cd>CACC</Cd>");
        line(out, 4, "</Tp>");
    }
    const QString ccy = currencyCode(s.first().ccy);
    if (!ccy.isEmpty())
        element(out, 4, "Ccy", ccy);
    if (d.accountName)
        element(out, 4, "Nm", QString::fromLatin1(d.accountName));
    if (d.servicerBic) {
        line(out, 4, "<Svcr>");
        line(out, 5, "<FinInstnId>");
        element(out, 6, "BIC", QString::fromLatin1(d.servicerBic));
        line(out, 5, "</FinInstnId>");
        line(out, 4, "</Svcr>");
    }
    line(out, 3, "</Acct>");
}

// <Bal>: the magnitude, the sign in the indicator
void writeBalance(QIODevice& out, const char* code, double value, const QString& ccy, const QString& date)
{
    line(out, 3, "<Bal>");
    line(out, 4, "<Tp>");
    line(out, 5, "<CdOrPrtry>");
    element(out, 6, "Cd", QString::fromLatin1(code));
    line(out, 5, "</CdOrPrtry>");
    line(out, 4, "</Tp>");
    writeAmount(out, 4, ccy, std::fabs(value));
    line(out, 4, value >= 0 ? "<CdtDbtInd>CRDT</CdtDbtInd>" : "<CdtDbtInd>DBIT</CdtDbtInd>");
    line(out, 4, "<Dt>");
    element(out, 5, "Dt", date);
    line(out, 4, "</Dt>");
    line(out, 3, "</Bal>");
}

// The <Bal> blocks of a statement, all dated on its first booking day
void writeBalances(QIODevice& out, const Run& run, const Statement& s, const StatementTotals& t)
{
    const QString ccy = amountCurrency(s);
    const bool five = textsOf(run).availableBalances;
    writeBalance(out, "PRCD", t.opening, ccy, t.balanceDate);
    if (five)
        writeBalance(out, "OPBD", t.opening, ccy, t.balanceDate);
    writeBalance(out, "CLBD", t.closing, ccy, t.balanceDate);
    if (five) {
        writeBalance(out, "CLAV", t.closing, ccy, t.balanceDate);
        writeBalance(out, "FWAV", t.closing, ccy, t.balanceDate);
    }
}

// <NbOfNtries> and <Sum> of one total
void writeCountAndSum(QIODevice& out, std::int64_t count, double sum)
{
    element(out, 5, "NbOfNtries", QString::number(count));
    element(out, 5, "Sum", amountText(sum));
}

// <TtlNtriesPerBkTxCd>: Rabobank's total of one direction
void writeCodeTotals(QIODevice& out, std::int64_t count, double sum, bool credit)
{
    line(out, 4, "<TtlNtriesPerBkTxCd>");
    writeCountAndSum(out, count, sum);
    element(out, 5, "TtlNetNtryAmt", amountText(sum));
    line(out, 5, credit ? "<CdtDbtInd>CRDT</CdtDbtInd>" : "<CdtDbtInd>DBIT</CdtDbtInd>");
    line(out, 5, "<BkTxCd>");
    line(out, 6, "<Domn>");
    line(out, 7, "<Cd>PMNT</Cd>");
    line(out, 7, "<Fmly>");
    line(out, 8, credit ? "<Cd>RCDT</Cd>" : "<Cd>ICDT</Cd>");
    line(out, 8, "<SubFmlyCd>ESCT</SubFmlyCd>");
    line(out, 7, "</Fmly>");
    line(out, 6, "</Domn>");
    line(out, 6, "<Prtry>");
    line(out, 7, "<Cd>501</Cd>");
    line(out, 7, "<Issr>RABOBANK</Issr>");
    line(out, 6, "</Prtry>");
    line(out, 5, "</BkTxCd>");
    line(out, 4, "</TtlNtriesPerBkTxCd>");
}

// <TxsSummry>, counted from the statement's own entries
void writeSummary(QIODevice& out, const Run& run, const StatementTotals& t)
{
    line(out, 3, "<TxsSummry>");
    line(out, 4, "<TtlNtries>");
    writeCountAndSum(out, t.creditCount + t.debitCount, t.creditSum + t.debitSum);
    line(out, 4, "</TtlNtries>");
    line(out, 4, "<TtlCdtNtries>");
    writeCountAndSum(out, t.creditCount, t.creditSum);
    line(out, 4, "</TtlCdtNtries>");
    line(out, 4, "<TtlDbtNtries>");
    writeCountAndSum(out, t.debitCount, t.debitSum);
    line(out, 4, "</TtlDbtNtries>");
    if (textsOf(run).codeTotals) {
        if (t.debitCount > 0)
            writeCodeTotals(out, t.debitCount, t.debitSum, false);
        if (t.creditCount > 0)
            writeCodeTotals(out, t.creditCount, t.creditSum, true);
    }
    line(out, 3, "</TxsSummry>");
}

// <BookgDt> or <ValDt>, left out when the row holds no date
void writeDate(QIODevice& out, const char* name, const QString& date)
{
    if (!isDate(date))
        return;
    line(out, 4, u'<' + QLatin1String(name) + u'>');
    element(out, 5, "Dt", date);
    line(out, 4, QStringLiteral("</") + QLatin1String(name) + u'>');
}

// <BkTxCd>
void writeBankTxCode(QIODevice& out, const Run& run, const EntryRow& r)
{
    const DialectTexts& d = textsOf(run);
    line(out, 4, "<BkTxCd>");
    if (!d.storedTxCode) {
        QString domain = QStringLiteral("PMNT");
        if (d.rowDomain && !content(r.domnCd, 4).isEmpty())
            domain = content(r.domnCd, 4);
        line(out, 5, "<Domn>");
        element(out, 6, "Cd", domain);
        line(out, 6, "<Fmly>");
        line(out, 7, r.isCredit() ? "<Cd>RCDT</Cd>" : "<Cd>ICDT</Cd>");
        line(out, 7, "<SubFmlyCd>ESCT</SubFmlyCd>");
        line(out, 6, "</Fmly>");
        line(out, 5, "</Domn>");
    } else {
        const QString domain = content(r.domnCd, 4);
        const QString family = content(r.fmlyCd, 4);
        const QString subFamily = content(r.subFmlyCd, 4);
        if (!domain.isEmpty() && !family.isEmpty() && !subFamily.isEmpty()) {
            line(out, 5, "<Domn>");
            element(out, 6, "Cd", domain);
            line(out, 6, "<Fmly>");
            element(out, 7, "Cd", family);
            element(out, 7, "SubFmlyCd", subFamily);
            line(out, 6, "</Fmly>");
            line(out, 5, "</Domn>");
        }
    }
    const QString code = d.storedTxCode ? content(r.prtryCd, 35) : QString::fromLatin1(d.proprietaryCode);
    const QString issuer = d.storedTxCode ? content(r.prtryIssr, 35) : QString::fromLatin1(d.proprietaryIssuer);
    if (!code.isEmpty()) {
        line(out, 5, "<Prtry>");
        element(out, 6, "Cd", code);
        if (!issuer.isEmpty())
            element(out, 6, "Issr", issuer);
        line(out, 5, "</Prtry>");
    }
    line(out, 4, "</BkTxCd>");
}

// <Ntry> up to </BkTxCd>
void writeEntryHead(QIODevice& out, const Run& run, const EntryRow& r, std::int64_t number, const QString& ccy)
{
    const DialectTexts& d = textsOf(run);
    line(out, 3, "<Ntry>");
    if (d.entryRef.written()) {
        element(out, 4, "NtryRef", d.entryRef.text(number));
    } else if (d.storedEntryRef) {
        const QString ref = content(r.ntryRef, 35);
        if (!ref.isEmpty())
            element(out, 4, "NtryRef", ref);
    }
    writeAmount(out, 4, ccy, r.magnitude());
    line(out, 4, r.isCredit() ? "<CdtDbtInd>CRDT</CdtDbtInd>" : "<CdtDbtInd>DBIT</CdtDbtInd>");
    line(out, 4, "<Sts>BOOK</Sts>");
    writeDate(out, "BookgDt", r.bookgDt);
    writeDate(out, "ValDt", r.valDt);
    if (d.servicerRef.written())
        element(out, 4, "AcctSvcrRef", d.servicerRef.text(number));
    writeBankTxCode(out, run, r);
}

// <Refs>, left out when the row has none of the written references
void writeReferences(QIODevice& out, const EntryRow& r)
{
    const QString acctSvcrRef = content(r.refsAcctSvcrRef, 35);
    const QString endToEndId = content(r.refsEndToEndId, 35);
    const QString mandateId = content(r.refsMndtId, 35);
    if (acctSvcrRef.isEmpty() && endToEndId.isEmpty() && mandateId.isEmpty())
        return;
    line(out, 6, "<Refs>");
    if (!acctSvcrRef.isEmpty())
        element(out, 7, "AcctSvcrRef", acctSvcrRef);
    if (!endToEndId.isEmpty())
        element(out, 7, "EndToEndId", endToEndId);
    if (!mandateId.isEmpty())
        element(out, 7, "MndtId", mandateId);
    line(out, 6, "</Refs>");
}

// The party's role: only Dbtr or Cdtr make element names; anything else follows the direction.
QString roleOf(const EntryRow& r)
{
    if (r.partyType.compare(QLatin1String("Dbtr"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Dbtr");
    if (r.partyType.compare(QLatin1String("Cdtr"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Cdtr");
    return r.isCredit() ? QStringLiteral("Dbtr") : QStringLiteral("Cdtr");
}

// <RltdPties>: the counterparty's name and account
void writeParties(QIODevice& out, const EntryRow& r, const QString& role, const QString& name, const QString& ccy)
{
    line(out, 6, "<RltdPties>");
    line(out, 7, u'<' + role + u'>');
    element(out, 8, "Nm", name);
    line(out, 7, QStringLiteral("</") + role + u'>');
    if (!withoutForbidden(r.partyIban).isEmpty()) {
        line(out, 7, u'<' + role + QStringLiteral("Acct>"));
        line(out, 8, "<Id>");
        writeAccountId(out, 9, r.partyIban);
        line(out, 8, "</Id>");
        line(out, 8, "<Tp>");
        line(out, 9, "<Prtry>General</Prtry>");
        line(out, 8, "</Tp>");
        if (!ccy.isEmpty())
            element(out, 8, "Ccy", ccy);
        line(out, 7, QStringLiteral("</") + role + QStringLiteral("Acct>"));
    }
    line(out, 6, "</RltdPties>");
}

// <RltdAgts>: the counterparty's bank
void writeAgents(QIODevice& out, const QString& role, const QString& bic)
{
    line(out, 6, "<RltdAgts>");
    line(out, 7, u'<' + role + QStringLiteral("Agt>"));
    line(out, 8, "<FinInstnId>");
    element(out, 9, "BIC", bic);
    line(out, 8, "</FinInstnId>");
    line(out, 7, QStringLiteral("</") + role + QStringLiteral("Agt>"));
    line(out, 6, "</RltdAgts>");
}

// <NtryDtls> up to </Ntry>
void writeEntryDetails(QIODevice& out, const Run& run, const Statement& s, const EntryRow& r)
{
    line(out, 4, "<NtryDtls>");
    line(out, 5, "<TxDtls>");
    writeReferences(out, r);
    const QString name = content(r.partyNm, 140);
    if (!name.isEmpty()) {
        const QString role = roleOf(r);
        writeParties(out, r, role, name, currencyCode(s.first().ccy));
        const QString bic = r.partyBic.trimmed().toUpper();
        if (!withoutForbidden(r.partyIban).isEmpty() && isBic(bic))
            writeAgents(out, role, bic);
    }
    if (textsOf(run).remittance) {
        const QString text = content(r.ustrd, 140);
        if (!text.isEmpty()) {
            line(out, 6, "<RmtInf>");
            element(out, 7, "Ustrd", text);
            line(out, 6, "</RmtInf>");
        }
    }
    line(out, 5, "</TxDtls>");
    line(out, 4, "</NtryDtls>");
    const QString info = content(r.addtlNtryInf, 500);
    if (!info.isEmpty())
        element(out, 4, "AddtlNtryInf", info);
    line(out, 3, "</Ntry>");
}

}  // namespace

// <?xml?>, <Document>, <BkToCstmrStmt>
void writeDocumentHead(QIODevice& out)
{
    line(out, 0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    line(out, 0,
         "<Document xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\" "
         "xsi:schemaLocation=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02 camt.053.001.02.xsd\">");
    line(out, 1, "<BkToCstmrStmt>");
}

// <GrpHdr>
void writeGroupHeader(QIODevice& out, const Run& run, const EntryRow& firstRow)
{
    const DialectTexts& d = textsOf(run);
    QString text = content(d.messageId(run.now, firstRow.iban, firstRow.msgId, 0), 35);
    if (text.isEmpty())  // the identification is required
        text = ingMessageId(run.now);
    line(out, 2, "<GrpHdr>");
    element(out, 3, "MsgId", text);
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
void writeStatement(QIODevice& out, const Run& run, const Statement& statement, std::int64_t statementNumber,
                    const NextEntry& nextEntry, const Yield& yield)
{
    const StatementTotals totals = totalsOf(statement);
    writeStatementId(out, run, statement, statementNumber);
    const DialectTexts& d = textsOf(run);
    if (d.period)
        writePeriod(out, totals);
    writeAccount(out, run, statement);
    writeBalances(out, run, statement, totals);
    if (d.summary)
        writeSummary(out, run, totals);
    const QString ccy = amountCurrency(statement);
    for (const EntryRow& r : statement.rows) {
        const std::int64_t number = nextEntry();
        writeEntryHead(out, run, r, number, ccy);
        writeEntryDetails(out, run, statement, r);
        yield();
    }
    line(out, 2, "</Stmt>");
}

// </BkToCstmrStmt>, </Document>
void writeDocumentEnd(QIODevice& out)
{
    line(out, 1, "</BkToCstmrStmt>");
    line(out, 0, "</Document>");
}

void setClock(std::function<QDateTime()> clock) { gClock = std::move(clock); }

QDateTime clockNow() { return gClock ? gClock() : QDateTime::currentDateTime(); }

}  // namespace camt053
