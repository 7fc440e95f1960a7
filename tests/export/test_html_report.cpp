// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "export/html/HtmlReport.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"
#include "store/StatementRows.h"
#include "support/TestSupport.h"

namespace {

using htmlreport::ReportRow;

// Statements of two accounts: one of three rows with a batch entry and a text
// that needs escaping, a second statement of the same account, one of another account.
void buildDatabase()
{
    // The tables have to exist before the inserter works on them, so CreateDatabase runs before
    // the file is opened for filling.
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    c.CreateDatabase();
    platform::Database db(c.fDatabase);
    StatementInserter ins(db);
    // amt is the amount of the whole entry and dtls that of one part of it; dtls is 0 where the
    // entry has no parts.
    struct R {
        const char *iban, *seq, *date, *cd, *details;
        double amt, dtls;
        const char *ustrd, *party;
    };
    // The two "true" rows are one batch entry of 100, repeated with its parts 30 and 70. The other
    // values reach edge cases: markup and quotes that need escaping, an amount with three
    // decimals, one that rounds to 0.00, and empty texts.
    const R rows[] = {
        {"NL01INGB0001234567", "1", "2023-01-31", "CRDT", "false", 10, 0, "Huur januari", "J. Jansen"},
        {"NL01INGB0001234567", "1", "2023-02-01", "DBIT", "true", 100, 30, "Batch & <co>", "\"Shop\""},
        {"NL01INGB0001234567", "1", "2023-02-01", "DBIT", "true", 100, 70, "Batch & <co>", "'Shop'"},
        {"NL01INGB0001234567", "2", "2023-02-02", "DBIT", "false", 1234567.891, 0, "", ""},
        {"0012345678", "7", "2023-03-01", "CRDT", "false", 0.004, 0, "x", ""},
    };
    for (const R& r : rows) {
        TransactionRow t;
        t[tx::StmtIBAN] = QString::fromUtf8(r.iban);
        t[tx::StmtElctrncSeqNb] = QString::fromUtf8(r.seq);
        t[tx::StmtCcy] = QStringLiteral("EUR");
        t[tx::BookgDt] = QString::fromUtf8(r.date);
        t[tx::ValDt] = QString::fromUtf8(r.date);
        t[tx::CdtDbtInd] = QString::fromUtf8(r.cd);
        t[tx::Details] = QString::fromUtf8(r.details);
        t[tx::Amt] = r.amt;
        t[tx::AmtDtlsAmt] = r.dtls;
        t[tx::Ustrd] = QString::fromUtf8(r.ustrd);
        // The same text as Ustrd, so the report has to show it once and not twice.
        t[tx::AddtlNtryInf] = QString::fromUtf8(r.ustrd);
        t[tx::PartyNm] = QString::fromUtf8(r.party);
        ins.insert(t);
    }
    // Only statement 1 of the first account gets a stored balance, so the report also has to cope
    // with statements that have none.
    BalanceRow b;
    b[bal::StmtIBAN] = QStringLiteral("NL01INGB0001234567");
    b[bal::StmtElctrncSeqNb] = QStringLiteral("1");
    b[bal::Tp] = QStringLiteral("PRCD");
    b[bal::Amt] = 1234.5;
    b[bal::CdtDbtInd] = QStringLiteral("DBIT");
    b[bal::Dt] = QStringLiteral("2023-01-31");
    ins.insert(b);
}

// Passes the target and takes the result through static members of CAMTMT940. The done flag is
// lowered first and must be up again when WriteHTML returns, after a failure too. sERROR is not
// cleared here, so a test that runs the report twice clears it in between, or it could read the
// first run's message.
QString runReport(const QString& target)
{
    CAMTMT940::fBankFiles = QStringList{target};
    CAMTMT940::bBANKklaar = false;
    CAMTMT940class().WriteHTML();
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    return CAMTMT940::sERROR.get();
}

TEST(HtmlReport, GoldenReport)
{
    qmtest::AppDataDir dir;
    buildDatabase();
    const QString target = dir.file(QStringLiteral("report.html"));
    EXPECT_EQ(runReport(target), QString());
    qmtest::expectGolden(qmtest::readFile(target), QStringLiteral("export/data/report.golden.html"));
    // Both counters go by database row: the two parts of the batch entry count separately, which
    // makes five.
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 5);
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 5);
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), QStringLiteral("TRAN"));
}

