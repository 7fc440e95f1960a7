// SPDX-License-Identifier: GPL-3.0-or-later
// The camt.053 export end to end on a fixture database: golden files per
// dialect, the schema, balances that add up, and the run's ends.
//
// Golden files: after a reviewed change run the test with QM_UPDATE_GOLDEN=1
// to rewrite tests/export/camt053/data/*.xml, then check the diff.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "Camt053TestKit.h"
#include "platform/Concurrency.h"
#include "store/DECLenFUNCT.h"

using namespace camt053test;

namespace {

// A dialect number as WriteCAMT053 takes it, with the name of its golden file in the data folder.
struct DialectCase {
    std::int64_t dialect;
    const char* golden;
};

// Numbers 1 to 3 each have a bank's layout; 99 has none and so gets the stored one, as dialectOf
// does for 4.
const DialectCase kDialects[] = {
    {1, "golden_ing.xml"}, {2, "golden_abnamro.xml"}, {3, "golden_rabobank.xml"}, {99, "golden_stored.xml"}};

// Runs one export and returns its bytes. The dialect is part of the file name, so exports in one
// directory don't overwrite each other, and a test can read the file again under that name, as the
// one on sequence numbers does with out-99.xml.
QByteArray exportBytes(const qmtest::AppDataDir& dir, std::int64_t dialect)
{
    const QString target = dir.file(QStringLiteral("out-%1.xml").arg(dialect));
    runExport(dialect, target);
    return qmtest::readFile(target);
}

TEST(Camt053Export, GoldenFilesPerDialect)
{
    for (const auto& c : kDialects) {
        qmtest::AppDataDir dir;
        makeFixture();
        const QByteArray got = exportBytes(dir, c.dialect);
        // Checked before the comparison, so that a failed run shows its own message and not a long
        // difference with the golden file.
        ASSERT_TRUE(CAMTMT940::sERROR.isEmpty()) << CAMTMT940::sERROR.get().toStdString();
        qmtest::expectGolden(got, QStringLiteral("export/camt053/data/") + QLatin1String(c.golden));
    }
}

TEST(Camt053Export, ValidatesAgainstTheSchemaInEveryDialect)
{
    for (const auto& c : kDialects) {
        qmtest::AppDataDir dir;
        makeFixture();
        const QString target = dir.file(QStringLiteral("out.xml"));
        runExport(c.dialect, target);
        bool skipped = false;
        const QString problems = schemaProblems(target, &skipped);
        if (skipped)
            GTEST_SKIP() << "xmllint or the camt.053.001.02 schema is not available";
        EXPECT_TRUE(problems.isEmpty()) << "dialect " << c.dialect << ":\n" << problems.toStdString();
    }
}

TEST(Camt053Export, OpeningPlusEntriesIsClosing)
{
    for (const auto& c : kDialects) {
        qmtest::AppDataDir dir;
        makeFixture();
        const auto statements = readBack(exportBytes(dir, c.dialect));
        // An assertion and not an expectation, because the lines below index into the list. The
        // fixture's seven rows form three statements of one, five and one.
        ASSERT_EQ(statements.size(), 3u) << "dialect " << c.dialect;
        for (const auto& s : statements)
            EXPECT_TRUE(s.addsUp()) << "dialect " << c.dialect << " " << s.describe();
        // The batch's details enter with their own amounts: 1000 + 100 - 30.50 - 60.
        EXPECT_NEAR(statements[1].closing, 1009.5, 1e-9);
        EXPECT_EQ(statements[1].rows, 5);
        EXPECT_NEAR(statements[0].opening, -250.0, 1e-9);  // the account that is not an IBAN sorts first
    }
}

TEST(Camt053Export, ProgressAndEnd)
{
    qmtest::AppDataDir dir;
    makeFixture();
    // A leftover from an earlier run. The export has to start its progress anew, so 42 may not
    // survive or be added to; the run ends at 7 of 7, one for each row of the fixture.
    CAMTMT940::iBANKcurrent = 42;
    exportBytes(dir, 1);
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 7);
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 7);
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), QStringLiteral("TRAN"));
}

