// SPDX-License-Identifier: GPL-3.0-or-later
// The document-tree camt.053 builder: head, balances, entries and details of
// fixture databases, and the serialised tree against the camt.053.001.02
// schema for a database imported from each statement format.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <QDir>

#include "export/camt053/Camt053TestKit.h"
#include "export/tree/CAMTWRITER.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "support/TestSupport.h"

using namespace camt053test;

namespace {

// The second account of the fixtures. row() takes ids from an IBAN's first two letters, so rows of
// this account carry "MSG-DE" and "STMT-DE-…", and a head filled from the wrong account shows at
// once.
const QString kIbanB = QStringLiteral("DE89370400440532013000");

// Follows the path by taking the first child of each name. A missing step gives a null element,
// and searching below a null element gives null again, so a wrong path never fails by itself.
// Tests that need to prove absence ask the result for isNull().
QDomElement child(const QDomNode& parent, const char* path)
{
    QDomElement e = parent.toElement();
    for (const QString& name : QString::fromLatin1(path).split(u'/'))
        e = e.firstChildElement(name);
    return e;
}

// An absent element and an empty one both read as an empty string here.
QString text(const QDomNode& parent, const char* path) { return child(parent, path).text(); }

// Lists direct child elements in document order with repeats kept. Comparing with a full list
// therefore checks presence, absence and order at once, and the order matters because the schema
// defines sequences.
QStringList childNames(const QDomElement& e)
{
    QStringList names;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        names << c.tagName();
    return names;
}

// Collects direct children only, so a "Cd" or "Amt" deeper in the tree is not picked up. The
// elements are handles on the same document, not copies of it.
std::vector<QDomElement> all(const QDomElement& parent, const char* name)
{
    std::vector<QDomElement> out;
    for (QDomElement c = parent.firstChildElement(QLatin1String(name)); !c.isNull();
         c = c.nextSiblingElement(QLatin1String(name)))
        out.push_back(c);
    return out;
}

// Gives the first Stmt only. A test that expects several statements has to walk BkToCstmrStmt
// itself.
QDomElement statementOf(const CAMTWRITER& w) { return child(w.CAMTXML.documentElement(), "BkToCstmrStmt/Stmt"); }

// Builds with the fixed clock.
void build(CAMTWRITER& w, const std::function<QDateTime()>& clock = fixedMoment)
{
    // The clock is set through a free function and not on w, so it must be in place before
    // maakbestand() runs and is cleared afterwards for the next user.
    camt053::setClock(clock);
    w.maakbestand();
    camt053::setClock(nullptr);
}

// The tree written as the developer tool does passes the schema.
void expectValid(const qmtest::AppDataDir& dir)
{
    // writeTreeFile() gets only a target path and builds from the current database, not from a
    // CAMTWRITER the test may hold. The database must therefore still be in place when this is
    // called.
    camt053::setClock(fixedMoment);
    const QString target = dir.file(QStringLiteral("tree.xml"));
    const QString problem = camttree::writeTreeFile(target);
    camt053::setClock(nullptr);
    // An empty text means success. ASSERT_TRUE and GTEST_SKIP leave only this helper, so the
    // calling test goes on with its next statement.
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    bool skipped = false;
    const QString problems = schemaProblems(target, &skipped);
    if (skipped)
        GTEST_SKIP() << "xmllint or the camt.053.001.02 schema is not available";
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
}

// The tool's file says that there is nothing to export, and no file is written.
void expectNothingWritten(const qmtest::AppDataDir& dir)
{
    // Serves two situations that must give the same message: no database at all, and a database
    // whose Transactions table is empty.
    const QString target = dir.file(QStringLiteral("out.xml"));
    EXPECT_EQ(camttree::writeTreeFile(target), QString::fromUtf8(CAMTMT940::kNothingToExport));
    EXPECT_FALSE(QFileInfo::exists(target));
}

// Makes a whole, undetailed entry with equal booking and value dates; callers overwrite columns in
// the returned row. For kIbanA with seq "4" the ids become "STMT-NL-4" and "MSG-NL". Any IBAN
// other than kIbanA gets the second BIC.
TransactionRow row(const QString& iban, const char* seq, int ntry, const char* date, double amt, const char* ind)
{
    using namespace tx;
    // The qualified name selects the helper function; the plain name tx is also the namespace of
    // column names opened just above.
    return camt053test::tx({{StmtIBAN, iban},
                            {StmtElctrncSeqNb, QString::fromLatin1(seq)},
                            {StmtCcy, QStringLiteral("EUR")},
                            {StmtId, QStringLiteral("STMT-%1-%2").arg(iban.left(2), QString::fromLatin1(seq))},
                            {MsgId, QStringLiteral("MSG-") + iban.left(2)},
                            {StmtBIC, iban == kIbanA ? QStringLiteral("ABNANL2A") : QStringLiteral("COBADEFFXXX")},
                            {NTRYcount, ntry},
                            {BookgDt, QString::fromLatin1(date)},
                            {ValDt, QString::fromLatin1(date)},
                            {Amt, amt},
                            {CdtDbtInd, QString::fromLatin1(ind)},
                            {Details, QStringLiteral("false")},
                            {FileName, QStringLiteral("tree.xml")}});
}

// Two accounts; the earliest rows share a date, entry 3 of account A before entry 7 of B.
// Account B's balances are the earliest PRCD and the latest CLBD of the whole table.
void makeTwoAccounts()
{
    using namespace tx;
    std::vector<TransactionRow> rows;
    // Account B's row is stored first, so a builder that relied on insertion order would take its
    // head from B. Both rows share 2024-03-01, and entry number 3 before 7 must decide.
    rows.push_back(row(kIbanB, "9", 7, "2024-03-01", 1.0, "CRDT"));
    TransactionRow r = row(kIbanA, "4", 3, "2024-03-01", 100.0, "CRDT");
    // The angle brackets and ampersand must survive escaping, while character 1 is not allowed in
    // XML 1.0 at all and has to disappear.
    r[AddtlNtryInf] = QStringLiteral("Rente <Q1> & kosten") + QChar(1);
    r[RefsAcctSvcrRef] = QStringLiteral("SVC-1");
    r[DomnCd] = QStringLiteral("PMNT");
    r[FmlyCd] = QStringLiteral("RCDT");
    r[SubFmlyCd] = QStringLiteral("ESCT");
    r[PrtryCd] = QStringLiteral("N544");
    r[PrtryIssr] = QStringLiteral("ABNAMRO");
    // Details stays "false" on this row, so a filled party column alone must not produce an
    // NtryDtls block.
    r[PartyNm] = QStringLiteral("Filled but no detail");
    rows.push_back(r);

    // A batch of two details: the entry's Amt is the whole, each detail carries its own.
    const double own[2] = {25.0, 35.0};
    // Both rows share entry number 5 and the whole amount 60, which is 25 + 35. One names a debtor
    // with an IBAN, the other a creditor with an account number that is not one, so both account
    // forms are covered.
    for (int i = 0; i < 2; ++i) {
        r = row(kIbanA, "4", 5, "2024-03-02", 60.0, "DBIT");
        r[Details] = QStringLiteral("true");
        r[AmtDtlsAmt] = own[i];
        r[PartyType] = i == 0 ? QStringLiteral("Dbtr") : QStringLiteral("Cdtr");
        r[PartyNm] = QStringLiteral("Party %1").arg(i + 1);
        r[PartyIBAN] = i == 0 ? kIbanParty : kOtherAccount;
        // Lower case on purpose: the tree is expected to hold INGBNL2A.
        r[PartyBIC] = QStringLiteral("ingbnl2a");
        r[PartyCtry] = QStringLiteral("NL");
        // The double and the trailing bar leave empty parts between the separators. Only the two
        // filled parts may become address lines.
        r[PartyAdress] = QStringLiteral("Dorpsstraat 1||1234 AB Ergens|");
        r[PartyUltmtNm] = QStringLiteral("Ultimate");
        r[RefsEndToEndId] = QStringLiteral("E2E-%1").arg(i + 1);
        // Only the first detail has a message reference, so the second shows that an empty
        // reference leaves its element out.
        r[RefsMsgId] = i == 0 ? QStringLiteral("REFMSG") : QString();
        r[RefsAcctSvcrRef] = QString();
        // Longer than one Ustrd may be; the tree is expected to keep the first 140 characters.
        r[Ustrd] = QString(300, u'x');
        rows.push_back(r);
    }
    rows.push_back(row(kIbanB, "9", 6, "2024-03-05", 2.0, "DBIT"));
    // Each wanted balance has rivals. For account A the 500.00 PRCD must beat the later 999.00 of
    // statement 5 and the OPBD, which is older but has the wrong code. The 440.00 CLBD must beat
    // the 300.00 one of January.
    std::vector<BalanceRow> balances = {
        balance(kIbanA, QStringLiteral("4"), "PRCD", 500.0, "CRDT", QStringLiteral("2024-02-29")),
        balance(kIbanA, QStringLiteral("5"), "PRCD", 999.0, "CRDT", QStringLiteral("2024-03-10")),
        balance(kIbanA, QStringLiteral("4"), "OPBD", 111.0, "CRDT", QStringLiteral("2024-02-01")),
        balance(kIbanA, QStringLiteral("4"), "CLBD", 440.0, "CRDT", QStringLiteral("2024-03-02")),
        balance(kIbanA, QStringLiteral("3"), "CLBD", 300.0, "DBIT", QStringLiteral("2024-01-31")),
        balance(kIbanB, QStringLiteral("9"), "PRCD", 7.0, "CRDT", QStringLiteral("2023-12-31")),
        balance(kIbanB, QStringLiteral("9"), "CLBD", 6.0, "CRDT", QStringLiteral("2024-12-31")),
    };
    makeDatabase(rows, balances);
}

// Needs an AppDataDir declared earlier in the test, and stores the rows before building because
// the builder reads them from the database.
void buildTwoAccounts(CAMTWRITER& w)
{
    makeTwoAccounts();
    build(w);
}

TEST(CamtTree, AmountTexts)
{
    // The text has at least 15 digits before the point, padded with zeros, and two after it.
    // 1234567.891 rounds to .89 and 0.004 to zero. 123456789012345.5 just fills the width, and a
    // 16-digit amount makes the text one longer instead of losing a digit.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {12.5, "000000000000012.50"},
        {0, "000000000000000.00"},
        {1234567.891, "000000001234567.89"},
        {0.004, "000000000000000.00"},
        {123456789012345.5, "123456789012345.50"},
        {1234567890123456.0, "1234567890123456.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(camttree::amountText(c.value), QLatin1String(c.text)) << c.value;
}

// A missing database is no error for the builder: it returns without throwing and the document
// stays null. A database without its table does throw, as FailedBuildKeepsThePreviousDocument
// shows.
TEST(CamtTree, NoDatabaseLeavesNoDocument)
{
    qmtest::AppDataDir dir;
    CAMTWRITER w;
    EXPECT_TRUE(w.CAMTXML.isNull());
    build(w);
    EXPECT_TRUE(w.CAMTXML.isNull());
    expectNothingWritten(dir);
}

TEST(CamtTree, HeadComesFromTheEarliestRow)
{
    qmtest::AppDataDir dir;
    CAMTWRITER w;
    buildTwoAccounts(w);
    ASSERT_FALSE(w.CAMTXML.isNull());
    const QDomElement root = w.CAMTXML.documentElement();
    EXPECT_EQ(root.tagName(), QLatin1String("Document"));
    // The namespaces are plain attributes of the root; the tree keeps no attribute order.
    const struct {
        const char* name;
        const char* value;
    } attributes[] = {
        {"xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance"},
        {"xmlns:xsd", "http://www.w3.org/2001/XMLSchema"},
        {"xmlns", "urn:iso:std:iso:20022:tech:xsd:camt.053.001.02"},
        {"xsi:schemaLocation", "urn:iso:std:iso:20022:tech:xsd:camt.053.001.02 camt.053.001.02.xsd"},
    };
    // The count closes the gap the loop below leaves, since the loop would not notice an extra
    // attribute.
    EXPECT_EQ(root.attributes().count(), 4);
    for (const auto& a : attributes)
        EXPECT_EQ(root.attribute(QLatin1String(a.name)), QLatin1String(a.value)) << a.name;
    const QString xml = w.CAMTXML.toString();
    // The document itself holds no XML declaration.
    EXPECT_FALSE(xml.startsWith(QLatin1String("<?xml")));

    const QDomElement header = child(root, "BkToCstmrStmt/GrpHdr");
    EXPECT_EQ(childNames(header), QStringList({"MsgId", "CreDtTm", "MsgPgntn"}));
    // "MSG-NL" can only come from account A's row. Account B's row of the same date, stored first,
    // would give "MSG-DE".
    EXPECT_EQ(text(header, "MsgId"), QLatin1String("MSG-NL"));
    EXPECT_EQ(text(header, "CreDtTm"), QLatin1String("2025-01-07T09:05:03.000+01:00"));
    EXPECT_EQ(text(header, "MsgPgntn/PgNb"), QLatin1String("1"));
    EXPECT_EQ(text(header, "MsgPgntn/LastPgInd"), QLatin1String("true"));

    const QDomElement stmt = statementOf(w);
    // The rows of both accounts land in one statement, headed by the account of the earliest row.
    EXPECT_EQ(all(child(root, "BkToCstmrStmt"), "Stmt").size(), 1u);
    EXPECT_EQ(text(stmt, "Id"), QLatin1String("STMT-NL-4"));
    EXPECT_EQ(text(stmt, "ElctrncSeqNb"), QLatin1String("4"));
    // Header and statement must carry the same moment, so the comparison is between the two and
    // not with a literal.
    EXPECT_EQ(text(stmt, "CreDtTm"), text(header, "CreDtTm"));
    EXPECT_EQ(text(stmt, "Acct/Id/IBAN"), kIbanA);
    EXPECT_EQ(text(stmt, "Acct/Ccy"), QLatin1String("EUR"));
    EXPECT_EQ(text(stmt, "Acct/Svcr/FinInstnId/BIC"), QLatin1String("ABNANL2A"));

    // A second build replaces the document, with its own moment.
    build(w, [] { return QDateTime(QDate(2025, 7, 1), QTime(23, 59, 59)); });
    // A July moment is expected with +01:00 as well, so the offset in the text does not move with
    // summer time.
    EXPECT_EQ(text(w.CAMTXML.documentElement(), "BkToCstmrStmt/GrpHdr/CreDtTm"),
              QLatin1String("2025-07-01T23:59:59.000+01:00"));
}

TEST(CamtTree, BalancesBelongToTheHeadAccount)
{
    qmtest::AppDataDir dir;
    CAMTWRITER w;
    buildTwoAccounts(w);
    const std::vector<QDomElement> bals = all(statementOf(w), "Bal");
    // ASSERT and not EXPECT, because the loop below indexes both elements.
    ASSERT_EQ(bals.size(), 2u);
    const struct {
        const char* code;
        const char* amount;
        const char* ind;
        const char* date;
    } expected[] = {
        {"PRCD", "000000000000500.00", "CRDT", "2024-02-29"},  // earliest PRCD of A, not B's older one nor A's OPBD
        {"CLBD", "000000000000440.00", "CRDT", "2024-03-02"},  // latest CLBD of A, not B's later one
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].code);
        EXPECT_EQ(childNames(bals[i]), QStringList({"Tp", "Amt", "CdtDbtInd", "Dt"}));
        EXPECT_EQ(text(bals[i], "Tp/CdOrPrtry/Cd"), QLatin1String(expected[i].code));
        EXPECT_EQ(text(bals[i], "Amt"), QLatin1String(expected[i].amount));
        EXPECT_EQ(child(bals[i], "Amt").attribute(QStringLiteral("Ccy")), QLatin1String("EUR"));
        EXPECT_EQ(text(bals[i], "CdtDbtInd"), QLatin1String(expected[i].ind));
        EXPECT_EQ(text(bals[i], "Dt/Dt"), QLatin1String(expected[i].date));
    }
}

