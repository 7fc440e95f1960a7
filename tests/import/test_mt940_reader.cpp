// SPDX-License-Identifier: GPL-3.0-or-later
// The MT940 reader on whole files: the rows it writes, the counters it leaves,
// and the reports of files it cannot read whole.
#include <gtest/gtest.h>

#include "Mt940TestSupport.h"
#include "import/mt940/Mt940Dialect.h"
#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "support/TestSupport.h"

using mt940test::rowIs;
using mt940test::tableRows;

namespace {

// Fixture files are named relative to import/data/mt940/, so a test gives just the file name, and
// that same name is what it expects back in the FileName column.
QString data(const char* name) { return qmtest::testData(QStringLiteral("import/data/mt940/") + QLatin1String(name)); }
// Reads a literal as Latin-1, one character per byte. The expected reports and cell values are
// plain ASCII, so the comparison does not depend on the encoding of this source.
QString L1(const char* s) { return QString::fromLatin1(s); }

// Builds one expected row of Balansen. The statement number is given once but fills two columns,
// StmtId and StmtElctrncSeqNb, because the reader is expected to store the same text in both.
// Amounts are given as text, such as "1000.0", the form in which a stored real comes back; the
// sign is not in the amount but in ind, CRDT or DBIT.
std::map<QString, QString> balance(const char* iban, const char* tp, const char* amt, const char* ind, const char* dt,
                                   const char* number, const char* file)
{
    return {{"StmtIBAN", iban},           {"Tp", tp},        {"Amt", amt},
            {"CdtDbtInd", ind},           {"Dt", dt},        {"StmtId", number},
            {"StmtElctrncSeqNb", number}, {"FileName", file}};
}

TEST(Mt940Reader, TwoFilesGiveTheExactRowsAndCountersRunOn)
{
    qmtest::AppDataDir dir;
    CAMTMT940::iBANKcurrent = 5;  // left by an earlier reader of the run: never set back
    // Both files go through one import, in this order, so whatever the reader carries from the
    // first file to the second shows in the counters and in the entry numbers below.
    mt940test::importFiles({data("ing_statements.sta"), data("rabobank_next_file.sta")});

    EXPECT_TRUE(CAMTMT940::sERROR.isEmpty()) << CAMTMT940::sERROR.get().toStdString();
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), L1("TRAN"));
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 8);  // the second file's last line index
    // The run adds four to the 5 set above, giving 9. A reader that began again at zero, for the
    // run or for the second file, would end lower.
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 9);
    // iNTRYcount counts the entries begun and iDETAILcount the ones stored. They are equal here
    // because no entry is lost: three in the first file and one in the second.
    EXPECT_EQ(CAMTMT940::iNTRYcount.load(), 4);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 4);
    // Four statements give three accounts: the first two statements belong to the same one, which
    // is listed once. The order is that of first appearance across both files.
    EXPECT_EQ(CAMTMT940::sIBANread,
              QStringList({L1("NL12BANK0123456789"), L1("NL34BANK0987654321"), L1("NL50RABO0123456789")}));

    const auto b = tableRows(QStringLiteral("Balansen"));
    // Four statements with an opening and a closing balance each make eight rows. The assertion
    // stops the test here if rows are missing, since the lines below index up to b[7].
    ASSERT_EQ(b.size(), 8u);
    const char* ing = "ing_statements.sta";
    EXPECT_TRUE(rowIs(b[0], balance("NL12BANK0123456789", "PRCD", "1000.0", "CRDT", "2014-02-19", "00001/001", ing)));
    // The closing amount follows from the two entries checked below: 1000.0 + 100.0 + 25.5 =
    // 1125.5.
    EXPECT_TRUE(rowIs(b[1], balance("NL12BANK0123456789", "CLBD", "1125.5", "CRDT", "2014-02-21", "00001/001", ing)));
    // The statement without movements keeps its closing balance.
    EXPECT_TRUE(rowIs(b[2], balance("NL12BANK0123456789", "PRCD", "1125.5", "CRDT", "2014-02-22", "00002/001", ing)));
    EXPECT_TRUE(rowIs(b[3], balance("NL12BANK0123456789", "CLBD", "1125.5", "CRDT", "2014-02-22", "00002/001", ing)));
    EXPECT_TRUE(rowIs(b[4], balance("NL34BANK0987654321", "PRCD", "50.0", "DBIT", "2014-02-23", "00003/001", ing)));
    // For an overdrawn account the amount stays positive and the indicator carries the sign: 50.0
    // debit with another 12.0 debit gives 62.0 debit.
    EXPECT_TRUE(rowIs(b[5], balance("NL34BANK0987654321", "CLBD", "62.0", "DBIT", "2014-02-24", "00003/001", ing)));
    const char* rabo = "rabobank_next_file.sta";
    EXPECT_TRUE(rowIs(b[6], balance("NL50RABO0123456789", "PRCD", "1000.0", "CRDT", "2014-01-01", "00001", rabo)));
    // This balance agrees with the single entry of the second file: 1000.0 - 10.0 = 990.0. The
    // statement number "00001" has no "/001" part, so it is stored as the file gives it.
    EXPECT_TRUE(rowIs(b[7], balance("NL50RABO0123456789", "CLBD", "990.0", "CRDT", "2014-01-02", "00001", rabo)));

    const auto t = tableRows(QStringLiteral("Transactions"));
    ASSERT_EQ(t.size(), 4u);
    // On this ING entry the free line "/TRCD/00100/" comes first in AddtlNtryInf, directly
    // followed by the ":86:" text, and it also yields PrtryCd. PartyType depends on the direction:
    // for money received the counterparty is the debtor, "Dbtr", while the debit in t[3] gives
    // "Cdtr". StmtCreDtTm belongs to the statement, so t[1] repeats 2014-02-20 although it is
    // booked a day later.
    EXPECT_TRUE(rowIs(t[0], {{"StmtId", "00001/001"},
                             {"StmtElctrncSeqNb", "00001/001"},
                             {"StmtCreDtTm", "2014-02-20"},
                             {"StmtIBAN", "NL12BANK0123456789"},
                             {"StmtCcy", "EUR"},
                             {"NTRYcount", "1"},
                             {"Amt", "100.0"},
                             {"CdtDbtInd", "CRDT"},
                             {"BookgDt", "2014-02-20"},
                             {"ValDt", "2014-02-20"},
                             {"AddtlNtryInf",
                              "/TRCD/00100/:86:/EREF/E1//CNTP/NL00TEST0000000001/TESTNL2A/"
                              "A. VOORBEELD/UTRECHT///REMI/USTD//Huur/"},
                             {"PrtryCd", "00100"},
                             {"PrtryIssr", "INGBNL2A"},
                             {"RefsEndToEndId", "E1"},
                             {"PartyType", "Dbtr"},
                             {"PartyNm", "A. VOORBEELD"},
                             {"PartyIBAN", "NL00TEST0000000001"},
                             {"PartyBIC", "TESTNL2A"},
                             {"PartyAdress", "UTRECHT"},
                             {"Ustrd", "Huur"},
                             {"Details", "false"},
                             {"FileName", ing}}));
    // "RD", the reversal of a debit, books money in.
    EXPECT_TRUE(rowIs(t[1], {{"StmtId", "00001/001"},
                             {"StmtElctrncSeqNb", "00001/001"},
                             {"StmtCreDtTm", "2014-02-20"},
                             {"StmtIBAN", "NL12BANK0123456789"},
                             {"StmtCcy", "EUR"},
                             {"NTRYcount", "2"},
                             {"Amt", "25.5"},
                             {"CdtDbtInd", "CRDT"},
                             {"BookgDt", "2014-02-21"},
                             {"ValDt", "2014-02-21"},
                             {"AddtlNtryInf", ":86:/TRCD/00200/"},
                             {"PrtryCd", "00200"},
                             {"PrtryIssr", "INGBNL2A"},
                             {"Details", "false"},
                             {"FileName", ing}}));
    // A statement line without detail lines; the next statement's header is its own.
    EXPECT_TRUE(rowIs(t[2], {{"StmtId", "00003/001"},
                             {"StmtElctrncSeqNb", "00003/001"},
                             {"StmtCreDtTm", "2014-02-23"},
                             {"StmtIBAN", "NL34BANK0987654321"},
                             {"StmtCcy", "EUR"},
                             {"NTRYcount", "3"},
                             {"Amt", "12.0"},
                             {"CdtDbtInd", "DBIT"},
                             {"BookgDt", "2014-02-24"},
                             {"ValDt", "2014-02-24"},
                             {"AddtlNtryInf", ""},
                             {"Details", "false"},
                             {"FileName", ing}}));
    // The second file's entry numbers run on; its free line is the counter-account.
    EXPECT_TRUE(rowIs(t[3], {{"StmtId", "00001"},
                             {"StmtElctrncSeqNb", "00001"},
                             {"StmtCreDtTm", "2014-01-02"},
                             {"StmtIBAN", "NL50RABO0123456789"},
                             {"StmtCcy", "EUR"},
                             {"NTRYcount", "4"},
                             {"Amt", "10.0"},
                             {"CdtDbtInd", "DBIT"},
                             {"BookgDt", "2014-01-02"},
                             {"ValDt", "2014-01-02"},
                             {"PartyIBAN", "NL93ABNA0617558213"},
                             {"AddtlNtryInf", ":86:/EREF/REF-1//ORDP//NAME/B. VOORBEELD/REMI/Contributie"},
                             {"RefsEndToEndId", "REF-1"},
                             {"PartyNm", "B. VOORBEELD"},
                             {"PartyType", "Cdtr"},
                             {"Ustrd", "Contributie "},
                             {"Details", "false"},
                             {"FileName", rabo}}));
    // The rows above are compared as text, and there a text "100.0" would look the same as a
    // number. The storage class is therefore asked of SQLite itself. With DISTINCT, one result row
    // means that the stored entries all share the same pair of types.
    const auto types = mt940test::rows(
        QStringLiteral("SELECT DISTINCT typeof(Amt), typeof(NTRYcount) FROM Transactions"));
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0][0].toString(), L1("real"));
    EXPECT_EQ(types[0][1].toString(), L1("integer"));
}

