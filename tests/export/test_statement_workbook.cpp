// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <string_view>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "driver/SmallDisk.h"
#include "export/XlsxDump.h"
#include "export/excel/StatementWorkbook.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "store/StatementRows.h"
#include "store/StorageFailure.h"
#include "support/AtYieldPoints.h"
#include "support/TestSupport.h"

namespace {

// n rows of one account: a credit, a debit detail row, then alternating; the
// first carries a date-time, the second a value that is no date.
void buildDatabase(int n)
{
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    c.CreateDatabase();
    platform::Database db(c.fDatabase);
    // One transaction around all rows, as SQLite would otherwise commit each insert by itself,
    // which is slow for the 2000 rows that one test asks for.
    platform::Transaction txn(db);
    StatementInserter ins(db);
    for (int i = 0; i < n; ++i) {
        TransactionRow t;
        t[tx::StmtIBAN] = QStringLiteral("NL01INGB0001234567");
        t[tx::StmtElctrncSeqNb] = QStringLiteral("1");
        // i % 28 + 1 stays within 01 to 28, so every row has a real date; row 29 starts again at
        // 01.
        t[tx::BookgDt] = QStringLiteral("2023-05-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
        t[tx::ValDt] = i == 1 ? QStringLiteral("geen datum") : t[tx::BookgDt];
        t[tx::CreDtTm] = QStringLiteral("2023-05-17T10:15:00");
        // Counts from 1 and is the handle by which the tests change a single row. In the small
        // tables the entry with number k stands in sheet row k + 1, below the header.
        t[tx::NTRYcount] = i + 1;
        t[tx::CdtDbtInd] = i % 2 ? QStringLiteral("DBIT") : QStringLiteral("CRDT");
        // Only the second row is a detail row, so only there does the detail amount of 30 count in
        // place of Amt. The other rows carry the same 30 and must ignore it.
        t[tx::Details] = i == 1 ? QStringLiteral("true") : QStringLiteral("false");
        t[tx::Amt] = i == 1 ? 100.0 : 12.5;
        t[tx::AmtDtlsAmt] = 30.0;
        t[tx::Ustrd] = QStringLiteral(" spaties blijven ");
        t[tx::FileName] = QStringLiteral("a.sta");
        ins.insert(t);
    }
    txn.commit();
    // The facts for the summary sheet, independent of n. Three rows hold 25.00 in credits, yet the
    // sheet must show the 37.50 stored here, so the total is taken over and not worked out again.
    CAMTMT940::SetBANKalgemeen(QStringLiteral("IBAN"), QStringLiteral("NL01INGB0001234567"));
    CAMTMT940::SetBANKalgemeen(QStringLiteral("FileCount"), QStringLiteral("2"));
    // Name, format and number of transactions, split by bars. The keys count from 000, while the
    // sheet numbers the files from 1.
    CAMTMT940::SetBANKalgemeen(QStringLiteral("FILE000"), QStringLiteral("a.sta|MT940|3"));
    CAMTMT940::SetBANKalgemeen(QStringLiteral("FILE001"), QStringLiteral("b.sta|MT940|2"));
    CAMTMT940::SetBANKalgemeen(QStringLiteral("TOTamtCdt"), QStringLiteral("37.50"));
}

// Gives the workbook as JSON: the sheet names, and per sheet the filled cells by reference. The
// tests that call it check haveOpenpyxl first.
QJsonObject dump(const QString& file) { return qmtest::dumpXlsx(file); }

// Runs one export to the target and returns its report, which is empty on success. Failed runs
// come through here as well, so the finished flag has to be set for them too. A cancelled run
// throws out of WriteExcel and so cannot use this helper.
QString runWorkbook(const QString& target)
{
    CAMTMT940::fBankFiles = QStringList{target};
    // Lowered first, so that the check after the run proves that this run raised it.
    CAMTMT940::bBANKklaar = false;
    CAMTMT940class().WriteExcel();
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    return CAMTMT940::sERROR.get();
}

using qmtest::haveOpenpyxl;

TEST(StatementWorkbook, SheetsCellsAndRunningBalance)
{
    if (!haveOpenpyxl())
        QM_SKIP_WITHOUT_TOOL("python3-openpyxl is not installed");
    qmtest::AppDataDir dir;
    buildDatabase(3);
    const QString target = dir.file(QStringLiteral("output.XLSX"));
    ASSERT_EQ(runWorkbook(target), QString());
    const QJsonObject book = dump(target);
    ASSERT_FALSE(book.isEmpty());
    EXPECT_EQ(book[QStringLiteral("sheets")].toVariant().toStringList(), (QStringList{"Mutaties", "Bankmutatie info"}));

    const QJsonObject m = book[QStringLiteral("cells")][QStringLiteral("Mutaties")].toObject();
    // A cell that is absent gives an empty object, so a missing cell shows up as failed
    // comparisons under its reference and does not stop the test.
    auto cell = [&](const char* ref) { return m[QString::fromLatin1(ref)].toObject(); };
    struct Expect {
        const char* ref;
        // A QVariant, because a number must come back as a number and a text as a text; the type
        // letter is checked separately.
        QVariant value;
        const char* type;
        const char* format;
        bool bold;
    } expected[] = {
        {"A1", QStringLiteral("MsgId"), "s", "General", true},
        {"C1", QStringLiteral("CompanyName"), "s", "General", true},
        {"AS1", QStringLiteral("FileName"), "s", "General", true},
        {"B2", QStringLiteral("2023-05-17T00:00:00"), "d", "yyyy-mm-dd", false},
        {"J2", QStringLiteral(" spaties blijven "), "s", "General", false},
        {"K2", 12.5, "n", "#,##0.00", false},
        {"L2", 12.5, "n", "#,##0.00", false},
        {"M2", QStringLiteral("CRDT"), "s", "General", false},
        {"N2", 12.5, "n", "#,##0.00", false},
        {"K3", -100.0, "n", "#,##0.00", false},
        {"L3", -30.0, "n", "#,##0.00", false},
        {"M3", QStringLiteral("DBIT"), "s", "General", false},
        {"N3", -17.5, "n", "#,##0.00", false},
        {"P3", QStringLiteral("geen datum"), "s", "General", false},
        {"N4", -5.0, "n", "#,##0.00", false},
        {"O4", QStringLiteral("2023-05-03T00:00:00"), "d", "yyyy-mm-dd", false},
    };
    // Column N is the running balance: 12.5 after the first row, then 12.5 - 30 = -17.5 since the
    // detail amount counts, then -17.5 + 12.5 = -5. All amounts are multiples of a half, which a
    // double holds exactly, so plain equality is enough.
    for (const Expect& e : expected) {
        const QJsonObject c = cell(e.ref);
        EXPECT_EQ(c[QStringLiteral("v")].toVariant(), e.value) << e.ref;
        EXPECT_EQ(c[QStringLiteral("t")].toString(), QString::fromLatin1(e.type)) << e.ref;
        EXPECT_EQ(c[QStringLiteral("fmt")].toString(), QString::fromLatin1(e.format)) << e.ref;
        EXPECT_EQ(c[QStringLiteral("bold")].toBool(), e.bold) << e.ref;
    }
    EXPECT_FALSE(m.contains(QStringLiteral("D2")));  // NULL leaves the cell absent

    const QJsonObject s = book[QStringLiteral("cells")][QStringLiteral("Bankmutatie info")].toObject();
    const std::pair<const char*, const char*> summary[] = {{"A1", "Bank info"},
                                                           {"A4", "Veld"},
                                                           {"B4", "Info"},
                                                           {"A5", "IBAN(s)"},
                                                           {"B5", "NL01INGB0001234567"},
                                                           {"A9", "CREDIT Amnt total"},
                                                           {"B9", "37.50"},
                                                           {"A13", "File count"},
                                                           {"B13", "2"},
                                                           {"A15", "File nr."},
                                                           {"C15", "Transactions"},
                                                           {"A16", "1"},
                                                           {"B16", "a.sta"},
                                                           {"C16", "3"},
                                                           {"A17", "2"},
                                                           {"B17", "b.sta"}};
    // toString() gives an empty text for a JSON number, so "2" and "37.50" match only when the
    // sheet holds them as text cells.
    for (const auto& [ref, text] : summary)
        EXPECT_EQ(s[QString::fromLatin1(ref)].toObject()[QStringLiteral("v")].toString(), QString::fromLatin1(text))
            << ref;
    EXPECT_TRUE(s[QStringLiteral("A15")].toObject()[QStringLiteral("bold")].toBool());
    EXPECT_FALSE(s[QStringLiteral("C15")].toObject()[QStringLiteral("bold")].toBool());
}

// Texts beyond ASCII, bytes that are no UTF-8, texts that need escaping and
// values that are no number or date where the column holds one.
TEST(StatementWorkbook, CellsOfEveryKindOfText)
{
    if (!haveOpenpyxl())
        QM_SKIP_WITHOUT_TOOL("python3-openpyxl is not installed");
    qmtest::AppDataDir dir;
    buildDatabase(8);
    // One changed value per row. The reference follows from the entry: number 4 is in sheet row 5,
    // so its InstdAmt is AM5.
    struct Case {
        int entry;           // NTRYcount of the row changed
        const char* column;  // of Transactions
        // An SQL expression that goes into the UPDATE unquoted, which is what makes CAST and NULL
        // possible; plain texts bring their own quotes.
        const char* sql;     // the value stored
        const char* ref;
        QVariant value;
        const char* type;
    } cases[] = {
        {1, "Ustrd", "'caf\u00e9 \u2013 na\u00efve'", "J2", QStringLiteral("caf\u00e9 \u2013 na\u00efve"), "s"},
        {2, "Ustrd", "CAST(X'41C328FF42' AS TEXT)", "J3", QStringLiteral("A\ufffd(\ufffdB"), "s"},
        {3, "Ustrd", "'a<b>&\"c'", "J4", QStringLiteral("a<b>&\"c"), "s"},
        {4, "InstdAmt", "'+12.50'", "AM5", 12.5, "n"},
        {5, "InstdAmt", "'12,50'", "AM6", QStringLiteral("12,50"), "s"},
        {6, "ValDt", "'2023-02-30'", "P7", QStringLiteral("2023-02-30"), "s"},
        {7, "ValDt", "'2024-02-29 12:00'", "P8", QStringLiteral("2024-02-29T00:00:00"), "d"},
        {8, "Amt", "NULL", "K9", QStringLiteral("-"), "s"},  // a debit without an amount
    };
    {
        // The block closes this connection before the export reads the database.
        platform::Database db(CAMTMT940::dataDatabasePath());
        for (const Case& c : cases)
            db.exec(QStringLiteral("UPDATE Transactions SET %1 = %2 WHERE NTRYcount = %3")
                        .arg(QString::fromLatin1(c.column), QString::fromUtf8(c.sql))
                        .arg(c.entry));
    }
    const QString target = dir.file(QStringLiteral("output.XLSX"));
    ASSERT_EQ(runWorkbook(target), QString());
    const QJsonObject book = dump(target);
    const QJsonObject m = book[QStringLiteral("cells")][QStringLiteral("Mutaties")].toObject();
    // Where a value does not fit its column, the text itself is kept: "12,50" has a comma and
    // 2023-02-30 is no day, so both stay texts. The debit without an amount leaves only its minus
    // sign. In 41 C3 28 FF 42 the C3 lacks its second byte and FF is never valid UTF-8, so each
    // becomes one U+FFFD while the "(" between them survives.
    for (const Case& c : cases) {
        const QJsonObject cell = m[QString::fromLatin1(c.ref)].toObject();
        EXPECT_EQ(cell[QStringLiteral("v")].toVariant(), c.value) << c.ref;
        EXPECT_EQ(cell[QStringLiteral("t")].toString(), QString::fromLatin1(c.type)) << c.ref;
    }
}

// Texts come back as they were stored: never cut at a NUL, a literal
// "_x000D_" stays that text, a text longer than a cell holds keeps its start
// and is named once in the report, and U+FFFE and U+FFFF go.
TEST(StatementWorkbook, TextsAsStored)
{
    if (!haveOpenpyxl())
        QM_SKIP_WITHOUT_TOOL("python3-openpyxl is not installed");
    qmtest::AppDataDir dir;
    buildDatabase(5);
    // What goes into Ustrd as an SQL expression and what must be read back. hex() of 20000 zero
    // bytes gives 40000 characters, more than the 32767 that an Excel cell can hold. The NUL in
    // the first text is dropped, but the "na" after it must remain.
    const struct {
        const char* sql;
        QString read;
    } cases[] = {
        {"CAST(X'766F6F72006E61' AS TEXT)", QStringLiteral("voorna")},
        {"'regel_x000D_twee _X00aF_'", QStringLiteral("regel_x000D_twee _X00aF_")},
        {"replace(hex(zeroblob(20000)), '0', 'x')", QString(32767, u'x')},
        {"CAST(X'78EFBFBE79EFBFBF7A' AS TEXT)", QStringLiteral("xyz")},
    };
    {
        platform::Database db(CAMTMT940::dataDatabasePath());
        for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
            db.exec(QStringLiteral("UPDATE Transactions SET Ustrd = %1 WHERE NTRYcount = %2")
                        .arg(QString::fromLatin1(cases[i].sql))
                        .arg(i + 1));
    }
    const QString target = dir.file(QStringLiteral("output.XLSX"));
    // Not expected to be empty: the cut text is reported although the workbook is written.
    const QString report = runWorkbook(target);
    const QJsonObject book = dump(target);
    ASSERT_FALSE(book.isEmpty()) << report;
    const QJsonObject m = book[QStringLiteral("cells")][QStringLiteral("Mutaties")].toObject();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        EXPECT_EQ(m[QStringLiteral("J%1").arg(i + 2)].toObject()[QStringLiteral("v")].toString(), cases[i].read) << i;
    // The fifth row was not changed and follows the odd ones, so it shows that they did not
    // disturb the rows after them.
    EXPECT_EQ(m[QStringLiteral("J6")].toObject()[QStringLiteral("v")].toString(), QStringLiteral(" spaties blijven "));
    // Said once, naming the one text that was cut.
    EXPECT_EQ(report.count(QStringLiteral("ingekort")), 1) << report;
    // The long text is the third entry and stands in cell J4, so the row named in the report is
    // counted without the header. The sequence number is the one that buildDatabase gives every
    // row.
    EXPECT_TRUE(report.contains(QStringLiteral("Ustrd (rekening NL01INGB0001234567, volgnummer 1, rij 3)"))) << report;
}

// The files of a split run go in place all or none: one that cannot leaves
// every earlier file of the set as it was.
TEST(StatementWorkbook, AFailedSplitLeavesEveryEarlierFile)
{
    qmtest::AppDataDir dir;
    buildDatabase(5);
    // Rows per file: five rows make files of 2, 2 and 1, so the run needs three names.
    DECLenFUNCT::ISplitSET = 2;
    qmtest::writeFile(dir.file(QStringLiteral("output_001.XLSX")), "earlier 1");
    // A folder that is not empty stands where the second file must go. A rename cannot replace it,
    // not even for root, whom file permissions would not stop.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("output_002.XLSX/inhoud")));
    const QString report = runWorkbook(dir.file(QStringLiteral("output.XLSX")));
    EXPECT_TRUE(report.contains(QStringLiteral("output_002.XLSX"))) << report;
    // The first file could have been put in place before the second failed, so its old content
    // shows that the set is handled as a whole.
    EXPECT_EQ(qmtest::readFile(dir.file(QStringLiteral("output_001.XLSX"))), QByteArray("earlier 1"));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("output_003.XLSX"))));
    // Hidden files are listed too, so a leftover temporary workbook would be found. The blocking
    // folder is not in the list, as only files are asked for.
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(f.contains(QLatin1String("XLSX"), Qt::CaseInsensitive) && f != QLatin1String("output_001.XLSX"))
            << f;
}

