// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/tree/CAMTWRITER.h"

#include <cmath>
#include <memory>
#include <optional>

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include "export/camt053/Camt053Text.h"
#include "export/camt053/Camt053Writer.h"
#include "export/common/ExportRun.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"
#include "store/StatementRecord.h"

using platform::Database;
using platform::Statement;

namespace {

// The bank of the other side of a transaction detail.
constexpr const char* kOtherAgentBic = "ABNANL2A";

// The text without what XML forbids, cut to the schema's maximum length.
QString clean(const QString& text, int maxChars) { return camt053::cutTo(camt053::withoutForbidden(text), maxChars); }

QString col(const Statement& row, const char* name) { return row.text(QLatin1String(name)); }

// An amount of the row; one that is none ends the build, naming the row.
double number(const Statement& row, const char* name, std::int64_t rowNumber)
{
    return exportrun::amountAt(row, row.columnIndex(QLatin1String(name)), col(row, "StmtIBAN"),
                               col(row, "StmtElctrncSeqNb"), rowNumber);
}

// The currency code the data gives, or euro where it gives none that the schema accepts.
QString currencyOr(const QString& stored, const QString& fallback)
{
    const QString code = camt053::currencyCode(stored);
    return code.isEmpty() ? fallback : code;
}

// Elements are created by name and appended at once; element names never come from data.
class Tree {
public:
    QDomDocument doc;