// One file a dialect: what its free line under the statement line becomes, and
// what the detail parser of the dialect makes of the ":86:" text.
TEST(Mt940Reader, EveryDialectReadsItsFreeLineAndDetails)
{
    // columns names just the cells that tell this dialect apart, not the whole row. The index in
    // the file name is that of the dialect, and the two are checked separately below: first the
    // detection, then what the import stores.
    struct Case {
        const char* file;
        int dialect;
        std::map<QString, QString> columns;
    } cases[] = {
        {"dialect_00.sta",
         mt940::kUnknown,
         {{"AddtlNtryInf", ":86:BETALING AAN WINKEL"}, {"Ustrd", ":86:BETALING AAN WINKEL"}}},
        {"dialect_01.sta",
         mt940::kAbnAmro,
         {{"PrtryCd", "SEPA OVERBOEKING"},
          {"PrtryIssr", "ABNANL2A"},
          {"PartyIBAN", "NL00TEST0000000002"},
          {"PartyNm", "C. VOORBEELD"},
          {"PartyType", "Cdtr"},
          {"Ustrd", "Huur "}}},
        {"dialect_02.sta",
         mt940::kIng,
         {{"AddtlNtryInf", "/TRCD/00100/:86:/EREF/E2//CNTP/NL00TEST0000000001/TESTNL2A/A. VOORBEELD/UTRECHT///"},
          {"PrtryCd", "00100"},
          {"RefsEndToEndId", "E2"},
          {"StmtCreDtTm", "2014-01-02"}}},
        {"dialect_03.sta",
         mt940::kDialect3,
         {{"AddtlNtryInf", ":86:BETALING AAN WINKEL"}, {"Ustrd", ":86:BETALING AAN WINKEL"}}},
        {"dialect_04.sta",
         mt940::kRabobank,
         {{"PartyIBAN", "NL93ABNA0617558213"},
          {"PartyNm", "B. VOORBEELD"},
          {"StmtCreDtTm", "2014-01-02"},
          {"Ustrd", "Contributie "}}},
        {"dialect_05.sta",
         mt940::kIngOld,
         {{"AddtlNtryInf", "/TRCD/00100/:86:/EREF/E5//CNTP/NL00TEST0000000001/TESTNL2A/A. VOORBEELD/UTRECHT///"},
          {"PrtryCd", "00100"},
          {"RefsEndToEndId", "E5"},
          {"StmtCreDtTm", ""}}},
        {"dialect_06.sta",
         mt940::kKnab,
         {{"AddtlNtryInf", ":86:REK: NL26ABNA0999999999/NAAM: BEDRIJF VOF"},
          {"Ustrd", "REK: NL26ABNA0999999999/NAAM: BEDRIJF VOF"}}},
        {"dialect_07.sta", mt940::kMollie, {{"PrtryCd", "iDEAL"}, {"PrtryIssr", "MOLLIE"}, {"PartyNm", "WINKEL BV"}}},
        {"dialect_08.sta",
         mt940::kVanLanschot,
         {{"PartyIBAN", "NL12XMPL345"},
          {"PartyBIC", "XMPLNL2A"},
          {"PartyNm", "VOORBEELD BV"},
          {"Ustrd", "FACTUUR 12"},
          {"RefsEndToEndId", "REF 77"}}},
        {"dialect_09.sta",
         mt940::kAsn,
         {{"PartyNm", "A. SAMPLE"},
          {"PartyIBAN", "NL00TEST0123456789"},
          {"Ustrd", "Invoice 17customer 47"},
          {"AddtlNtryInf", ":86:NL00TEST0123456789 A. SAMPLEInvoice 17customer 47"}}},
        {"dialect_10.sta",
         mt940::kTriodos,
         {{"StmtIBAN", "0390123456"},
          {"PartyBIC", "ZZZZNL2A"},
          {"PartyIBAN", "NL00TEST0123456789"},
          {"Ustrd", "A. SAMPLEInvoice 17customer 47"}}},
    };
    // Each file gets a fresh data directory, so the counts below, one transaction and two
    // balances, concern that file alone and do not add up over the loop.
    for (const auto& c : cases) {
        qmtest::AppDataDir dir;
        const QString file = data(c.file);
        // detectDialect decides on the first two lines of a file, so the raw text is split here
        // and handed over without going through the reader.
        const QStringList lines = QString::fromLatin1(qmtest::readFile(file)).split(QLatin1Char('\n'));
        // Both lines[0] and lines[1] are used next; a fixture with fewer lines must end the test
        // rather than be indexed past its end.
        ASSERT_GE(lines.size(), 2) << c.file;
        // Checking the detection on its own shows whether a wrong cell further down comes from the
        // wrong dialect being chosen or from the parser of the right one.
        EXPECT_EQ(mt940::detectDialect(lines[0], lines[1]), c.dialect) << c.file;
        mt940test::importFiles({file});
        EXPECT_TRUE(CAMTMT940::sERROR.isEmpty()) << c.file << ": " << CAMTMT940::sERROR.get().toStdString();
        const auto t = tableRows(QStringLiteral("Transactions"));
        ASSERT_EQ(t.size(), 1u) << c.file;
        // A NULL cell is turned into "<NULL>", so it cannot pass for an empty string. This matters
        // for dialect_05.sta, where StmtCreDtTm has to be present and empty. A column name that
        // the table lacks makes at() throw.
        for (const auto& [column, value] : c.columns)
            EXPECT_EQ(t[0].at(column).value_or(QStringLiteral("<NULL>")), value)
                << c.file << " " << column.toStdString();
        // The free line is no row of its own and, outside ING, no part of the detail text.
        EXPECT_FALSE(t[0].at(QStringLiteral("AddtlNtryInf"))->contains(QStringLiteral("FREE LINE"))) << c.file;
        // Each fixture holds one statement, so there is one opening and one closing balance,
        // whatever the dialect.
        EXPECT_EQ(tableRows(QStringLiteral("Balansen")).size(), 2u) << c.file;
    }
}