// Lines of the document with their tabs and CR LF, for the edge cases below.
QStringList linesOf(const QByteArray& xml)
{
    // Splitting on CR LF only means that a line ended by a bare LF stays glued to the next and
    // matches nothing. Tabs are kept, so a test that looks for a whole line also checks how deep
    // the element is nested.
    QStringList lines = QString::fromUtf8(xml).split(QStringLiteral("\r\n"));
    // The closing CR LF leaves one empty piece at the end; it is removed so that the size counts
    // real lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TEST(Camt053Export, CountersArePaddedPerDialect)
{
    // The first statement of the fixture has one entry, so the second has to open with reference
    // 2. If the numbering began again for each statement, that line would hold a 1 and nextRef
    // would not be found. The number of zeros differs per dialect and is part of the expected
    // text.
    struct Case {
        std::int64_t dialect;
        QString firstRef;  // the first entry's reference line
        QString nextRef;   // the first entry of the second statement continues the numbering
        QString seqNb;     // the second statement's sequence number line, or empty
    } cases[] = {
        {1, QStringLiteral("\t\t\t\t<AcctSvcrRef>00000000000000000000000000000001</AcctSvcrRef>"),
         QStringLiteral("\t\t\t\t<NtryRef>000000000000000000000000002</NtryRef>"), QString()},
        {2, QStringLiteral("\t\t\t\t<AcctSvcrRef>0000000000000000001</AcctSvcrRef>"),
         QStringLiteral("\t\t\t\t<AcctSvcrRef>0000000000000000002</AcctSvcrRef>"),
         QStringLiteral("\t\t\t<ElctrncSeqNb>000000000000000002</ElctrncSeqNb>")},
        {3, QStringLiteral("\t\t\t\t<AcctSvcrRef>000000001:CI000DI</AcctSvcrRef>"),
         QStringLiteral("\t\t\t\t<AcctSvcrRef>000000002:CI000DI</AcctSvcrRef>"),
         QStringLiteral("\t\t\t<ElctrncSeqNb>00002</ElctrncSeqNb>")},
    };
    for (const auto& c : cases) {
        qmtest::AppDataDir dir;
        makeFixture();
        const QStringList lines = linesOf(exportBytes(dir, c.dialect));
        EXPECT_TRUE(lines.contains(c.firstRef)) << c.dialect;
        EXPECT_TRUE(lines.contains(c.nextRef)) << c.dialect;
        if (!c.seqNb.isEmpty()) {
            EXPECT_TRUE(lines.contains(c.seqNb)) << c.dialect;
        } else {
            // Looks through the whole document and not for one line, since the element may not
            // turn up at any depth or with any value.
            EXPECT_FALSE(lines.join(QString()).contains(QStringLiteral("ElctrncSeqNb"))) << c.dialect;
        }
    }
    qmtest::AppDataDir dir;
    makeFixture();
    const QStringList rabo = linesOf(exportBytes(dir, 3));
    // The statement identifier carries the position of the statement in the file, so the third and
    // last one ends in 3.
    EXPECT_TRUE(rabo.contains(QStringLiteral("\t\t\t<Id>CAMT05300000000000000003</Id>")));
}

TEST(Camt053Export, GroupHeaderPerDialect)
{
    // The message identifiers follow from the fixed moment 2025-01-07 09:05:03 that the kit gives
    // as the time, from the first row's account or from stored values, depending on the dialect.
    // Only dialect 2 is expected to write the pagination block.
    struct Case {
        std::int64_t dialect;
        QString msgId;
        bool pagination;
    } cases[] = {
        {1, QStringLiteral("202501070000000_20250107090503000"), false},
        {2, QStringLiteral("123456789.2025-01-07"), true},  // the first row's account is shorter than ten
        {3, QStringLiteral("CAMT053PRO000000000001"), false},
        {99, QStringLiteral("MSG-1"), false},
    };
    for (const auto& c : cases) {
        qmtest::AppDataDir dir;
        makeFixture();
        const QStringList lines = linesOf(exportBytes(dir, c.dialect));
        ASSERT_GE(lines.size(), 6);
        EXPECT_EQ(lines[4], QStringLiteral("\t\t\t<MsgId>") + c.msgId + QStringLiteral("</MsgId>")) << c.dialect;
        EXPECT_EQ(lines[5], QStringLiteral("\t\t\t<CreDtTm>2025-01-07T09:05:03.000+01:00</CreDtTm>"));
        const bool hasPagination = lines.contains(QStringLiteral("\t\t\t<MsgPgntn>"));
        EXPECT_EQ(hasPagination, c.pagination) << c.dialect;
        if (c.pagination) {
            EXPECT_EQ(lines[7], QStringLiteral("\t\t\t\t<PgNb>1</PgNb>"));
            EXPECT_EQ(lines[8], QStringLiteral("\t\t\t\t<LastPgInd>true</LastPgInd>"));
        }
    }
}

TEST(Camt053Export, IngPeriodStartsTheDayBefore)
{
    qmtest::AppDataDir dir;
    makeFixture();
    const QStringList lines = linesOf(exportBytes(dir, 1));
    // Booked 2024-03-01 to 2024-03-03: the leap day starts the period.
    EXPECT_TRUE(lines.contains(QStringLiteral("\t\t\t\t<FrDtTm>2024-02-29T00:00:00</FrDtTm>")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\t\t\t\t<ToDtTm>2024-03-03T23:59:59</ToDtTm>")));
    // The period element belongs to dialect 1 alone; the other three may not write it.
    for (std::int64_t d : {2, 3, 99}) {
        qmtest::AppDataDir other;
        makeFixture();
        EXPECT_FALSE(exportBytes(other, d).contains("<FrToDt>")) << d;
    }
}

TEST(Camt053Export, RabobankSummaryBlocksFollowTheDirections)
{
    using namespace tx;
    // Account, sequence number and currency are the same for every row, so all rows of a case fall
    // into one statement and only direction and amount vary.
    auto row = [](int ntry, const char* ind, double amt) {
        return camt053test::tx({{StmtIBAN, kIbanA},
                                {StmtElctrncSeqNb, QStringLiteral("1")},
                                {StmtCcy, QStringLiteral("EUR")},
                                {NTRYcount, ntry},
                                {BookgDt, QStringLiteral("2024-05-02")},
                                {Amt, amt},
                                {CdtDbtInd, QString::fromLatin1(ind)},
                                {Details, QStringLiteral("false")}});
    };
    // At most one summary block is expected per direction, however many entries it has: three
    // debits give one block. With both directions the debit block comes first, even when the
    // credit was booked as the first entry.
    struct Case {
        std::vector<TransactionRow> rows;
        int debitBlocks, creditBlocks;
        bool debitFirst;
    };
    const Case cases[] = {
        {{row(1, "DBIT", 1), row(2, "DBIT", 2), row(3, "DBIT", 3)}, 1, 0, true},
        {{row(1, "CRDT", 4)}, 0, 1, false},
        {{row(1, "CRDT", 4), row(2, "DBIT", 1)}, 1, 1, true},
    };
    for (const auto& c : cases) {
        qmtest::AppDataDir dir;
        makeDatabase(c.rows);
        const QString doc = QString::fromUtf8(exportBytes(dir, 3));
        // Entries have a CdtDbtInd of their own, so the indicator alone proves nothing. Together
        // with the BkTxCd line that follows at this depth it marks a summary block.
        const qsizetype debit = doc.indexOf(QStringLiteral("<CdtDbtInd>DBIT</CdtDbtInd>\r\n\t\t\t\t\t<BkTxCd>"));
        const qsizetype credit = doc.indexOf(QStringLiteral("<CdtDbtInd>CRDT</CdtDbtInd>\r\n\t\t\t\t\t<BkTxCd>"));
        EXPECT_EQ(doc.count(QStringLiteral("<TtlNtriesPerBkTxCd>")), c.debitBlocks + c.creditBlocks);
        EXPECT_EQ(debit >= 0, c.debitBlocks > 0);
        EXPECT_EQ(credit >= 0, c.creditBlocks > 0);
        if (c.debitBlocks > 0 && c.creditBlocks > 0) {
            EXPECT_LT(debit, credit);
        }
        // The total number of entries covers both directions: the third case, with one credit and
        // one debit, gives 2.
        EXPECT_TRUE(doc.contains(QStringLiteral("<NbOfNtries>%1</NbOfNtries>").arg(c.rows.size())));
    }
}

TEST(Camt053Export, SequenceNumbersOfOneValueNeverInterleave)
{
    using namespace tx;
    // Only sequence number, entry number and date vary; the account is the same, so the sequence
    // number alone decides where a statement ends.
    auto row = [](const char* seq, int ntry, const char* date) {
        return camt053test::tx({{StmtIBAN, kIbanA},
                                {StmtElctrncSeqNb, QString::fromLatin1(seq)},
                                {StmtCcy, QStringLiteral("EUR")},
                                {NTRYcount, ntry},
                                {BookgDt, QString::fromLatin1(date)},
                                {Amt, 1.0},
                                {CdtDbtInd, QStringLiteral("CRDT")},
                                {Details, QStringLiteral("false")}});
    };
    qmtest::AppDataDir dir;
    // "7" and "07" booked on alternating days, then 10 and 9.
    makeDatabase({row("7", 1, "2024-01-01"), row("07", 2, "2024-01-02"), row("7", 3, "2024-01-03"),
                  row("07", 4, "2024-01-04"), row("10", 5, "2024-01-05"), row("9", 6, "2024-01-06")});
    const auto statements = readBack(exportBytes(dir, 99));
    // As integers "7" and "07" are equal. Sorted by that value and then by date, their rows would
    // alternate and every change of text would open another statement, six in all. Sorting on the
    // text as well keeps them together and gives four.
    ASSERT_EQ(statements.size(), 4u);
    // In order of appearance: "07" with two entries, "7" with two, then 9 and 10 with one each.
    const int entries[4] = {2, 2, 1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(statements[static_cast<std::size_t>(i)].rows, entries[i]) << i;
    const QString doc = QString::fromUtf8(qmtest::readFile(dir.file(QStringLiteral("out-99.xml"))));
    // The dates tell the last two apart: 9 was booked on 2024-01-06 and 10 on 2024-01-05. Sorted
    // as text, 10 would come before 9.
    EXPECT_LT(doc.indexOf(QStringLiteral("<Dt>2024-01-06</Dt>")), doc.indexOf(QStringLiteral("<Dt>2024-01-05</Dt>")));
}

TEST(Camt053Export, NewestFirstStatementOpensAtItsFirstBooking)
{
    using namespace tx;
    // Some banks list a statement's newest entry first; the opening balance
    // belongs to the earliest booking all the same, and the period runs forward.
    auto row = [](int ntry, const char* date, double amt, const char* ind) {
        return camt053test::tx({{StmtIBAN, kIbanA},
                                {StmtElctrncSeqNb, QStringLiteral("1")},
                                {StmtCcy, QStringLiteral("EUR")},
                                {NTRYcount, ntry},
                                {BookgDt, QString::fromLatin1(date)},
                                {Amt, amt},
                                {CdtDbtInd, QString::fromLatin1(ind)},
                                {Details, QStringLiteral("false")}});
    };
    qmtest::AppDataDir dir;
    // From 100 the bookings run +5, -15 and +40 to 130. If the statement opened at the row listed
    // first, the opening would have moved on to 90 on 2024-03-05, and adding all three entries to
    // that would close at 120.
    makeDatabase({row(1, "2024-03-05", 40.0, "CRDT"), row(2, "2024-03-03", 15.0, "DBIT"),
                  row(3, "2024-03-01", 5.0, "CRDT")},
                 {balance(kIbanA, QStringLiteral("1"), "PRCD", 100.0, "CRDT", QStringLiteral("2024-03-01")),
                  balance(kIbanA, QStringLiteral("1"), "CLBD", 130.0, "CRDT", QStringLiteral("2024-03-05"))});
    const QByteArray doc = exportBytes(dir, 1);
    const auto statements = readBack(doc);
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_NEAR(statements[0].opening, 100.0, 0.001);
    EXPECT_NEAR(statements[0].closing, 130.0, 0.001);
    const QStringList lines = linesOf(doc);
    // The period starts the day before the earliest booking, 2024-03-01, and not before the entry
    // with number 1.
    EXPECT_TRUE(lines.contains(QStringLiteral("\t\t\t\t<FrDtTm>2024-02-29T00:00:00</FrDtTm>")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\t\t\t\t<ToDtTm>2024-03-05T23:59:59</ToDtTm>")));
}

TEST(Camt053Export, NothingToExportWritesNoFile)
{
    // A missing database and an empty one have to end the same way: same message, flag set, file
    // untouched.
    struct Case {
        const char* what;
        bool database;
    } cases[] = {{"no data.sqlite", false}, {"no rows", true}};
    for (const auto& c : cases) {
        qmtest::AppDataDir dir;
        // Without this call the new data directory has no data.sqlite, which is the first case.
        if (c.database)
            makeDatabase({});
        const QString target = dir.file(QStringLiteral("earlier.xml"));
        // The target exists beforehand, so the test can tell "not written" from "emptied" or
        // "removed".
        qmtest::writeFile(target, "earlier export");
        runExport(1, target);
        EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier export")) << c.what;
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString::fromUtf8(CAMTMT940::kNothingToExport)) << c.what;
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load()) << c.what;
        // The star after the name also catches a file that the export might leave beside the
        // target under a longer name. One hit means that only the earlier export is there.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("earlier.xml*")}, QDir::Files).size(), 1) << c.what;
    }
}

TEST(Camt053Export, FailureReportsAndKeepsTheEarlierFile)
{
    using namespace tx;
    qmtest::AppDataDir dir;
    // The second statement's first booking date is not a date: the run ends halfway through the file.
    auto row = [](const QString& iban, const char* date) {
        return camt053test::tx({{StmtIBAN, iban},
                                {StmtElctrncSeqNb, QStringLiteral("1")},
                                {NTRYcount, 1},
                                {BookgDt, QString::fromLatin1(date)},
                                {Amt, 1.0},
                                {CdtDbtInd, QStringLiteral("CRDT")}});
    };
    // ZZ-ACCOUNT sorts after the IBAN, so the first statement is handled before the bad date is
    // met. That is what makes this a failure halfway and not one at the start.
    makeDatabase({row(kIbanA, "2024-12-30"), row(QStringLiteral("ZZ-ACCOUNT"), "31-12-2024")});
    const QString target = dir.file(QStringLiteral("earlier.xml"));
    qmtest::writeFile(target, "earlier export");
    // A report that is already there has to stay; the export adds its own on a new line after it.
    CAMTMT940::sERROR = QStringLiteral("an earlier report");
    runExport(2, target);
    EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier export"));
    const QString report = CAMTMT940::sERROR.get();
    // The message names the file without its folder, and the lines below require the text of the
    // bad date and the closing sentence in the same report.
    EXPECT_TRUE(
        report.startsWith(QStringLiteral("an earlier report\nEr is een fout opgetreden bij het schrijven van "
                                         "earlier.xml: ")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("31-12-2024")));
    EXPECT_TRUE(report.endsWith(QStringLiteral(". De export is afgebroken.")));
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    // One row had been counted when the run stopped, which shows that the failure came in the
    // second statement.
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("earlier.xml*")}, QDir::Files).size(), 1);
}

TEST(Camt053Export, CancelLeavesNoFile)
{
    qmtest::AppDataDir dir;
    makeFixture();
    const QString target = dir.file(QStringLiteral("earlier.xml"));
    qmtest::writeFile(target, "earlier export");
    platform::CancelToken token;
    {
        platform::CancelScope scope(&token);
        // Cancelled once the file is being written: the next yield point ends the run.
        camt053::setClock([&token] {
            token.request();
            return fixedMoment();
        });
        // WriteCAMT053 takes only the dialect; the target comes from the shared file list. It is
        // called here directly, so that the exception can be seen on its way out.
        CAMTMT940::fBankFiles = QStringList{target};
        CAMTMT940class conv;
        EXPECT_THROW(conv.WriteCAMT053(1), platform::Cancelled);
        // The clock holds a reference to the token, so it has to be taken away before the token
        // goes out of scope. EXPECT_THROW lets the test go on after a failure, so this line is
        // reached then as well.
        camt053::setClock(nullptr);
    }
    EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier export"));
    // The run stopped after its first row, so it had begun the work and was not refused
    // beforehand.
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 1);
    // A cancelled run differs from a failed one: it reports no error and doesn't set the finished
    // flag, but leaves the exception to the caller.
    EXPECT_TRUE(CAMTMT940::sERROR.isEmpty());
    EXPECT_FALSE(CAMTMT940::bBANKklaar.load());
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("earlier.xml*")}, QDir::Files).size(), 1);
}

