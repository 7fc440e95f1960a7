// SPDX-License-Identifier: GPL-3.0-or-later
// The program removes only what it made: files of the user's own whose names
// look like temporary files, in the data folder and in a target folder, outlive
// imports, exports, table copies and workbooks.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>

#include "driver/DatabaseSwap.h"
#include "driver/QmBatchRun.h"
#include "driver/ThreadQVD.h"
#include "export/tree/CAMTWRITER.h"
#include "platform/Database.h"
#include "platform/OutputTarget.h"
#include "platform/TempFiles.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "support/AtYieldPoints.h"
#include "support/TestSupport.h"

using namespace qmtest;

namespace {

// Each name resembles one of the program's temporary files but lacks its mark. Both tests that
// write this list expect markedFiles() to be empty while these files are still there, so a name
// added here must not match it.
const QStringList kUsersFiles{
    "data.sqlite.backup", "data.sqlite.123456", "data.sqlite.backup-journal",
    "ABCD01.swap.backup", "CODE.swap.ABCDEF",   "content-report.xml",
    "content-backup.xml", "content-2024Q1.xml", ".T.xlsx.0123456789abcdef0123456789abcdef.tmp",
};

// The five runs share one data folder, so each starts from what the previous one left. After each
// run all nine names are read back in both folders, 18 files in all, so a failure names the run
// that touched the file.
TEST(UsersFiles, SurviveEveryRunThatClearsLeftovers)
{
    AppDataDir dir;
    const QString data = dir.file("Quillmark Analyser");
    const QString out = dir.file("Documenten");
    QDir().mkpath(data);
    QDir().mkpath(out);
    for (const QString& folder : {data, out})
        for (const QString& name : kUsersFiles)
            writeFile(QDir(folder).filePath(name), "van de gebruiker");

    // The order matters: the export and both tables need the database that the first import makes.
    const QStringList runs[] = {
        {"import", testData("import/data/mt940/ing_statements.sta")},
        {"export", "95", QDir(out).filePath("werkboek.xlsx")},
        {"table", "details", "--xlsx", QDir(out).filePath("tabel.xlsx")},
        {"table", "details", "--ods", QDir(out).filePath("tabel.ods")},
        // The second import replaces the database the first one made.
        {"import", testData("import/data/mt940/ing_statements.sta")},
    };
    for (const QStringList& run : runs) {
        const BatchResult r = runQmBatch(QStringList{"--data-dir", data} + run);
        // ASSERT ends the test at the first run that fails, because the later ones build on its
        // database.
        ASSERT_EQ(r.status, 0) << run.join(' ').toStdString() << "\n" << r.output.toStdString();
        for (const QString& folder : {data, out})
            for (const QString& name : kUsersFiles)
                EXPECT_EQ(readFile(QDir(folder).filePath(name)), QByteArray("van de gebruiker"))
                    << run.join(' ').toStdString() << ": " << QDir(folder).filePath(name).toStdString();
    }
    EXPECT_TRUE(markedFiles(data).isEmpty()) << markedFiles(data).join(' ').toStdString();
    EXPECT_TRUE(markedFiles(out).isEmpty()) << markedFiles(out).join(' ').toStdString();
}

// Runs one import or export on the calling thread: ThreadQVD_Run() is called directly instead of
// start(), so the run has ended when this returns. The worker takes its orders from the static
// fields of CAMTMT940, which must be set first. For READ the list holds the statement file, for
// WRITE the target, with the format code in type.
void runWorker(const QString& action, const QString& type, const QStringList& files)
{
    CAMTMT940::sBANKactie = action;
    CAMTMT940::sBANKtype = type;
    CAMTMT940::fBankFiles = files;
    // Callers pass a single file, so it is file 1 of 1.
    CAMTMT940::iBANKfileCurrent = 1;
    CAMTMT940::iBANKfileCount = 1;
    driver::Worker worker;
    worker.ThreadQVD_Run();
}

// A run killed halfway leaves marked files only; the next run in that folder
// (a start-up, an import, a copy) removes them, and the working database, the
// earlier target and the user's own files are as they were.
TEST(UsersFiles, WhatAKilledRunLeavesIsGoneAfterTheNextOne)
{
    // Wraps work so that the first yield point inside it raises SIGKILL. The hook is made when the
    // returned function runs, not when it is built, so it exists only in the process that is to
    // die, and it stays alive for as long as work() runs.
    const auto killAtFirstYield = [](const std::function<void()>& work) {
        return [work] {
            qmtest::AtYieldPoints kill([](platform::CancelToken&) { ::raise(SIGKILL); });
            work();
        };
    };
    const QString statements = testData("import/data/mt940/ing_statements.sta");
    struct Case {
        const char* what;
        // Gets the target folder. The cases that touch only the data folder ignore it.
        std::function<void(const QString& out)> run;
    } cases[] = {
        {"an import while it reads",
         [&](const QString&) {
             qmtest::AtYieldPoints kill([](platform::CancelToken&) {
                 // Yield points with a count of zero pass, so the kill falls while details are
                 // being stored and not at the start of the run.
                 if (CAMTMT940::iDETAILcount.load() >= 1)
                     ::raise(SIGKILL);
             });
             runWorker(QStringLiteral("READ"), QString(), {statements});
         }},
        {"a saved copy while it copies",
         [&](const QString&) { killAtFirstYield([] { dbswap::addCopy(QStringLiteral("kas")); })(); }},
        {"a database taken in, before its rename",
         [&](const QString& out) {
             // Nobody puts this hook back: it is set in the process that it kills, so the test's
             // own process never sees it.
             dbswap::beforeRename() = [] { ::raise(SIGKILL); };
             dbswap::replaceWithCopy(QDir(out).filePath("in.QMK"), CAMTMT940::dataDatabasePath());
         }},
        {"a workbook as it is put in place",
         [&](const QString& out) {
             // This kill comes when the workbook has been written but is not yet under its target
             // name, where the last case stops during the writing itself.
             platform::beforePlacing() = [] { ::raise(SIGKILL); };
             runWorker(QStringLiteral("WRITE"), QStringLiteral("95"), {QDir(out).filePath("werkboek.xlsx")});
         }},
        {"a workbook while it writes",
         [&](const QString& out) {
             // Once its file has begun.
             qmtest::AtYieldPoints kill([&out](platform::CancelToken&) {
                 if (!markedFiles(out).isEmpty())
                     ::raise(SIGKILL);
             });
             runWorker(QStringLiteral("WRITE"), QStringLiteral("95"), {QDir(out).filePath("werkboek.xlsx")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppDataDir dir;
        // The key goes first, since the settings database below is opened with its UTF-8 bytes.
        DECLenFUNCT::sALGkey = QStringLiteral("users-files-key");
        {
            // The inner braces end this object, and with it the test's hold on the settings
            // database, before any worker runs.
            platform::Database settings(DECLenFUNCT::DBfolderALG, platform::Database::Mode::ReadWriteCreate,
                                        DECLenFUNCT::sALGkey.toUtf8());
            settings.exec(QStringLiteral("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"));
            settings.exec(QStringLiteral("CREATE TABLE Swap (Code TEXT, IBAN TEXT, LastDT TEXT, Datum TEXT)"));
        }
        // A complete import in the test's own process gives every case a working database to lose.
        runWorker(QStringLiteral("READ"), QString(), {statements});
        const QString out = dir.file("Documenten");
        QDir().mkpath(out);
        // A copy of the working database serves as the file to take in. QFile::copy() answers
        // false on failure, and without this file that case would have nothing to work on.
        ASSERT_TRUE(QFile::copy(CAMTMT940::dataDatabasePath(), QDir(out).filePath("in.QMK")));
        writeFile(QDir(out).filePath("werkboek.xlsx"), "earlier workbook");
        for (const QString& folder : {dir.path(), out})
            for (const QString& name : kUsersFiles)
                writeFile(QDir(folder).filePath(name), "van de gebruiker");
        // Read once the preparation is done, so a difference later can only come from the killed
        // run or the clean-up.
        const QByteArray data = readFile(CAMTMT940::dataDatabasePath());

        runKilled([&] { c.run(out); });
        // A case may leave its marked files in either folder, so one non-empty list is enough.
        // With both empty, the clean-up below would pass without having removed anything.
        EXPECT_FALSE(markedFiles(dir.path()).isEmpty() && markedFiles(out).isEmpty()) << "the kill left nothing";
        for (const QString& folder : {dir.path(), out})
            platform::removeLeftovers(folder);

        EXPECT_TRUE(markedFiles(dir.path()).isEmpty()) << markedFiles(dir.path()).join(' ').toStdString();
        EXPECT_TRUE(markedFiles(out).isEmpty()) << markedFiles(out).join(' ').toStdString();
        // Folders count too: only files were put here, so a folder in this list could only come
        // from the killed run.
        EXPECT_TRUE(QDir(out).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), data);
        EXPECT_EQ(readFile(QDir(out).filePath("werkboek.xlsx")), QByteArray("earlier workbook"));
        for (const QString& folder : {dir.path(), out})
            for (const QString& name : kUsersFiles)
                EXPECT_EQ(readFile(QDir(folder).filePath(name)), QByteArray("van de gebruiker")) << name.toStdString();
    }
}

// Every writer killed at the rename that puts its file in place, or just
// before it, leaves marked names only; the next run in that folder leaves the
// target alone, whole: the earlier file or the new one.
// Every writer of a file, as the worker and the window call it.
struct Writer {
    // Names the case in a failure message.
    const char* name;
    // File name only; each test joins it to a folder of its own.
    const char* file;
    // Takes the full path of the target. A database must have been imported before it is called.
    std::function<void(const QString& target)> write;
};

// The list is built at the first call and shared after that. The database export asks for
// dataDatabasePath() when it runs, not when the list is built, so it follows the data folder of
// the test that is calling.
const std::vector<Writer>& everyWriter()
{
    static const std::vector<Writer> writers{
        {"camt.053", "uit.xml",
         [](const QString& t) { runWorker(QStringLiteral("WRITE"), QStringLiteral("10"), {t}); }},
        {"OFX", "uit.ofx", [](const QString& t) { runWorker(QStringLiteral("WRITE"), QStringLiteral("11"), {t}); }},
        {"MT940", "uit.940", [](const QString& t) { runWorker(QStringLiteral("WRITE"), QStringLiteral("20"), {t}); }},
        {"workbook", "uit.xlsx",
         [](const QString& t) { runWorker(QStringLiteral("WRITE"), QStringLiteral("95"), {t}); }},
        {"report", "uit.html", [](const QString& t) { runWorker(QStringLiteral("WRITE"), QStringLiteral("96"), {t}); }},
        {"message tree", "boom.xml", [](const QString& t) { camttree::writeTreeFile(t); }},
        {"database export", "uit.QMK", [](const QString& t) { dbswap::writeCopy(CAMTMT940::dataDatabasePath(), t); }},
    };
    return writers;
}

TEST(UsersFiles, AWriterKilledAsItPutsItsFileInPlaceLeavesOnlyTheTarget)
{
    // The two sides of the rename. Before it, the target must still hold the earlier text; just
    // after it, the new file.
    enum class At { BeforePlacing, AtTheRename };
    for (const Writer& w : everyWriter())
        for (const At at : {At::BeforePlacing, At::AtTheRename}) {
            SCOPED_TRACE(std::string(w.name) + (at == At::AtTheRename ? ", at the rename" : ", before placing"));
            AppDataDir dir;
            runWorker(QStringLiteral("READ"), QString(), {testData("import/data/mt940/ing_statements.sta")});
            const QString out = dir.file("Documenten");
            QDir().mkpath(out);
            const QString target = QDir(out).filePath(QLatin1String(w.file));
            writeFile(target, "earlier bank data");
            const QByteArray data = readFile(CAMTMT940::dataDatabasePath());

            runKilled([&] {
                if (at == At::BeforePlacing) {
                    platform::beforePlacing() = [] { ::raise(SIGKILL); };
                } else {
                    // The replacement below calls the real rename through this copy, captured by
                    // value. Looking it up in placingCalls() at that moment would find the
                    // replacement itself and never end.
                    const platform::PlacingCalls system = platform::placingCalls();
                    platform::placingCalls().rename = [system](int a, const char* f, int b, const char* t,
                                                               unsigned flags) {
                        const int r = system.rename(a, f, b, t, flags);
                        // The real rename has been done by now, so the kill falls between it and
                        // whatever the writer does next. Renames that fail, or whose source does
                        // not end in .tmp, pass through with their own result.
                        if (r == 0 && QByteArray(f).endsWith(".tmp"))
                            ::raise(SIGKILL);
                        return r;
                    };
                }
                w.write(target);
            });
            // Holds for both moments: even after the rename a marked name must be left for the
            // clean-up to remove.
            EXPECT_FALSE(markedFiles(out).isEmpty()) << "the kill left nothing";
            platform::removeLeftovers(out);
            EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                      QStringList{QLatin1String(w.file)});
            const QByteArray now = readFile(target);
            // The earlier text is 17 bytes long, so a size above 100 can only be the new file.
            if (at == At::BeforePlacing)
                EXPECT_EQ(now, QByteArray("earlier bank data"));
            else
                EXPECT_GT(now.size(), 100);
            EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), data);
        }
}

// Another user of the machine in a shared folder: a link of theirs that the
// system would not follow leads no writer to a file of the user's; a lock of
// theirs on the target's folder or the data folder keeps no run waiting.
TEST(UsersFiles, AnotherUsersLinkOrLockInASharedFolderMovesNoWriter)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's link needs root to make";
    // The system's rule on, as on most systems, however this one is set.
    struct Protected {
        // The member is initialised before the constructor body runs, so it holds the real check
        // and not the replacement. The destructor puts it back for later tests, also when an
        // ASSERT leaves this one early.
        std::function<bool()> saved = platform::linkProtection();
        Protected()
        {
            platform::linkProtection() = [] { return true; };
        }
        ~Protected() { platform::linkProtection() = saved; }
    } protection;
    AppDataDir dir;
    runWorker(QStringLiteral("READ"), QString(), {testData("import/data/mt940/ing_statements.sta")});
    const QString shared = dir.file("gedeeld");
    const QString mine = dir.file("privé");
    QDir().mkpath(shared);
    QDir().mkpath(mine);
    // Writable by everyone with the sticky bit set, as /tmp is: the kind of folder to which the
    // system's rule about links applies.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);