// Every entry of a statement line that banks write without a type code, or with a
// day that its month lacks, is stored with its amount and a calendar date, and
// every statement adds up.
void expectWholeStatements(const QString& what, std::size_t entries)
{
    // An import that reported something has not read the file whole, so the report is printed with
    // the name of the case to explain the failures that may follow.
    EXPECT_TRUE(CAMTMT940::sERROR.isEmpty()) << what << ": " << CAMTMT940::sERROR.get().toStdString();
    EXPECT_EQ(tableRows(QStringLiteral("Transactions")).size(), entries) << what;
    // Counts the rows that break a rule, so zero is the good result. Amounts must be real and
    // above zero, because the direction is in CdtDbtInd. SQLite's date() turns 2023-02-30 into
    // 2023-03-02 and gives NULL for text that is no date; IS NOT sees both as different from the
    // stored text, whereas with <> the NULL case would drop out of the count.
    const auto odd = mt940test::rows(
        QStringLiteral("SELECT count(*) FROM Transactions WHERE typeof(Amt) <> 'real' OR Amt <= 0 OR "
                       "date(BookgDt) IS NOT BookgDt OR date(ValDt) IS NOT ValDt"));
    EXPECT_EQ(odd[0][0].toLongLong(), 0) << what;
    const auto balances = qmtest::statementBalances(CAMTMT940::dataDatabasePath());
    // Without this check a database with no statements would pass, as the loop below would then
    // have nothing to test.
    EXPECT_FALSE(balances.empty()) << what;
    for (const auto& b : balances)
        EXPECT_TRUE(b.addsUp()) << what << " " << b.describe();
}

TEST(Mt940Reader, BankReferenceStraightAfterTheAmountAndThirtyDayMonthsAreRead)
{
    // The expected cells are QVariants rather than text, so amounts are compared as numbers: 100.5
    // here is a double and not the string "100.5". Both lists are in the order in which the rows
    // were inserted.
    struct Case {
        const char* file;
        std::vector<std::vector<QVariant>> rows;  // BookgDt, ValDt, Amt, CdtDbtInd
        std::vector<std::vector<QVariant>> closings;
    } cases[] = {
        {"bank_reference_after_amount.sta",
         {{"2024-01-30", "2024-01-30", 2500.0, "CRDT"},
          {"2024-01-30", "2024-01-30", 100.5, "DBIT"},
          {"2024-01-31", "2024-01-31", 20.0, "CRDT"},
          {"2024-01-31", "2024-01-31", 5.25, "DBIT"},
          {"2024-02-01", "2024-02-01", 14.25, "DBIT"},
          {"2024-02-01", "2024-02-01", 0.75, "CRDT"},
          {"2024-02-02", "2024-02-02", 400.0, "DBIT"},
          {"2024-02-02", "2024-02-02", 1.0, "CRDT"}},
         {{"2024-01-31"}, {"2024-02-02"}}},
        {"thirty_day_months.sta",
         {{"2023-02-27", "2023-02-27", 10.0, "DBIT"},
          {"2023-02-28", "2023-03-01", 12.4, "DBIT"},
          {"2023-02-28", "2023-02-28", 1.15, "CRDT"}},
         {{"2023-02-28"}}},  // the closing balance of 30 February as well
    };
    for (const auto& c : cases) {
        qmtest::AppDataDir dir;
        mt940test::importFiles({data(c.file)});
        // The number of expected rows doubles as the number of entries, so a missing or extra
        // entry is reported by count before the cells are compared.
        expectWholeStatements(L1(c.file), c.rows.size());
        // Sorting on rowid gives the rows in the order of insertion, which is the order of the
        // file. Several entries share a date, so sorting on the date would leave their order open.
        EXPECT_EQ(mt940test::rows(QStringLiteral("SELECT BookgDt, ValDt, Amt, CdtDbtInd FROM Transactions "
                                                 "ORDER BY rowid")),
                  c.rows)
            << c.file;
        // Balances carry dates too, and a day that the month lacks must be brought back in the
        // same way as for an entry: 30 February 2023 is expected as 2023-02-28.
        EXPECT_EQ(mt940test::rows(QStringLiteral("SELECT Dt FROM Balansen WHERE Tp = 'CLBD' ORDER BY rowid")),
                  c.closings)
            << c.file;
    }
}

