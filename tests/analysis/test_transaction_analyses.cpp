// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "analysis/AnalysisFixture.h"
#include "analysis/Tallyfen.h"

using namespace qmtest;
using Tallyfen::Condition;
using Tallyfen::DSanalyse;

namespace {

// Runs the transaction analyses on small hand-made sets of transactions and compares the tables
// they return, cell by cell or by their size. A test first has an application data folder, then
// creates the statement tables, adds its rows and calls an analysis by number or by name. The
// account and date filter is not an argument: it goes through the global DECLenFUNCT::sMainFilter,
// so a test sets it before the call it is meant for, and it holds for later calls too. Expected
// columns and rows are counted from 1 in the table helpers.
class TransactionAnalyses : public testing::Test {
protected:
    void SetUp() override
    {
        createStatements();
        // Inserted out of date order, so a list that merely followed insertion would fail the
        // order check. The rows differ in account, sign, batch detail and missing fields, which
        // lets one set serve the fixture's tests.
        addTransactions({
            {"NL01", "2023-01-04", "2023-01-04", 10.5, "CRDT", "false", {}, "Jansen", "NL99'X"},
            {"NL01", "2023-01-02", "2023-01-01", 3.0, "DBIT"},
            // A detail row of a batch counts by its own amount.
            {"NL02", "2023-01-03", nullptr, 30.0, "DBIT", "true", 12.25, nullptr, "NL77"},
            // Anything but CRDT is a debit.
            {"NL01", "2023-01-05", "2023-01-05", 7.0, "XXXX"},
        });
    }
    // As a member it is constructed before SetUp runs and outlives the test body, so the folder is
    // there for both the writing and the reading.
    AppDataDir dir;
};

TEST_F(TransactionAnalyses, ListsEveryTransactionWithItsSignedAmountByBookingDate)
{
    const auto r = DSanalyse(1);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(heads(*r.table),
              QStringList({"StmtIBAN", "BookgDt", "ValDt", "Amount", "Ustrd", "PartyNm", "PartyIBAN", "AddtlNtryInf"}));
    EXPECT_EQ(types(*r.table), (std::vector<std::int64_t>{1, 3, 3, 2, 1, 1, 1, 1}));
    EXPECT_EQ(column(*r.table, 2), QStringList({"2023-01-02", "2023-01-03", "2023-01-04", "2023-01-05"}));
    // In booking order: the DBIT of 3.0 turns negative, the batch row gives its detail 12.25 and
    // not the batch's 30.0, the CRDT stays positive, and the unknown code XXXX is subtracted like
    // a debit.
    EXPECT_EQ(column(*r.table, 4), QStringList({"-3.0", "-12.25", "10.5", "-7.0"}));
    // The third row by date is the one inserted first. Fields without a value read as empty text.
    EXPECT_EQ(row(*r.table, 3), QStringList({"NL01", "2023-01-04", "2023-01-04", "10.5", "", "Jansen", "NL99'X", ""}));
}

TEST_F(TransactionAnalyses, ConditionJoinsTheMainFilter)
{
    // The apostrophe would end a quoted SQL literal if the value were pasted into the text; passed
    // beside a ? it has to match as plain data.
    const Condition party{QStringLiteral("PartyIBAN = ?"), QStringLiteral("NL99'X")};
    // The filter holds an account condition before the bar and a date condition after it, and
    // either half or the whole may be empty. The party's single row is NL01 on 2023-01-04, so NL02
    // or a range ending on 01-03 gives 0, while the one-day range 01-04 to 01-04 includes both its
    // ends and gives 1.
    const struct {
        const char* filter;
        std::int64_t rows;
    } cases[] = {
        {"", 1},
        {"|", 1},
        {"StmtIBAN IN ('NL01')|", 1},
        {"StmtIBAN IN ('NL02')|", 0},
        {"|(BookgDt BETWEEN '2023-01-01' AND '2023-01-03')", 0},
        {"StmtIBAN IN ('NL01','NL02')|(BookgDt BETWEEN '2023-01-04' AND '2023-01-04')", 1},
    };
    for (const auto& c : cases) {
        DECLenFUNCT::sMainFilter = QString::fromLatin1(c.filter);
        const auto r = DSanalyse(1, party);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.table->rowcount, c.rows) << c.filter;
        EXPECT_EQ(r.table->colcount, 8) << c.filter;  // the heads also without rows
    }
}

