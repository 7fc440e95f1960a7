// SPDX-License-Identifier: GPL-3.0-or-later
// qm-batch: the worker without windows, its output and its exit codes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "BuildConfig.h"
#include "analysis/FilterFixture.h"
#include "driver/QmBatchRun.h"
#include "driver/SmallDisk.h"
#include "driver/TestBank.h"
#include "driver/ThreadQVD.h"
#include "export/FilterFixture.h"
#include "export/XlsxDump.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/OwnFiles.h"
#include "store/StorageFailure.h"
#include "support/TestSupport.h"

using namespace qmtest;

namespace {

using Result = BatchResult;

// Runs the tool with these arguments and returns its exit status together with the text it
// printed. Tests that must keep standard output apart from standard error start the program with
// QProcess themselves.
Result batch(const QStringList& args) { return runQmBatch(args); }

/// The tests' own MT940 file of two accounts imported into the folder.
void importIngStatements(const QString& dataDir)
{
    // An ASSERT may only stand in a function that returns void, and a failure here leaves this
    // helper, not the test that called it.
    ASSERT_EQ(batch({"--data-dir", dataDir, "import", testData("import/data/mt940/ing_statements.sta")}).status, 0);
}

// Faults in the command line give 2, which keeps them apart from the 1 of a run that had good
// arguments but could not do its work.
TEST(QmBatch, BadArgumentsExitWithTwo)
{
    AppDataDir dir;
    const QString d = dir.path();
    // missing.sta is never written, so an import of a path that does not exist counts as a wrong
    // argument. The folder holds no database either, so the export cases expect 2 for their
    // arguments rather than a complaint about missing data.
    const QStringList cases[] = {
        {},
        {"import", "x.sta"},
        {"--data-dir", d},
        {"--data-dir", d, "import"},
        {"--data-dir", d, "import", dir.file("missing.sta")},
        {"--data-dir", d, "export", "42", dir.file("out.txt")},
        {"--data-dir", d, "export", "20"},
        {"--data-dir", d, "export", "20", dir.file("out.txt"), "--bank", "4"},
        {"--data-dir", d, "convert", "x"},
        {"--data-dir"},
    };
    for (const QStringList& args : cases) {
        const Result r = batch(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString() << "\n" << r.output.toStdString();
    }
}

// A file that exists but has no known bank format gives 1: the arguments were right, the work
// failed. Compare the missing file in the test above, which gives 2.
TEST(QmBatch, UnrecognisedFileIsReportedAndLeavesNoDatabase)
{
    AppDataDir dir;
    writeFile(dir.file("in/lijst.txt"), "melk, brood, kaas\n");
    const Result r = batch({"--data-dir", dir.path(), "import", dir.file("in/lijst.txt")});
    EXPECT_EQ(r.status, 1) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("Bestand werd niet herkend als een bankbestand!")) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("file 1 / 1")) << r.output.toStdString();
    // An import that recognised nothing must not leave an empty database behind, since later
    // commands tell a folder without statements by the missing database.
    EXPECT_FALSE(QFileInfo::exists(dir.file("data.sqlite")));
}

// Each corpus file through qm-batch gives the same rows as the worker in this
// process, the one that the status window runs.
TEST(QmBatch, CorpusFilesGiveTheSameRowsAsTheWindowPath)
{
    const QString corpus = fixturesDir();
    if (corpus.isEmpty())
        GTEST_SKIP() << "no public fixtures";
    QStringList files;
    // QDirIterator promises no order, so the list is sorted below to make the runs and their
    // traces come in the same order everywhere.
    QDirIterator it(corpus + "/mt940/zilverline", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!f.endsWith("LICENSE.txt"))
            files << f;
    }
    files.sort();
    qsizetype compared = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        AppDataDir inProcess;
        // The worker gets no arguments; its file list and its action are static members of
        // CAMTMT940. They keep their values between rounds, so both are set again for each file
        // before the worker runs.
        CAMTMT940::fBankFiles = {file};
        CAMTMT940::sBANKactie = QStringLiteral("READ");
        driver::Worker worker;
        worker.ThreadQVD_Run();
        ASSERT_EQ(worker.outcome(), driver::Outcome::Done);
        // Read before the second AppDataDir is made: dataDatabasePath() takes no folder, so its
        // answer rests on the state of the process, which at this point belongs to inProcess.
        const QStringList expected = transactionRows(CAMTMT940::dataDatabasePath());

        AppDataDir batchDir;
        const Result r = batch({"--data-dir", batchDir.path(), "import", file});
        // Both 0 and 1 pass, because this test is about equal results and not about whether a
        // corpus file imports well. The count and the rows below decide.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains("transactions: " + QString::number(expected.size()))) << r.output.toStdString();
        EXPECT_EQ(transactionRows(batchDir.file("data.sqlite")), expected);
        ++compared;
    }
    EXPECT_EQ(compared, files.size());
}

}  // namespace