// Each bank's dialect reads both shapes through the same statement line.
TEST(Mt940Reader, EveryDialectReadsBothBankShapesOfTheStatementLine)
{
    // The statement line that the fixtures dialect_00 to dialect_10 have in common, byte for byte.
    // It serves as the search text for the replacement below, so a change to it in a fixture has
    // to be made here as well.
    const QByteArray line = ":61:1401020102D10,00NTRFNONREF";
    // Each shape goes with the BookgDt, ValDt and Amt it must give. The first has a bank reference
    // directly after the amount and no type code. In the second, 140230 becomes 2014-02-28 in
    // BookgDt and 0301 gives 2014-03-01 in ValDt. All three keep a debit of 10.00, so the balances
    // of the fixture still add up after the replacement.
    const std::pair<QByteArray, std::vector<QVariant>> shapes[] = {
        {":61:1401020102DN10,00//778899001122", {"2014-01-02", "2014-01-02", 10.0}},
        {":61:1402300301DR10,00N024NONREF", {"2014-02-28", "2014-03-01", 10.0}},
        {":61:1401020102D 10,00NTRFNONREF", {"2014-01-02", "2014-01-02", 10.0}},  // a blank for the funds code
    };
    for (int d = 0; d <= 10; ++d) {
        // The number is padded to two digits with a zero, so 7 gives dialect_07.sta and 10 gives
        // dialect_10.sta.
        const QString name = QStringLiteral("dialect_%1.sta").arg(d, 2, 10, QLatin1Char('0'));
        const QByteArray original = qmtest::readFile(data(name.toLatin1().constData()));
        // replace() does nothing when the text is not found. The test would then read the
        // unchanged fixture three times and say nothing about the new shapes.
        ASSERT_TRUE(original.contains(line)) << name;
        for (const auto& [shape, row] : shapes) {
            qmtest::AppDataDir dir;
            const QString file = dir.file(name);
            // The replacement is made in a copy, because replace() changes the array it is called
            // on and the original is needed again for the next shape. The rest of the fixture,
            // including the header lines that decide the dialect, stays as it was.
            qmtest::writeFile(file, QByteArray(original).replace(line, shape));
            mt940test::importFiles({file});
            // One entry is expected, and its statement must add up; an amount misread because of
            // the letter or blank after the debit mark would show here as well as in the row
            // below.
            expectWholeStatements(name + QLatin1Char(' ') + QLatin1String(shape), 1);
            EXPECT_EQ(mt940test::rows(QStringLiteral("SELECT BookgDt, ValDt, Amt FROM Transactions")),
                      (std::vector<std::vector<QVariant>>{row}))
                << name << " " << shape.constData();
        }
    }
}

// The whole rows of the old ING header form and of ASN, whose free lines start
// the detail text and give the counterparty's name.
TEST(Mt940Reader, FreeLinesOfIngOldAndAsnGiveTheExactRows)
{
    // The cells that both fixtures share. StmtCreDtTm is listed as an empty string, which is an
    // expectation of its own: these headers yield no date, yet the cell is not left out.
    const std::map<QString, QString> common = {{"StmtId", "00001/001"}, {"StmtElctrncSeqNb", "00001/001"},
                                               {"StmtCreDtTm", ""},     {"StmtCcy", "EUR"},
                                               {"NTRYcount", "1"},      {"Amt", "10.0"},
                                               {"CdtDbtInd", "DBIT"},   {"BookgDt", "2014-01-02"},
                                               {"ValDt", "2014-01-02"}, {"Details", "false"}};
    struct Case {
        const char* file;
        std::map<QString, QString> columns;
    } cases[] = {
        {"dialect_05.sta",
         {{"StmtIBAN", "0001234567"},
          {"AddtlNtryInf", "/TRCD/00100/:86:/EREF/E5//CNTP/NL00TEST0000000001/TESTNL2A/A. VOORBEELD/UTRECHT///"},
          {"PrtryCd", "00100"},
          {"PrtryIssr", "INGBNL2A"},
          {"RefsEndToEndId", "E5"},
          {"PartyIBAN", "NL00TEST0000000001"},
          {"PartyBIC", "TESTNL2A"},
          {"PartyNm", "A. VOORBEELD"},
          {"PartyAdress", "UTRECHT"},
          {"PartyType", "Cdtr"}}},
        {"dialect_09.sta",
         {{"StmtIBAN", "NL12ASNB0123456789"},
          {"PartyNm", "A. SAMPLE"},
          {"PartyIBAN", "NL00TEST0123456789"},
          {"Ustrd", "Invoice 17customer 47"},
          {"AddtlNtryInf", ":86:NL00TEST0123456789 A. SAMPLEInvoice 17customer 47"}}},
    };
    for (const auto& c : cases) {
        qmtest::AppDataDir dir;
        mt940test::importFiles({data(c.file)});
        auto expected = common;
        // insert() leaves a key that is already in the map as it is. A column listed both in
        // common and in a case would therefore keep the common value, so a case may only add
        // columns.
        expected.insert(c.columns.begin(), c.columns.end());
        // FileName is the name without its directory, although the import was given the full path.
        expected[QStringLiteral("FileName")] = QLatin1String(c.file);
        const auto t = tableRows(QStringLiteral("Transactions"));
        ASSERT_EQ(t.size(), 1u) << c.file;
        EXPECT_TRUE(rowIs(t[0], expected)) << c.file;
    }
}