    QDomElement add(QDomNode parent, const char* name)
    {
        return parent.appendChild(doc.createElement(QLatin1String(name))).toElement();
    }
    QDomElement add(QDomNode parent, const char* name, const QString& text)
    {
        QDomElement e = add(parent, name);
        e.appendChild(doc.createTextNode(text));
        return e;
    }
    // The schema's optional texts may not be empty: an empty one is left out.
    void optional(QDomNode parent, const char* name, const QString& text)
    {
        if (!text.isEmpty())
            add(parent, name, text);
    }
};

// An optional block that received nothing is left out.
void dropIfEmpty(QDomElement e)
{
    if (!e.hasChildNodes())
        e.parentNode().removeChild(e);
}

// <Amt Ccy>: the magnitude; the direction carries the sign.
void amount(Tree& t, QDomNode parent, double value, const QString& ccy)
{
    QDomElement a = t.add(parent, "Amt");
    a.setAttribute(QStringLiteral("Ccy"), ccy);
    a.appendChild(t.doc.createTextNode(camttree::amountText(std::fabs(value))));
}

// Only CRDT is a credit; a negative stored value turns the direction round.
QString direction(const QString& stored, double value)
{
    const bool credit = (stored == QLatin1String("CRDT")) != (value < 0);
    return credit ? QStringLiteral("CRDT") : QStringLiteral("DBIT");
}

// <IBAN>, or <Othr><Id> for an account that is not an IBAN.
void accountId(Tree& t, QDomNode id, const QString& account)
{
    const QString text = camt053::withoutForbidden(account);
    if (camt053::isIban(text)) {
        t.add(id, "IBAN", text);
        return;
    }
    QString other = camt053::cutTo(text, 34);
    if (other.isEmpty())  // the identification is required
        other = QStringLiteral("NOTPROVIDED");
    t.add(t.add(id, "Othr"), "Id", other);
}

// <FinInstnId><BIC> of an agent or servicer, left out without a valid BIC.
void institution(Tree& t, QDomNode parent, const char* name, const QString& bic)
{
    const QString code = bic.trimmed().toUpper();
    if (camt053::isBic(code))
        t.add(t.add(t.add(parent, name), "FinInstnId"), "BIC", code);
}

// <ElctrncSeqNb> is a whole number of at most 18 digits.
bool isSequenceNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The texts of the earliest row: they head the message and its one statement.
struct Head {
    QString msgId, stmtId, seqNb, iban, ccy, bic, bookgDt;
};

// Of the whole database, or of one recorded statement (its rows read by rowid).
Head readHead(Database& db, const statements::Range* statement = nullptr)
{
    Head h;
    auto st = db.prepare(statement
                             ? QStringLiteral("SELECT * FROM Transactions NOT INDEXED WHERE rowid >= ? AND rowid < ?"
                                              " ORDER BY BookgDt, NTRYcount, rowid LIMIT 1")
                             : QStringLiteral("SELECT * FROM Transactions ORDER BY BookgDt, NTRYcount ASC limit 1"));
    if (statement)
        st.bind(1, statement->firstTransaction).bind(2, statement->endTransaction);
    if (st.step()) {
        h.msgId = col(st, "MsgId");
        h.stmtId = col(st, "StmtId");
        h.seqNb = col(st, "StmtElctrncSeqNb");
        h.iban = col(st, "StmtIBAN");
        h.ccy = col(st, "StmtCcy");
        h.bic = col(st, "StmtBIC");
        h.bookgDt = col(st, "BookgDt");
    }
    return h;
}

// <Document> with its namespaces, <BkToCstmrStmt> and <GrpHdr>
QDomElement addGroupHeader(Tree& t, const Head& h, const QDateTime& now, const QString& stamp)
{
    QDomElement root = t.doc.createElement(QStringLiteral("Document"));
    root.setAttribute(QStringLiteral("xmlns:xsi"), QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
    root.setAttribute(QStringLiteral("xmlns:xsd"), QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    root.setAttribute(QStringLiteral("xmlns"), QStringLiteral("urn:iso:std:iso:20022:tech:xsd:camt.053.001.02"));
    root.setAttribute(QStringLiteral("xsi:schemaLocation"),
                      QStringLiteral("urn:iso:std:iso:20022:tech:xsd:camt.053.001.02 camt.053.001.02.xsd"));
    t.doc.appendChild(root);
    QDomElement message = t.add(root, "BkToCstmrStmt");
    QDomElement header = t.add(message, "GrpHdr");
    QString msgId = clean(h.msgId, 35);
    if (msgId.isEmpty())  // required; MT940, CODA and OFX carry none
        msgId = camt053::ingMessageId(now);
    t.add(header, "MsgId", msgId);
    t.add(header, "CreDtTm", stamp);
    QDomElement pages = t.add(header, "MsgPgntn");
    t.add(pages, "PgNb", QStringLiteral("1"));
    t.add(pages, "LastPgInd", QStringLiteral("true"));
    return message;
}

// <Stmt> up to its <Acct>
QDomElement addStatementHead(Tree& t, QDomNode message, const Head& h, const QDateTime& now, const QString& stamp)
{
    QDomElement stmt = t.add(message, "Stmt");
    QString id = clean(h.stmtId, 35);
    if (id.isEmpty())  // required
        id = camt053::ingStatementId(now);
    t.add(stmt, "Id", id);
    if (isSequenceNumber(h.seqNb))
        t.add(stmt, "ElctrncSeqNb", h.seqNb);
    t.add(stmt, "CreDtTm", stamp);
    QDomElement acct = t.add(stmt, "Acct");
    accountId(t, t.add(acct, "Id"), h.iban);
    t.optional(acct, "Ccy", camt053::currencyCode(h.ccy));
    institution(t, acct, "Svcr", h.bic);
    return stmt;
}

// One stored balance of the statement's account.
struct Balance {
    bool found = false;
    double amt = 0;
    QString ind, ccy, dt;
};

// The balance that sql (account as ?1, a statement's Balansen rowids as ?2 and ?3) finds.
Balance readBalance(Database& db, const QString& sql, const QString& account, const statements::Range* statement)
{
    Balance b;
    auto st = db.prepare(sql);
    st.bind(1, account);
    if (statement)
        st.bind(2, statement->firstBalance).bind(3, statement->endBalance);
    if (st.step()) {
        b.found = true;
        const std::optional<double> amt = numbers::storedAmount(st.value(QStringLiteral("Amt")));
        if (!amt)
            throw exportrun::ExportError(QStringLiteral("ongeldig saldo \"%1\" (%2 van rekening %3)")
                                             .arg(col(st, "Amt"), col(st, "Tp"), account));
        b.amt = *amt;
        b.ind = col(st, "CdtDbtInd");
        b.ccy = col(st, "Ccy");
        b.dt = col(st, "Dt");
    }
    return b;
}

// <Bal>: a missing balance is written as zero on the given day, as the schema needs one of each.
void addBalance(Tree& t, QDomNode stmt, const char* code, const Balance& b, const QString& accountCcy,
                const QString& day)
{
    QDomElement bal = t.add(stmt, "Bal");
    t.add(t.add(t.add(bal, "Tp"), "CdOrPrtry"), "Cd", QLatin1String(code));
    amount(t, bal, b.amt, currencyOr(b.ccy, accountCcy));
    t.add(bal, "CdtDbtInd", b.found ? direction(b.ind, b.amt) : QStringLiteral("CRDT"));
    t.add(t.add(bal, "Dt"), "Dt", camt053::isDate(b.dt) ? b.dt : day);
}

// The opening and the closing balance, both of the account in the statement head;
// of one recorded statement, its own.
void addBalances(Tree& t, Database& db, QDomNode stmt, const Head& h, const QDateTime& now,
                 const statements::Range* statement = nullptr)
{
    const QString accountCcy = currencyOr(h.ccy, QStringLiteral("EUR"));
    const QString today = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString own = statement ? QStringLiteral(" AND rowid >= ?2 AND rowid < ?3") : QString();
    const QString balances = statement ? QStringLiteral("SELECT * FROM Balansen NOT INDEXED WHERE StmtIBAN = ?1")
                                       : QStringLiteral("SELECT * FROM Balansen WHERE StmtIBAN = ?1");
    // camt statements mark their opening OPBD where the other formats carry PRCD.
    const Balance opening = readBalance(
        db,
        balances + own +
            QStringLiteral(" AND Tp IN ('PRCD', 'OPBD') ORDER BY CASE Tp WHEN 'PRCD' THEN 0 ELSE 1 END, Dt ASC LIMIT 1"),
        h.iban, statement);
    addBalance(t, stmt, "PRCD", opening, accountCcy, camt053::isDate(h.bookgDt) ? h.bookgDt : today);
    platform::checkpoint();

    const Balance closing = readBalance(db,
                                        balances + own + QStringLiteral(" AND Tp = 'CLBD' ORDER BY Dt DESC LIMIT 1"),
                                        h.iban, statement);
    QString lastDay = today;
    if (!closing.found || !camt053::isDate(closing.dt)) {
        auto st = db.prepare(statement ? QStringLiteral("SELECT MAX(BookgDt) FROM Transactions NOT INDEXED"
                                                        " WHERE StmtIBAN = ? AND rowid >= ? AND rowid < ?")
                                       : QStringLiteral("SELECT MAX(BookgDt) FROM Transactions WHERE StmtIBAN = ?"));
        st.bind(1, h.iban);
        if (statement)
            st.bind(2, statement->firstTransaction).bind(3, statement->endTransaction);
        if (st.step() && camt053::isDate(st.text(0)))
            lastDay = st.text(0);
    }
    addBalance(t, stmt, "CLBD", closing, accountCcy, lastDay);
    platform::checkpoint();
}

// <BookgDt> or <ValDt>, left out when the row holds no date
void addDate(Tree& t, QDomNode entry, const char* name, const QString& date)
{
    if (camt053::isDate(date))
        t.add(t.add(entry, name), "Dt", date);
}

// <BkTxCd>: the stored domain, family and sub-family together, and the proprietary code
void addBankTxCode(Tree& t, QDomNode entry, const Statement& row)
{
    QDomElement code = t.add(entry, "BkTxCd");
    const QString domain = clean(col(row, "DomnCd"), 4);
    const QString family = clean(col(row, "FmlyCd"), 4);
    const QString subFamily = clean(col(row, "SubFmlyCd"), 4);
    if (!domain.isEmpty() && !family.isEmpty() && !subFamily.isEmpty()) {
        QDomElement domn = t.add(code, "Domn");
        t.add(domn, "Cd", domain);
        QDomElement fmly = t.add(domn, "Fmly");
        t.add(fmly, "Cd", family);
        t.add(fmly, "SubFmlyCd", subFamily);
    }
    const QString proprietary = clean(col(row, "PrtryCd"), 35);
    if (!proprietary.isEmpty()) {
        QDomElement prtry = t.add(code, "Prtry");
        t.add(prtry, "Cd", proprietary);
        t.optional(prtry, "Issr", clean(col(row, "PrtryIssr"), 35));
    }
}

// <DbtrAcct> or <CdtrAcct>, when the row names the party's account
void addPartyAccount(Tree& t, QDomNode parties, const char* name, const QString& account)
{
    if (!camt053::withoutForbidden(account).isEmpty())
        accountId(t, t.add(t.add(parties, name), "Id"), account);
}

// <PstlAdr>: the country and the stored address lines, as many as the schema takes
void addAddress(Tree& t, QDomNode party, const Statement& row)
{
    QDomElement adr = t.add(party, "PstlAdr");
    const QString country = col(row, "PartyCtry");
    const auto capital = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    if (country.size() == 2 && capital(country.at(0)) && capital(country.at(1)))
        t.add(adr, "Ctry", country);
    int lines = 0;
    for (const QString& part : col(row, "PartyAdress").split(QLatin1Char('|'))) {
        const QString line = clean(part, 70);
        if (line.isEmpty())
            continue;
        if (++lines > 7)
            break;
        t.add(adr, "AdrLine", line);
        platform::checkpoint();
    }
    dropIfEmpty(adr);
}

// <NtryDtls> of a detail row: references, its own amount, parties, agents, remittance
void addDetails(Tree& t, QDomNode entry, const Statement& row, double value, const QString& ccy)
{
    QDomElement tx = t.add(t.add(entry, "NtryDtls"), "TxDtls");
    QDomElement refs = t.add(tx, "Refs");
    t.optional(refs, "MsgId", clean(col(row, "RefsMsgId"), 35));
    t.optional(refs, "AcctSvcrRef", clean(col(row, "RefsAcctSvcrRef"), 35));
    t.optional(refs, "EndToEndId", clean(col(row, "RefsEndToEndId"), 35));
    dropIfEmpty(refs);
    amount(t, t.add(t.add(tx, "AmtDtls"), "TxAmt"), value, ccy);

    // Only the stored role picks the side; the party's bank is the agent of its side.
    const bool debtor = col(row, "PartyType") == QLatin1String("Dbtr");
    const QString partyBic = col(row, "PartyBIC");
    QDomElement parties = t.add(tx, "RltdPties");
    if (debtor) {
        QDomElement party = t.add(parties, "Dbtr");
        t.optional(party, "Nm", clean(col(row, "PartyNm"), 140));
        addAddress(t, party, row);
        dropIfEmpty(party);
        addPartyAccount(t, parties, "DbtrAcct", col(row, "PartyIBAN"));
        QDomElement ultimate = t.add(parties, "UltmtDbtr");
        t.optional(ultimate, "Nm", clean(col(row, "PartyUltmtNm"), 140));
        dropIfEmpty(ultimate);
    } else {
        QDomElement party = t.add(parties, "Cdtr");
        t.optional(party, "Nm", clean(col(row, "PartyNm"), 140));
        dropIfEmpty(party);
        addPartyAccount(t, parties, "CdtrAcct", col(row, "PartyIBAN"));
    }
    dropIfEmpty(parties);
    QDomElement agents = t.add(tx, "RltdAgts");
    const QString other = QLatin1String(kOtherAgentBic);
    institution(t, agents, "DbtrAgt", debtor ? partyBic : other);
    institution(t, agents, "CdtrAgt", debtor ? other : partyBic);
    dropIfEmpty(agents);
    QDomElement remittance = t.add(tx, "RmtInf");
    t.optional(remittance, "Ustrd", clean(col(row, "Ustrd"), 140));
    dropIfEmpty(remittance);
}

// <Ntry>: one a row, a detail row with its own amount
void addEntry(Tree& t, QDomNode stmt, const Statement& row, std::int64_t rowNumber)
{
    const bool detail = col(row, "Details") == QLatin1String("true");
    const double value = detail ? number(row, "AmtDtlsAmt", rowNumber) : number(row, "Amt", rowNumber);
    const QString ccy = currencyOr(col(row, "StmtCcy"), QStringLiteral("EUR"));
    QDomElement entry = t.add(stmt, "Ntry");
    amount(t, entry, value, ccy);
    t.add(entry, "CdtDbtInd", direction(col(row, "CdtDbtInd"), value));
    t.add(entry, "Sts", QStringLiteral("BOOK"));
    addDate(t, entry, "BookgDt", col(row, "BookgDt"));
    addDate(t, entry, "ValDt", col(row, "ValDt"));
    t.optional(entry, "AcctSvcrRef", clean(col(row, "RefsAcctSvcrRef"), 35));
    addBankTxCode(t, entry, row);
    if (detail)
        addDetails(t, entry, row, value, ccy);
    t.optional(entry, "AddtlNtryInf", clean(col(row, "AddtlNtryInf"), 500));
}

}  // namespace

void CAMTWRITER::maakbestand()
{
    if (DECLenFUNCT::fappDATA.isEmpty())
        return;
    std::unique_ptr<Database> db;
    try {
        db = std::make_unique<Database>(CAMTMT940::dataDatabasePath(), Database::Mode::ReadOnly);
    } catch (const platform::SqlError&) {
        return;  // no statement database: nothing is built
    }
    Tree t;
    const QDateTime now = camt053::clockNow();
    const QString stamp = camt053::creationDateTime(now);
    const Head head = readHead(*db);
    const QDomElement message = addGroupHeader(t, head, now, stamp);
    std::int64_t rowNumber = 0;
    std::vector<statements::Range> recorded;
    if (!statements::inExportOrder(*db, recorded)) {
        // Without the record the whole database is one statement.
        const QDomElement stmt = addStatementHead(t, message, head, now, stamp);
        addBalances(t, *db, stmt, head, now);
        auto rows = db->prepare(QStringLiteral("SELECT * FROM Transactions ORDER BY BookgDt, NTRYcount ASC"));
        while (rows.step()) {
            addEntry(t, stmt, rows, ++rowNumber);
            platform::checkpoint();
        }
        CAMTXML = t.doc;
        return;
    }
    auto rows = db->prepare(
        QStringLiteral("SELECT * FROM Transactions NOT INDEXED WHERE rowid >= ? AND rowid < ?"
                       " ORDER BY BookgDt, NTRYcount, rowid"));
    for (const statements::Range& statement : recorded) {
        const Head own = readHead(*db, &statement);
        const QDomElement stmt = addStatementHead(t, message, own, now, stamp);
        addBalances(t, *db, stmt, own, now, &statement);
        rows.reset();
        rows.bind(1, statement.firstTransaction).bind(2, statement.endTransaction);
        while (rows.step()) {
            addEntry(t, stmt, rows, ++rowNumber);
            platform::checkpoint();
        }
    }
    CAMTXML = t.doc;
}

namespace camttree {

QString amountText(double value)
{
    QString s = numbers::formatFixed(value, 2);
    const bool negative = s.startsWith(u'-');
    if (negative)
        s.remove(0, 1);
    const qsizetype point = s.indexOf(u'.');
    if (point >= 0 && point < 15)
        s.prepend(QString(15 - point, u'0'));
    return negative ? u'-' + s : s;
}

}  // namespace camttree