// Every writer of the tool refuses to write over the program's own databases,
// also through a link from elsewhere, before it makes any file.
TEST(QmBatch, NoWriterReplacesTheProgramsDatabases)
{
    AppDataDir dir;
    const QString d = dir.path();
    importIngStatements(d);
    const QString data = dir.file(QStringLiteral("data.sqlite"));
    QTemporaryDir elsewhere;
    // The link has an ordinary export name and lies outside the data folder, so neither its name
    // nor its folder gives the database away. Only following it does.
    const QString link = elsewhere.filePath(QStringLiteral("export.xml"));
    ASSERT_TRUE(QFile::link(data, link));
    // SQLite keeps the write-ahead log of data.sqlite under this name. Writing over it can cost
    // committed data even when data.sqlite itself is not touched.
    const QString wal = dir.file(QStringLiteral("data.sqlite-wal"));
    const QString settings = dir.file(QStringLiteral("main.sqlite"));
    // A saved database of the swap window, and a link to it.
    const QString saved = dir.file(QStringLiteral("KAS01.swap"));
    ASSERT_TRUE(QFile::copy(data, saved));
    const QString savedLink = elsewhere.filePath(QStringLiteral("kas.xlsx"));
    ASSERT_TRUE(QFile::link(saved, savedLink));
    // A relative link in a linked folder that leads, as the system follows it, to data.sqlite.
    QTemporaryDir maze;
    const QDir m(maze.path());
    ASSERT_TRUE(QDir().mkpath(m.filePath("deep/w/z")) && QDir().mkpath(m.filePath("evil")));
    ASSERT_TRUE(QFile::link(d, m.filePath("deep/data")));
    ASSERT_TRUE(QFile::link(m.filePath("deep/w/z"), m.filePath("evil/q")));
    // symlink() stores the target text exactly as given, so the link stays relative and its
    // meaning depends on the folder where it really lies.
    ASSERT_EQ(::symlink("../../data/data.sqlite", QFile::encodeName(m.filePath("deep/w/z/out.xml")).constData()), 0);
    const QString throughMaze = m.filePath("evil/q/out.xml");
    // The target is the path as the user typed it. The refusal must name that path, also when the
    // trouble lies in the file a link leads to.
    struct Case {
        QStringList args;
        QString target;
    } cases[] = {
        {{"export", "10", data}, data},
        {{"export", "11", data}, data},
        {{"export", "20", data}, data},
        {{"export", "95", data}, data},
        {{"export", "96", data}, data},
        {{"export", "10", link}, link},
        {{"export", "20", wal}, wal},
        {{"export", "96", settings}, settings},
        {{"export-tree", data}, data},
        {{"table", "details", "--xlsx", data}, data},
        {{"table", "details", "--ods", data}, data},
        {{"chart", "balance", "--png", data}, data},
        {{"export", "10", throughMaze}, throughMaze},
        {{"export-tree", throughMaze}, throughMaze},
        {{"chart", "balance", "--png", throughMaze}, throughMaze},
        {{"export", "10", saved}, saved},
        {{"export", "96", savedLink}, savedLink},
        {{"table", "details", "--xlsx", savedLink}, savedLink},
        {{"table", "details", "--ods", saved}, saved},
        {{"chart", "balance", "--png", saved}, saved},
    };
    // Whole contents are compared after each case, so even a change that leaves a valid database
    // is seen.
    const QByteArray before = readFile(data);
    const QByteArray savedBefore = readFile(saved);
    // Hidden also lists names that begin with a dot, and System also lists links that lead
    // nowhere, so a temporary file or a broken link left by a writer shows up in the comparison.
    const auto entries = [&d] {
        return QDir(d).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };
    const QStringList listed = entries();
    for (const Case& c : cases) {
        const std::string args = c.args.join(' ').toStdString();
        const Result r = batch(QStringList{"--data-dir", d} + c.args);
        EXPECT_NE(r.status, 0) << args << "\n" << r.output.toStdString();
        // kRefusal is a text with a place for the path, filled in here with the target of the
        // case.
        EXPECT_TRUE(r.output.contains(QString::fromUtf8(ownfiles::kRefusal).arg(c.target))) << args << "\n"
                                                                                            << r.output.toStdString();
        EXPECT_FALSE(r.output.contains(QStringLiteral("result: done"))) << args << "\n" << r.output.toStdString();
        // Only the plain export command is held to the "result: failed" line. The comparison is
        // with the whole word, so export-tree does not match and is checked by its status and
        // refusal alone.
        if (c.args.at(0) == QLatin1String("export")) {
            EXPECT_TRUE(r.output.contains(QStringLiteral("result: failed"))) << args << "\n" << r.output.toStdString();
        }
        EXPECT_EQ(readFile(data), before) << args;
        EXPECT_EQ(readFile(saved), savedBefore) << args;
        // The same names as before the first case: no temporary file is left, and a target that
        // did not exist has not been made.
        EXPECT_EQ(entries(), listed) << args;
        // A writer that renames its new file over the given path would turn the link into a plain
        // file and leave the database whole, so the link is checked apart from the contents.
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), data) << args;
    }
}