TEST(Mt940Reader, FileThatBreaksOffAfterAStatementLineKeepsWhatWasRead)
{
    qmtest::AppDataDir dir;
    const QString file = dir.file(QStringLiteral("broken.sta"));
    qmtest::writeFile(file,
                      "{1:F01INGBNL2ABXXX0000000000}\n:20:P230102000000001\n:25:NL12BANK0123456789EUR\n"
                      ":28C:00001/001\n:60F:C230101EUR100,00\n:61:2301020102C5,00NTRFNONREF\n:86:/EREF/OK1\n"
                      ":61:230103D12,00NMSCNONREF\n:86:/EREF/CUT\n");
    // A report that is already there must survive: the new one is added after it, divided by a
    // blank line, 87 dashes and another blank line.
    CAMTMT940::sERROR = QStringLiteral("earlier report");
    mt940test::importFiles({file});
    // The report gives the last line read, 9 of 9, then the date and amount of the unfinished
    // entry and its ":61:" and ":86:" lines as they stand in the file. The amount is shown with a
    // point, 12.00, where the file has a comma.
    EXPECT_EQ(CAMTMT940::sERROR.get(),
              L1("earlier report\n\n") + QString(87, QLatin1Char('-')) +
                  L1("\n\nEr is een fout opgetreden bij regel 9 van totaal 9 regels. Dit betreft transactie met datum "
                     ": 2023-01-03 en met bedrag : 12.00 en in bestand: broken.sta\n\n:61:230103D12,00NMSCNONREF\n\n"
                     ":86:/EREF/CUT"));
    // The flag means that the run has ended, not that it went well; it is also set after a report.
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    const auto t = tableRows(QStringLiteral("Transactions"));
    // The first entry was complete when the file broke off, so it stays stored; the unfinished one
    // leaves no row.
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].at(QStringLiteral("RefsEndToEndId")), L1("OK1"));
    // Only the opening balance is there, as the file ends before its closing balance.
    EXPECT_EQ(tableRows(QStringLiteral("Balansen")).size(), 1u);
    // The two counters part here: two entries were begun, and one was stored.
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 1);
    EXPECT_EQ(CAMTMT940::iNTRYcount.load(), 2);
}

TEST(Mt940Reader, EntryThatCannotBeCompletedIsReportedAndReadingGoesOn)
{
    qmtest::AppDataDir dir;
    const QString file = dir.file(QStringLiteral("gap.sta"));
    // The first statement breaks off: its last entry is followed by the next statement's header.
    qmtest::writeFile(file,
                      ":20:A\n:25:111\n:28C:1\n:60F:C230101EUR100,00\n:61:230102C5,00NTRF\n:86:EERSTE\n"
                      ":61:230103D7,00NTRF\n:86:TWEEDE\n:25:222\n:28C:2\n:60F:C230101EUR10,00\n"
                      ":61:230104C1,00NTRF\n:62F:C230104EUR11,00\n");
    mt940test::importFiles({file});
    // The line number is 9, where the reader found that the entry could not be completed, and not
    // 7, where the entry begins. The quoted lines are those of the entry itself.
    EXPECT_EQ(CAMTMT940::sERROR.get(),
              L1("Er is een fout opgetreden bij regel 9 van totaal 13 regels. Dit betreft transactie met datum : "
                 "2023-01-03 en met bedrag : 7.00 en in bestand: gap.sta\n\n:61:230103D7,00NTRF\n\n:86:TWEEDE"));
    const auto t = tableRows(QStringLiteral("Transactions"));
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].at(QStringLiteral("StmtIBAN")), L1("111"));
    // Account and number come from the second header. If the reader kept the state of the broken
    // statement, this entry would be booked on account 111.
    EXPECT_EQ(t[1].at(QStringLiteral("StmtIBAN")), L1("222"));
    EXPECT_EQ(t[1].at(QStringLiteral("StmtId")), L1("2"));
    // The entry that was given up has used number 2, so the next one is stored as 3. Entry numbers
    // may have gaps and cannot be used to count the rows.
    EXPECT_EQ(t[1].at(QStringLiteral("NTRYcount")), L1("3"));
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 2);
}

// A field the reader does not read (":NS:" of German banks and the like) ends no entry
// and adds nothing to its details; only an entry that cannot be completed is reported.
TEST(Mt940Reader, FieldsTheReaderDoesNotReadLeaveTheEntryWhole)
{
    // A complete statement header of four lines; each case adds the entries. The account and the
    // number are the same everywhere, so the cases differ only in where the field that is not read
    // stands.
    const QByteArray head = ":20:A\n:25:111\n:28C:1\n:60F:C230101EUR100,00\n";
    // In the first case ":NS:22WINKEL" is followed by "23DORP", a line without a tag. It belongs
    // to the skipped field, so it must not be added to ":86:EERSTE" either. In the last case the
    // skipped field is the end of the file: it does not complete the entry, so nothing is stored
    // and a report follows.
    struct Case {
        const char* what;
        QByteArray body;
        QStringList details;  // AddtlNtryInf of the stored rows
        bool reported;
    } cases[] = {
        {"after the details",
         ":61:230102C5,00NTRF\n:86:EERSTE\n:NS:22WINKEL\n23DORP\n:61:230103D7,00NTRF\n"
         ":86:TWEEDE\n:NS:22X\n:62F:C230104EUR98,00\n",
         {":86:EERSTE", ":86:TWEEDE"},
         false},
        {"before the details",
         ":61:230102C5,00NTRF\n:NS:22WINKEL\n:86:EERSTE\n:62F:C230104EUR105,00\n",
         {":86:EERSTE"},
         false},
        {"without details",
         ":61:230102C5,00NTRF\n:34F:EUR5,\n:61:230103D7,00NTRF\n:62F:C230104EUR98,00\n",
         {"", ""},
         false},
        {"at the end of the file", ":61:230102C5,00NTRF\n:86:EERSTE\n:NS:22WINKEL\n", {}, true},
    };
    for (const Case& c : cases) {
        qmtest::AppDataDir dir;
        const QString file = dir.file(QStringLiteral("ns.sta"));
        qmtest::writeFile(file, head + c.body);
        mt940test::importFiles({file});
        EXPECT_EQ(!CAMTMT940::sERROR.isEmpty(), c.reported) << c.what << ": " << CAMTMT940::sERROR.get().toStdString();
        // Collects the detail text of the stored rows in order. A NULL would come out as "NULL",
        // so the case without details really requires an empty string, and the length of the list
        // checks the number of rows at the same time.
        QStringList details;
        for (const auto& row : tableRows(QStringLiteral("Transactions")))
            details << row.at(QStringLiteral("AddtlNtryInf")).value_or(QStringLiteral("NULL"));
        EXPECT_EQ(details, c.details) << c.what;
    }
}