// A full temporary folder is none of the workbook's business; a full disk
// under the target fails it with its cause and leaves the earlier file.
TEST(StatementWorkbook, AFullTemporaryFolderOrDisk)
{
    if (!haveOpenpyxl())
        QM_SKIP_WITHOUT_TOOL("python3-openpyxl is not installed");
    // The temporary folder is on the small disk in both runs. The first must succeed all the same,
    // because its target is elsewhere; in the second the target is on that disk too.
    for (const bool fullTarget : {false, true}) {
        SCOPED_TRACE(fullTarget ? "target on a full disk" : "temporary folder on a full disk");
        QTemporaryDir small;
        // Declared after the folder it is mounted on, so it is destroyed before that folder is
        // removed.
        qmtest::SmallDisk disk(small.path(), "256k");
        if (!disk.mounted())
            GTEST_SKIP() << "no small disk can be mounted here (needs root and tmpfs)";
        qmtest::AppDataDir dir;
        // Rows that SQLite sorts in memory, and whose sheet outgrows the small disk many times.
        buildDatabase(2000);
        const QString folder = fullTarget ? small.path() : dir.file(QStringLiteral("out"));
        QDir().mkpath(folder);
        const QString target = folder + QStringLiteral("/prev.XLSX");
        qmtest::writeFile(target, "earlier");
        // The lambda limits the redirected temporary folder to the export itself; reading the
        // workbook back afterwards no longer depends on the full disk.
        const QString report = [&] {
            const qmtest::TemporaryFolderAt full(small.path());
            return runWorkbook(target);
        }();
        if (fullTarget) {
            EXPECT_TRUE(report.contains(QString::fromLatin1(storage::kDiskFull))) << report;
            EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier"));
        } else {
            EXPECT_EQ(report, QString());
            const QJsonObject m = dump(target)[QStringLiteral("cells")][QStringLiteral("Mutaties")].toObject();
            // 2000 rows below one header end in row 2001, so this cell shows that the sheet was
            // written to its end.
            EXPECT_EQ(m[QStringLiteral("J2001")].toObject()[QStringLiteral("v")].toString(),
                      QStringLiteral(" spaties blijven "));
        }
        // Neither outcome may leave scratch files beside the target, hidden ones included.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("prev.XLSX")});
    }
}