// Every writer follows a link as the system does: a relative link inside a
// linked folder counts from where it really lies, not from the path as
// written. The file it leads to is replaced, keeps its permissions, and
// nothing else is touched.
TEST(QmBatch, EveryWriterWritesWhereALinkLeadsAndKeepsItsPermissions)
{
    AppDataDir dir;
    importIngStatements(dir.path());
    // Each entry ends where the output path belongs, so the path can simply be added behind it
    // when the command is put together.
    const QStringList writers[] = {
        {"export", "10"},
        {"export", "11"},
        {"export", "20"},
        {"export", "95"},
        {"export", "96"},
        {"export-tree"},
        {"table", "details", "--xlsx"},
        {"table", "details", "--ods"},
        {"chart", "balance", "--png"},
    };
    for (const QStringList& writer : writers) {
        const std::string args = writer.join(' ').toStdString();
        QTemporaryDir maze;
        const QDir m(maze.path());
        for (const char* folder : {"deep/w/z", "deep/data", "evil", "data"})
            ASSERT_TRUE(QDir().mkpath(m.filePath(QLatin1String(folder))));
        ASSERT_TRUE(QFile::link(m.filePath("deep/w/z"), m.filePath("evil/q")));
        // From deep/w/z the target ../../data/result is deep/data/result. Seen from the written
        // path evil/q/out the same text would fold to data/result, so the two readings end in two
        // different files.
        ASSERT_EQ(::symlink("../../data/result", QFile::encodeName(m.filePath("deep/w/z/out")).constData()), 0);
        const QString lands = m.filePath("deep/data/result");
        // Where the path as written would fold its "..".
        const QString decoy = m.filePath("data/result");
        // Both files exist beforehand, each with known contents, so a writer that takes the wrong
        // reading changes the decoy instead of failing on a missing folder.
        writeFile(decoy, "decoy");
        writeFile(lands, "earlier bank data");
        // Owner-only permissions differ from what a new file gets under a usual umask. A writer
        // that replaces the file by a fresh one must therefore carry the old mode over to pass.
        ASSERT_TRUE(QFile::setPermissions(lands, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        const Result r = batch(QStringList{"--data-dir", dir.path()} + writer + QStringList{m.filePath("evil/q/out")});
        ASSERT_EQ(r.status, 0) << args << "\n" << r.output.toStdString();
        const QByteArray written = readFile(lands);
        // The earlier text has 17 bytes, so more than 100 shows that real output arrived and not
        // just a shorter or empty file.
        EXPECT_GT(written.size(), 100) << args;
        EXPECT_NE(written, QByteArray("earlier bank data")) << args;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(lands).constData(), &st), 0);
        // The mask drops the file type bits of st_mode and leaves the permissions, which must
        // still be read and write for the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << args;
        EXPECT_EQ(readFile(decoy), QByteArray("decoy")) << args;
        EXPECT_TRUE(QFileInfo(m.filePath("deep/w/z/out")).isSymLink()) << args;
        EXPECT_TRUE(QFileInfo(m.filePath("evil/q")).isSymLink()) << args;
        // Nothing but the result may lie in the folder, so a temporary file written beside it has
        // to be gone by the end.
        EXPECT_EQ(QDir(m.filePath("deep/data")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("result")})
            << args;
    }
}