TEST_F(TransactionAnalyses, MainFilterNarrowsTheList)
{
    // Both halves must hold: NL02's row of 01-03 is inside the dates but has the wrong account,
    // and NL01's row of 01-02 is too early.
    DECLenFUNCT::sMainFilter = QStringLiteral("StmtIBAN IN ('NL01')|(BookgDt BETWEEN '2023-01-03' AND '2023-01-31')");
    const auto r = DSanalyse(1);
    EXPECT_EQ(column(*r.table, 2), QStringList({"2023-01-04", "2023-01-05"}));
}

TEST(TransactionList, AmountsReadAsSQLiteWritesThem)
{
    AppDataDir dir;
    createStatements();
    // Inexact sums, very large and very small values, and whole numbers are where two ways of
    // writing a double tend to differ.
    const double amounts[] = {0.1 + 0.2, 1234.56, 0.05,   12.5,   100.0, 9999999999999.99, 1e13, 1e15,
                              1e20,      0.001,   12.345, 5e-324, 0.0,   123456789.1,      7.1};
    std::vector<Tx> rows;
    static char dates[std::size(amounts)][11];
    for (std::size_t i = 0; i < std::size(amounts); ++i) {
        // Each amount gets its own day, 01 to 15, so ordering by booking date leaves no ties and
        // both lists line up row by row. The 11 bytes hold ten characters and the terminator.
        std::snprintf(dates[i], sizeof dates[i], "2023-01-%02d", static_cast<int>(i + 1));
        rows.push_back(Tx("NL01", dates[i], dates[i], amounts[i], i % 2 ? "DBIT" : "CRDT"));
    }
    addTransactions(rows);
    QStringList own;
    {
        platform::Database db(CAMTMT940::dataDatabasePath());
        // SQLite itself supplies the expected text, with the same sign rule as the analysis, so no
        // digits are fixed here.
        auto st = db.prepare(
            QStringLiteral("SELECT CAST((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE -1 END) * Amt AS TEXT) "
                           "FROM Transactions ORDER BY BookgDt"));
        while (st.step())
            own << st.text(0);
    }
    EXPECT_EQ(column(*DSanalyse(1).table, 4), own);
}