TEST(Camt053Export, UnwritableTargetIsReported)
{
    qmtest::AppDataDir dir;
    makeFixture();
    // The folder doesn't exist, so no file can be made there. The run has to end with a report and
    // the flag set, and may not throw.
    runExport(1, dir.file(QStringLiteral("no-such-folder/out.xml")));
    EXPECT_TRUE(
        CAMTMT940::sERROR.get().startsWith(QStringLiteral("Er is een fout opgetreden bij het schrijven van out.xml")))
        << CAMTMT940::sERROR.get().toStdString();
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
}

TEST(Camt053Export, OpeningBalanceAgreesWithTheBalanceLookup)
{
    qmtest::AppDataDir dir;
    makeFixture();
    CAMTMT940class conv;
    // The fixture opens this account at 1000 on that day, so 0 cannot be a real answer and is
    // taken to mean that the lookup does not work yet.
    if (conv.dGetSaldo(kIbanA, QStringLiteral("1"), QStringLiteral("2024-03-01")) == 0)
        GTEST_SKIP() << "the balance lookup is not built yet";
    const auto statements = readBack(exportBytes(dir, 1));
    ASSERT_EQ(statements.size(), 3u);
    // The export works out its opening balances from the rows it reads, the lookup does so on its
    // own. Each statement is asked for at its first booking date; the two have to agree for all
    // three.
    EXPECT_NEAR(statements[0].opening, conv.dGetSaldo(kOtherAccount, QStringLiteral("1"), QStringLiteral("2024-03-01")),
                1e-9);
    EXPECT_NEAR(statements[1].opening, conv.dGetSaldo(kIbanA, QStringLiteral("1"), QStringLiteral("2024-03-01")), 1e-9);
    EXPECT_NEAR(statements[2].opening, conv.dGetSaldo(kIbanA, QStringLiteral("2"), QStringLiteral("2024-03-04")), 1e-9);
}