TEST(StatementWorkbook, SplitFilesAndTheirSheetOrder)
{
    if (!haveOpenpyxl())
        QM_SKIP_WITHOUT_TOOL("python3-openpyxl is not installed");
    struct Case {
        int rows;
        int split;
        QStringList files;
        // The sheet order of the last file. When the rows run out before the split is reached,
        // "Mutaties" comes first; a last file that is exactly full, as with 4 rows split by 2, has
        // the order of the files before it.
        QStringList lastOrder;
    } cases[] = {
        {3, 4, {"output.XLSX"}, {"Mutaties", "Bankmutatie info"}},
        {5, 2, {"output_001.XLSX", "output_002.XLSX", "output_003.XLSX"}, {"Mutaties", "Bankmutatie info"}},
        {4, 2, {"output_001.XLSX", "output_002.XLSX"}, {"Bankmutatie info", "Mutaties"}},
    };
    for (const Case& c : cases) {
        qmtest::AppDataDir dir;
        buildDatabase(c.rows);
        DECLenFUNCT::ISplitSET = c.split;
        const QString target = dir.file(QStringLiteral("output.XLSX"));
        ASSERT_EQ(runWorkbook(target), QString());
        // The whole list is compared, so a surplus file fails as well: 4 rows split by 2 must not
        // leave an empty third one. The padded numbers make name order the order of writing.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.XLSX")}, QDir::Files, QDir::Name), c.files) << c.rows;
        // The progress counter runs on over all files of a split and does not start again with
        // each one.
        EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), c.rows);
        int rowsSeen = 0;
        for (const QString& f : c.files) {
            const QJsonObject book = dump(dir.file(f));
            const QStringList sheets = book[QStringLiteral("sheets")].toVariant().toStringList();
            EXPECT_EQ(sheets, f == c.files.back() ? c.lastOrder : QStringList({"Bankmutatie info", "Mutaties"})) << f;
            const QJsonObject m = book[QStringLiteral("cells")][QStringLiteral("Mutaties")].toObject();
            EXPECT_EQ(m[QStringLiteral("A1")].toObject()[QStringLiteral("v")].toString(), QStringLiteral("MsgId")) << f;
            // The running balance is filled on every row, so the first gap in column N is the end
            // of the sheet. The sum over the files shows a row lost or written twice at a split.
            for (int r = 2; m.contains(QStringLiteral("N%1").arg(r)); ++r)
                ++rowsSeen;
        }
        EXPECT_EQ(rowsSeen, c.rows);
    }
}