// A blank between the account and its currency code leaves one account, not two.
TEST(Mt940Reader, AccountWithABlankBeforeItsCurrencyIsOneAccount)
{
    qmtest::AppDataDir dir;
    const QString file = dir.file(QStringLiteral("blank.sta"));
    // The same account twice, first with a blank before EUR and then without. The second statement
    // opens with the closing balance of the first, 105.00, as happens when both belong to one
    // account.
    qmtest::writeFile(file,
                      ":940:\n:20:940S230102\n:25:NL84RABO0121212121 EUR\n:28C:1\n:60F:C230101EUR100,00\n"
                      ":61:230102C5,00N127NONREF\n:62F:C230102EUR105,00\n"
                      ":20:940S230103\n:25:NL84RABO0121212121EUR\n:28C:2\n:60F:C230102EUR105,00\n"
                      ":61:230103D5,00N035NONREF\n:62F:C230103EUR100,00\n");
    mt940test::importFiles({file});
    EXPECT_TRUE(CAMTMT940::sERROR.isEmpty()) << CAMTMT940::sERROR.get().toStdString();
    // The list holds the account once, without blank or currency code. Two spellings would give
    // two items here.
    EXPECT_EQ(CAMTMT940::sIBANread, QStringList{L1("NL84RABO0121212121")});
    // UNION drops duplicates, within each table and between the two. One row therefore means that
    // transactions and balances use the same spelling, so that they can be matched on StmtIBAN.
    EXPECT_EQ(mt940test::rows(QStringLiteral("SELECT DISTINCT StmtIBAN FROM Transactions UNION "
                                             "SELECT DISTINCT StmtIBAN FROM Balansen"))
                  .size(),
              1u);
    EXPECT_EQ(tableRows(QStringLiteral("Balansen"))[0].at(QStringLiteral("StmtIBAN")), L1("NL84RABO0121212121"));
}

// An amount that begins with its decimal comma is that fraction, in a balance as in a
// statement line, so the statements still add up.
TEST(Mt940Reader, AmountsThatBeginWithTheDecimalCommaAreStored)
{
    qmtest::AppDataDir dir;
    const QString file = dir.file(QStringLiteral("fraction.sta"));
    // The amounts are chosen to add up: 0.75 - 0.50 - 0.50 + 50.00 = 49.75, and then 49.75 - 49.70
    // = 0.05. Between them the entries have the comma right after the mark, once with a type code
    // and once with "//", and a blank before an ordinary amount. The second statement uses ":60M:"
    // and ":62M:", which must be stored like ":60F:" and ":62F:".
    qmtest::writeFile(file,
                      ":20:A\n:25:111\n:28C:1\n:60F:C240101EUR,75\n"
                      ":61:240102D,50NTRFNONREF\n:86:EEN\n:61:240102D,50//X\n:86:TWEE\n"
                      ":61:240103C 50,00NTRF\n:86:DRIE\n:62F:C240103EUR49,75\n"
                      ":20:B\n:25:111\n:28C:2\n:60M:C240103EUR49,75\n"
                      ":61:240104D49,70NTRF\n:86:VIER\n:62M:C240104EUR,05\n");
    mt940test::importFiles({file});
    // The sums are tested as well as the cells, since an amount of ",50" read as 50 or as 0 would
    // break the balance of the statement.
    expectWholeStatements(QStringLiteral("fraction.sta"), 4);
    EXPECT_EQ(mt940test::rows(QStringLiteral("SELECT Tp, Dt, Amt, CdtDbtInd FROM Balansen ORDER BY rowid")),
              (std::vector<std::vector<QVariant>>{{"PRCD", "2024-01-01", 0.75, "CRDT"},
                                                  {"CLBD", "2024-01-03", 49.75, "CRDT"},
                                                  {"PRCD", "2024-01-03", 49.75, "CRDT"},
                                                  {"CLBD", "2024-01-04", 0.05, "CRDT"}}));
    EXPECT_EQ(mt940test::rows(QStringLiteral("SELECT BookgDt, Amt, CdtDbtInd FROM Transactions ORDER BY rowid")),
              (std::vector<std::vector<QVariant>>{{"2024-01-02", 0.5, "DBIT"},
                                                  {"2024-01-02", 0.5, "DBIT"},
                                                  {"2024-01-03", 50.0, "CRDT"},
                                                  {"2024-01-04", 49.7, "DBIT"}}));
}

// An amount or date that cannot be read is reported where it stands and not stored;
// the rest of the file is read on.
TEST(Mt940Reader, ValuesThatCannotBeReadAreReportedNotStored)
{
    const QByteArray head = ":20:A\n:25:111\n:28C:1\n";
    // An entry that can be read, placed beside the bad one. It debits 7.00, so the closing balance
    // of 93.00 fits an opening balance of 100.00 without the bad entry, and its row proves that
    // the rest of the file was still read.
    const QByteArray good = ":61:230103D7,00NTRF\n:86:GOED\n";
    // A bad entry costs a transaction and leaves both balances; a bad balance costs just itself.
    // With ":60F:C230101EURX" the entry after it is still stored, and so is the closing balance,
    // which makes one of each. The file cut after its opening balance keeps that balance but is
    // reported, because its statement has no end.
    struct Case {
        const char* what;
        QByteArray body;  // from line 4 on
        int reportLine;
        std::size_t transactions;
        std::size_t balances;
    } cases[] = {
        {"letters for an amount",
         ":60F:C230101EUR100,00\n:61:230102CABCNTRF\n:86:X\n" + good + ":62F:C230104EUR93,00\n", 5, 1, 2},
        {"no amount", ":60F:C230101EUR100,00\n:61:230102CNTRF\n" + good + ":62F:C230104EUR93,00\n", 5, 1, 2},
        {"an exponent", ":60F:C230101EUR100,00\n:61:230102C1e308NTRF\n" + good + ":62F:C230104EUR93,00\n", 5, 1, 2},
        {"too many digits",
         ":60F:C230101EUR100,00\n:61:230102C1234567890123456789012345678901234567890,00NTRF\n" + good +
             ":62F:C230104EUR93,00\n",
         5, 1, 2},
        // Right after the mark: a comma with no digit, or a sign.
        {"a decimal comma alone", ":60F:C230101EUR100,00\n:61:230102D,NTRFNONREF\n" + good + ":62F:C230104EUR93,00\n",
         5, 1, 2},
        {"a sign before the amount", ":60F:C230101EUR100,00\n:61:230102D-5,00NTRF\n" + good + ":62F:C230104EUR93,00\n",
         5, 1, 2},
        {"no calendar date", ":60F:C230101EUR100,00\n:61:991399C5,00NTRF\n" + good + ":62F:C230104EUR93,00\n", 5, 1, 2},
        {"32 January", ":60F:C230101EUR100,00\n" + good + ":61:2301320132C5,00NTRF\n:62F:C230104EUR93,00\n", 7, 1, 2},
        {"opening balance", ":60F:C230101EURX\n" + good + ":62F:C230104EUR93,00\n", 4, 1, 1},
        {"closing balance date", ":60F:C230101EUR100,00\n" + good + ":62F:C231304EUR93,00\n", 7, 1, 1},
        // A file cut right after its opening balance.
        {"cut after :60F:", ":60F:C230101EUR100,00\n", 4, 0, 1},
    };
    for (const Case& c : cases) {
        qmtest::AppDataDir dir;
        const QString file = dir.file(QStringLiteral("bad.sta"));
        qmtest::writeFile(file, head + c.body);
        mt940test::importFiles({file});
        // Every line of these files ends with a newline, so the number of newlines is the total
        // that the report must name.
        const QString lines = QString::number(QByteArray(head + c.body).count('\n'));
        // Only the opening sentence is compared, with the line and the total. The date, the amount
        // and the quoted lines after it differ per case; one full text is checked at the end of
        // this test.
        EXPECT_TRUE(
            CAMTMT940::sERROR.get().startsWith(QStringLiteral("Er is een fout opgetreden bij regel %1 van totaal %2 "
                                                              "regels.")
                                                   .arg(c.reportLine)
                                                   .arg(lines)))
            << c.what << ": " << CAMTMT940::sERROR.get().toStdString();
        EXPECT_EQ(tableRows(QStringLiteral("Transactions")).size(), c.transactions) << c.what;
        EXPECT_EQ(tableRows(QStringLiteral("Balansen")).size(), c.balances) << c.what;
        // The counter must follow the rows: an entry that is reported and not stored may not be
        // counted as stored.
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), static_cast<std::int64_t>(c.transactions)) << c.what;
    }
    // The report quotes the entry as it stands: the amount as the line writes it after the
    // funds code (here the "A"), not the converter's 0.00.
    qmtest::AppDataDir dir;
    const QString file = dir.file(QStringLiteral("abc.sta"));
    // In "230102CABCNTRF" the C is the credit mark, the A the funds code, "BC" stands in the place
    // of the amount, and NTRF is the type. Without the bad entry the balance stays at 100.00.
    qmtest::writeFile(file, head + ":60F:C230101EUR100,00\n:61:230102CABCNTRF\n:86:X\n:62F:C230104EUR100,00\n");
    mt940test::importFiles({file});
    EXPECT_EQ(CAMTMT940::sERROR.get(),
              L1("Er is een fout opgetreden bij regel 5 van totaal 7 regels. Dit betreft transactie met datum : "
                 "2023-01-02 en met bedrag : BC en in bestand: abc.sta\n\n:61:230102CABCNTRF\n\n:86:X"));
}

