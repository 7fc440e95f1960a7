// SPDX-License-Identifier: GPL-3.0-or-later
// The import and export worker run headless, as qm-batch and the status window run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "driver/SmallDisk.h"
#include "driver/TestBank.h"
#include "driver/ThreadQVD.h"
#include "platform/TempFiles.h"
#include "platform/WriteFailure.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/StorageFailure.h"
#include "support/AtYieldPoints.h"
#include "support/TestSupport.h"

using namespace qmtest;

namespace {

/// An earlier import's data.sqlite with one fact, to see that it survives.
QByteArray makePreviousDatabase()
{
    // Makes the database at the real path with the program's own class and returns its bytes, so a
    // test can compare the whole file afterwards and not just its facts.
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    c.CreateDatabase();
    // In the form an import writes: file name, format and number of transactions, divided by bars.
    CAMTMT940::SetBANKalgemeen(QStringLiteral("FILE000"), QStringLiteral("oud.sta|MT940|7"));
    return readFile(CAMTMT940::dataDatabasePath());
}

// Runs on the calling thread, so the outcome is final on return. The files may be given in any
// order: the worker sorts them itself.
driver::Outcome runImport(const QStringList& files)
{
    CAMTMT940::fBankFiles = files;
    CAMTMT940::sBANKactie = QStringLiteral("READ");
    driver::Worker worker;
    worker.ThreadQVD_Run();
    EXPECT_TRUE(worker.finished());
    return worker.outcome();
}

QStringList leftovers(const AppDataDir& dir)
{
    // Takes in whatever starts with data.sqlite, such as a journal, hidden names included. Only
    // the database's own exact name is dropped, and marked files are added, so an empty list means
    // that a run left nothing beside the database.
    QStringList names = QDir(dir.path()).entryList({"data.sqlite*"}, QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("data.sqlite"));
    return names + qmtest::markedFiles(dir.path());
}

// GoogleTest makes a new fixture for each test, so each one gets an empty data folder and fresh
// hooks. Members go in reverse order: the hooks are taken away while the folder still exists.
class WorkerTest : public ::testing::Test {
protected:
    AppDataDir dir;
    TestBankHooks hooks;
    // Writes an input file and returns its path. The first line picks the reader: the facts show
    // 10 as CAMT, 20 as MT940 and 30 as CODA. A plain line after it is one transaction: account,
    // amount, CRDT or DBIT, date. The files go into a subfolder, out of sight of leftovers().
    QString bank(const QString& name, const QByteArray& body) const
    {
        writeFile(dir.file(QStringLiteral("in/") + name), body);
        return dir.file(QStringLiteral("in/") + name);
    }
};

// The credits are 10.5 from a.sta and 1234.5 from b.xml, together 1245.00 in two rows; the only
// debit is 4.25. The dates run from the earliest in b.xml to the latest in a.sta, so the summary
// spans both files. The whole map is compared, so an extra fact fails the test as well.
TEST_F(WorkerTest, FactsOfATwoFileImport)
{
    const QString a = bank(QStringLiteral("a.sta"),
                           "TESTBANK 20\nNL01;10.5;CRDT;2024-01-03\nNL01;4.25;DBIT;2024-01-05\n");
    const QString b = bank(QStringLiteral("b.xml"), "TESTBANK 10\nNL02;1234.5;CRDT;2023-12-31\n");
    ASSERT_EQ(runImport({b, a}), driver::Outcome::Done);

    const QMap<QString, QString> expected{
        {"FILE000", "a.sta|MT940|2"}, {"FILE001", "b.xml|CAMT|1"}, {"FileCount", "2"},
        {"IBAN", "NL01 | NL02"},      {"transactions", "3"},       {"Type", "B"},
        {"Progversion", "1.3"},       {"transactionsCdt", "2"},    {"transactionsDbt", "1"},
        {"TOTamtCdt", "1245.00"},     {"TOTamtDbt", "4.25"},       {"StartDate", "2023-12-31"},
        {"EndDate", "2024-01-05"},
    };
    EXPECT_EQ(facts(CAMTMT940::dataDatabasePath()), expected);
    // The files were given as b, a. The worker leaves its sorted order in the static list, so the
    // FILE numbers match the positions there.
    EXPECT_EQ(CAMTMT940::fBankFiles, (QStringList{a, b}));
    EXPECT_EQ(CAMTMT940::iBANKfileCount.load(), 2);
    EXPECT_TRUE(leftovers(dir).isEmpty()) << leftovers(dir).join(' ').toStdString();
}

TEST_F(WorkerTest, FilesAreReadInNameOrderIgnoringCase)
{
    // Balances only: the files hold statements, but no transaction row.
    const QString b = bank(QStringLiteral("b.sta"), "TESTBANK 20\nBALANCE NL01;5\n");
    const QString a = bank(QStringLiteral("A.xml"), "TESTBANK 10\nBALANCE NL01;5\n");
    const QString c = bank(QStringLiteral("c.940"), "TESTBANK 30\nBALANCE NL01;5\n");
    ASSERT_EQ(runImport({b, a, c}), driver::Outcome::Done);
    // The files were given as b, A, c. The numbers of the FILE facts follow the order of reading,
    // so FILE000 is A.xml and FILE002 is c.940, each with 0 transactions.
    EXPECT_EQ(filesRead(), (QStringList{"A.xml", "b.sta", "c.940"}));
    const auto f = facts(CAMTMT940::dataDatabasePath());
    EXPECT_EQ(f.value("FILE000"), "A.xml|CAMT|0");
    EXPECT_EQ(f.value("FILE002"), "c.940|CODA|0");
    // No file held a row: FILE rows only, no summary.
    EXPECT_FALSE(f.contains("FileCount"));
    EXPECT_FALSE(f.contains("Type"));
}

TEST_F(WorkerTest, UnrecognisedFirstFileLeavesTheDatabaseByteIdentical)
{
    const QByteArray before = makePreviousDatabase();
    const QString x = bank(QStringLiteral("a.txt"), "geen bankbestand\n");
    const QString y = bank(QStringLiteral("b.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n");
    EXPECT_EQ(runImport({y, x}), driver::Outcome::Rejected);
    EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
    EXPECT_TRUE(filesRead().isEmpty());
    EXPECT_EQ(CAMTMT940::sBANKtype.get(), "00");
    // A rejected run raises the end flag too, so whoever waits for it is not left waiting.
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_TRUE(leftovers(dir).isEmpty());
}

// Recognised files that hold no statement bring nothing: an empty database
// must not take the place of the one the user had.
TEST_F(WorkerTest, AnImportThatStoresNoStatementKeepsThePreviousDatabase)
{
    struct Case {
        const char* name;
        // One input file for each body, named f0.sta, f1.sta and so on.
        QList<QByteArray> bodies;
        // Null where no reader has anything to report.
        const char* readerReport;
    } cases[] = {
        {"one empty file", {"TESTBANK 10\n"}, nullptr},
        {"files with reports only", {"TESTBANK 11\nERROR geen <STMTRS>\n", "TESTBANK 20\n"}, "geen <STMTRS>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This field is static and would otherwise carry one case's report into the next.
        CAMTMT940::sERROR = QString();
        const QByteArray before = makePreviousDatabase();
        QStringList files;
        for (const QByteArray& body : c.bodies)
            files << bank(QStringLiteral("f%1.sta").arg(files.size()), body);
        // An outcome of its own: the files were recognised, so this is not Rejected, and no reader
        // broke down, so it is not Failed.
        EXPECT_EQ(runImport(files), driver::Outcome::Empty);
        EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
        const QString report = CAMTMT940::sERROR.get();
        EXPECT_TRUE(report.contains(QString::fromUtf8(driver::kNothingImported))) << report.toStdString();
        // fromUtf8() turns null into an empty string, which every report contains, so the check
        // would prove nothing.
        if (c.readerReport) {
            EXPECT_TRUE(report.contains(QString::fromUtf8(c.readerReport))) << report.toStdString();
        }
        EXPECT_TRUE(leftovers(dir).isEmpty()) << leftovers(dir).join(' ').toStdString();
    }
}

// The counterpart of the test above: a balance without transactions counts as a statement. The run
// ends as Done and replaces the database, although the fact gives 0 rows.
TEST_F(WorkerTest, ABalanceAloneIsAStatement)
{
    makePreviousDatabase();
    ASSERT_EQ(runImport({bank(QStringLiteral("a.sta"), "TESTBANK 20\nBALANCE NL05;12.5\n")}), driver::Outcome::Done);
    const auto f = facts(CAMTMT940::dataDatabasePath());
    EXPECT_EQ(f.value("FILE000"), "a.sta|MT940|0");
    EXPECT_FALSE(f.contains("oud.sta"));
    EXPECT_TRUE(CAMTMT940::sERROR.get().isEmpty()) << CAMTMT940::sERROR.get().toStdString();
}

// Sorted, the files are a.sta, b.txt, c.sta. The run stops at b.txt, but what a.sta brought is
// kept and put in place: one file in the summary, no FILE001, and c.sta unread. An unknown first
// file, by contrast, leaves the old database.
TEST_F(WorkerTest, UnrecognisedSecondFileKeepsTheFirstAndSkipsTheRest)
{
    makePreviousDatabase();
    const QString a = bank(QStringLiteral("a.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n");
    const QString b = bank(QStringLiteral("b.txt"), "onbekend\n");
    const QString c = bank(QStringLiteral("c.sta"), "TESTBANK 20\nNL03;1;CRDT;2024-01-01\n");
    EXPECT_EQ(runImport({c, b, a}), driver::Outcome::Rejected);
    EXPECT_EQ(filesRead(), QStringList{"a.sta"});
    const auto f = facts(CAMTMT940::dataDatabasePath());
    EXPECT_EQ(f.value("FILE000"), "a.sta|MT940|1");
    EXPECT_FALSE(f.contains("FILE001"));
    EXPECT_EQ(f.value("FileCount"), "1");
    // Counted from 1, so 2 is b.txt, the file at which the run stopped.
    EXPECT_EQ(CAMTMT940::iBANKfileCurrent.load(), 2);
}

// The bar divides the parts of a fact, and a file name may hold one too. Stored unchanged,
// rek|jan.sta would split the fact into four parts; with an underscore in its place there are
// three, and the name reads back whole.
TEST_F(WorkerTest, BarInAFileNameIsReplacedInItsFact)
{
    const QString a = bank(QStringLiteral("rek|jan.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n");
    ASSERT_EQ(runImport({a}), driver::Outcome::Done);
    const QString fact = facts(CAMTMT940::dataDatabasePath()).value("FILE000");
    EXPECT_EQ(fact.split('|').size(), 3) << fact.toStdString();
    EXPECT_TRUE(fact.startsWith("rek_jan.sta|"));
}

// A reader that throws is treated more strictly than an unknown file: the rows already read from
// a.sta are given up as well. The report must give both the file at fault and the text of the
// error.
TEST_F(WorkerTest, FailureOfAReaderEndsTheRunWithAReportAndKeepsTheDatabase)
{
    const QByteArray before = makePreviousDatabase();
    const QString a = bank(QStringLiteral("a.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n");
    const QString b = bank(QStringLiteral("b.sta"), "TESTBANK 30\nTHROW\n");
    EXPECT_EQ(runImport({a, b}), driver::Outcome::Failed);
    EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
    const QString report = CAMTMT940::sERROR.get();
    EXPECT_TRUE(report.contains("b.sta")) << report.toStdString();
    EXPECT_TRUE(report.contains("kapotte regel")) << report.toStdString();
    // The progress display closes at once on a failure.
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), "FINISH");
    EXPECT_TRUE(leftovers(dir).isEmpty());
}

TEST_F(WorkerTest, ReaderReportsDoNotStopTheRun)
{
    const QString a = bank(QStringLiteral("a.sta"), "TESTBANK 20\nERROR onleesbaar\nNL01;1;CRDT;2024-01-01\n");
    const QString b = bank(QStringLiteral("b.sta"), "TESTBANK 20\nNL01;2;DBIT;2024-01-02\n");
    EXPECT_EQ(runImport({a, b}), driver::Outcome::Done);
    EXPECT_EQ(CAMTMT940::sERROR.get(), "a.sta regel 2: onleesbaar\n");
    EXPECT_EQ(facts(CAMTMT940::dataDatabasePath()).value("transactions"), "2");
}

TEST_F(WorkerTest, CancelDuringAReaderKeepsThePreviousDatabase)
{
    const QByteArray before = makePreviousDatabase();
    const QString a = bank(QStringLiteral("a.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\nSLOW 100000\n");
    CAMTMT940::fBankFiles = {a};
    CAMTMT940::sBANKactie = QStringLiteral("READ");
    driver::Worker worker;
    worker.start();
    // Waits until the reader has begun to count, so the cancel falls inside a reader and not
    // before the run is under way. The SLOW line keeps it there.
    while (CAMTMT940::iBANKcurrent.load() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // cancel() returns only when the run has ended, so the outcome and the files can be checked
    // straight away. requestCancel() does not wait.
    worker.cancel();
    EXPECT_TRUE(worker.finished());
    EXPECT_EQ(worker.outcome(), driver::Outcome::Cancelled);
    EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
    EXPECT_TRUE(leftovers(dir).isEmpty()) << leftovers(dir).join(' ').toStdString();
    // A cancel is the user's own choice and not an error, so nothing is reported.
    EXPECT_TRUE(CAMTMT940::sERROR.isEmpty());
}

// Accounts, counters and reports are static and outlive the worker, so a run has to clear them at
// its start. Without that, NL01, a count of 2 and the first file's error would show up in the
// second import.
TEST_F(WorkerTest, ASecondImportStartsAfresh)
{
    const QString a = bank(QStringLiteral("a.sta"), "TESTBANK 20\nERROR x\nNL01;1;CRDT;2024-01-01\n");
    const QString b = bank(QStringLiteral("b.sta"), "TESTBANK 20\nNL09;1;CRDT;2024-01-01\n");
    ASSERT_EQ(runImport({a}), driver::Outcome::Done);
    ASSERT_EQ(runImport({b}), driver::Outcome::Done);
    EXPECT_EQ(CAMTMT940::sIBANread, QStringList{"NL09"});
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 1);
    EXPECT_TRUE(CAMTMT940::sERROR.isEmpty());
    EXPECT_EQ(facts(CAMTMT940::dataDatabasePath()).value("IBAN"), "NL09");
}

TEST_F(WorkerTest, ExportCallsOnlyTheWriterAndLeavesTheFacts)
{
    const QString a = bank(QStringLiteral("a.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n");
    ASSERT_EQ(runImport({a}), driver::Outcome::Done);
    const QByteArray before = readFile(CAMTMT940::dataDatabasePath());
    struct Case {
        const char* code;
        // The writer finds nothing that it could export.
        bool nothing;
        bool written;
        // The writer left a message for the user, which exportReported() passes on.
        bool reported;
    } cases[] = {{"96", false, true, false}, {"20", true, false, true}, {"77", false, false, false}};
    // The three ways an export can end as Done: with a file, with a report and no file, and, for
    // code 77, with neither. In each of them the database must stay the same to the byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const QString target = dir.file(QStringLiteral("out/") + c.code + ".htm");
        TestBankConverter::nothingToExport() = c.nothing;
        CAMTMT940::sERROR = QString();
        CAMTMT940::fBankFiles = {target};
        CAMTMT940::sBANKactie = QStringLiteral("WRITE");
        CAMTMT940::sBANKtype = QString::fromLatin1(c.code);
        driver::Worker worker;
        worker.ThreadQVD_Run();
        EXPECT_EQ(worker.outcome(), driver::Outcome::Done);
        EXPECT_EQ(QFileInfo::exists(target), c.written);
        EXPECT_EQ(worker.exportReported(), c.reported);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
        EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
    }
}

// A total of zero or less gives 0 and so does a negative count, while a count past the total stops
// at 100. In between it is a whole percentage: 1 of 3 gives 33, and 120 of 340, which is 35.3,
// gives 35.
TEST(ProgressValue, ClampedAndNeverDividingByZero)
{
    struct Case {
        std::int64_t done, total;
        int value;
    } cases[] = {{0, 0, 0},  {5, 0, 0},      {5, -1, 0},      {-3, 10, 0},
                 {1, 3, 33}, {120, 340, 35}, {340, 340, 100}, {500, 340, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(driver::progressValue(c.done, c.total), c.value) << c.done << " / " << c.total;
}

}  // namespace

namespace {

// Whatever goes wrong while the new database is built, the old one stays.
TEST_F(WorkerTest, ANewDatabaseThatFailsItsCheckOrCannotBeCreatedIsNotPutInPlace)
{
    struct Case {
        const char* name;
        bool createFails;
        // DROP takes a table out of the new database while it is being built, so the failure comes
        // after the reader has stored its row.
        QByteArray body;
        const char* report;
    } cases[] = {
        {"create fails", true, "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n", "Fout met aanmaken database"},
        {"table missing", false, "TESTBANK 20\nNL01;1;CRDT;2024-01-01\nDROP Balansen\n", "Balansen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = makePreviousDatabase();
        // Set only after makePreviousDatabase(), which has to create a database itself.
        TestBankConverter::createFails() = c.createFails;
        EXPECT_EQ(runImport({bank(QStringLiteral("a.sta"), c.body)}), driver::Outcome::Failed);
        EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
        EXPECT_TRUE(CAMTMT940::sERROR.get().contains(QLatin1String(c.report))) << CAMTMT940::sERROR.get().toStdString();
        EXPECT_EQ(CAMTMT940::sBANKstatus.get(), "FINISH");
        EXPECT_TRUE(leftovers(dir).isEmpty()) << leftovers(dir).join(' ').toStdString();
        // Put back inside the loop, so that the next case can create its previous database.
        TestBankConverter::createFails() = false;
    }
}

TEST_F(WorkerTest, CancelDuringAnExportLeavesTheDatabase)
{
    const QString a = bank(QStringLiteral("a.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n");
    ASSERT_EQ(runImport({a}), driver::Outcome::Done);
    const QByteArray before = readFile(CAMTMT940::dataDatabasePath());
    TestBankConverter::slowWriter() = true;
    CAMTMT940::fBankFiles = {dir.file("uit.htm")};
    CAMTMT940::sBANKactie = QStringLiteral("WRITE");
    CAMTMT940::sBANKtype = QStringLiteral("96");
    driver::Worker worker;
    worker.start();
    // The cancel has to come while the writer is at work. slowWriter() holds it in this phase long
    // enough for the test to see it.
    while (CAMTMT940::sBANKstatus.get() != QLatin1String("TRAN"))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.cancel();
    EXPECT_EQ(worker.outcome(), driver::Outcome::Cancelled);
    // The writer had begun, but a cancelled export leaves no file under the target name, not even
    // a partial one.
    EXPECT_FALSE(QFileInfo::exists(dir.file("uit.htm")));
    EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
}

// A tick that saw the end of one file stores "Klaar" too late when the next
// file has already begun: that store is dropped, so the next file's progress shows.
TEST_F(WorkerTest, ALateFinishOfOneFileDoesNotHideTheNext)
{
    const QString a = bank(QStringLiteral("a.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n");
    const QString b = bank(QStringLiteral("b.sta"), "TESTBANK 20\nNL01;2;CRDT;2024-01-02\n");
    CAMTMT940::fBankFiles = {a, b};
    CAMTMT940::sBANKactie = QStringLiteral("READ");
    // Hides the fixture's member of the same name, which stays in force: these are the worker's
    // hooks, those are the test bank's.
    driver::RunHooks hooks = driver::defaultHooks();
    // The hooks go into the constructor, before there is a worker to call. They hold this pointer
    // by reference, and it is filled in before the run starts.
    driver::Worker* self = nullptr;
    std::uint64_t firstFile = 0;
    QString phaseAfterLateFinish;
    int calls = 0;
    // Called once for each file. The first call remembers the epoch of a.sta's reader; the second
    // plays the late tick by handing in that old epoch when b.sta has begun. storeFinishedIf()
    // stores the end only for the current epoch, so the phase must still read START.
    hooks.switchTimerOn = [&] {
        if (++calls == 1) {
            firstFile = self->readerEpoch();
        } else {
            self->storeFinishedIf(firstFile);
            phaseAfterLateFinish = CAMTMT940::sBANKstatus.get();
        }
    };
    driver::Worker worker(hooks);
    self = &worker;
    worker.ThreadQVD_Run();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(phaseAfterLateFinish, "START");
    // The current reader's own end is still stored.
    worker.storeFinishedIf(worker.readerEpoch());
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), "FINISH");
}

}  // namespace

namespace {

// The end of an import reads the totals on a thread of its own while the
// indexes are built. A cancel or a failure there stops both, and the worker
// waits for that thread before the new file is removed.
TEST_F(WorkerTest, ACancelOrAFailureWhileTheTotalsAreReadKeepsThePreviousDatabase)
{
    struct Case {
        const char* name;
        QByteArray body;
        // True cancels from within the hook; false lets the dropped table make the run fail.
        bool cancel;
        driver::Outcome outcome;
        const char* report;
    } cases[] = {
        {"cancel", "TESTBANK 20\nNL01;1;CRDT;2024-01-01\nNL02;2;DBIT;2024-01-02\n", true, driver::Outcome::Cancelled,
         ""},
        {"index fails", "TESTBANK 20\nNL01;1;CRDT;2024-01-01\nDROP Balansen\n", false, driver::Outcome::Failed,
         "Balansen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = makePreviousDatabase();
        CAMTMT940::fBankFiles = {bank(QStringLiteral("a.sta"), c.body)};
        CAMTMT940::sBANKactie = QStringLiteral("READ");
        CAMTMT940::sERROR = QString();
        driver::RunHooks hooks = driver::defaultHooks();
        driver::Worker* self = nullptr;
        // Tells whether the new database was still on disk at the end of the hook. The hook's own
        // thread sets it and the test reads it after the run.
        bool newFileWhileReading = false;
        hooks.totalsRead = [&] {
            if (c.cancel)
                self->cancel();
            // Time for the worker to run ahead: had it not waited for this thread, the new file would be gone.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            newFileWhileReading = !leftovers(dir).isEmpty();
        };
        driver::Worker worker(hooks);
        self = &worker;
        worker.ThreadQVD_Run();
        EXPECT_EQ(worker.outcome(), c.outcome);
        EXPECT_TRUE(newFileWhileReading);
        EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
        EXPECT_TRUE(leftovers(dir).isEmpty()) << leftovers(dir).join(' ').toStdString();
        EXPECT_TRUE(CAMTMT940::sERROR.get().contains(QLatin1String(c.report))) << CAMTMT940::sERROR.get().toStdString();
        // A failure must leave a report and a cancel must not.
        EXPECT_EQ(CAMTMT940::sERROR.isEmpty(), c.cancel);
    }
}

// After the readers the new database is counted, indexed, given its facts and
// checked: a phase of its own whose steps move, with the end flag only once
// the database is in place, also when the run stopped at a file it does not know.
TEST_F(WorkerTest, TheLastStretchIsAPhaseOfItsOwnThatEndsWithTheDatabaseInPlace)
{
    struct Case {
        const char* name;
        // The body of b.sta. The first file is good in both cases, so there is always something to
        // put in place.
        QByteArray second;
        driver::Outcome outcome;
    } cases[] = {
        {"read", "TESTBANK 20\nNL02;2;DBIT;2024-01-02\n", driver::Outcome::Done},
        {"later file unknown", "geen bank\n", driver::Outcome::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = makePreviousDatabase();
        CAMTMT940::fBankFiles = {bank(QStringLiteral("a.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n"),
                                 bank(QStringLiteral("b.sta"), c.second)};
        CAMTMT940::sBANKactie = QStringLiteral("READ");
        CAMTMT940::sBANKstatus = QString();  // as the window leaves it after a run
        // The value of the progress counter at each yield point of the last phase, in order of
        // arrival.
        std::vector<std::int64_t> steps;
        std::int64_t total = 0;
        bool endedMeanwhile = false, replacedMeanwhile = false;
        driver::Worker worker;
        {
            // Looks at the shared progress fields from inside the run, as a window would see them.
            // The braces end the watch before the checks below use what it gathered.
            AtYieldPoints watch([&](platform::CancelToken&) {
                if (CAMTMT940::sBANKstatus.get() != QLatin1String(driver::kLastStretchPhase))
                    return;
                steps.push_back(CAMTMT940::iBANKcurrent.load());
                total = CAMTMT940::iBANKtotal.load();
                // Joined with or, so one early sighting is remembered however many later looks
                // find nothing.
                endedMeanwhile = endedMeanwhile || CAMTMT940::bBANKklaar.load();
                // Compares the whole file each time: up to the last yield point of this phase the
                // old database must still be in its place.
                replacedMeanwhile = replacedMeanwhile || readFile(CAMTMT940::dataDatabasePath()) != before;
            });
            worker.ThreadQVD_Run();
        }
        EXPECT_EQ(worker.outcome(), c.outcome);
        // ASSERT and not EXPECT, because steps.back() below is undefined on an empty vector.
        ASSERT_FALSE(steps.empty());
        // Repeated values are allowed, a step back is not. At least three different values must
        // turn up, so the display really moves, and the last one stays below the total for as long
        // as there is work to do.
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        EXPECT_GT(std::set<std::int64_t>(steps.begin(), steps.end()).size(), 2u);
        EXPECT_LT(steps.back(), total);
        EXPECT_FALSE(endedMeanwhile);
        EXPECT_FALSE(replacedMeanwhile);
        // Then the end, over the new database, with the last reader's count for "Klaar".
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
        // Each bank file that is read holds one row, so the count is 1 whether b.sta was read or
        // turned away.
        EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 1);
        EXPECT_EQ(facts(CAMTMT940::dataDatabasePath()).value("FILE000"), "a.sta|MT940|1");
    }
}

TEST_F(WorkerTest, WaitForAnswersWhetherTheRunHasEnded)
{
    CAMTMT940::fBankFiles = {bank(QStringLiteral("a.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\nSLOW 200\n")};
    CAMTMT940::sBANKactie = QStringLiteral("READ");
    driver::Worker worker;
    worker.start();
    // The SLOW line keeps the run going well past a millisecond, so this wait has to give up and
    // answer false.
    EXPECT_FALSE(worker.waitFor(std::chrono::milliseconds(1)));
    // Without a wake-up at the end of the run this would sleep for an hour.
    EXPECT_TRUE(worker.waitFor(std::chrono::hours(1)));
    EXPECT_TRUE(worker.finished());
    EXPECT_EQ(worker.outcome(), driver::Outcome::Done);
    // Once the run has ended, waiting for no time at all still answers true, and wait() returns as
    // well.
    EXPECT_TRUE(worker.waitFor(std::chrono::milliseconds(0)));
    worker.wait();
}

// The LINGER line makes the reader hold on after the cancel until the test opens its gate. That
// gives a stretch in which the run has been told to stop and has not yet ended.
TEST_F(WorkerTest, ACancelRequestReturnsWhileTheRunWindsDown)
{
    const QByteArray before = makePreviousDatabase();
    CAMTMT940::fBankFiles = {bank(QStringLiteral("a.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\nLINGER\n")};
    CAMTMT940::sBANKactie = QStringLiteral("READ");
    driver::Worker worker;
    worker.start();
    while (CAMTMT940::iBANKcurrent.load() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.requestCancel();
    // The reader holds on until the gate opens: the request did not wait for it.
    EXPECT_FALSE(worker.finished());
    // The gate must open before wait(), or the test and the reader would wait for each other for
    // ever.
    TestBankConverter::lingerGate() = true;
    worker.wait();
    EXPECT_EQ(worker.outcome(), driver::Outcome::Cancelled);
    EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
    EXPECT_TRUE(leftovers(dir).isEmpty()) << leftovers(dir).join(' ').toStdString();
}

}  // namespace

namespace {

// What killed runs left (marked temporary databases with their journals, a
// marked file of a killed copy) goes at the next import; data.sqlite's own
// journal stays until a new database replaces it, and the user's own files stay
// however much they look like temporary files (of an earlier version too).
TEST_F(WorkerTest, AnImportRemovesTheLeftoversOfKilledRunsAndNothingElse)
{
    // None of these may count as marked: the test expects markedFiles() to be empty while they are
    // all still there. That goes for the last one too, a hidden name ending in .sqlite.
    const QStringList userFiles{"data.sqlite.backup",         "data.sqlite.123456",
                                "data.sqlite.backup-journal", "ABCD01.swap.backup",
                                "CODE.swap.ABCDEF",           "data.sqlite.Ab12Cd",
                                "data.sqlite.Ab12Cd-wal",     "content-report.xml",
                                "content-2024Q1.xml",         ".T.xlsx.0123456789abcdef0123456789abcdef.tmp",
                                ".quillmark-backup.sqlite"};
    struct Case {
        const char* name;
        QByteArray body;
        driver::Outcome outcome;
        // A rejected import leaves data.sqlite alone, and SQLite may need the journal to repair
        // it. After an import that is Done the journal belongs to a database that is gone; SQLite
        // could apply it to the new one and damage it.
        bool journalKept;
    } cases[] = {
        {"not a bank file", "geen bankbestand\n", driver::Outcome::Rejected, true},
        {"imported", "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n", driver::Outcome::Done, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString killedDb = qmtest::markedFile(dir.path(), QStringLiteral("sqlite"));
        const QStringList killed{killedDb, killedDb + "-journal",
                                 qmtest::markedFile(dir.path(), QStringLiteral("sqlite-wal")),
                                 qmtest::markedFile(dir.path(), QStringLiteral("tmp"))};
        for (const QString& path : killed)
            writeFile(path, "oud");
        // The journal is written along with the user's files but kept out of their list, since its
        // fate differs from case to case.
        for (const QString& name : userFiles + QStringList{"data.sqlite-journal"})
            writeFile(dir.file(name), "van de gebruiker");
        EXPECT_EQ(runImport({bank(QStringLiteral("a.sta"), c.body)}), c.outcome);
        EXPECT_TRUE(qmtest::markedFiles(dir.path()).isEmpty())
            << qmtest::markedFiles(dir.path()).join(' ').toStdString();
        for (const QString& name : userFiles)
            EXPECT_EQ(readFile(dir.file(name)), QByteArray("van de gebruiker")) << name.toStdString();
        EXPECT_EQ(QFileInfo::exists(dir.file("data.sqlite-journal")), c.journalKept);
    }
}

// The clean-up passes by the new database of a run still going.
TEST_F(WorkerTest, TheCleanUpKeepsTheDatabaseOfARunningImport)
{
    CAMTMT940::fBankFiles = {bank(QStringLiteral("a.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\nSLOW 300\n")};
    CAMTMT940::sBANKactie = QStringLiteral("READ");
    driver::Worker worker;
    worker.start();
    // Once the first row has been counted, the new database is on disk and the clean-up has
    // something to pass by.
    while (CAMTMT940::iBANKcurrent.load() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const QStringList building = leftovers(dir);
    // Without this, two empty lists would compare equal below and prove nothing.
    ASSERT_FALSE(building.isEmpty());
    platform::removeLeftovers(dir.path());
    EXPECT_EQ(leftovers(dir), building);
    worker.wait();
    EXPECT_EQ(worker.outcome(), driver::Outcome::Done);
    // The run went on in the same file after the clean-up, and its row arrived in the finished
    // database.
    EXPECT_EQ(facts(CAMTMT940::dataDatabasePath()).value("transactions"), "1");
}

}  // namespace

namespace {

// A full disk under the new database: the readers lose their rows (the test
// reader by an error it does not catch, the MT940 reader by a commit that
// fails and is reported in its own words); the run fails, names the disk and
// keeps the previous database.
TEST(FullDisk, AnImportOnAFullDiskFailsAndKeepsThePreviousDatabase)
{
    struct Case {
        const char* name;
        // True puts the test bank in place of the program's readers; false leaves the real MT940
        // reader to work on a real statement.
        bool testReader;
        QByteArray body;
    } cases[] = {
        {"reader stops at the error", true,
         [] {
             QByteArray b = "TESTBANK 20\n";
             for (int i = 0; i < 4000; ++i)
                 b += "NL01;" + QByteArray::number(i) + ";CRDT;2024-01-01\n";
             return b;
         }()},
        {"failed commit reported by the reader", false, mt940Statement(3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDataDir dir;
        // The statement lies outside the small disk, so it takes up none of the space meant for
        // the databases.
        QTemporaryDir input;
        // Mounted before the previous database is made, because a mount hides what its folder
        // held. Declared after dir, it is also destroyed before it.
        SmallDisk disk(dir.path(), "256k");
        if (!disk.mounted())
            GTEST_SKIP() << "no small disk can be mounted here (needs root and tmpfs); the full-disk case is not run";
        // An optional, so that the hooks exist only in the round that wants them and are gone
        // before the next.
        std::optional<TestBankHooks> hooks;
        if (c.testReader)
            hooks.emplace();
        const QByteArray before = makePreviousDatabase();
        const QString file = input.filePath(QStringLiteral("groot.sta"));
        writeFile(file, c.body);

        EXPECT_EQ(runImport({file}), driver::Outcome::Failed);
        EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
        const QString report = CAMTMT940::sERROR.get();
        EXPECT_TRUE(report.contains(QString::fromLatin1(storage::kDiskFull))) << report.toStdString();
        EXPECT_TRUE(leftovers(dir).isEmpty()) << leftovers(dir).join(' ').toStdString();
    }
}

// A disk that turned read-only: the run fails with the system's word for it.
TEST(FullDisk, AnImportOnAReadOnlyDiskFailsAndKeepsThePreviousDatabase)
{
    AppDataDir dir;
    QTemporaryDir input;
    SmallDisk disk(dir.path(), "256k");
    if (!disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here (needs root and tmpfs); the read-only case is not run";
    TestBankHooks hooks;
    const QByteArray before = makePreviousDatabase();
    // The previous database had to be written first, while the disk still took it.
    if (!disk.makeReadOnly())
        GTEST_SKIP() << "the small disk cannot be made read-only here";
    const QString file = input.filePath(QStringLiteral("a.sta"));
    writeFile(file, "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n");
    EXPECT_EQ(runImport({file}), driver::Outcome::Failed);
    EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
    const QString report = CAMTMT940::sERROR.get();
    EXPECT_TRUE(report.contains(QStringLiteral("de schijf is alleen te lezen"))) << report.toStdString();
}

// The same disk under an export's target: the report names it instead of
// the file device's "Unknown error", and no part of the file stays.
TEST(FullDisk, AnExportOnAFullDiskNamesTheDisk)
{
    AppDataDir dir;
    QTemporaryDir input;
    const QString file = input.filePath(QStringLiteral("groot.sta"));
    writeFile(file, mt940Statement(3000));
    // This import runs on an ordinary disk and without the test bank, so the real reader fills the
    // database and the real writers work from it. Only the target folder is on the small disk.
    ASSERT_EQ(runImport({file}), driver::Outcome::Done);
    const QByteArray before = readFile(CAMTMT940::dataDatabasePath());

    QTemporaryDir target;
    SmallDisk disk(target.path(), "128k");
    if (!disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here (needs root and tmpfs); the full-disk case is not run";
    DECLenFUNCT::iBankSELECTED = 1;
    for (const char* code : {"10", "11", "20", "96"}) {
        SCOPED_TRACE(code);
        // Cleared for each format, or the report of the one before would satisfy the check.
        CAMTMT940::sERROR = QString();
        CAMTMT940::sBANKactie = QStringLiteral("WRITE");
        CAMTMT940::sBANKtype = QLatin1String(code);
        CAMTMT940::fBankFiles = {target.filePath(QStringLiteral("uit.") + QLatin1String(code))};
        driver::Worker worker;
        worker.ThreadQVD_Run();
        const QString report = CAMTMT940::sERROR.get();
        EXPECT_TRUE(report.contains(QString::fromLatin1(storage::kDiskFull))) << report.toStdString();
        EXPECT_FALSE(report.contains(QLatin1String("Unknown error"))) << report.toStdString();
        // The part that did get written must be gone. It would also take space from the next
        // format, whose failure would then say less.
        EXPECT_TRUE(QDir(target.path()).isEmpty());
        EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
    }
}

}  // namespace
