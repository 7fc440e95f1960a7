// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "analysis/AnalysisFixture.h"
#include "analysis/Tallyfen.h"

using namespace qmtest;

namespace {

// Six transactions chosen so that each drill-down has both hits and near misses: NL99'X beside
// NL99, 12.5 beside 12.0, and booking days that differ from value days.
class DrillDowns : public testing::Test {
protected:
    void SetUp() override
    {
        createStatements();
        // 1234.56 occurs three times in different roles: as a credit, as a debit, and as the
        // detail amount of an entry of 500.0. The first row also carries a quote in both the party
        // name and the counter account, which would break a query built by plain concatenation.
        addTransactions({
            Tx("NL01", "2023-01-04", "2023-01-01", 1234.56, "CRDT", "false", std::nullopt, "O'Brien", "NL99'X"),
            Tx("NL01", "2023-01-05", "2023-01-02", 1234.56, "DBIT"),
            Tx("NL02", "2023-01-06", "2023-01-04", 500.0, "DBIT", "true", 1234.56),
            Tx("NL01", "2023-01-04", "2023-01-04", 100.0, "CRDT", "false", std::nullopt, "x", "NL99"),
            Tx("NL01", "2023-01-07", "2023-01-07", 12.5),
            Tx("NL01", "2023-01-07", "2023-01-07", 12.0),
        });
    }
    // As a member it exists before SetUp writes the data and is destroyed only after the test has
    // ended. Each test gets its own.
    AppDataDir dir;
};

TEST_F(DrillDowns, TransactionsOfOneCounterAccountMatchItExactly)
{
    // The quote is part of the account. The row with NL99 shares the beginning and must stay out,
    // so exactly one row is left.
    const auto r = Tallyfen::ibanTransactions(QStringLiteral("NL99'X"));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.title, QStringLiteral("Transacties IBAN #NL99'X"));
    ASSERT_EQ(r.table->rowcount, 1);
    EXPECT_EQ(r.table->GetCell(1, 6), QStringLiteral("O'Brien"));
    EXPECT_EQ(Tallyfen::ibanTransactions(QStringLiteral("nl99")).table->rowcount, 0);  // case counts
}

TEST_F(DrillDowns, TransactionsOfOneWeekday)
{
    // The digits run from 0 for Sunday to 6 for Saturday. The rows are chosen by the named column,
    // but the check lists booking dates: the Sunday case finds value date 2023-01-01 and so
    // expects its booking date 2023-01-04. Monday has a value date, 2023-01-02, but no booking
    // date, hence the empty list for BookgDt.
    const struct {
        const char* digit;
        const char* column;
        const char* title;
        QStringList bookingDates;
    } cases[] = {
        {"3", "BookgDt", "Banktransacties op Woensdag van BookgDt", {"2023-01-04", "2023-01-04"}},
        {"0", "ValDt", "Banktransacties op Zondag van ValDt", {"2023-01-04"}},
        {"6", "ValDt", "Banktransacties op Zaterdag van ValDt", {"2023-01-07", "2023-01-07"}},
        {"1", "BookgDt", "Banktransacties op Maandag van BookgDt", {}},
    };
    for (const auto& c : cases) {
        const auto r = Tallyfen::weekdayTransactions(QString::fromLatin1(c.digit), QString::fromLatin1(c.column));
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.title, QString::fromLatin1(c.title));
        EXPECT_EQ(column(*r.table, 2), c.bookingDates) << c.title;
    }
    // Two rows have a value date on Wednesday 2023-01-04, one of NL01 and one of NL02. The main
    // filter is a global that the drill-down adds to its own condition, which leaves one.
    DECLenFUNCT::sMainFilter = QStringLiteral("StmtIBAN IN ('NL02')|");
    EXPECT_EQ(Tallyfen::weekdayTransactions(QStringLiteral("3"), QStringLiteral("ValDt")).table->rowcount, 1);
}

TEST_F(DrillDowns, OnlyTheTwoDateColumnsAreAsked)
{
    // The column name has to match exactly, so even "bookgdt" is refused. A refusal still carries
    // a table, an empty one, which can be read without a null check.
    for (const char* column : {"Amt", "BookgDt) OR (1=1", "bookgdt", ""}) {
        const auto r = Tallyfen::weekdayTransactions(QStringLiteral("3"), QString::fromLatin1(column));
        EXPECT_FALSE(r.ok()) << column;
        EXPECT_EQ(r.table->rowcount, 0);
    }
}