TEST(Mt940Reader, StatementLineOutsideAStatementIsReported)
{
    qmtest::AppDataDir dir;
    const QString file = dir.file(QStringLiteral("nohead.sta"));
    qmtest::writeFile(file,
                      ":20:A\n:25:111\n:61:230102C5,00NTRF\n:86:ZONDER\n:28C:1\n:60F:C230101EUR1,00\n"
                      ":62F:C230101EUR1,00\n");
    mt940test::importFiles({file});
    // The entry is reported at its own line. Its ":86:" line is not part of the report, which ends
    // with the two newlines after the ":61:" line and an empty place for the details.
    EXPECT_EQ(CAMTMT940::sERROR.get(),
              L1("Er is een fout opgetreden bij regel 3 van totaal 7 regels. Dit betreft transactie met datum : "
                 "2023-01-02 en met bedrag : 5.00 en in bestand: nohead.sta\n\n:61:230102C5,00NTRF\n\n"));
    EXPECT_TRUE(tableRows(QStringLiteral("Transactions")).empty());
    // The statement that begins after the stray entry is read normally, with its opening and
    // closing balance.
    EXPECT_EQ(tableRows(QStringLiteral("Balansen")).size(), 2u);
}

TEST(Mt940Reader, EmptyOneLineMissingFilesAndMissingDatabase)
{
    // total is the expected iBANKtotal, which holds the index of the last line and not the number
    // of lines: one line gives 0 and an empty file gives -1. For a file that is missing the value
    // is not touched.
    struct Case {
        const char* name;
        QByteArray bytes;  // empty name of content: the file is not written
        bool write;
        const char* report;
        std::int64_t total;
    } cases[] = {
        {"empty.sta", "", true, "", -1},
        {"one.sta", ":940:\n", true,
         "Er is een fout opgetreden bij regel 1 van totaal 1 regels. Dit betreft transactie met datum :  en met "
         "bedrag :  en in bestand: one.sta\n\n\n\n",
         0},
        {"missing.sta", "", false,
         "Er is een fout opgetreden bij regel 0 van totaal 0 regels. Dit betreft transactie met datum :  en met "
         "bedrag :  en in bestand: missing.sta\n\n\n\n",
         77},
    };
    for (const auto& c : cases) {
        qmtest::AppDataDir dir;
        const QString file = dir.file(QLatin1String(c.name));
        if (c.write)
            qmtest::writeFile(file, c.bytes);
        // A start value that none of the files can produce, so that 77 afterwards shows that the
        // reader did not set it.
        CAMTMT940::iBANKtotal = 77;
        mt940test::importFiles({file});
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load()) << c.name;
        // An empty file is no error and gives no report. For the other two there is no entry to
        // describe, so the date, the amount and both quoted lines stay empty while the fixed text
        // around them remains.
        EXPECT_EQ(CAMTMT940::sERROR.get(), L1(c.report)) << c.name;
        EXPECT_EQ(CAMTMT940::iBANKtotal.load(), c.total) << c.name;
        EXPECT_TRUE(tableRows(QStringLiteral("Transactions")).empty()) << c.name;
        EXPECT_TRUE(tableRows(QStringLiteral("Balansen")).empty()) << c.name;
        // Whatever the outcome, the shared database pointer has to be cleared at the end of a run;
        // the next run must not find one left over.
        EXPECT_EQ(CAMTMT940::DBbf, nullptr) << c.name;
    }

    // No statement database to fill: reported, and the flag is set all the same.
    qmtest::AppDataDir dir;
    // The class is used directly, without CreateDatabase(), so that the file to read exists but
    // the database does not.
    CAMTMT940class c;
    c.fFile = data("dialect_00.sta");
    c.fDatabase = dir.file(QStringLiteral("absent.sqlite"));
    c.ReadMT940();
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_TRUE(CAMTMT940::sERROR.get().startsWith(L1("Er is een fout opgetreden bij regel 0 van totaal 0 regels.")));
}