TEST(StatementWorkbook, NothingToExportWritesNoFile)
{
    qmtest::AppDataDir dir;
    const QString target = dir.file(QStringLiteral("output.XLSX"));
    // No database was built for this test, so there is no row to export; runWorkbook also checks
    // that the finished flag is raised in this case.
    EXPECT_EQ(runWorkbook(target), QString::fromUtf8(CAMTMT940::kNothingToExport));
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), QStringLiteral("HEAD"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(StatementWorkbook, ACancelledWorkbookIsDroppedUnwrittenAndKeepsTheEarlierFile)
{
    // One file, and a split run whose first files were already whole at the cancel.
    for (const std::int64_t split : {500000, 100}) {
        qmtest::AppDataDir dir;
        buildDatabase(400);
        DECLenFUNCT::ISplitSET = split;
        // A folder for the target alone, so that the watch and the listing at the end concern only
        // files that the export makes.
        const QString folder = dir.file(QStringLiteral("out"));
        QDir().mkpath(folder);
        const QString target = folder + QStringLiteral("/output.XLSX");
        qmtest::writeFile(target, "earlier");
        // Every file that appears in the folder is seen, even one that is gone again.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // The watch starts after the earlier file was written, so that one raises no event. Both
        // kinds are needed: a file can be created in the folder or renamed into it.
        ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO), 0);

        // Reset because the callback below reads it: the count left by the first turn could
        // already be past 250 and cancel the second run at its start.
        CAMTMT940::iBANKcurrent = 0;
        CAMTMT940::fBankFiles = QStringList{target};
        bool cancelled = false;
        {
            // Cancelled at the first yield point after row 250, as the status window's button would.
            qmtest::AtYieldPoints cancelAfter250([](platform::CancelToken& token) {
                // At least 250 and not exactly 250, since a yield point need not fall on every
                // row.
                if (CAMTMT940::iBANKcurrent.load() >= 250)
                    token.request();
            });
            // The cancel leaves WriteExcel as an exception, so it is caught here; the flag tells
            // it from a run that simply went to its end.
            try {
                CAMTMT940class().WriteExcel();
            } catch (const platform::Cancelled&) {
                cancelled = true;
            }
        }
        // The library's scratch files for the rows are made there too; the package has the target's name.
        bool packaged = false;
        // Aligned for inotify_event, as the bytes are read in place through a pointer to that
        // type.
        alignas(inotify_event) char events[8192];
        // One read can return many events. The descriptor does not block, so an empty queue gives
        // -1 and ends the loop.
        for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                // An event without a name has len 0 and its name may not be read. The name is
                // padded with NULs, at the first of which QByteArray stops.
                if (e->len > 0 && QByteArray(e->name).startsWith(".output.XLSX."))
                    packaged = true;
                // Events differ in length: the name follows the fixed part and len includes its
                // padding.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        close(watch);

        EXPECT_TRUE(cancelled) << split;
        // Fewer than 400 proves that the run stopped on the way and not after the last row.
        EXPECT_LT(CAMTMT940::iBANKcurrent.load(), 400) << split;
        EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier")) << split;
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"output.XLSX"}) << split;
        // Only for the single file. With a split of 100 the first two files were complete before
        // row 250, so packages in the folder are allowed there, as long as they are gone at the
        // end.
        if (split > 400) {
            EXPECT_FALSE(packaged) << "the dropped workbook was packaged into the folder first";
        }
    }
}