    // The other user holds a lock on both folders all along.
    const LockedElsewhere lock({shared, dir.path()});
    // Without the lock, the writes below would show nothing about waiting.
    ASSERT_TRUE(lock.held());

    for (const Writer& w : everyWriter()) {
        SCOPED_TRACE(w.name);
        const QString secret = QDir(mine).filePath(QLatin1String(w.file));
        writeFile(secret, "van de gebruiker");
        const QString planted = QDir(shared).filePath(QLatin1String(w.file));
        ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(planted).constData()), 0);
        // lchown() changes the owner of the link itself. chown() would follow it and give away the
        // user's file.
        ASSERT_EQ(::lchown(QFile::encodeName(planted).constData(), kOtherUser, kOtherUser), 0);
        w.write(planted);
        EXPECT_EQ(readFile(secret), QByteArray("van de gebruiker"));
        EXPECT_TRUE(QFileInfo(planted).isSymLink());
        // Written into the folder under a name of the user's own, with the lock still held.
        const QString fresh = QDir(shared).filePath(QStringLiteral("eigen-") + QLatin1String(w.file));
        w.write(fresh);
        EXPECT_GT(readFile(fresh).size(), 100);
    }
    EXPECT_TRUE(markedFiles(shared).isEmpty()) << markedFiles(shared).join(' ').toStdString();
    // An import into the data folder so held.
    const auto inode = [] {
        // Zeroed, so a failing stat() gives inode 0 and not a chance value.
        struct stat st {};
        ::stat(QFile::encodeName(CAMTMT940::dataDatabasePath()).constData(), &st);
        return st.st_ino;
    };
    const ino_t before = inode();
    runWorker(QStringLiteral("READ"), QString(), {testData("import/data/mt940/ing_statements.sta")});
    // The new database is built as a separate file while the old one still exists, so the two
    // cannot share an inode number. The same number would mean that the old file had stayed.
    EXPECT_NE(inode(), before) << "the database was not replaced";
    EXPECT_TRUE(markedFiles(dir.path()).isEmpty()) << markedFiles(dir.path()).join(' ').toStdString();
}

}  // namespace
