// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <stdexcept>

#include "store/Dataset.h"

namespace {

Dataset threeColumns()
{
    Dataset d;
    d.AddHead(QStringLiteral("IBAN"), 4);
    d.AddHead(QStringLiteral("Bedrag"), 2);
    d.AddHead(QStringLiteral("Datum"), 3);
    return d;
}

TEST(Dataset, NewAndClearedTablesAreEmpty)
{
    Dataset d;
    EXPECT_EQ(d.colcount, 0);
    EXPECT_EQ(d.rowcount, 0);
    EXPECT_TRUE(d.sData.isEmpty());
    d = threeColumns();
    d.AddCell(QStringLiteral("x"), 2, 3);
    d.clear();
    EXPECT_EQ(d.colcount, 0);
    EXPECT_EQ(d.rowcount, 0);
    EXPECT_TRUE(d.sData.isEmpty());
    EXPECT_THROW(d.GetType(1), std::out_of_range);
}

TEST(Dataset, HeadsAndTypes)
{
    Dataset d = threeColumns();
    EXPECT_EQ(d.colcount, 3);
    EXPECT_EQ(d.GetHead(1), QStringLiteral("IBAN"));
    EXPECT_EQ(d.GetType(1), 4);
    EXPECT_EQ(d.GetType(3), 3);
    EXPECT_EQ(d.SearchCol(QStringLiteral("IBAN")), 0);
    EXPECT_EQ(d.SearchCol(QStringLiteral("datum")), 2);
    EXPECT_EQ(d.SearchCol(QStringLiteral("absent")), -1);
}

TEST(Dataset, AddCellGrowsAndCountsRows)
{
    Dataset d = threeColumns();
    d.AddCell(QStringLiteral("last"), 2, 3);
    EXPECT_EQ(d.sData.size(), 6);
    EXPECT_EQ(d.rowcount, 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(d.sData[i].isEmpty());
    d.AddCell(QStringLiteral("first"), 1, 1);
    EXPECT_EQ(d.sData.size(), 6);
    EXPECT_EQ(d.GetCell(1, 1), QStringLiteral("first"));
    EXPECT_EQ(d.GetCell(2, 3), QStringLiteral("last"));
}

TEST(Dataset, RowCountRoundsHalvesUp)
{
    // cells added in order, row count after each
    Dataset d = threeColumns();
    const int expected[] = {0, 1, 1, 1, 2, 2};
    for (int cell = 0; cell < 6; ++cell) {
        d.AddCell(QString::number(cell), cell / 3 + 1, cell % 3 + 1);
        EXPECT_EQ(d.rowcount, expected[cell]) << "after cell " << cell + 1;
    }
}

TEST(Dataset, SearchRow)
{
    Dataset d = threeColumns();
    const char* ibans[] = {"A", "B", "C", "b"};
    for (int r = 0; r < 4; ++r)
        d.AddCell(QString::fromLatin1(ibans[r]), r + 1, 1);
    d.AddCell(QString(), 4, 3);
    EXPECT_EQ(d.SearchRow(QStringLiteral("B"), 1), 2);
    EXPECT_EQ(d.SearchRow(QStringLiteral("Z"), 1), -1);
    EXPECT_EQ(d.SearchRow(QStringLiteral("B"), 9), -1);
}

TEST(Dataset, CellsOutsideTheTableAreCatchableErrors)
{
    Dataset d = threeColumns();
    d.AddCell(QStringLiteral("a"), 1, 1);
    d.AddCell(QStringLiteral("b"), 1, 2);  // row 1 is partly filled
    EXPECT_EQ(d.rowcount, 1);
    EXPECT_THROW(d.GetCell(1, 3), std::out_of_range);
    EXPECT_THROW(d.GetCell(2, 1), std::out_of_range);
    EXPECT_THROW(d.GetCell(0, 1), std::out_of_range);
    EXPECT_THROW(d.GetCell(1, 4), std::out_of_range);
    EXPECT_THROW(d.GetHead(4), std::out_of_range);
    EXPECT_THROW(d.GetType(0), std::out_of_range);
    Dataset none;
    EXPECT_THROW(none.AddCell(QStringLiteral("x"), 1, 1), std::out_of_range);
}

TEST(Dataset, BulkBuild)
{
    Dataset d = threeColumns();
    for (int i = 0; i < 9; ++i)
        d.sData.append(QString::number(i));
    d.updateRowcount();
    EXPECT_EQ(d.rowcount, 3);
    EXPECT_EQ(d.GetCell(3, 2), QStringLiteral("7"));
}

}  // namespace
