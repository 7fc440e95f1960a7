// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "driver/SmallDisk.h"
#include "export/XlsxDump.h"
#include "export/table/ODSwrite.h"
#include "export/table/XlsxTableWriter.h"
#include "platform/Concurrency.h"
#include "store/DECLenFUNCT.h"
#include "store/StorageFailure.h"
#include "support/AtYieldPoints.h"
#include "support/Tables.h"
#include "support/TestSupport.h"

namespace {

using qmtest::grid;

// An address that was not written gives an undefined value at the end of the chain, and toObject()
// turns that into an empty object instead of failing. Tests for absent cells rely on this, but a
// misspelt sheet name looks the same, so an absence check proves something only beside checks that
// find cells.
QJsonObject cell(const QJsonObject& book, const char* at)
{
    return book[QStringLiteral("cells")][QStringLiteral("Mutaties")][QString::fromLatin1(at)].toObject();
}

TEST(XlsxTable, CellsTypedByTheirColumn)
{
    if (!qmtest::haveOpenpyxl())
        QM_SKIP_WITHOUT_TOOL("python3-openpyxl is not installed");
    qmtest::AppDataDir dir;
    const QString target = dir.file(QStringLiteral("ExportDetails.xlsx"));
    // Columns: text, amount, date, code, integer, a code of no known kind.
    auto d = grid({{"Tekst", 1}, {"Bedrag", 2}, {"Datum", 3}, {"Code", 4}, {"Aantal", 5}, {"Vreemd", 0}},
                  {"Café", "1234.5", "2024-02-29", "NL01", "7.6", "x",  //
                   "", "abc", "2023-13-01", "0012", "12,50", "y",       //
                   "€ 3", "-0.5", "29-02-2024", "", "", ""});           //
    // The 18 cells above fill three rows of six, so this one opens a fourth row and leaves its
    // other five columns without a cell. The writer has to count that row and write its text to
    // A5.
    d->sData.append(QStringLiteral("partial"));                         // a last row of one cell
    tablexport::XlsxTableWriter w(d, target);
    EXPECT_EQ(w.write(), QStringList{target});
    // Data rows only: three full ones and the partial one. The heading row is not counted.
    EXPECT_EQ(w.rowCount().load(), 4);
    const QJsonObject book = qmtest::dumpXlsx(target);
    // Fatal, because lookups in an empty book would give a long run of failures that hide the real
    // one.
    ASSERT_FALSE(book.isEmpty());
    EXPECT_EQ(book[QStringLiteral("sheets")].toArray().size(), 1);
    EXPECT_EQ(book[QStringLiteral("sheets")][0].toString(), QStringLiteral("Mutaties"));

    // One expected cell: its value, its openpyxl data type (s text, n number, d date), its number
    // format and whether its font is bold.
    struct Case {
        const char* at;
        QVariant value;
        const char* type;
        const char* format;
        bool bold;
    };
    // Headings take sheet row 1, so data row n is found in sheet row n + 1: "1234.5", the second
    // cell of the first data row, is B2. A format changes the display and not the value, so E2
    // keeps 7.6 under "#,##0". Month 13, a day-first date and a decimal comma do not parse and
    // stay text, and "0012" in the code column keeps its zeros.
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
    // The text column gets no width of its own, while the amount column does. The margin of 1
    // leaves room for a small difference in the stored width.
    EXPECT_FALSE(widths.contains(QStringLiteral("A")));
    EXPECT_NEAR(widths[QStringLiteral("B")].toDouble(), 14, 1);
}

TEST(XlsxTable, SplitIntoNumberedFiles)
{
    if (!qmtest::haveOpenpyxl())
        QM_SKIP_WITHOUT_TOOL("python3-openpyxl is not installed");
    // rowsPerFile runs parallel to files and holds the data rows expected in each, without the
    // heading row.
    struct Case {
        int rows;
        int split;
        QStringList files;
        std::vector<int> rowsPerFile;
    };
    // Numbering starts as soon as the row count reaches the split size: 1 row with a split of 2
    // keeps the plain name, 2 rows already give _001. Numbered names carry the extension in
    // capitals. Five rows divide into 2, 2 and 1.
    const Case cases[] = {
        {1, 2, {"ExportDetails.xlsx"}, {1}},
        {5, 2, {"ExportDetails_001.XLSX", "ExportDetails_002.XLSX", "ExportDetails_003.XLSX"}, {2, 2, 1}},
        {4, 2, {"ExportDetails_001.XLSX", "ExportDetails_002.XLSX"}, {2, 2}},  // no empty third file
        {2, 2, {"ExportDetails_001.XLSX"}, {2}},
        {0, 2, {"ExportDetails.xlsx"}, {0}},  // headings only
    };
    for (const Case& c : cases) {
        // A new folder for each case, since the listing below must hold this case's files and
        // nothing from the case before.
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
        // Index of the first data row expected in the current file. For five rows split by two it
        // goes 0, 2, 4, so B2 of the three files must read r0, r2 and r4; a row lost or repeated
        // at a boundary shows up here.
        int first = 0;
        for (int f = 0; f < c.files.size(); ++f) {
            const QJsonObject book = qmtest::dumpXlsx(expected[f]);
            const QJsonObject cellsOf = book[QStringLiteral("cells")][QStringLiteral("Mutaties")].toObject();
            // Each file repeats the two headings, so a file with two data rows holds 2 + 2 * 2 = 6
            // cells.
            EXPECT_EQ(cellsOf.size(), 2 + 2 * c.rowsPerFile[static_cast<std::size_t>(f)]) << c.files[f];
            EXPECT_TRUE(cellsOf[QStringLiteral("A1")][QStringLiteral("bold")].toBool()) << c.files[f];
            // A file with headings only has no B2 to compare.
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
    // One column, so 200000 cells are 200000 rows. Split by 100000 they make two files, and row
    // 150000 lies halfway through the second.
    for (int r = 0; r < 200000; ++r)
        cells << QString::number(r);
    auto d = grid({{"N", 5}}, cells);

    // Cancelled in the second file of a split: not even the first one is put in place.
    std::atomic<bool> cancel{false};
    std::atomic<std::int64_t> rows{0};
    tablexport::XlsxTableWriter w(d, target);
    w.setSplit(100000);
    // The writer gets the addresses of the flag and the counter, so both are declared before it
    // and outlive it.
    w.setCancelFlag(&cancel);
    w.setRowCounter(&rows);
    {
        // The flag is raised in the second file, at a row the test chooses.
        qmtest::AtYieldPoints raiseAt150000([&](platform::CancelToken&) {
            // The comparison is >= because the hook runs at yield points, and the counter may pass
            // 150000 between two of them. The counter runs on across the files of the set; if it
            // restarted at each file it would never get this far.
            if (rows.load() >= 150000)
                cancel = true;
        });
        EXPECT_THROW(w.write(), platform::Cancelled);
    }
    // Shows that writing stopped before the last row, and not that the cancel was noticed after
    // all the work was done.
    EXPECT_LT(rows.load(), 200000);
    // Hidden files are listed too, so a temporary file with a leading dot would also fail this
    // check.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.xlsx")});
    EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier"));

    // A target in a folder that does not exist: the writer's own message.
    ODSwrite ods;
    ods.datasetIN = d;
    ods.fODSfileOUT = dir.file(QStringLiteral("missing/out.xlsx"));
    EXPECT_THROW(ods.XLSXcreate(), std::exception);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.xlsx")});
}

// Texts come back as they were stored, whatever they hold: a text is never
// cut at a NUL, a literal "_x000D_" stays that text, a text longer than a
// cell holds keeps its start and is named once, and bytes no reader takes go.
TEST(XlsxTable, TextsAsStored)
{
    if (!qmtest::haveOpenpyxl())
        QM_SKIP_WITHOUT_TOOL("python3-openpyxl is not installed");
    // Longer than the 32767 characters an Excel cell can hold, so the text has to be cut.
    const QByteArray longText(40000, 'x');
    struct Case {
        const char* name;
        QByteArray stored;
        QString read;
        bool cut;
    };
    // The NUL case passes its length of 7, as a conversion from a plain literal would end at the
    // NUL. "_x000D_" is how the xlsx format itself writes a carriage return, so stored text of
    // that shape must be escaped or it comes back as a control character. In the "no UTF-8" case
    // the literal is split before B, which would otherwise be read as another hex digit of \xFF.
    const Case cases[] = {
        {"NUL", QByteArray("voor\0na", 7), QStringLiteral("voorna"), false},
        {"escape look-alike", "regel_x000D_twee _X00aF_ _x12_", QStringLiteral("regel_x000D_twee _X00aF_ _x12_"),
         false},
        {"carriage return", "a\r\nb", QStringLiteral("a\r\nb"), false},
        {"longer than a cell", longText, QString(32767, u'x'), true},
        {"no UTF-8",
         "A\xC3(\xFF"
         "B",
         QStringLiteral("A(B"), false},
        {"U+FFFE and U+FFFF", "x\xEF\xBF\xBEy\xEF\xBF\xBFz", QStringLiteral("xyz"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::AppDataDir dir;
        const QString target = dir.file(QStringLiteral("t.xlsx"));
        // The grid starts empty and is filled by hand, because the stored bytes under test need
        // not be valid UTF-8 and go in through appendUtf8.
        auto d = grid({{"N", 5}, {"Omschrijving", 1}}, {});
        d->sData.append(QStringLiteral("1"));
        d->sData.appendUtf8(c.stored);
        d->sData.append(QStringLiteral("2"));
        d->sData.append(QStringLiteral("daarna"));
        // The cells were appended straight to sData, so the row count is brought up to date before
        // the export.
        d->updateRowcount();
        ODSwrite ods;
        ods.datasetIN = d;
        ods.fODSfileOUT = target;
        ASSERT_NO_THROW(ods.XLSXcreate());
        const QJsonObject book = qmtest::dumpXlsx(target);
        ASSERT_FALSE(book.isEmpty()) << "the file does not open";
        EXPECT_EQ(cell(book, "B2")[QStringLiteral("v")].toString(), c.read);
        // The row after the odd text must arrive unharmed as well.
        EXPECT_EQ(cell(book, "B3")[QStringLiteral("v")].toString(), QStringLiteral("daarna"));
        // The notice counts data rows, so "rij 1" is sheet row 2. The comparison works both ways:
        // a text that was not cut must not be named.
        EXPECT_EQ(ods.notice.contains(QStringLiteral("rij 1, kolom Omschrijving")), c.cut) << ods.notice;
    }
}

// Each file of a split set is put in place only when all are: one that cannot
// be leaves every earlier file of the set as it was, and no new one.
TEST(XlsxTable, AFailedSplitLeavesEveryEarlierFile)
{
    qmtest::AppDataDir dir;
    const QString target = dir.file(QStringLiteral("t.xlsx"));
    // Five rows split by two would give t_001 to t_003. The first name is taken by an earlier
    // file, whose content must survive although the failure comes at the second.
    qmtest::writeFile(dir.file(QStringLiteral("t_001.XLSX")), "earlier 1");
    // A folder of that name: the second file cannot take its place.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("t_002.XLSX/inhoud")));
    QStringList cells;
    for (int r = 0; r < 5; ++r)
        cells << QString::number(r);
    tablexport::XlsxTableWriter w(grid({{"N", 5}}, cells), target);
    w.setSplit(2);
    EXPECT_THROW(w.write(), std::exception);
    EXPECT_EQ(qmtest::readFile(dir.file(QStringLiteral("t_001.XLSX"))), QByteArray("earlier 1"));
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("t_002.XLSX/inhoud"))).isDir());
    // Folders are listed as well, so that t_002.XLSX shows up. A t_003.XLSX or a leftover
    // temporary file would make the list longer.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"t_001.XLSX", "t_002.XLSX"}));
}

// A full temporary folder is none of the copy's business; a full disk under
// the target fails the copy with its cause and leaves the earlier file.
TEST(XlsxTable, AFullTemporaryFolderOrDisk)
{
    if (!qmtest::haveOpenpyxl())
        QM_SKIP_WITHOUT_TOOL("python3-openpyxl is not installed");
    QStringList cells;
    // Enough text for the export to outgrow the 256k disk when the target is on it.
    for (int r = 0; r < 20000; ++r)
        cells << QString::number(r) << QStringLiteral("omschrijving van regel %1").arg(r);
    const auto table = grid({{"N", 5}, {"T", 1}}, cells);
    for (const bool fullTarget : {false, true}) {
        SCOPED_TRACE(fullTarget ? "target on a full disk" : "temporary folder on a full disk");
        QTemporaryDir small;
        // Declared after the folder it is mounted on, so it is destroyed before that folder is
        // removed.
        qmtest::SmallDisk disk(small.path(), "256k");
        if (!disk.mounted())
            GTEST_SKIP() << "no small disk can be mounted here (needs root and tmpfs)";
        qmtest::AppDataDir dir;
        // The temporary folder is on the small disk in both passes; only the place of the target
        // changes.
        const QString folder = fullTarget ? small.path() : dir.path();
        const QString target = folder + QStringLiteral("/prev.xlsx");
        qmtest::writeFile(target, "earlier");
        ODSwrite ods;
        ods.datasetIN = table;
        ods.fODSfileOUT = target;
        QString failure;
        try {
            // Lives no longer than the try block, so the checks below run with the usual temporary
            // folder again.
            const qmtest::TemporaryFolderAt full(small.path());
            ods.XLSXcreate();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (fullTarget) {
            EXPECT_TRUE(failure.contains(QString::fromLatin1(storage::kDiskFull))) << failure;
            EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier"));
        } else {
            // An empty text means that nothing was thrown.
            EXPECT_EQ(failure, QString());
            const QJsonObject book = qmtest::dumpXlsx(target);
            // Rows are numbered from 0 and the headings take sheet row 1, so the last row, 19999,
            // is in sheet row 20001. Finding it shows that the copy is complete.
            EXPECT_EQ(cell(book, "B20001")[QStringLiteral("v")].toString(),
                      QStringLiteral("omschrijving van regel 19999"));
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("prev.xlsx")});
    }
}

}  // namespace