TEST(CounterAccounts, TotalsAndNamesPerCounterAccount)
{
    AppDataDir dir;
    createStatements();
    addTransactions({
        {"NL01", "2023-01-02", "2023-01-02", 5.0, "CRDT", "false", {}, "Bakker", "NL10"},
        {"NL01", "2023-01-02", "2023-01-02", 2.0, "DBIT", "false", {}, "bakker", "NL10"},
        {"NL01", "2023-01-02", "2023-01-02", 4.0, "CRDT", "false", {}, nullptr, nullptr},
        {"NL01", "2023-01-02", "2023-01-02", 1.0, "DBIT", "false", {}, nullptr, nullptr},
        {"NL01", "2023-01-02", "2023-01-02", 8.0, "CRDT", "false", {}, nullptr, ""},
        {"NL01", "2023-01-02", "2023-01-02", 100.0, "DBIT", "true", 40.0, "Smit", "NL20"},
        {"NL01", "2023-01-02", "2023-01-02", 1.0, "CRDT", "false", {}, "Smit ", "NL20"},
        {"NL01",
         "2023-01-02",
         "2023-01-02",
         1.0,
         "CRDT",
         "false",
         {},
         "\xc3\x89"
         "a",
         "NL30"},  // upper() folds ASCII only
        {"NL01",
         "2023-01-02",
         "2023-01-02",
         1.0,
         "CRDT",
         "false",
         {},
         "\xc3\xa9"
         "a",
         "NL30"},
        {"NL01", "2023-01-02", "2023-01-02", 1.0, "CRDT", "false", {}, nullptr, "NL40"},  // no name: not a name
        {"NL01", "2023-01-02", "2023-01-02", 1.0, "CRDT", "false", {}, "Kees", "NL40"},
        {"NL01", "2023-01-02", "2023-01-02", 1.0, "CRDT", "false", {}, "A", "NL50"},
        {"NL01", "2023-01-02", "2023-01-02", 1.0, "CRDT", "false", {}, "B", "NL50"},
        {"NL01", "2023-01-02", "2023-01-02", 1.0, "CRDT", "false", {}, "c", "NL50"},
        {"NL01", "2023-01-02", "2023-01-02", 1.0, "CRDT", "false", {}, "C", "NL50"},
    });
    // Grouping is by account alone, so differing names do not split a group.
    const auto totals = DSanalyse(2);
    ASSERT_TRUE(totals.ok()) << totals.error;
    EXPECT_EQ(heads(*totals.table), QStringList({"PartyIBAN", "PartyNm", "LineCount", "Saldo"}));
    EXPECT_EQ(types(*totals.table), (std::vector<std::int64_t>{1, 1, 5, 2}));
    // The rows without a counter-account count 0 lines; the empty text is a group of its own.
    EXPECT_EQ(column(*totals.table, 1), QStringList({"", "", "NL10", "NL20", "NL30", "NL40", "NL50"}));
    EXPECT_EQ(column(*totals.table, 3), QStringList({"0", "1", "2", "2", "2", "2", "4"}));
    // NL20 is -40 + 1 = -39, taking the detail amount and not the batch's 100; the rows with a
    // null account give 4 - 1 = 3.
    EXPECT_EQ(column(*totals.table, 4), QStringList({"3.0", "8.0", "3.0", "-39.0", "2.0", "2.0", "4.0"}));

    const auto names = DSanalyse(4);
    ASSERT_TRUE(names.ok()) << names.error;
    EXPECT_EQ(heads(*names.table), QStringList({"PartyIBAN", "countPartyNM"}));
    EXPECT_EQ(types(*names.table), (std::vector<std::int64_t>{1, 5}));
    // Only accounts with more than one distinct name are listed. Bakker and bakker fold to one, so
    // NL10 is absent; the trailing space makes Smit two names; A, B, c and C make three.
    EXPECT_EQ(rowsOf(*names.table), (Rows{{"NL20", "2"}, {"NL30", "2"}, {"NL50", "3"}}));

    DECLenFUNCT::sMainFilter = QStringLiteral("StmtIBAN IN ('NL02')|");
    EXPECT_EQ(DSanalyse(2).table->rowcount, 0);
    EXPECT_EQ(DSanalyse(4).table->rowcount, 0);
}