TEST(StatementWorkbook, Names)
{
    // Only the ending .xlsx, in either case, gives way to the number; .xls is treated as part of
    // the name and stays.
    const std::pair<const char*, const char*> cases[] = {{"/t/output.XLSX", "/t/output_001.XLSX"},
                                                         {"/t/data.xls", "/t/data.xls_001.XLSX"},
                                                         {"/t/a.xlsx", "/t/a_001.XLSX"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(workbook::numberedName(QString::fromLatin1(in), 1), QString::fromLatin1(out));
    // Three digits are a minimum width, so number 1000 is written in full.
    EXPECT_EQ(workbook::numberedName(QStringLiteral("/t/o.XLSX"), 1000), QStringLiteral("/t/o_1000.XLSX"));
    // A date may end the text or be followed by a T or a space; the time after it is ignored. With
    // any other character behind it, the text is no date.
    const std::pair<const char*, const char*> dates[] = {{"2023-05-17", "2023-05-17"},
                                                         {"2023-05-17T10:15:00", "2023-05-17"},
                                                         {"2023-05-17 10:15:00", "2023-05-17"},
                                                         {"2023-05-17X", ""},
                                                         {"17-05-2023", ""},
                                                         {"", ""}};
    // An invalid QDate formats to an empty text, so "" in the table stands for no date.
    for (const auto& [in, out] : dates)
        EXPECT_EQ(workbook::cellDate(QString::fromLatin1(in)).toString(QStringLiteral("yyyy-MM-dd")),
                  QString::fromLatin1(out))
            << in;
}

// The cells are read from the row's bytes: the same dates as from the text,
// also where the bytes are no plain date.
TEST(StatementWorkbook, DatesFromBytesAsFromText)
{
    // Besides plain dates these hold signs, missing digits, digits of other scripts and bytes that
    // are not UTF-8, where reading bytes and reading decoded text could easily part ways.
    std::vector<QByteArray> cases = {"2023-05-17",
                                     "2023-05-17T10:15:00",
                                     "2023-05-17 10:15",
                                     "2023-05-17T",
                                     "2023-05-17X",
                                     "2023-05-1",
                                     "2023-5-17",
                                     " 2023-05-17",
                                     "+023-05-17",
                                     "-023-05-17",
                                     "2023/05/17",
                                     "0000-01-01",
                                     "2023-05-17\xc3\xa9",
                                     "2023-05-1\xef\xbc\x97",
                                     "\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa3-\xd9\xa0\xd9\xa5-\xd9\xa1\xd9\xa7",
                                     "2023-05-17\xff",
                                     "\xff"
                                     "2023-05-17",
                                     ""};
    // Every month and day number around the calendar's, in a few years.
    for (const char* year : {"0001", "0999", "1900", "2023", "2024", "9999"})
        for (int month = 0; month <= 13; ++month)
            for (int day = 0; day <= 32; ++day)
                cases.push_back(QByteArray(year) + QStringLiteral("-%1-%2")
                                                       .arg(month, 2, 10, QLatin1Char('0'))
                                                       .arg(day, 2, 10, QLatin1Char('0'))
                                                       .toLatin1());
    // The text version is the measure, and only agreement is checked here. Two invalid dates
    // compare equal, so both finding no date counts as agreement, as for month 13 or day 32.
    for (const QByteArray& bytes : cases) {
        const QDate fromText = workbook::cellDate(QString::fromUtf8(bytes));
        // The length is passed along, so the view covers exactly the bytes of the case and does
        // not rely on a closing NUL.
        const QDate fromBytes = workbook::cellDate(std::string_view(bytes.constData(), bytes.size()));
        EXPECT_EQ(fromBytes, fromText) << bytes.toStdString();
    }
}

}  // namespace