// Without --bank the MT940 export takes the dialect the window would: the stored one,
// else ING. It never runs the writer without a dialect, which writes no entries.
TEST(QmBatch, MT940ExportWithoutBankTakesTheWindowsDialect)
{
    struct Case {
        const char* stored;  // CAMT053EXPORT in main.sqlite; nullptr: no settings file
        bool rabobank;
    } cases[] = {{nullptr, false}, {"1", false}, {"3", true}, {"9", false}};
    // A stored "3" selects the Rabobank dialect. No settings file, "1" and the unknown "9" all end
    // at the other one, so a strange setting must not stop the export or leave it without entries.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no settings");
        AppDataDir dir;
        const Result in = batch({"--data-dir", dir.path(), "import", testData("import/data/mt940/ing_statements.sta")});
        ASSERT_EQ(in.status, 0) << in.output.toStdString();
        if (c.stored) {
            // The settings file is written by hand after the import, with the program's own key,
            // so that the export can open it. It holds just the one table and the one row this
            // test needs.
            platform::Database db(dir.file("main.sqlite"), platform::Database::Mode::ReadWriteCreate,
                                  QByteArray(buildconfig::kSettingsKey));
            db.exec(QStringLiteral("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"));
            db.prepare(QStringLiteral("INSERT INTO Algemeen (Tag, Info) VALUES ('CAMT053EXPORT', ?)"))
                .bind(1, QString::fromLatin1(c.stored))
                .run();
        }
        const Result out = batch({"--data-dir", dir.path(), "export", "20", dir.file("out.940")});
        ASSERT_EQ(out.status, 0) << out.output.toStdString();
        const QByteArray written = readFile(dir.file("out.940"));
        // :61: is the MT940 tag of a statement line, so its presence shows that the export holds
        // entries and not only a heading.
        EXPECT_TRUE(written.contains(":61:")) << written.toStdString();
        // The byte 0x1A is what tells the two dialects apart here: it is expected for the stored
        // "3" and must be absent in the other cases.
        EXPECT_EQ(written.contains('\x1A'), c.rabobank);
    }
}

