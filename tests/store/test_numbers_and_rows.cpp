// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <limits>

#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/Numbers.h"
#include "store/StatementRows.h"
#include "support/TestSupport.h"

namespace {

// Pins down how amounts are read, checked and written, and how rows reach the statement tables.
// The number tests run tables of cases through parseDecimal, storedAmount and formatFixed, where
// an empty optional stands for a refused value. The last test fills rows by column constant,
// inserts them through one StatementInserter and reads them back with plain SQL, to see that unset
// columns are NULL.
TEST(Numbers, StrictParser)
{
    // Accepted is an optional sign and digits with at most one point, on either side of which the
    // digits may be missing, but not on both. Exponents, hexadecimal, spaces, a decimal comma and
    // the words nan and inf are refused.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12", 12.0}, {"-1.5", -1.5}, {"+0.25", 0.25}, {"1.", 1.0},     {".5", 0.5}, {"", {}},
        {"-", {}},    {".", {}},      {"1,5", {}},     {" 1", {}},      {"1 ", {}},  {"nan", {}},
        {"inf", {}},  {"0x10", {}},   {"1e5", {}},     {"1.234.5", {}}, {"12a", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(numbers::parseDecimal(QString::fromLatin1(text)), expected) << text;
        // The overload for bytes must agree with the one for strings on the same cases.
        EXPECT_EQ(numbers::parseDecimal(QByteArrayView(text)), expected) << text << " as bytes";
    }
}

TEST(Numbers, StoredAmount)
{
    const double inf = std::numeric_limits<double>::infinity();
    // A null value counts as 0, but an empty text is refused. The size limit is fifteen digits
    // before the point, for numbers and texts alike: 999999999999999 passes and 1000000000000000
    // does not. NaN needs a refusal of its own, as it compares false with any limit.
    const std::pair<QVariant, std::optional<double>> cases[] = {
        {QVariant(), 0.0},
        {QVariant(12.5), 12.5},
        {QVariant(qlonglong(-7)), -7.0},
        {QVariant(999999999999999.5), 999999999999999.5},
        {QVariant(1e15), {}},
        {QVariant(-1e15), {}},
        {QVariant(inf), {}},
        {QVariant(-inf), {}},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), {}},
        {QVariant(QStringLiteral("12.50")), 12.5},
        {QVariant(QStringLiteral("-000000000000000001.25")), -1.25},  // leading zeros are no digits
        {QVariant(QStringLiteral("999999999999999")), 999999999999999.0},
        {QVariant(QStringLiteral("1000000000000000")), {}},
        {QVariant(QStringLiteral("NaN")), {}},
        {QVariant(QStringLiteral("12,50")), {}},
        {QVariant(QStringLiteral("1e3")), {}},
        {QVariant(QStringLiteral("")), {}},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(numbers::storedAmount(value), expected) << value.toString().toStdString();
}

TEST(Numbers, FixedFormat)
{
    EXPECT_EQ(numbers::formatFixed(1234.5), QStringLiteral("1234.50"));
    // A value that rounds to zero loses its minus sign, so no "-0.00" is written; -2.0 in the next
    // check keeps it.
    EXPECT_EQ(numbers::formatFixed(-0.001), QStringLiteral("0.00"));
    EXPECT_EQ(numbers::formatFixed(-2.005, 1), QStringLiteral("-2.0"));
    EXPECT_EQ(numbers::formatFixed(0.125, 3), QStringLiteral("0.125"));
}

TEST(StatementInserter, InsertsByColumnNameAndLeavesTheRestNull)
{
    qmtest::AppDataDir dir;
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    c.CreateDatabase();
    platform::Database db(c.fDatabase);
    StatementInserter ins(db);
    TransactionRow t;
    t[tx::StmtIBAN] = QStringLiteral("NL01");
    t[tx::Amt] = 12.5;
    t[tx::NTRYcount] = 3;
    // The quote in the name would end an SQL literal early, so this shows that the value arrives
    // as data and not as part of the statement.
    t[tx::FileName] = QStringLiteral("a'b.sta");
    EXPECT_EQ(ins.insert(t), 1);
    // The row object is used again, so without clear() the first row's account and amount would be
    // stored a second time. The isNull check on the second row below would catch that.
    t.clear();
    t[tx::Ustrd] = QStringLiteral("tweede");
    EXPECT_EQ(ins.insert(t), 2);
    BalanceRow b;
    b[bal::Tp] = QStringLiteral("PRCD");
    b[bal::Amt] = 100.0;
    ins.insert(b);

    auto st = db.prepare(
        QStringLiteral("SELECT StmtIBAN, Amt, NTRYcount, FileName, typeof(Ustrd) FROM Transactions "
                       "ORDER BY rowid"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), QStringLiteral("NL01"));
    EXPECT_DOUBLE_EQ(st.real(1), 12.5);
    EXPECT_EQ(st.integer(2), 3);
    EXPECT_EQ(st.text(3), QStringLiteral("a'b.sta"));
    // typeof() gives "null" for a column that was never set, where reading the text alone could
    // not tell it from an empty string.
    EXPECT_EQ(st.text(4), QStringLiteral("null"));
    ASSERT_TRUE(st.step());
    EXPECT_TRUE(st.isNull(0));
    auto sb = db.prepare(QStringLiteral("SELECT Tp, Amt, typeof(Ccy) FROM Balansen"));
    ASSERT_TRUE(sb.step());
    EXPECT_EQ(sb.text(0), QStringLiteral("PRCD"));
    EXPECT_EQ(sb.text(2), QStringLiteral("null"));
}

}  // namespace