TEST(Mt940Reader, LowerCaseTagsAndStatementsWithoutNumberLine)
{
    qmtest::AppDataDir dir;
    const QString file = dir.file(QStringLiteral("tags.sta"));
    // In state 2 an opening balance is passed over until the number line comes.
    qmtest::writeFile(file,
                      ":25:111\n:60F:C230101EUR9,00\n:28c:7\n:60f:C230101EUR1,00\n:61:230102c2,00ntrf\n"
                      ":62f:C230102EUR3,00\n");
    // There is no ":20:" line here, so ":25:" alone has to start the statement. The tags, the "c"
    // mark and the type code are partly in lower case and must be read like their capital forms.
    mt940test::importFiles({file});
    EXPECT_TRUE(CAMTMT940::sERROR.isEmpty()) << CAMTMT940::sERROR.get().toStdString();
    const auto b = tableRows(QStringLiteral("Balansen"));
    // The file has three balance lines, but the one before the number line is passed over without
    // a report, which leaves two rows.
    ASSERT_EQ(b.size(), 2u);
    // 1.0 and not 9.0: the balance after ":28c:7" is the one that counts, and it fits the closing
    // balance, 1.00 + 2.00 = 3.00.
    EXPECT_EQ(b[0].at(QStringLiteral("Amt")), L1("1.0"));
    EXPECT_EQ(b[1].at(QStringLiteral("Tp")), L1("CLBD"));
    const auto t = tableRows(QStringLiteral("Transactions"));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].at(QStringLiteral("StmtId")), L1("7"));
    // The lower-case "c" in "230102c2,00" is a credit mark, not an unknown sign.
    EXPECT_EQ(t[0].at(QStringLiteral("CdtDbtInd")), L1("CRDT"));
}

TEST(Mt940Reader, RefusedInsertIsReportedAtItsEntryAndEarlierRowsStay)
{
    // One statement of 300 entries: entry i has its ":61:" on line 2i+3 and its ":86:" on line 2i+4.
    QByteArray file = ":20:A\n:25:111\n:28C:1\n:60F:C230101EUR0,00\n";
    // Entry i has the amount i, so an amount identifies one entry. The triggers below pick their
    // row by it, and the report can be matched to it.
    for (int i = 1; i <= 300; ++i)
        file += QByteArray(":61:230102C") + QByteArray::number(i) + ",00NTRF\n:86:ENTRY " + QByteArray::number(i) +
                "\n";
    // The sum of 1 to 300 is 300 * 301 / 2 = 45150, so the statement adds up. The file has 4 + 600
    // + 1 = 605 lines, the total in the reports.
    file += ":62F:C230102EUR45150,00\n";
    // trigger is the part of the SQL after "BEFORE INSERT ON": the table and the condition. entry
    // is used as text in the expected report, for the amount as well as for the details.
    struct Case {
        const char* name;
        const char* trigger;  // what the database refuses
        int line;
        const char* entry;  // the entry the report names
        int transactions;
        int balances;
    };
    const Case cases[] = {
        {"first entry", "Transactions WHEN CAST(NEW.Amt AS REAL) = 1", 6, "1", 0, 1},
        {"entry after several hundred rows", "Transactions WHEN CAST(NEW.Amt AS REAL) = 200", 404, "200", 199, 1},
        {"closing balance", "Balansen WHEN NEW.Tp = 'CLBD'", 605, "300", 300, 1},
    };
    for (const Case& c : cases) {
        qmtest::AppDataDir dir;
        const QString path = dir.file(QStringLiteral("refused.sta"));
        qmtest::writeFile(path, file);
        CAMTMT940class conv;
        conv.fDatabase = CAMTMT940::dataDatabasePath();
        // The tables must exist before a trigger can be put on them, so the database is made here
        // and not left to the import helper.
        conv.CreateDatabase();
        {
            // The block limits the life of this connection, so it is gone before the reader starts
            // on the same database.
            platform::Database db(conv.fDatabase);
            // RAISE(ABORT) undoes the refused insert alone and leaves the transaction open. The
            // rows inserted before it are still there to be kept, which is what the row counts
            // below require.
            db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ") + L1(c.trigger) +
                    QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'geweigerd'); END"));
        }
        conv.fFile = path;
        conv.ReadMT940();
        const QString entry = L1(c.entry);
        // %2 occurs three times, and one arg() call fills them all: the amount in the sentence,
        // the amount in the quoted ":61:" line and the number in the details.
        EXPECT_EQ(CAMTMT940::sERROR.get(),
                  QStringLiteral("Er is een fout opgetreden bij regel %1 van totaal 605 regels. Dit betreft transactie "
                                 "met datum : 2023-01-02 en met bedrag : %2.00 en in bestand: refused.sta\n\n"
                                 ":61:230102C%2,00NTRF\n\n:86:ENTRY %2")
                      .arg(c.line)
                      .arg(entry))
            << c.name;
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load()) << c.name;
        // The rows from before the refusal must survive it: 199 when entry 200 is refused. Rolling
        // back the whole file would leave none.
        EXPECT_EQ(tableRows(QStringLiteral("Transactions")).size(), static_cast<std::size_t>(c.transactions)) << c.name;
        EXPECT_EQ(tableRows(QStringLiteral("Balansen")).size(), static_cast<std::size_t>(c.balances)) << c.name;
        // The refused entry is not counted, so the counter equals the number of rows.
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), c.transactions) << c.name;
    }
}

TEST(Mt940Reader, CancelledRunRollsBackAndStillEnds)
{
    qmtest::AppDataDir dir;
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    // The database is prepared before the cancel scope is entered, so the request can only affect
    // the reading.
    c.CreateDatabase();
    c.fFile = data("ing_statements.sta");
    platform::CancelToken token;
    // The request is made before the reading starts, so the outcome does not depend on timing.
    token.request();
    {
        // The scope makes the token known to the code called inside it. The braces end it before
        // the checks, which open the database again and must not be cancelled themselves.
        platform::CancelScope scope(&token);
        // A cancel has to reach the caller as an exception. It is not an error in the file, so the
        // reader may not turn it into a report; sERROR is checked for that below.
        EXPECT_THROW(c.ReadMT940(), platform::Cancelled);
    }
    // The flag and the database pointer are put in their end state even though ReadMT940() is left
    // by an exception. Code that waits for the flag would otherwise wait on after a cancel.
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_EQ(CAMTMT940::DBbf, nullptr);
    EXPECT_TRUE(CAMTMT940::sERROR.isEmpty());
    // Unlike a refused insert, which keeps the earlier rows, a cancelled run leaves nothing
    // behind, not even an opening balance.
    EXPECT_TRUE(tableRows(QStringLiteral("Balansen")).empty());
    EXPECT_TRUE(tableRows(QStringLiteral("Transactions")).empty());
}

}  // namespace
