// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "analysis/ChartFixture.h"
#include "analysis/ChartSeries.h"
#include "store/DECLenFUNCT.h"
#include "support/TestSupport.h"

using qmtest::ChartRow;
using qmtest::OpeningBalance;

namespace {

// Two accounts over two years; 2023 has rows in March and November only.
const std::vector<ChartRow> kRows = {
    {"NL01", "1", "2023-03-02", 100.00, "CRDT"},
    {"NL01", "1", "2023-03-20", 40.25, "DBIT"},
    // A batch entry stored as detail rows: the detail amounts count.
    {"NL01", "1", "2023-03-21", 999.00, "DBIT", "true", 12.50},
    {"NL01", "1", "2023-03-21", 999.00, "DBIT", "true", 7.50},
    {"NL02", "4", "2023-11-30", 1000000.01, "CRDT"},
    // Neither CRDT nor DBIT: counts as a debit.
    {"NL02", "4", "2023-11-30", 3.00, "RVSL"},
    {"NL01", "2", "2024-01-05", 10.00, "CRDT"},
    {"NL02", "5", "2024-12-31", 5.00, "DBIT"},
};

// One month of one year with the totals expected of it. The amounts are worked out by hand from
// kRows, so a new row in kRows may change the expected values here as well.
struct MonthCase {
    const char* year;
    int month;  // 1 to 12
    double credits;
    double debits;
};

// The suite shares no state between cases: each one writes kRows again and then asks for the
// totals of its own year.
class MonthlyTotals : public ::testing::TestWithParam<MonthCase> {};

TEST_P(MonthlyTotals, MonthOfYearHasHandCountedTotals)
{
    // Declared before the data is written. A fresh one holds no statement database, which
    // NothingWithoutDatabase below relies on.
    qmtest::AppDataDir dir;
    qmtest::writeChartData(kRows);
    const MonthCase& c = GetParam();
    const analysis::MonthTotals t = analysis::monthlyTotals(QString::fromUtf8(c.year));
    // The totals are indexed from 0 while the case counts months from 1, so March is read from
    // index 2. For March 2023 the debits are 40.25 + 12.50 + 7.50 = 60.25; the 999.00 of the two
    // detail rows must not appear in it.
    EXPECT_DOUBLE_EQ(t.credits[static_cast<std::size_t>(c.month - 1)], c.credits);
    EXPECT_DOUBLE_EQ(t.debits[static_cast<std::size_t>(c.month - 1)], c.debits);
}

// The empty months beside March and November catch an amount that lands one month off. January and
// December 2024 cover both ends of the array, and 2022 is a year without rows. November 2023 keeps
// the 3.00 of the RVSL row out of the credits.
INSTANTIATE_TEST_SUITE_P(Cases, MonthlyTotals,
                         ::testing::Values(MonthCase{"2023", 1, 0, 0}, MonthCase{"2023", 2, 0, 0},
                                           MonthCase{"2023", 3, 100.00, 40.25 + 12.50 + 7.50},
                                           MonthCase{"2023", 10, 0, 0}, MonthCase{"2023", 11, 1000000.01, 3.00},
                                           MonthCase{"2023", 12, 0, 0}, MonthCase{"2024", 1, 10.00, 0},
                                           MonthCase{"2024", 12, 0, 5.00}, MonthCase{"2022", 6, 0, 0},
                                           // The year is a value, never part of the statement.
                                           MonthCase{"2023' OR '1'='1", 3, 0, 0}, MonthCase{"", 3, 0, 0}));

// The argument is the text of a WHERE clause with its leading blank, or an empty string for no
// restriction at all.
TEST(ChartYears, SortedAndUnderTheFilter)
{
    qmtest::AppDataDir dir;
    // The 2024 row goes in before the 2023 rows. If the years came back in the order of storage,
    // the result would be 2024, 2023 and the first check would fail.
    std::vector<ChartRow> rows = {{"NL02", "9", "2024-02-01", 1, "CRDT"}};
    rows.insert(rows.end(), kRows.begin(), kRows.end());
    qmtest::writeChartData(rows);
    EXPECT_EQ(analysis::chartYears(QString()), (QStringList{"2023", "2024"}));
    EXPECT_EQ(analysis::chartYears(QStringLiteral(" WHERE (StmtIBAN = 'NL01')")), (QStringList{"2023", "2024"}));
    // ISO dates sort as text in the order of the calendar, so a plain string comparison is enough
    // to leave out 2023.
    EXPECT_EQ(analysis::chartYears(QStringLiteral(" WHERE BookgDt >= '2024-01-01'")), (QStringList{"2024"}));
}

TEST(MonthlyTotalsRows, CountTheYearsTransactions)
{
    qmtest::AppDataDir dir;
    qmtest::writeChartData(kRows);
    // Each detail row counts as a row of its own: 2023 has four rows in March and two in November,
    // which makes 6. A year without rows gives 0.
    for (const auto& [year, rows] : {std::pair{"2023", 6}, std::pair{"2024", 2}, std::pair{"2019", 0}})
        EXPECT_EQ(analysis::monthlyTotals(QString::fromLatin1(year)).rows, rows) << year;
}

// With no database present the functions return empty or zero results, so a caller needs no check
// of its own beforehand.
TEST(ChartSeries, NothingWithoutDatabase)
{
    qmtest::AppDataDir dir;
    EXPECT_TRUE(analysis::chartYears(QString()).isEmpty());
    EXPECT_DOUBLE_EQ(analysis::monthlyTotals(QStringLiteral("2023")).credits[2], 0);
    EXPECT_EQ(analysis::monthlyTotals(QStringLiteral("2023")).rows, 0);
    EXPECT_TRUE(analysis::balanceHistory({}).isEmpty());
}

// One point of the expected line. The label is a day and need not be unique: a day with bookings
// has two points, its balance at the start and its balance at the end.
struct Point {
    const char* label;
    double value;
};

// The name becomes the last part of the test's name, so it must be unique within the suite and
// hold only letters, digits or underscores.
struct HistoryCase {
    const char* name;
    analysis::BalanceRequest request;
    std::vector<Point> points;
};

// Opening balances: NL01 100 on its statement 1 (from 2023-03-01), NL02 -50 on its statement 4
// (from 2023-11-29), statement 5 of NL02 opening 947 on 2024-12-30 (its statement 4 closing).
const std::vector<ChartRow> kHistoryRows = {
    {"NL01", "1", "2023-03-01", 10.00, "CRDT"},
    {"NL01", "1", "2023-03-03", 5.00, "DBIT"},
    {"NL01", "1", "2023-03-03", 99.0, "DBIT", "true", 2.50},
    {"NL02", "4", "2023-03-02", 1.00, "CRDT"},
};
// The sign comes from the last field: the 50.00 DBIT of NL02 is an opening of -50. Together with
// NL01's 100 the two accounts therefore start at 50.
const std::vector<OpeningBalance> kOpenings = {
    {"NL01", "1", "2023-03-01", 100.00, "CRDT"},
    {"NL02", "4", "2023-03-02", 50.00, "DBIT"},
};

class BalanceHistory : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(BalanceHistory, PointsAreTheHandCountedBalances)
{
    qmtest::AppDataDir dir;
    qmtest::writeChartData(kHistoryRows, kOpenings);
    const HistoryCase& c = GetParam();
    const analysis::ChartSeriesData s = analysis::balanceHistory(c.request);
    // Fatal on purpose: the loop below indexes both lists by the expected number of points, and a
    // shorter result would be read past its end.
    ASSERT_EQ(s.labels.size(), static_cast<qsizetype>(c.points.size()));
    ASSERT_EQ(s.values.size(), s.labels.size());
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        const auto k = static_cast<qsizetype>(i);
        EXPECT_EQ(s.labels.at(k), QString::fromUtf8(c.points[i].label)) << "point " << i;
        EXPECT_DOUBLE_EQ(s.values.at(k), c.points[i].value) << "point " << i;
    }
}

