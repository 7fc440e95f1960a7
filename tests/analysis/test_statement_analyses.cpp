// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "analysis/AnalysisFixture.h"
#include "analysis/Tallyfen.h"

using namespace qmtest;

namespace {

// The digit is the weekday counted from Sunday as 0. The expected counts below follow this order,
// so their fourth value is Wednesday.
const QStringList kDays = {"0 Zondag",    "1 Maandag", "2 Dinsdag", "3 Woensdag",
                           "4 Donderdag", "5 Vrijdag", "6 Zaterdag"};

// Each date column is counted on its own, so a transaction can land on two weekdays or drop out of
// one column. NL02 shows it: "garbage" gives no booking weekday, yet 2023-01-07 still adds 1 to
// Saturday in the value date column.
TEST(Weekdays, CountsByBookingAndByValueDate)
{
    AppDataDir dir;
    createStatements();
    addTransactions({
        {"NL01", "2023-01-01", "2023-01-02"},  // Sunday, Monday
        {"NL01", "2023-01-04", nullptr},       // no value date: counts once
        {"NL01", "2023-01-04", "2023-01-04"},  // Wednesday twice
        {"NL02", "garbage", "2023-01-07"},     // no weekday by booking date
    });
    // A filter holds an account condition before the "|" and a period after it. In the second case
    // 2023-01-01 is outside the period, so its Monday value date goes as well. "garbage" sorts
    // after '2023-01-31' as text, so that row's Saturday goes too, although 2023-01-07 itself lies
    // within the period.
    const struct {
        const char* filter;
        QStringList booking;
        QStringList value;
    } cases[] = {
        {"", {"1", "0", "0", "2", "0", "0", "0"}, {"0", "1", "0", "1", "0", "0", "1"}},
        // The period is on the booking date, for both columns.
        {"|(BookgDt BETWEEN '2023-01-03' AND '2023-01-31')",
         {"0", "0", "0", "2", "0", "0", "0"},
         {"0", "0", "0", "1", "0", "0", "0"}},
        // Nothing under the filter: sums over no row are empty, not 0.
        {"StmtIBAN IN ('XX')|", {"", "", "", "", "", "", ""}, {"", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        // The analysis takes no argument and reads this static filter, so it has to be set before
        // each call.
        DECLenFUNCT::sMainFilter = QString::fromLatin1(c.filter);
        const auto r = Tallyfen::DSdayoftheweek();
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(heads(*r.table), QStringList({"Weekdag", "BookgDt", "ValDt"}));
        EXPECT_EQ(types(*r.table), (std::vector<std::int64_t>{4, 5, 5}));
        EXPECT_EQ(column(*r.table, 1), kDays);
        EXPECT_EQ(column(*r.table, 2), c.booking) << c.filter;
        EXPECT_EQ(column(*r.table, 3), c.value) << c.filter;
    }
}

TEST(Balances, OpeningAndClosingOfOneAccountAndStatementFormARow)
{
    AppDataDir dir;
    createStatements();
    // DBIT amounts come out negative: the closing of 50 becomes -50.0. The four NL04 balances give
    // two full rows, neither merged into one nor crossed into four. For NL05 the PRCD amount 4 is
    // shown and not the OPBD amount 3, though OPBD was added first.
    addBalances({
        {"NL01", "1", "PRCD", 100, "CRDT", "2023-01-01"},
        {"NL01", "1", "CLAV", 1, "CRDT", "2023-01-31"},  // other balance types are not shown
        {"NL01", "1", "CLBD", 50, "DBIT", "2023-01-31"},
        {"NL01", "9", "OPBD", 7, "CRDT", "2023-03-01"},  // camt: the opening as OPBD
        {"NL01", "9", "CLBD", 8, "CRDT", "2023-03-31"},
        {"NL01", "10", "PRCD", 5, "CRDT", "2023-02-01"},
        {"NL01", "10", "CLBD", 6, "CRDT", "2023-02-28"},
        {"NL02", "1", "PRCD", 1, "CRDT", "2023-04-01"},  // no closing: never completed by the next account's
        {"NL03", "1", "CLBD", 2, "DBIT", "2023-04-30"},  // no opening
        {"NL04", "4", "PRCD", 1, "CRDT", "2023-05-01"},  // the same statement stored twice
        {"NL04", "4", "CLBD", 2, "CRDT", "2023-05-31"},
        {"NL04", "4", "PRCD", 1, "CRDT", "2023-05-01"},
        {"NL04", "4", "CLBD", 2, "CRDT", "2023-05-31"},
        {"NL05", "5", "OPBD", 3, "CRDT", "2023-06-01"},  // PRCD wins over OPBD
        {"NL05", "5", "PRCD", 4, "CRDT", "2023-06-01"},
        {"NL05", "5", "CLBD", 5, "CRDT", "2023-06-30"},
    });
    // No balance belongs to XX, so a query that used this filter would give an empty table instead
    // of the eight rows expected below.
    DECLenFUNCT::sMainFilter = QStringLiteral("StmtIBAN IN ('XX')|");  // the whole import all the same
    const auto r = Tallyfen::DSSaldoOverzicht();
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(heads(*r.table),
              QStringList({"StmtIBAN", "StmtId", "Ccy", "OpeningDt", "OpeningAmt", "ClosingDt", "ClosingAmt"}));
    EXPECT_EQ(types(*r.table), (std::vector<std::int64_t>{1, 1, 4, 3, 2, 3, 2}));
    // Statement ids sort as text: 1, 10, 9.
    EXPECT_EQ(rowsOf(*r.table), (Rows{
                                    {"NL01", "1", "", "2023-01-01", "100.0", "2023-01-31", "-50.0"},
                                    {"NL01", "10", "", "2023-02-01", "5.0", "2023-02-28", "6.0"},
                                    {"NL01", "9", "", "2023-03-01", "7.0", "2023-03-31", "8.0"},
                                    {"NL02", "1", "", "2023-04-01", "1.0", "", ""},
                                    {"NL03", "1", "", "", "", "2023-04-30", "-2.0"},
                                    {"NL04", "4", "", "2023-05-01", "1.0", "2023-05-31", "2.0"},
                                    {"NL04", "4", "", "2023-05-01", "1.0", "2023-05-31", "2.0"},
                                    {"NL05", "5", "", "2023-06-01", "4.0", "2023-06-30", "5.0"},
                                }));
}

// Having no balances is not an error. Unlike the weekday table, this one has no fixed rows, so
// only its seven columns remain.
TEST(Balances, NoBalancesGiveTheHeadsOnly)
{
    AppDataDir dir;
    createStatements();
    const auto r = Tallyfen::DSSaldoOverzicht();
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.table->colcount, 7);
    EXPECT_EQ(r.table->rowcount, 0);
}

TEST(ImportInfo, ShowsTheFactsAndEachFileName)
{
    AppDataDir dir;
    createStatements();
    // FileCount decides how many file rows follow the nine fixed ones: 3 here, so 12 rows in all.
    // Stored keys count from FILE000, shown labels from FILE001. A file's value is cut at its
    // first "|", so "a.sta|MT940|3" becomes "a.sta", while the "|" in the IBAN value stays.
    addFacts({{"IBAN", "NL01 | NL02"},
              {"transactions", "5"},
              {"transactionsCdt", "3"},
              {"transactionsDbt", "2"},
              {"TOTamtCdt", "12.50"},
              {"TOTamtDbt", "7.25"},
              {"StartDate", "2023-01-01"},
              {"EndDate", "2023-03-31"},
              {"FileCount", "3"},
              {"FILE000", "a.sta|MT940|3"},
              {"FILE001", "b.xml"}});  // no "|"; FILE002 is missing
    const auto r = Tallyfen::importInfo();
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.title, QStringLiteral("Info bankbestand(en)"));
    EXPECT_EQ(heads(*r.table), QStringList({"Field", "Info"}));
    EXPECT_EQ(types(*r.table), (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(rowsOf(*r.table), (Rows{{"IBAN(s)", "NL01 | NL02"},
                                      {"TOTAL transactions", "5"},
                                      {"CREDIT transactions", "3"},
                                      {"DEBIT transactions", "2"},
                                      {"CREDIT Amnt total", "12.50"},
                                      {"DEBIT Amnt total", "7.25"},
                                      {"Start date", "2023-01-01"},
                                      {"End date", "2023-03-31"},
                                      {"File count", "3"},
                                      {"FILE001", "a.sta"},
                                      {"FILE002", "b.xml"},
                                      {"FILE003", ""}}));
}

TEST(ImportInfo, NothingImportedShowsTheLabelsOnly)
{
    AppDataDir dir;  // no data.sqlite
    const auto r = Tallyfen::importInfo();
    EXPECT_TRUE(r.ok());
    ASSERT_EQ(r.table->rowcount, 9);
    EXPECT_EQ(column(*r.table, 2), QStringList(9, QString()));
    EXPECT_EQ(r.table->GetCell(9, 1), QStringLiteral("File count"));
}

// None of these texts is taken as a count, not even "2,5" as 2. Only the nine fixed rows remain,
// and the stored FILE000 is not shown.
TEST(ImportInfo, FileCountIsReadStrictly)
{
    for (const char* count : {"2,5", "nan", "x", "-1", ""}) {
        AppDataDir dir;
        createStatements();
        addFacts({{"FileCount", count}, {"FILE000", "a.sta|MT940|3"}});
        EXPECT_EQ(Tallyfen::importInfo().table->rowcount, 9) << count;
    }
}

}  // namespace