TEST(AmountFrequency, CountsTheAmountsThatBeginWithTheDigitInCents)
{
    AppDataDir dir;
    createStatements();
    addTransactions({
        {"NL01", "2023-01-02", "2023-01-02", 0.05, "CRDT"},
        {"NL01", "2023-01-02", "2023-01-02", 0.50, "CRDT"},
        {"NL01", "2023-01-02", "2023-01-02", 5.00, "CRDT"},
        {"NL02", "2023-01-02", "2023-01-02", 5.00, "DBIT"},
        {"NL01", "2023-01-02", "2023-01-02", 99.0, "DBIT", "true", 5.0},
        {"NL01", "2023-01-02", "2023-01-02", 50.00, "CRDT"},
        {"NL01", "2023-01-02", "2023-01-02", 15.00, "CRDT"},
    });
    // The digit is matched on the amount in cents: 0.05 is 5 and 0.50 is 50, so both count, while
    // 15.00 is 1500 and does not. The sign plays no part.
    const auto r = Tallyfen::amountFrequency(5);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(CAMTMT940::getal, 5);
    EXPECT_EQ(r.title, QStringLiteral("Getalfrequentie begingetal 5"));
    EXPECT_EQ(heads(*r.table), QStringList({"amnt", "LinesCount"}));
    EXPECT_EQ(types(*r.table), (std::vector<std::int64_t>{1, 5}));
    ASSERT_EQ(r.table->rowcount, 4);
    // The 5.0 occurs as a credit, as a debit and as the detail of the 99.0 batch. Its count of 3
    // puts it first.
    EXPECT_EQ(row(*r.table, 1), QStringList({"5.0", "3"}));
    QStringList rest = column(*r.table, 1).mid(1);
    // The other three amounts each occur once, so their mutual order is not relied on.
    rest.sort();
    EXPECT_EQ(rest, QStringList({"0.05", "0.5", "50.0"}));

    DECLenFUNCT::sMainFilter = QStringLiteral("StmtIBAN IN ('NL02')|");
    EXPECT_EQ(rowsOf(*Tallyfen::amountFrequency(5).table), (Rows{{"5.0", "1"}}));
}

// A database brought in may hold an index under one of the program's names
// that is its own: the analyses read without it and give the same tables.
TEST(OwnIndexNames, AnIndexOfTheSameNameThatIsAnotherIsNotNamed)
{
    AppDataDir dir;
    createStatements();
    addTransactions({
        {"NL01", "2023-01-04", "2023-01-04", 10.5, "CRDT", "false", {}, "Jansen", "NL10"},
        {"NL01", "2023-01-02", "2023-01-02", 3.0, "DBIT", "false", {}, "jansen", "NL10"},
        {"NL02", "2023-01-03", "2023-01-03", 51.0, "CRDT", "false", {}, "Smit", "NL20"},
    });
    const auto tables = [] {
        std::vector<Rows> out;
        for (const auto& r :
             {DSanalyse(1), DSanalyse(2), DSanalyse(4), Tallyfen::DSdayoftheweek(), Tallyfen::DSbenfordLaw(),
              Tallyfen::amountFrequency(5), Tallyfen::ibanTransactions(QStringLiteral("NL10"))}) {
            // A fatal ASSERT cannot be used in a lambda that returns a value. A result without a
            // table adds empty rows, so the positions still match between runs.
            EXPECT_TRUE(r.ok()) << r.error.toStdString();
            out.push_back(r.table ? rowsOf(*r.table) : Rows{});
        }
        return out;
    };
    const std::vector<Rows> own = tables();
    // Guards against a comparison of empty tables, which would pass without proving anything.
    ASSERT_EQ(own[0].size(), 3u);

    // An index with WHERE 0 holds no rows, and SQLite rejects a query that insists on it through
    // INDEXED BY. The third is complete but covers another column than its name suggests.
    const char* const others[] = {
        "CREATE INDEX qmTransactionsParty ON Transactions (PartyIBAN) WHERE 0",
        "CREATE INDEX qmTransactionsDates ON Transactions (BookgDt) WHERE 0",
        "CREATE INDEX qmTransactionsParty ON Transactions (Ustrd)",
    };
    for (const char* other : others) {
        SCOPED_TRACE(other);
        {
            platform::Database db(CAMTMT940::dataDatabasePath());
            // Both names are cleared each round, as CREATE INDEX fails on a name in use, be it the
            // program's index or the previous round's.
            db.exec(QStringLiteral("DROP INDEX IF EXISTS qmTransactionsParty"));
            db.exec(QStringLiteral("DROP INDEX IF EXISTS qmTransactionsDates"));
            db.exec(QString::fromLatin1(other));
        }
        EXPECT_EQ(tables(), own);
    }
}

}  // namespace
