// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include "export/XlsxDump.h"
#include "export/table/ODSwrite.h"
#include "export/table/XlsxTableWriter.h"
#include "platform/Concurrency.h"
#include "store/DECLenFUNCT.h"
#include "support/AtYieldPoints.h"
#include "support/Tables.h"
#include "support/TestSupport.h"

namespace {

using qmtest::grid;

QJsonObject cell(const QJsonObject& book, const char* at)
{
    return book[QStringLiteral("cells")][QStringLiteral("Mutaties")][QString::fromLatin1(at)].toObject();
}

TEST(XlsxTable, CellsTypedByTheirColumn)
{
    if (!qmtest::haveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    qmtest::AppDataDir dir;
    const QString target = dir.file(QStringLiteral("ExportDetails.xlsx"));
    // Columns: text, amount, date, code, integer, a code of no known kind.
    auto d = grid({{"Tekst", 1}, {"Bedrag", 2}, {"Datum", 3}, {"Code", 4}, {"Aantal", 5}, {"Vreemd", 0}},
                  {"Café", "1234.5", "2024-02-29", "NL01", "7.6", "x",  //
                   "", "abc", "2023-13-01", "0012", "12,50", "y",       //
                   "€ 3", "-0.5", "29-02-2024", "", "", ""});           //
    d->sData.append(QStringLiteral("partial"));                         // a last row of one cell
    tablexport::XlsxTableWriter w(d, target);
    EXPECT_EQ(w.write(), QStringList{target});
    EXPECT_EQ(w.rowCount().load(), 4);
    const QJsonObject book = qmtest::dumpXlsx(target);
    ASSERT_FALSE(book.isEmpty());
    EXPECT_EQ(book[QStringLiteral("sheets")].toArray().size(), 1);
    EXPECT_EQ(book[QStringLiteral("sheets")][0].toString(), QStringLiteral("Mutaties"));

    struct Case {
        const char* at;
        QVariant value;
        const char* type;
        const char* format;
        bool bold;
    };
    const Case cases[] = {
        {"A1", QStringLiteral("Tekst"), "s", "General", true},
        {"F1", QStringLiteral("Vreemd"), "s", "General", true},
        {"A2", QStringLiteral("Café"), "s", "General", false},
        {"B2", 1234.5, "n", "#,##0.00", false},
        {"C2", QStringLiteral("2024-02-29T00:00:00"), "d", "yyyy-mm-dd", false},
        {"D2", QStringLiteral("NL01"), "s", "General", false},
        {"E2", 7.6, "n", "#,##0", false},
        // What is not a number or a date stays the text it is.
        {"B3", QStringLiteral("abc"), "s", "General", false},
        {"C3", QStringLiteral("2023-13-01"), "s", "General", false},
        {"D3", QStringLiteral("0012"), "s", "General", false},
        {"E3", QStringLiteral("12,50"), "s", "General", false},
        {"B4", -0.5, "n", "#,##0.00", false},
        {"C4", QStringLiteral("29-02-2024"), "s", "General", false},
        {"A5", QStringLiteral("partial"), "s", "General", false},
    };
    for (const Case& c : cases) {
        const QJsonObject got = cell(book, c.at);
        EXPECT_EQ(got[QStringLiteral("v")].toVariant(), c.value) << c.at;
        EXPECT_EQ(got[QStringLiteral("t")].toString(), QString::fromLatin1(c.type)) << c.at;
        EXPECT_EQ(got[QStringLiteral("fmt")].toString(), QString::fromLatin1(c.format)) << c.at;
        EXPECT_EQ(got[QStringLiteral("bold")].toBool(), c.bold) << c.at;
    }
    // Empty cells, the unknown column's cells and the partial row's missing cells are absent.
    for (const char* at : {"A3", "F2", "F3", "D4", "B5"})
        EXPECT_TRUE(cell(book, at).isEmpty()) << at;
    const QJsonObject widths = book[QStringLiteral("widths")][QStringLiteral("Mutaties")].toObject();
    EXPECT_FALSE(widths.contains(QStringLiteral("A")));
    EXPECT_NEAR(widths[QStringLiteral("B")].toDouble(), 14, 1);
}

TEST(XlsxTable, SplitIntoNumberedFiles)
{
    if (!qmtest::haveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    struct Case {
        int rows;
        int split;
        QStringList files;
        std::vector<int> rowsPerFile;
    };
    const Case cases[] = {
        {1, 2, {"ExportDetails.xlsx"}, {1}},
        {5, 2, {"ExportDetails_001.XLSX", "ExportDetails_002.XLSX", "ExportDetails_003.XLSX"}, {2, 2, 1}},
        {4, 2, {"ExportDetails_001.XLSX", "ExportDetails_002.XLSX"}, {2, 2}},  // no empty third file
        {2, 2, {"ExportDetails_001.XLSX"}, {2}},
        {0, 2, {"ExportDetails.xlsx"}, {0}},  // headings only
    };
    for (const Case& c : cases) {
        qmtest::AppDataDir dir;
        QStringList cells;
        for (int r = 0; r < c.rows; ++r)
            cells << QString::number(r) << QStringLiteral("r%1").arg(r);
        tablexport::XlsxTableWriter w(grid({{"N", 5}, {"T", 1}}, cells),
                                      dir.file(QStringLiteral("ExportDetails.xlsx")));
        w.setSplit(c.split);
        QStringList expected;
        for (const QString& f : c.files)
            expected << dir.file(f);
        EXPECT_EQ(w.write(), expected) << c.rows;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList(c.files)) << c.rows;
        int first = 0;
        for (int f = 0; f < c.files.size(); ++f) {
            const QJsonObject book = qmtest::dumpXlsx(expected[f]);
            const QJsonObject cellsOf = book[QStringLiteral("cells")][QStringLiteral("Mutaties")].toObject();
            EXPECT_EQ(cellsOf.size(), 2 + 2 * c.rowsPerFile[static_cast<std::size_t>(f)]) << c.files[f];
            EXPECT_TRUE(cellsOf[QStringLiteral("A1")][QStringLiteral("bold")].toBool()) << c.files[f];
            if (c.rowsPerFile[static_cast<std::size_t>(f)] > 0) {
                EXPECT_EQ(cellsOf[QStringLiteral("B2")][QStringLiteral("v")].toString(),
                          QStringLiteral("r%1").arg(first));
            }
            first += c.rowsPerFile[static_cast<std::size_t>(f)];
        }
    }
}

TEST(XlsxTable, CancelAndFailureLeaveNoFile)
{
    qmtest::AppDataDir dir;
    const QString target = dir.file(QStringLiteral("out.xlsx"));
    qmtest::writeFile(target, "earlier");
    QStringList cells;
    for (int r = 0; r < 200000; ++r)
        cells << QString::number(r);
    auto d = grid({{"N", 5}}, cells);

    // Cancelled in the second file of a split: not even the first one is put in place.
    std::atomic<bool> cancel{false};
    std::atomic<std::int64_t> rows{0};
    tablexport::XlsxTableWriter w(d, target);
    w.setSplit(100000);
    w.setCancelFlag(&cancel);
    w.setRowCounter(&rows);
    {
        // The flag is raised in the second file, at a row the test chooses.
        qmtest::AtYieldPoints raiseAt150000([&](platform::CancelToken&) {
            if (rows.load() >= 150000)
                cancel = true;
        });
        EXPECT_THROW(w.write(), platform::Cancelled);
    }
    EXPECT_LT(rows.load(), 200000);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.xlsx")});
    EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier"));

    // A target in a folder that does not exist: the writer's own message.
    ODSwrite ods;
    ods.datasetIN = d;
    ods.fODSfileOUT = dir.file(QStringLiteral("missing/out.xlsx"));
    EXPECT_THROW(ods.XLSXcreate(), std::exception);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.xlsx")});
}

}  // namespace