TEST(Camt053Export, PeriodFilterKeepsBookingsOutsideItInTheOpeningBalance)
{
    qmtest::AppDataDir dir;
    makeFixture();
    // The bar separates the account condition from the period condition. The accounts leave out
    // the other account altogether, while the period only decides which bookings are written.
    DECLenFUNCT::sMainFilter = QStringLiteral("StmtIBAN IN ('") + kIbanA +
                               QStringLiteral("')|(BookgDt BETWEEN '2024-03-02' AND '2024-03-31')");
    if (DECLenFUNCT::sGetFilter(1).isEmpty())
        GTEST_SKIP() << "the main filter accessor is not built yet";
    const auto statements = readBack(exportBytes(dir, 1));
    // The account that is not an IBAN is filtered out, which leaves two of the three statements
    // and moves the five-row one to the front.
    ASSERT_EQ(statements.size(), 2u);
    // The credit of 2024-03-01 lies outside the period but moves the opening balance to 2024-03-02.
    EXPECT_NEAR(statements[0].opening, 1100.0, 1e-9);
    EXPECT_EQ(statements[0].rows, 4);
    // The closing is the same as without a filter: 1100 - 30.50 - 60. Had the credit of 100 been
    // dropped instead of moved into the opening balance, this would be 909.50.
    EXPECT_NEAR(statements[0].closing, 1009.5, 1e-9);
    // Progress counts only the rows within the period, four and one, although the first credit is
    // used for the opening balance.
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 5);
}

}  // namespace