TEST(CamtTree, OpeningFallsBackToOpbdAndMissingBalancesStayValid)
{
    using namespace tx;
    // In the first case the earlier OPBD of 80.00 wins over the one of 70.00 and is written under
    // the code PRCD. In the second both balances are zero credits, dated by the first and the last
    // row: 2024-03-01 and 2024-03-03.
    const struct {
        const char* name;
        std::vector<BalanceRow> balances;
        const char* opening;
        const char* openingInd;
        const char* openingDate;
        const char* closing;
        const char* closingDate;
    } cases[] = {
        {"OPBD only",
         {balance(kIbanA, "1", "OPBD", 80.0, "DBIT", "2024-03-01"),
          balance(kIbanA, "1", "OPBD", 70.0, "DBIT", "2024-03-09"),
          balance(kIbanA, "1", "CLBD", 90.0, "CRDT", "2024-03-02")},
         "000000000000080.00",
         "DBIT",
         "2024-03-01",
         "000000000000090.00",
         "2024-03-02"},
        // camt.054 notifications carry no balance at all
        {"none", {}, "000000000000000.00", "CRDT", "2024-03-01", "000000000000000.00", "2024-03-03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case keeps the balances of the previous case out of this one.
        qmtest::AppDataDir dir;
        TransactionRow r = row(kIbanA, "1", 1, "2024-03-01", 5.0, "CRDT");
        // Lower case in the row, but USD is expected in the tree. The later row keeps EUR, so the
        // balances must follow the earliest row's currency.
        r[StmtCcy] = QStringLiteral("usd");
        TransactionRow later = row(kIbanA, "1", 2, "2024-03-03", 5.0, "CRDT");
        makeDatabase({r, later}, c.balances);
        CAMTWRITER w;
        build(w);
        const std::vector<QDomElement> bals = all(statementOf(w), "Bal");
        ASSERT_EQ(bals.size(), 2u);
        EXPECT_EQ(text(bals[0], "Tp/CdOrPrtry/Cd"), QLatin1String("PRCD"));
        EXPECT_EQ(text(bals[0], "Amt"), QLatin1String(c.opening));
        EXPECT_EQ(text(bals[0], "Dt/Dt"), QLatin1String(c.openingDate));
        EXPECT_EQ(text(bals[1], "Amt"), QLatin1String(c.closing));
        EXPECT_EQ(text(bals[1], "Dt/Dt"), QLatin1String(c.closingDate));
        EXPECT_EQ(text(bals[0], "CdtDbtInd"), QLatin1String(c.openingInd));
        // the account's currency where the balance rows carry none
        EXPECT_EQ(child(bals[0], "Amt").attribute(QStringLiteral("Ccy")), QLatin1String("USD"));
        EXPECT_EQ(child(all(statementOf(w), "Ntry")[0], "Amt").attribute(QStringLiteral("Ccy")), QLatin1String("USD"));
        expectValid(dir);
    }
}

TEST(CamtTree, OneEntryEveryRowInDateAndEntryOrder)
{
    qmtest::AppDataDir dir;
    CAMTWRITER w;
    buildTwoAccounts(w);
    const std::vector<QDomElement> entries = all(statementOf(w), "Ntry");
    ASSERT_EQ(entries.size(), 5u);
    // Date first, then entry number. The 100.00 of entry 3 precedes the 1.00 of entry 7 on the
    // same day, and entry 6 comes last because of its later date. The batch gives two entries of
    // 25.00 and 35.00, never one of 60.00.
    const char* amounts[] = {"000000000000100.00", "000000000000001.00", "000000000000025.00", "000000000000035.00",
                             "000000000000002.00"};
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(text(entries[i], "Amt"), QLatin1String(amounts[i])) << i;

    // A whole entry: no details, even with party columns filled.
    const QDomElement plain = entries[0];
    // The absence of NtryDtls from this list is the proof that the filled party name was ignored.
    EXPECT_EQ(childNames(plain),
              QStringList({"Amt", "CdtDbtInd", "Sts", "BookgDt", "ValDt", "AcctSvcrRef", "BkTxCd", "AddtlNtryInf"}));
    EXPECT_EQ(child(plain, "Amt").attribute(QStringLiteral("Ccy")), QLatin1String("EUR"));
    EXPECT_EQ(text(plain, "CdtDbtInd"), QLatin1String("CRDT"));
    EXPECT_EQ(text(plain, "Sts"), QLatin1String("BOOK"));
    EXPECT_EQ(text(plain, "BookgDt/Dt"), QLatin1String("2024-03-01"));
    EXPECT_EQ(text(plain, "ValDt/Dt"), QLatin1String("2024-03-01"));
    EXPECT_EQ(text(plain, "AcctSvcrRef"), QLatin1String("SVC-1"));
    EXPECT_EQ(text(plain, "BkTxCd/Domn/Cd"), QLatin1String("PMNT"));
    EXPECT_EQ(text(plain, "BkTxCd/Domn/Fmly/Cd"), QLatin1String("RCDT"));
    EXPECT_EQ(text(plain, "BkTxCd/Domn/Fmly/SubFmlyCd"), QLatin1String("ESCT"));
    EXPECT_EQ(text(plain, "BkTxCd/Prtry/Cd"), QLatin1String("N544"));
    EXPECT_EQ(text(plain, "BkTxCd/Prtry/Issr"), QLatin1String("ABNAMRO"));
    EXPECT_EQ(text(plain, "AddtlNtryInf"), QLatin1String("Rente <Q1> & kosten"));  // the control character dropped

    // Codes and references the row lacks are left out; the code block itself stays.
    const QDomElement bare = entries[4];
    // A missing BkTxCd would pass this check too, as it also has no children. The next check,
    // which lists BkTxCd among the names, proves that the block is there.
    EXPECT_TRUE(childNames(child(bare, "BkTxCd")).isEmpty());
    EXPECT_EQ(childNames(bare), QStringList({"Amt", "CdtDbtInd", "Sts", "BookgDt", "ValDt", "BkTxCd"}));
    EXPECT_EQ(text(bare, "CdtDbtInd"), QLatin1String("DBIT"));
}

TEST(CamtTree, DetailRowsCarryTheirOwnTransaction)
{
    qmtest::AppDataDir dir;
    CAMTWRITER w;
    buildTwoAccounts(w);
    const std::vector<QDomElement> entries = all(statementOf(w), "Ntry");
    ASSERT_EQ(entries.size(), 5u);

    // Entries 2 and 3 are the two rows of the batch, in the order they were stored.
    const QDomElement debtor = child(entries[2], "NtryDtls/TxDtls");
    EXPECT_EQ(childNames(child(entries[2], "NtryDtls")), QStringList({"TxDtls"}));
    EXPECT_EQ(childNames(debtor), QStringList({"Refs", "AmtDtls", "RltdPties", "RltdAgts", "RmtInf"}));
    // The empty service reference leaves no element, so only the two filled references appear.
    EXPECT_EQ(childNames(child(debtor, "Refs")), QStringList({"MsgId", "EndToEndId"}));
    EXPECT_EQ(text(debtor, "Refs/EndToEndId"), QLatin1String("E2E-1"));
    EXPECT_EQ(text(debtor, "AmtDtls/TxAmt/Amt"), QLatin1String("000000000000025.00"));
    EXPECT_EQ(child(debtor, "AmtDtls/TxAmt/Amt").attribute(QStringLiteral("Ccy")), QLatin1String("EUR"));
    EXPECT_EQ(childNames(child(debtor, "RltdPties")), QStringList({"Dbtr", "DbtrAcct", "UltmtDbtr"}));
    EXPECT_EQ(text(debtor, "RltdPties/Dbtr/Nm"), QLatin1String("Party 1"));
    EXPECT_EQ(text(debtor, "RltdPties/Dbtr/PstlAdr/Ctry"), QLatin1String("NL"));
    QStringList lines;
    for (const QDomElement& l : all(child(debtor, "RltdPties/Dbtr/PstlAdr"), "AdrLine"))
        lines << l.text();
    EXPECT_EQ(lines, QStringList({"Dorpsstraat 1", "1234 AB Ergens"}));
    EXPECT_EQ(text(debtor, "RltdPties/DbtrAcct/Id/IBAN"), kIbanParty);
    EXPECT_EQ(text(debtor, "RltdPties/UltmtDbtr/Nm"), QLatin1String("Ultimate"));
    EXPECT_EQ(text(debtor, "RltdAgts/DbtrAgt/FinInstnId/BIC"), QLatin1String("INGBNL2A"));
    // The party's bank stands on the debtor side and the account's own bank fills the other side.
    // For the creditor row further down the two change places.
    EXPECT_EQ(text(debtor, "RltdAgts/CdtrAgt/FinInstnId/BIC"), QLatin1String("ABNANL2A"));
    EXPECT_EQ(text(debtor, "RmtInf/Ustrd"), QString(140, u'x'));

    const QDomElement creditor = child(entries[3], "NtryDtls/TxDtls");
    EXPECT_EQ(childNames(child(creditor, "Refs")), QStringList({"EndToEndId"}));
    EXPECT_EQ(text(creditor, "AmtDtls/TxAmt/Amt"), QLatin1String("000000000000035.00"));
    // This row has an ultimate name, an address and a country too, yet a creditor is expected with
    // a name and account only.
    EXPECT_EQ(childNames(child(creditor, "RltdPties")), QStringList({"Cdtr", "CdtrAcct"}));
    EXPECT_EQ(childNames(child(creditor, "RltdPties/Cdtr")), QStringList({"Nm"}));
    // An account number that is not an IBAN goes under Othr, where the schema does not demand the
    // IBAN pattern.
    EXPECT_EQ(text(creditor, "RltdPties/CdtrAcct/Id/Othr/Id"), kOtherAccount);
    EXPECT_EQ(text(creditor, "RltdAgts/DbtrAgt/FinInstnId/BIC"), QLatin1String("ABNANL2A"));
    EXPECT_EQ(text(creditor, "RltdAgts/CdtrAgt/FinInstnId/BIC"), QLatin1String("INGBNL2A"));

    expectValid(dir);
}

TEST(CamtTree, TextsAtTheSchemaLimitsStayValid)
{
    using namespace tx;
    qmtest::AppDataDir dir;
    // Each value here breaks a schema rule or exceeds a length. The builder must shorten, replace
    // or leave out each one, depending on whether the schema allows the element to be absent.
    TransactionRow r = row(QStringLiteral("not an iban"), "12/1", 1, "2024-03-01", 1.0, "credit?");
    r[MsgId] = QString(50, u'm');
    r[StmtId] = QString();
    r[StmtBIC] = QStringLiteral("bank");
    r[StmtCcy] = QString();
    r[Details] = QStringLiteral("true");
    // Without a detail amount the entry is expected to show zero; the row's own Amt of 1.0 is not
    // used instead.
    r[AmtDtlsAmt] = QVariant();
    r[PartyType] = QStringLiteral("Dbtr");
    r[PartyCtry] = QStringLiteral("Nederland");
    // Nine parts, the last of them 90 characters long. The schema allows seven address lines, so
    // the eighth and ninth fall away.
    r[PartyAdress] = QStringLiteral("1|2|3|4|5|6|7|8|") + QString(90, u'a');
    // U+FFFF is not a legal XML character, and the name is also past the 140 characters allowed.
    r[PartyNm] = QString(200, u'n') + QChar(0xFFFF);
    r[PartyBIC] = QStringLiteral("geen bic");
    // Day first is not an ISO date. BookgDt is optional and is left out; the value date keeps its
    // valid text.
    r[BookgDt] = QStringLiteral("01-03-2024");
    r[DomnCd] = QStringLiteral("PMNT");  // without a family no domain is written
    r[AddtlNtryInf] = QString(600, u'i');
    makeDatabase({r});
    CAMTWRITER w;
    build(w);
    const QDomElement stmt = statementOf(w);
    EXPECT_EQ(text(w.CAMTXML.documentElement(), "BkToCstmrStmt/GrpHdr/MsgId"), QString(35, u'm'));
    // The row has no statement id but the schema requires one, so only a non-empty text is checked
    // and not a particular value.
    EXPECT_FALSE(text(stmt, "Id").isEmpty());
    // "12/1" is not a number as the schema wants it, and the element is optional.
    EXPECT_TRUE(child(stmt, "ElctrncSeqNb").isNull());
    EXPECT_EQ(text(stmt, "Acct/Id/Othr/Id"), QLatin1String("not an iban"));
    EXPECT_TRUE(child(stmt, "Acct/Ccy").isNull());
    EXPECT_TRUE(child(stmt, "Acct/Svcr").isNull());
    const QDomElement entry = child(stmt, "Ntry");
    EXPECT_EQ(text(entry, "Amt"), QLatin1String("000000000000000.00"));
    // The unknown indicator "credit?" is expected to become DBIT, since the element is mandatory
    // and accepts only two codes.
    EXPECT_EQ(text(entry, "CdtDbtInd"), QLatin1String("DBIT"));
    EXPECT_TRUE(child(entry, "BookgDt").isNull());
    EXPECT_TRUE(childNames(child(entry, "BkTxCd")).isEmpty());
    EXPECT_EQ(text(entry, "AddtlNtryInf").size(), 500);
    const QDomElement tx = child(entry, "NtryDtls/TxDtls");
    EXPECT_EQ(childNames(tx), QStringList({"AmtDtls", "RltdPties", "RltdAgts"}));
    EXPECT_EQ(text(tx, "RltdPties/Dbtr/Nm"), QString(140, u'n'));
    EXPECT_TRUE(child(tx, "RltdPties/Dbtr/PstlAdr/Ctry").isNull());
    EXPECT_EQ(all(child(tx, "RltdPties/Dbtr/PstlAdr"), "AdrLine").size(), 7u);
    // The agent on the party's side disappears with its invalid BIC, while the one on the
    // account's side stays although "bank" gave no Svcr above.
    EXPECT_EQ(childNames(child(tx, "RltdAgts")), QStringList({"CdtrAgt"}));

    expectValid(dir);
}

// Builder and tool differ here. The builder still makes a document with its two balances, while
// writeTreeFile() refuses to write a message without entries.
TEST(CamtTree, EmptyTableGivesBalancesWithoutEntries)
{
    qmtest::AppDataDir dir;
    makeDatabase({});
    CAMTWRITER w;
    build(w);
    ASSERT_FALSE(w.CAMTXML.isNull());
    EXPECT_EQ(all(statementOf(w), "Bal").size(), 2u);
    EXPECT_TRUE(all(statementOf(w), "Ntry").empty());
    expectNothingWritten(dir);
}

TEST(CamtTree, FailedBuildKeepsThePreviousDocument)
{
    qmtest::AppDataDir dir;
    CAMTWRITER w;
    buildTwoAccounts(w);
    ASSERT_FALSE(w.CAMTXML.isNull());
    {
        // The inner block closes this connection before the next build opens the database.
        platform::Database db(CAMTMT940::dataDatabasePath());
        db.exec(QStringLiteral("DROP TABLE Transactions"));
    }
    EXPECT_THROW(build(w), std::exception);
    // The old document must be whole, so the new tree may replace it only after everything has
    // been read.
    EXPECT_EQ(all(statementOf(w), "Ntry").size(), 5u);
    // The tool's file of an earlier run stays as it was.
    const QString target = dir.file(QStringLiteral("out.xml"));
    {
        // The block closes the file, which flushes the text to disk before the tool and readFile()
        // look at it.
        QFile earlier(target);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    // Where the builder throws, the tool returns the problem as text.
    EXPECT_FALSE(camttree::writeTreeFile(target).isEmpty());
    EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier"));
}

// One import run of a file through the converter's reader for its format.
void importFile(const QString& code, const QString& file)
{
    // The reader works through static members of CAMTMT940 that outlive conv. Each must be set
    // again before reading, or counters, IBANs and errors of the previous file would carry over
    // into this one. The tables are created first because the readers store into them.
    CAMTMT940class conv;
    conv.fDatabase = CAMTMT940::dataDatabasePath();
    conv.CreateDatabase();
    CAMTMT940::iNTRYcount = 0;
    CAMTMT940::iDETAILcount = 0;
    CAMTMT940::sIBANread.clear();
    CAMTMT940::sERROR.clear();
    CAMTMT940::fBankFiles = QStringList{file};
    CAMTMT940::iBANKfileCurrent = 1;
    CAMTMT940::sBANKtype = code;
    CAMTMT940::sBANKstatus = QStringLiteral("START");
    CAMTMT940::bBANKklaar = false;
    conv.fFile = file;
    // The codes match the formats table of the test below. Any code other than 20, 10 or 30 goes
    // to the OFX reader, which that table reaches with 11.
    if (code == QLatin1String("20"))
        conv.ReadMT940();
    else if (code == QLatin1String("10"))
        conv.ReadCAMT053();
    else if (code == QLatin1String("30"))
        conv.ReadCODA();
    else
        conv.ReadOFX10();
    // Let go of here because rowCount() and the builder open the same database themselves.
    CAMTMT940::DBbf.reset();
}

// Read-only, so counting cannot change what the builder will see next.
std::int64_t rowCount()
{
    platform::Database db(CAMTMT940::dataDatabasePath(), platform::Database::Mode::ReadOnly);
    auto st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM Transactions"));
    return st.step() ? st.integer(0) : 0;
}

TEST(CamtTree, ImportedDatabasesOfEveryFormatValidate)
{
    const QString fixtures = qmtest::fixturesDir();
    const struct {
        const char* format;
        const char* code;
        QString folder;
    } formats[] = {
        {"MT940", "20", fixtures.isEmpty() ? QString() : fixtures + QStringLiteral("/mt940")},
        {"camt", "10", fixtures.isEmpty() ? QString() : fixtures + QStringLiteral("/camt")},
        {"CODA", "30", fixtures.isEmpty() ? QString() : fixtures + QStringLiteral("/coda")},
        {"OFX", "11", qmtest::testData(QStringLiteral("export/tree/data"))},
    };
    int validated = 0;
    for (const auto& f : formats) {
        if (f.folder.isEmpty() || !QDir(f.folder).exists()) {
            std::printf("camt tree: no %s files here, skipped\n", f.format);
            continue;
        }
        int files = 0;
        for (const QString& file : qmtest::corpusFiles(f.folder)) {
            // The OFX run takes only .ofx files and the other runs take all but those. An .ofx
            // file in the MT940 folder gives false != true and is passed over, as is a .md file
            // anywhere.
            const bool ofx = QLatin1String(f.code) == QLatin1String("11");
            if (file.endsWith(QLatin1String(".md")) || ofx != file.endsWith(QLatin1String(".ofx")))
                continue;
            SCOPED_TRACE(QDir(f.folder).relativeFilePath(file).toStdString());
            // A new directory for each file, so that the count and the tree cover this import
            // alone.
            qmtest::AppDataDir dir;
            importFile(QLatin1String(f.code), file);
            const std::int64_t rows = rowCount();
            if (rows == 0)
                continue;  // nothing stored: no message to build
            CAMTWRITER w;
            build(w);
            // Every row once, over the file's statements.
            std::int64_t entries = 0;
            // An import may give more than one statement, so the entries of all are added up
            // before they are compared with the stored rows.
            for (const QDomElement& stmt : all(child(w.CAMTXML.documentElement(), "BkToCstmrStmt"), "Stmt"))
                entries += static_cast<std::int64_t>(all(stmt, "Ntry").size());
            EXPECT_EQ(entries, rows);
            expectValid(dir);
            ++files;
        }
        // A folder that exists but yields no usable file fails the test. Only an absent folder is
        // passed over.
        EXPECT_GT(files, 0) << f.format;
        validated += files;
        std::printf("camt tree: %d %s databases validated\n", files, f.format);
    }
    // With no input at all the test reports a skip, so that it does not count as a pass.
    if (validated == 0)
        GTEST_SKIP() << "no statement files available";
}

}  // namespace