// An export that fails on a full disk ends as a failure that names the disk,
// for every statement writer, and leaves no file behind.
TEST(QmBatch, AnExportToAFullDiskFails)
{
    AppDataDir dir;
    const QString input = dir.file(QStringLiteral("groot.sta"));
    // 3000 transactions make each export too large for the 128k disk. The input and the database
    // stay in the data folder outside it, so only the export runs out of room.
    writeFile(input, mt940Statement(3000));
    const Result in = batch({"--data-dir", dir.path(), "import", input});
    ASSERT_EQ(in.status, 0) << in.output.toStdString();
    QTemporaryDir target;
    // Declared after target and therefore destroyed before it, while the folder it is mounted on
    // still exists.
    SmallDisk disk(target.path(), "128k");
    if (!disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here (needs root and tmpfs); the full-disk case is not run";
    for (const char* code : {"10", "11", "20", "95", "96"}) {
        SCOPED_TRACE(code);
        const Result out = batch({"--data-dir", dir.path(), "export", code,
                                  target.filePath(QStringLiteral("uit.") + code)});
        // A full disk is a failure of the work, so 1 and not 2. The output must say that it
        // failed, must not also say that it is done, and must give the disk as the cause.
        EXPECT_EQ(out.status, 1) << out.output.toStdString();
        EXPECT_TRUE(out.output.contains(QStringLiteral("result: failed"))) << out.output.toStdString();
        EXPECT_FALSE(out.output.contains(QStringLiteral("result: done"))) << out.output.toStdString();
        EXPECT_TRUE(out.output.contains(QString::fromLatin1(storage::kDiskFull))) << out.output.toStdString();
        // Neither a partial export nor a temporary file may stay. The disk is shared by all the
        // codes, so a leftover would also take room from the next one.
        EXPECT_TRUE(QDir(target.path()).isEmpty());
    }
}

// A full temporary folder does not reach the XLSX writers: the table copy and
// the workbook are written whole beside their targets and replace the earlier files.
TEST(QmBatch, XlsxOnAFullTemporaryFolder)
{
    if (!haveOpenpyxl())
        QM_SKIP_WITHOUT_TOOL("python3-openpyxl is not installed");
    AppDataDir dir;
    const QString input = dir.file(QStringLiteral("groot.sta"));
    writeFile(input, mt940Statement(3000));
    ASSERT_EQ(batch({"--data-dir", dir.path(), "import", input}).status, 0);
    QTemporaryDir small;
    SmallDisk disk(small.path(), "256k");
    if (!disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here (needs root and tmpfs); the full-folder case is not run";
    // Set only after the import, so that the import still has the normal temporary folder and just
    // the XLSX writers meet the full one. The data folder with the targets lies outside it.
    const TemporaryFolderAt full(small.path());
    const struct {
        QStringList args;
        const char* written;
    } cases[] = {
        {{"table", "details", "--xlsx", dir.file("prev.xlsx")}, "written: 3000 rows"},
        {{"export", "95", dir.file("prev.xlsx")}, "written: 3000 / 3000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Both cases write to the same name, so the old text is put back each time. Otherwise the
        // second case could pass on the workbook that the first one left.
        writeFile(dir.file("prev.xlsx"), "earlier");
        const Result out = batch(QStringList{"--data-dir", dir.path()} + c.args);
        EXPECT_EQ(out.status, 0) << out.output.toStdString();
        EXPECT_TRUE(out.output.contains(QString::fromLatin1(c.written))) << out.output.toStdString();
        // Whole: a reader opens it and finds the last row.
        const QStringList cells =
            dumpXlsx(dir.file("prev.xlsx"))[QStringLiteral("cells")][QStringLiteral("Mutaties")].toObject().keys();
        // The headings take row 1, so 3000 transactions end in row 3001. A cell such as A3001
        // shows that the workbook was not cut off.
        EXPECT_FALSE(cells.filter(QRegularExpression(QStringLiteral("^[A-Z]+3001$"))).isEmpty())
            << out.output.toStdString();
    }
}

namespace {

TEST(QmBatch, TablesAsTextOrXlsxUnderTheMainFilter)
{
    AppDataDir dir;
    const QString d = dir.path();
    importIngStatements(d);
    struct Case {
        QStringList args;
        int status;
        int lines;  // of the table, headings included
    };
    // The statements hold three payments, so the full table has 4 lines with its headings, and one
    // account or the later period leaves 1 payment and 2 lines. 30 February, a start without an
    // end, an unknown table and a surplus argument are all usage faults.
    const Case cases[] = {
        {{"table", "transactions"}, 0, 4},
        {{"--filter-accounts", "NL34BANK0987654321", "table", "transactions"}, 0, 2},
        {{"--filter-accounts", "NL34BANK0987654321,NL12BANK0123456789", "table", "transactions"}, 0, 4},
        {{"--from", "2014-02-22", "--to", "2014-12-31", "table", "transactions"}, 0, 2},
        {{"--from", "2014-12-31", "--to", "2014-02-22", "table", "transactions"}, 0, 2},  // either order
        {{"--from", "2014-02-30", "--to", "2014-12-31", "table", "transactions"}, 2, 0},
        {{"--from", "2014-02-21", "table", "transactions"}, 2, 0},
        {{"table", "nothing"}, 2, 0},
        {{"table", "transactions", "extra"}, 2, 0},
    };
    for (const Case& c : cases) {
        // Started directly, because the line count must cover standard output alone; a message on
        // standard error would otherwise count as a table line.
        QProcess p;
        p.start(QStringLiteral(QM_BIN_DIR "/qm-batch"), QStringList{"--data-dir", d} + c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.status) << c.args.join(' ').toStdString();
        if (c.status != 0)
            continue;
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.size(), c.lines) << c.args.join(' ').toStdString();
        // value(0) gives an empty string when there are no lines, so an empty table fails the
        // check instead of breaking off the program.
        EXPECT_TRUE(lines.value(0).split(u'\t').contains(QStringLiteral("StmtIBAN")));
    }
    const Result x = batch({"--data-dir", d, "table", "transactions", "--xlsx", dir.file("t.xlsx")});
    EXPECT_EQ(x.status, 0) << x.output.toStdString();
    // The message counts payments without the headings: 3 rows here against the 4 lines of the
    // same table as text.
    EXPECT_TRUE(x.output.contains(QStringLiteral("written: 3 rows")));
    EXPECT_TRUE(QFile::exists(dir.file("t.xlsx")));
}

// A refusal names its own cause, as the window would: the account list, the
// file that is no database, the search value SQLite would not take.
TEST(QmBatch, RefusalsNameTheirCause)
{
    AppDataDir dir;
    const QString d = dir.path();
    writeTransactions(QDir(d).filePath(QStringLiteral("data.sqlite")), threeTransactions());
    AppDataDir noDatabase;
    // The file has the right name but holds plain text, so it is found and then refused when it is
    // read. That differs from a folder with no database, and the message has to show it.
    writeFile(noDatabase.file(QStringLiteral("data.sqlite")), "Geen database, alleen tekst.\n");
    struct Case {
        QStringList args;
        int status;
        const char* said;
        const char* notSaid;
    } cases[] = {
        {{"--data-dir", d, "--filter-accounts", "NL01|NL02", "table", "transactions"},
         2,
         "--filter-accounts: no account holds \"|\"",
         "--from and --to"},
        {{"--data-dir", noDatabase.path(), "export-tree", noDatabase.file(QStringLiteral("uit.xml"))},
         1,
         "het opbouwen van het camt.053-bericht: file is encrypted or is not a database",
         CAMTMT940::kNothingToExport},
        {{"--data-dir", d, "table", "filter", "Transactions", "PartyNm", "--where", "PartyNm", "bevat",
          QString(50001, u'x')},
         1,
         "De zoekwaarde is te lang (ten hoogste 50000 tekens) bij het veld PartyNm.",
         "LIKE or GLOB"},
    };
    // Each case also names a text that must be absent: the wrong cause that a more general message
    // would give. The search value is 50001 characters, one over the limit, and must be caught
    // before SQLite answers with its own LIKE or GLOB error.
    for (const Case& c : cases) {
        const Result r = batch(c.args);
        // Cut to 120 characters, so that a failure does not print the 50001 characters of the
        // search value.
        const std::string args = c.args.join(' ').left(120).toStdString();
        EXPECT_EQ(r.status, c.status) << args << "\n" << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(QString::fromUtf8(c.said))) << args << "\n" << r.output.toStdString();
        EXPECT_FALSE(r.output.contains(QString::fromUtf8(c.notSaid))) << args << "\n" << r.output.toStdString();
    }
}

// The smart filter's query without windows: filter and pivot tables, usage
// faults with 2, refused queries with 1 and the database's message.
TEST(QmBatch, FilterAndPivotTables)
{
    AppDataDir dir;
    const QString d = dir.path();
    writeTransactions(QDir(d).filePath(QStringLiteral("data.sqlite")), threeTransactions());
    struct Case {
        QStringList args;
        int status;
        QStringList lines;  // stdout for 0, else a text that stderr holds
    };
    // Conditions are joined with "and", and "|" separates the values of a list: O'Brien has the
    // counts 1 and 3, so "3|9" leaves 1. The search for o'b finds O'Brien whatever the case and
    // with the quote intact. In the pivot a missing combination counts as 0. The last column list
    // splits at its comma, and its second part is refused because no column has that name.
    const Case cases[] = {
        {{"filter", "Transactions", "PartyNm,NTRYcount", "--where", "CdtDbtInd", "gelijk aan", "DBIT"},
         0,
         {"PartyNm\tNTRYcount", "Shop\t2", "O'Brien\t3"}},
        {{"filter", "Transactions", "NTRYcount", "--where", "PartyNm", "bevat", "o'b", "--where", "NTRYcount",
          "ongelijk aan", "3|9"},
         0,
         {"NTRYcount", "1"}},
        {{"filter", "Transactions", "PartyNm", "--where", "PartyNm", "gelijk aan", "Niemand"}, 0, {"PartyNm"}},
        {{"pivot", "Transactions", "PartyNm", "CdtDbtInd", "NTRYcount", "Aantal"},
         0,
         {"PartyNm\tCRDT\tDBIT", "O'Brien\t1\t1", "Shop\t0\t1"}},
        {{"filter", "Transactions"}, 2, {"usage: "}},
        {{"filter", "Transactions", "Amt", "--where", "Amt", ">", "1"}, 2, {"OPERATOR is one of"}},
        {{"filter", "Transactions", "Amt", "--where", "Amt", "groter dan"}, 2, {"unexpected argument"}},
        {{"pivot", "Transactions", "PartyNm", "CdtDbtInd", "Amt", "Median"}, 2, {"OPERATION is one of"}},
        {{"filter", "Generiek", "Tag"}, 2, {"TABLE is one of"}},
        {{"filter", "Transactions", "Amt,Amt FROM Generiek --"}, 1, {"komt niet voor in de tabel Transactions"}},
    };
    for (const Case& k : cases) {
        QProcess p;
        p.start(QStringLiteral(QM_BIN_DIR "/qm-batch"), QStringList{"--data-dir", d, "table"} + k.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), k.status) << k.args.join(' ').toStdString() << "\n" << err.toStdString();
        // A table must match line for line, headings and order included. For a refusal it is
        // enough that standard error holds the expected text.
        if (k.status == 0)
            EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts), k.lines) << k.args.join(' ').toStdString();
        else
            EXPECT_TRUE(err.contains(k.lines.first())) << k.args.join(' ').toStdString() << "\n" << err.toStdString();
    }

    // The same kind of command with good arguments, but in a folder without statements: the fault
    // lies in the data, so the status is 1 and not 2.
    AppDataDir empty;
    const Result none = batch({"--data-dir", empty.path(), "table", "filter", "Transactions", "Amt"});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.output.contains(QStringLiteral("no statement database"))) << none.output.toStdString();
}

}  // namespace