// A request holds the full WHERE clause, the accounts, the period alone as an AND clause, and its
// first and last day. OneAccount traced: 100 opens 1 March and +10 closes it at 110; 2 March has
// no row of NL01 and gives a single point; 3 March opens at 110 and closes at 110 - 5 - 2.50 =
// 102.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, BalanceHistory,
    ::testing::Values(
        // One account, no period: its first to last booking day.
        HistoryCase{
            "OneAccount",
            {QStringLiteral(" WHERE (StmtIBAN = 'NL01')"), {QStringLiteral("NL01")}, {}, {}, {}},
            {{"2023-03-01", 100}, {"2023-03-01", 110}, {"2023-03-02", 110}, {"2023-03-03", 110}, {"2023-03-03", 102.5}}},
        // Both accounts: the openings summed; NL02's opening lies a day after the first day, so
        // its balance at the start of that day is its opening less nothing.
        HistoryCase{"TwoAccounts",
                    {{}, {QStringLiteral("NL01"), QStringLiteral("NL02")}, {}, {}, {}},
                    {{"2023-03-01", 50},
                     {"2023-03-01", 60},
                     {"2023-03-02", 60},
                     {"2023-03-02", 61},
                     {"2023-03-03", 61},
                     {"2023-03-03", 53.5}}},
        // A period: starts at its first day and runs on to its last.
        HistoryCase{
            "Period",
            {QStringLiteral(" WHERE (StmtIBAN = 'NL01') AND BookgDt >= '2023-03-02' AND BookgDt <= '2023-03-05'"),
             {QStringLiteral("NL01")},
             QStringLiteral(" AND BookgDt >= '2023-03-02' AND BookgDt <= '2023-03-05'"),
             QStringLiteral("2023-03-02"),
             QStringLiteral("2023-03-05")},
            {{"2023-03-02", 110},
             {"2023-03-03", 110},
             {"2023-03-03", 102.5},
             {"2023-03-04", 102.5},
             {"2023-03-05", 102.5}}},
        // A period with no rows: nothing to show, not days of balance 0.
        HistoryCase{"EmptyPeriod",
                    {QStringLiteral(" WHERE BookgDt >= '2024-01-01' AND BookgDt <= '2024-01-31'"),
                     {QStringLiteral("NL01")},
                     QStringLiteral(" AND BookgDt >= '2024-01-01' AND BookgDt <= '2024-01-31'"),
                     QStringLiteral("2024-01-01"),
                     QStringLiteral("2024-01-31")},
                    {}},
        // An account without a row in the period adds no opening balance.
        HistoryCase{
            "AccountWithoutRows",
            {QStringLiteral(" WHERE (StmtIBAN = 'NL01')"), {QStringLiteral("NL01"), QStringLiteral("NL09")}, {}, {}, {}},
            {{"2023-03-01", 100}, {"2023-03-01", 110}, {"2023-03-02", 110}, {"2023-03-03", 110}, {"2023-03-03", 102.5}}}),
    [](const ::testing::TestParamInfo<HistoryCase>& info) { return std::string(info.param.name); });

// This plain test can share the name BalanceHistory because the parameterised suite is registered
// as Cases/BalanceHistory.
TEST(BalanceHistory, FromTheMainFilterInForce)
{
    qmtest::AppDataDir dir;
    qmtest::writeChartData(kHistoryRows, kOpenings);
    // Fatal, because the request below is built from the filter in force and would otherwise
    // describe another selection.
    ASSERT_TRUE(DECLenFUNCT::setMainFilter({QStringLiteral("NL01")}, QStringLiteral("2023-03-02"),
                                           QStringLiteral("2023-03-04")));
    const analysis::ChartSeriesData s = analysis::balanceHistory(analysis::balanceRequestFromFilter());
    // The period opens at 110, the balance carried over from 1 March, and 4 March gets its point
    // although nothing was booked on it.
    EXPECT_EQ(s.labels, (QStringList{"2023-03-02", "2023-03-03", "2023-03-03", "2023-03-04"}));
    EXPECT_EQ(s.values, (QList<double>{110, 110, 102.5, 102.5}));
}

}  // namespace