TEST(HtmlReport, ValidatesAgainstTheXhtmlDtd)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty() ||
        !QFile::exists(QStringLiteral("/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-xhtml11-20101123/xhtml11.dtd")))
        QM_SKIP_WITHOUT_TOOL("xmllint or the XHTML 1.1 DTD (w3c-sgml-lib) is not installed");
    qmtest::AppDataDir dir;
    buildDatabase();
    const QString target = dir.file(QStringLiteral("report.html"));
    // Fatal, since xmllint would otherwise fail on a missing or partial file and hide the report's
    // own error.
    ASSERT_EQ(runReport(target), QString());
    QProcess p;
    // With --nonet the DTD has to come from the local installation, which is why the test is
    // skipped when that file is absent.
    p.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--valid"), target});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

TEST(HtmlReport, HeadIsFixed)
{
    qmtest::AppDataDir dir;
    buildDatabase();
    const QString target = dir.file(QStringLiteral("report.html"));
    runReport(target);
    // Splitting at '\n' leaves the '\r' on each line, so the comparisons also fix the CRLF line
    // ends. Indexes start at 0: value(74) is the 75th line. value() gives an empty array past the
    // end, so a short file fails the check and does not crash the test.
    const QList<QByteArray> lines = qmtest::readFile(target).split('\n');
    EXPECT_EQ(lines.value(0), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r"));
    EXPECT_EQ(lines.value(5), QByteArray("\t<title>Bank statements</title>\r"));
    EXPECT_EQ(lines.value(37), QByteArray("\t\ttr:nth-child(odd) , .odd /* same */ {\r"));
    EXPECT_EQ(lines.value(74), QByteArray("</head>\r"));
    EXPECT_EQ(lines.value(75), QByteArray("<body>\r"));
}

TEST(HtmlReport, NothingToExportWritesNoFile)
{
    qmtest::AppDataDir dir;
    const QString target = dir.file(QStringLiteral("report.html"));
    // no database
    EXPECT_EQ(runReport(target), QString::fromUtf8(CAMTMT940::kNothingToExport));
    EXPECT_FALSE(QFile::exists(target));
    // a database without rows
    CAMTMT940::sERROR.clear();
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    c.CreateDatabase();
    // Tables without rows give the same message as no database at all, and again no file is made.
    EXPECT_EQ(runReport(target), QString::fromUtf8(CAMTMT940::kNothingToExport));
    EXPECT_FALSE(QFile::exists(target));
}

TEST(HtmlReport, AFailureKeepsTheEarlierFile)
{
    qmtest::AppDataDir dir;
    {
        // The table has one row, so there is something to export, but it lacks the other columns
        // that the report reads. The inner block closes the database before the report opens it.
        platform::Database db(CAMTMT940::dataDatabasePath(), platform::Database::Mode::ReadWriteCreate);
        db.exec(QStringLiteral("CREATE TABLE Transactions (StmtIBAN TEXT, Amt REAL)"));
        db.exec(QStringLiteral("INSERT INTO Transactions VALUES ('NL01', 1)"));
    }
    const QString target = dir.file(QStringLiteral("report.html"));
    qmtest::writeFile(target, "earlier report");
    const QString error = runReport(target);
    // Only the fixed start is compared; what follows depends on the cause.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Fout bij het schrijven van het HTML-rapport ")))
        << error.toStdString();
    EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier report"));
    // The two files are the database and the earlier report.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary file left
}

TEST(HtmlReport, DetailsText)
{
    // Fields are joined with one blank each, in the order of the struct, and the ends are trimmed.
    // ustrd is left out when it equals addtl: "same", "same", "P1" ends in "same P1". An empty
    // field in the middle keeps its blank, hence the two in "NL02  Huur". The type is char16_t so
    // that lone surrogates can be written, and "a\xd800" is split from "b" because b is a hex
    // digit.
    struct {
        const char16_t *iban, *nm, *addtl, *ustrd, *pmt, *expected;
    } cases[] = {
        {u"NL02", u"Jan", u"same", u"same", u"P1", u"NL02 Jan same P1"},
        {u"NL02", u"Jan", u"whole text", u"part", u"", u"NL02 Jan whole text part"},
        {u"", u"Jan", u"", u"", u"", u"Jan"},
        {u"NL02", u"", u"Huur", u"Huur", u"", u"NL02  Huur"},
        {u"", u"", u"", u"", u"", u""},
        {u"", u"A&B", u"", u"<x>\n", u"", u"A&amp;B  &lt;x&gt;&#xA;"},
        // Blanks at either end go, also those that a dropped character uncovers;
        // line ends stay as references.
        {u"\tNL02", u"", u"", u"", u"\u00a0\u0001", u"NL02"},
        {u"\u0002 ", u"\u2003", u"a\u000bb", u"", u"\r", u"ab  &#xD;"},
        {u"\n", u"", u"", u"", u"", u"&#xA;"},
        {u"", u"Caf\u00e9 \"Zo'n\"", u"x", u"y", u"", u"Caf\u00e9 &quot;Zo&apos;n&quot; x y"},
        // A pair of surrogates stays; a lone surrogate goes, also at the ends.
        {u"\xd83d\xde00",
         u"a\xd800"
         u"b",
         u"\xdc00", u"", u" \xd83d", u"\xd83d\xde00 ab"},
        {u"\xdc00 ", u"", u"", u"x", u"\xd83d\xde00", u"x \xd83d\xde00"},
    };
    for (const auto& c : cases) {
        ReportRow r;
        r.partyIban = QString::fromUtf16(c.iban);
        r.partyNm = QString::fromUtf16(c.nm);
        r.addtlNtryInf = QString::fromUtf16(c.addtl);
        r.ustrd = QString::fromUtf16(c.ustrd);
        r.pmtInfId = QString::fromUtf16(c.pmt);
        EXPECT_EQ(htmlreport::detailsText(r), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.expected).toStdString();
    }
}

TEST(HtmlReport, Amounts)
{
    // Two decimals, rounded, with the carry running into a new group: 999.999 becomes 1,000.00. A
    // negative value that rounds to zero loses its minus sign, so -0.001 gives 0.00.
    const std::pair<double, const char*> grouped[] = {{1234567.5, "1,234,567.50"},
                                                      {0.004, "0.00"},
                                                      {-1234.5, "-1,234.50"},
                                                      {999.999, "1,000.00"},
                                                      {12, "12.00"},
                                                      {-0.001, "0.00"},
                                                      {100, "100.00"},
                                                      {1000, "1,000.00"},
                                                      {-100000, "-100,000.00"},
                                                      {123.456, "123.46"},
                                                      {1e15, "1,000,000,000,000,000.00"}};
    for (const auto& [v, text] : grouped) {
        EXPECT_EQ(numbers::formatGrouped(v), QString::fromLatin1(text)) << v;
        // The letter follows the sign of the value before rounding, unlike the minus sign: -0.001
        // reads "0.00 D" and 0.004 reads "0.00 C".
        EXPECT_EQ(htmlreport::balanceText(v), QString::fromLatin1(text) + QLatin1String(v < 0 ? " D" : " C")) << v;
    }
    EXPECT_EQ(htmlreport::balanceText(-1234.5), QStringLiteral("-1,234.50 D"));
    // Zero counts as credit.
    EXPECT_EQ(htmlreport::balanceText(0), QStringLiteral("0.00 C"));
    EXPECT_EQ(htmlreport::balanceText(1234567.891), QStringLiteral("1,234,567.89 C"));
}

}  // namespace