namespace {

// Every analysis and drill-down by name: its table, Benford's verdict after it, and
// wrong arguments refused as such.
TEST(QmBatch, AnalysesByName)
{
    AppDataDir dir;
    const QString d = dir.path();
    importIngStatements(d);
    struct Case {
        QStringList args;
        int status;
        const char* firstHead;  // of the table, when it ran
    };
    // Numbers are taken only in their plain form. "+1" and "01" are refused although an ordinary
    // conversion would read both as 1. A first digit cannot be 0, and the weekday list needs a
    // date column, so Amt is refused where BookgDt is accepted.
    const Case cases[] = {
        {{"details"}, 0, "StmtIBAN"},
        {{"perparty"}, 0, "PartyIBAN"},
        {{"balances"}, 0, "StmtIBAN"},
        {{"benford"}, 0, "Getal"},
        {{"weekday"}, 0, "Weekdag"},
        {{"doublenames"}, 0, "PartyIBAN"},
        {{"info"}, 0, "Field"},
        {{"party", "NL00TEST0000000001"}, 0, "StmtIBAN"},
        {{"weekdaytx", "4", "BookgDt"}, 0, "StmtIBAN"},
        {{"digit", "1"}, 0, "amnt"},
        {{"amount", "100.00"}, 0, "StmtIBAN"},
        {{"digit", "0"}, 2, nullptr},
        {{"weekdaytx", "4", "Amt"}, 2, nullptr},
        {{"weekdaytx", "+1", "BookgDt"}, 2, nullptr},
        {{"weekdaytx", "01", "BookgDt"}, 2, nullptr},
        {{"amount", "twaalf"}, 2, nullptr},
        {{"party"}, 2, nullptr},
    };
    for (const Case& c : cases) {
        const Result r = batch(QStringList{"--data-dir", d, "table"} + c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString() << "\n" << r.output.toStdString();
        // Refused commands have no table, so nullptr skips the heading check. For the others
        // startsWith demands that nothing is printed before the headings.
        if (c.firstHead) {
            EXPECT_TRUE(r.output.startsWith(QString::fromLatin1(c.firstHead))) << r.output.toStdString();
        }
    }
    const Result benford = batch({"--data-dir", d, "table", "benford"});
    // The first line break ends the last row of the table and the second makes an empty line, so a
    // reader can tell where the rows stop and the verdict begins.
    EXPECT_TRUE(benford.output.contains(QStringLiteral("\n\nChi-kwadraat"))) << benford.output.toStdString();
    const Result party = batch({"--data-dir", d, "table", "party", "NL00TEST0000000001"});
    EXPECT_EQ(party.output.count(u'\n'), 2) << party.output.toStdString();  // headings and the one payment
}

}  // namespace

namespace {

// The transaction analysis under the account and period filter holds exactly the
// filtered accounts and period, as the exports do.
TEST(QmBatch, DetailsUnderTheAccountAndPeriodFilter)
{
    struct Case {
        QStringList accounts;
        const char* from;
        const char* to;
    } cases[] = {
        {{}, "", ""},
        {{filtertest::kAccountA}, "", ""},
        {{filtertest::kAccountB, filtertest::kAccountC}, "2024-02-29", "2023-07-01"},  // reversed
        {{filtertest::kAccountC}, "2024-01-01", "2024-12-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accounts.join(',').toStdString() + " " + c.from + ".." + c.to);
        AppDataDir dir;
        // Takes no folder, so it must come after dir is made: the command below looks for the
        // accounts in dir.path().
        filtertest::makeThreeAccounts();
        QStringList args{"--data-dir", dir.path()};
        if (!c.accounts.isEmpty())
            args << "--filter-accounts" << c.accounts.join(',');
        // An empty start means no period at all. The two options are added together, since one
        // without the other is refused as a usage fault.
        if (*c.from)
            args << "--from" << c.from << "--to" << c.to;
        const Result r = batch(args + QStringList{"table", "details"});
        ASSERT_EQ(r.status, 0) << r.output.toStdString();
        filtertest::Rows seen;
        const QStringList lines = r.output.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        const QStringList heads = lines[0].split(u'\t');
        // The columns are found by their headings, so the test does not depend on their order. If
        // a heading is missing, the index is -1 and value() gives empty cells, which then fail the
        // comparison.
        const qsizetype account = heads.indexOf(QStringLiteral("StmtIBAN")),
                        date = heads.indexOf(QStringLiteral("BookgDt"));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList cells = lines[i].split(u'\t');
            seen.insert({cells.value(account), cells.value(date)});
        }
        QString from = QString::fromLatin1(c.from), to = QString::fromLatin1(c.to);
        // Dates written as year, month and day sort as text in calendar order, so a plain
        // comparison finds the reversed period. The case 2024-02-29 to 2023-07-01 becomes
        // 2023-07-01 to 2024-02-29, as the tool must read it too.
        if (from > to)
            std::swap(from, to);
        // Without a period the bounds are "0000" and "9999", which as text enclose the dates of
        // the fixture, so only the account filter remains.
        EXPECT_EQ(seen, filtertest::expectedRows(c.accounts, from.isEmpty() ? QStringLiteral("0000") : from,
                                                 to.isEmpty() ? QStringLiteral("9999") : to));
    }
}

}  // namespace