TEST_F(DrillDowns, TransactionsOfOneAmount)
{
    // Both the Dutch notation and a plain decimal point are read, and the title shows the amount
    // with a point and its digits as typed: "12,50" becomes 12.50. The sign is part of the value
    // searched for, so -12 does not find the row of 12.0.
    const struct {
        const char* amount;
        const char* title;
        std::int64_t rows;
    } cases[] = {
        {"1.234,56", "Boekingen met bedrag: 1234.56", 3},  // credits, debits and the detail row alike
        {"1234.56", "Boekingen met bedrag: 1234.56", 3},  {"100", "Boekingen met bedrag: 100", 1},
        {"12,50", "Boekingen met bedrag: 12.50", 1},  // 12.5, not 12
        {"-12", "Boekingen met bedrag: -12", 0},
    };
    for (const auto& c : cases) {
        const auto r = Tallyfen::amountTransactions(QString::fromLatin1(c.amount));
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.title, QString::fromLatin1(c.title));
        EXPECT_EQ(r.table->rowcount, c.rows) << c.amount;
    }
    // Text that a lenient number parser might take is refused too: an exponent, hexadecimal, a
    // second comma, a trailing blank.
    for (const char* bad : {"nan", "inf", "1e3", "0x10", "12,5,0", "", "12 "}) {
        const auto r = Tallyfen::amountTransactions(QString::fromLatin1(bad));
        EXPECT_FALSE(r.ok()) << bad;
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("Geen geldig bedrag: "))) << r.error;
    }
}

TEST_F(DrillDowns, ShowHandsOffAndPresents)
{
    std::vector<Tallyfen::TableResult> shown;
    // The presenter keeps a reference to the local vector, so it has to be removed before this
    // test returns.
    Tallyfen::setPresenter([&shown](const Tallyfen::TableResult& r) { shown.push_back(r); });
    Tallyfen::ShowIBAN(QStringLiteral("NL99"));
    ASSERT_EQ(shown.size(), 1u);
    // The shared table is the same object that was presented, not a copy of it.
    EXPECT_EQ(DECLenFUNCT::Dshare, shown[0].table);
    EXPECT_EQ(DECLenFUNCT::sWindowName, QStringLiteral("Transacties IBAN #NL99"));
    EXPECT_EQ(DECLenFUNCT::sInstruct, QStringLiteral("1"));

    // This is the second result presented, which is why the failing call below brings the count to
    // three and sits at index 2.
    Tallyfen::ShowGetalfreqentie(1);
    EXPECT_EQ(CAMTMT940::getal, 1);
    EXPECT_EQ(DECLenFUNCT::sWindowName, QStringLiteral("Getalfrequentie begingetal 1"));

    // A failure is presented as its message and leaves the hand-off as it was.
    const DatasetPtr before = DECLenFUNCT::Dshare;
    Tallyfen::ShowAMNT(QStringLiteral("nan"));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_FALSE(shown[2].ok());
    EXPECT_EQ(DECLenFUNCT::Dshare, before);
    Tallyfen::setPresenter({});
}

TEST(AnalysisFailures, AFailingQueryGivesItsMessageAndAnEmptyTable)
{
    AppDataDir dir;
    {
        // The file must exist but lack the expected tables. Without a file the functions return
        // empty tables and no error, as the next test shows.
        platform::Database db(CAMTMT940::dataDatabasePath(), platform::Database::Mode::ReadWriteCreate);
        db.exec(QStringLiteral("CREATE TABLE Other (x TEXT)"));
    }
    // A failed query reports the fixed Dutch introduction followed by SQLite's own text. Table and
    // extra information stay empty, so nothing half-read can be shown.
    for (const auto& r :
         {Tallyfen::DSanalyse(1), Tallyfen::DSanalyse(2), Tallyfen::DSanalyse(4), Tallyfen::amountFrequency(3),
          Tallyfen::DSdayoftheweek(), Tallyfen::DSSaldoOverzicht(), Tallyfen::DSbenfordLaw(), Tallyfen::importInfo()}) {
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("Fout met ophalen data uit database. Fout : "))) << r.error;
        EXPECT_TRUE(r.error.contains(QStringLiteral("no such table"))) << r.error;
        EXPECT_EQ(r.table->colcount, 0);
        EXPECT_TRUE(r.extraInfo.isEmpty());
    }
}

TEST(AnalysisFailures, NoStatementDatabaseGivesEmptyTables)
{
    AppDataDir dir;
    // No database is a normal state here, not a failure: the result is ok and the table has no
    // columns.
    for (const auto& r : {Tallyfen::DSanalyse(1), Tallyfen::DSdayoftheweek(), Tallyfen::DSbenfordLaw()}) {
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.table->colcount, 0);
    }
}

}  // namespace
