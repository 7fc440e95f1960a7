// SPDX-License-Identifier: GPL-3.0-or-later
// The frame every writer runs in: nothing to export, the file written whole
// or not at all, the writer's failure report and a cancel.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>

#include "export/common/ExportRun.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "platform/WriteFailure.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "support/TestSupport.h"

namespace {

/// A file writer whose body the test gives; it records the run it was handed.
class TestFile : public exportrun::FileWriter {
public:
    std::function<bool(const exportrun::Run&, QIODevice&)> body = [](const exportrun::Run&, QIODevice& out) {
        exportrun::writeLine(out, QStringLiteral("new"));
        return true;
    };
    std::optional<std::int64_t> own;
    int calls = 0;
    bool hadDatabase = false;
    std::int64_t total = -1;

    QString failure(const QString& what) const override { return QStringLiteral("test writer: ") + what; }
    std::optional<std::int64_t> ownRows() const override { return own; }
    bool write(const exportrun::Run& run, QIODevice& out) override
    {
        ++calls;
        hadDatabase = run.db != nullptr;
        total = run.total;
        return body(run, out);
    }
};

/// data.sqlite with rows Transactions rows.
void makeDatabase(int rows)
{
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    c.CreateDatabase();
    platform::Database db(c.fDatabase);
    for (int i = 0; i < rows; ++i)
        db.exec(QStringLiteral("INSERT INTO Transactions (StmtIBAN, Amt, CdtDbtInd) VALUES ('NL01', 1, 'CRDT')"));
}

struct Outcome {
    QString report;
    bool done;
    QByteArray file;
    int filesInFolder;
};

Outcome runInto(const qmtest::AppDataDir& dir, TestFile& writer)
{
    const QString target = dir.file(QStringLiteral("out.txt"));
    qmtest::writeFile(target, "earlier");
    CAMTMT940::fBankFiles = QStringList{target};
    CAMTMT940::bBANKklaar = false;
    exportrun::run(writer);
    return {CAMTMT940::sERROR.get(), CAMTMT940::bBANKklaar.load(), qmtest::readFile(target),
            static_cast<int>(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size())};
}

TEST(ExportFrame, NothingToExportWritesNoFile)
{
    const struct {
        const char* what;
        int database;  // -1: no data.sqlite, else its rows
        std::optional<std::int64_t> own;
        bool writerFindsNothing;
    } cases[] = {
        {"no data.sqlite", -1, std::nullopt, false},
        {"no row", 0, std::nullopt, false},
        {"no row of its own", -1, 0, false},
        {"the writer finds nothing", 2, std::nullopt, true},
    };
    for (const auto& c : cases) {
        qmtest::AppDataDir dir;
        if (c.database >= 0)
            makeDatabase(c.database);
        TestFile writer;
        writer.own = c.own;
        if (c.writerFindsNothing)
            writer.body = [](const exportrun::Run&, QIODevice&) { return false; };
        const Outcome r = runInto(dir, writer);
        EXPECT_EQ(r.report, QString::fromUtf8(CAMTMT940::kNothingToExport)) << c.what;
        EXPECT_TRUE(r.done) << c.what;
        EXPECT_EQ(r.file, QByteArray("earlier")) << c.what;
        EXPECT_EQ(writer.calls, c.writerFindsNothing ? 1 : 0) << c.what;
        EXPECT_EQ(r.filesInFolder, c.database >= 0 ? 2 : 1) << c.what;  // no temporary file left
    }
}

TEST(ExportFrame, WritesTheRowsUnderTheFilterOrItsOwn)
{
    for (const bool ownRows : {false, true}) {
        qmtest::AppDataDir dir;
        makeDatabase(3);
        TestFile writer;
        if (ownRows)
            writer.own = 7;
        const Outcome r = runInto(dir, writer);
        EXPECT_TRUE(r.report.isEmpty()) << r.report.toStdString();
        EXPECT_TRUE(r.done);
        EXPECT_EQ(r.file, QByteArray("new\r\n"));
        EXPECT_EQ(writer.hadDatabase, !ownRows);
        EXPECT_EQ(writer.total, ownRows ? 7 : 3);
        EXPECT_EQ(CAMTMT940::iBANKtotal.load(), writer.total);
        EXPECT_EQ(CAMTMT940::sBANKstatus.get(), QStringLiteral("TRAN"));
        EXPECT_EQ(r.filesInFolder, 2);
    }
}

TEST(ExportFrame, FailureIsReportedInTheWritersWordsAndKeepsTheEarlierFile)
{
    const struct {
        const char* what;
        std::function<void()> fault;
        const char* report;
    } cases[] = {
        {"data fault", [] { throw exportrun::ExportError(QStringLiteral("ongeldig bedrag")); },
         "test writer: ongeldig bedrag"},
        {"database fault", [] { throw platform::SqlError(1, QStringLiteral("no such column: X")); },
         "test writer: no such column: X"},
        {"anything else", [] { throw 42; }, "test writer: onbekende fout"},
    };
    for (const auto& c : cases) {
        qmtest::AppDataDir dir;
        makeDatabase(1);
        CAMTMT940::sERROR = QStringLiteral("earlier report");
        TestFile writer;
        writer.body = [&c](const exportrun::Run&, QIODevice& out) {
            exportrun::writeLine(out, QStringLiteral("half"));
            c.fault();
            return true;
        };
        const Outcome r = runInto(dir, writer);
        EXPECT_EQ(r.report, QStringLiteral("earlier report\n") + QLatin1String(c.report)) << c.what;
        EXPECT_TRUE(r.done) << c.what;
        EXPECT_EQ(r.file, QByteArray("earlier")) << c.what;
        EXPECT_EQ(r.filesInFolder, 2) << c.what;
    }
}

TEST(ExportFrame, TargetThatCannotBeCreatedIsAFailure)
{
    qmtest::AppDataDir dir;
    makeDatabase(1);
    TestFile writer;
    CAMTMT940::fBankFiles = QStringList{dir.file(QStringLiteral("no/such/folder/out.txt"))};
    exportrun::run(writer);
    EXPECT_TRUE(CAMTMT940::sERROR.get().startsWith(QStringLiteral("test writer: ")))
        << CAMTMT940::sERROR.get().toStdString();
    EXPECT_EQ(writer.calls, 0);
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
}

TEST(ExportFrame, CancelEndsTheRunWithoutAReportOrAFile)
{
    // A cancel at a yield point, and a fault raised while a cancel is asked
    // (an interrupted query), both end the run as cancelled.
    for (const bool asFault : {false, true}) {
        qmtest::AppDataDir dir;
        makeDatabase(1);
        platform::CancelToken token;
        TestFile writer;
        writer.body = [&](const exportrun::Run&, QIODevice& out) {
            exportrun::writeLine(out, QStringLiteral("half"));
            token.request();
            if (asFault)
                throw platform::SqlError(9, QStringLiteral("interrupted"));
            platform::checkpoint();
            return true;
        };
        const QString target = dir.file(QStringLiteral("out.txt"));
        qmtest::writeFile(target, "earlier");
        CAMTMT940::fBankFiles = QStringList{target};
        CAMTMT940::bBANKklaar = false;
        {
            platform::CancelScope scope(&token);
            EXPECT_THROW(exportrun::run(writer), platform::Cancelled) << asFault;
        }
        EXPECT_TRUE(CAMTMT940::sERROR.isEmpty()) << asFault;
        EXPECT_FALSE(CAMTMT940::bBANKklaar.load()) << asFault;
        EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier")) << asFault;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << asFault;
    }
}

TEST(ExportFrame, CancelAsAWritersSortBeginsEndsItBeforeTheFirstRow)
{
    // The cancel comes between two statements, just before a writer's query
    // sorts every row: the sort itself must stop, not the first row after it.
    qmtest::AppDataDir dir;
    makeDatabase(1);
    platform::CancelToken token;
    int rowsSeen = 0;
    TestFile writer;
    writer.body = [&](const exportrun::Run& run, QIODevice&) {
        token.request();
        auto sorted = run.db->prepare(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
                           "SELECT i FROM n ORDER BY (i * 7919) % 300007"));
        while (sorted.step()) {
            ++rowsSeen;
            platform::checkpoint();
        }
        return true;
    };
    const QString target = dir.file(QStringLiteral("out.txt"));
    qmtest::writeFile(target, "earlier");
    CAMTMT940::fBankFiles = QStringList{target};
    {
        platform::CancelScope scope(&token);
        EXPECT_THROW(exportrun::run(writer), platform::Cancelled);
    }
    EXPECT_EQ(rowsSeen, 0);
    EXPECT_TRUE(CAMTMT940::sERROR.isEmpty());
    EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier"));
}

}  // namespace

namespace {

/// A limit on the size of a file this process writes, for the test's length.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*previousSignal_)(int) = nullptr;
};

}  // namespace

// A write that the system refuses, also one of the last buffered bytes that
// only the commit would write, is reported with the system's cause, never as
// the file device's "Unknown error"; the earlier file stays.
TEST(ExportFrame, FailedWriteNamesTheSystemsCause)
{
    const std::int64_t limit = 1 << 20;
    const struct {
        const char* what;
        std::int64_t bulk;  // written in large pieces first
    } cases[] = {
        {"a large write past the limit", limit + (1 << 16)},
        {"the buffered tail past the limit", limit},
    };
    for (const auto& c : cases) {
        qmtest::AppDataDir dir;
        makeDatabase(1);
        TestFile writer;
        writer.body = [&c](const exportrun::Run&, QIODevice& out) {
            const QByteArray piece(1 << 16, 'x');
            for (std::int64_t n = 0; n < c.bulk; n += piece.size()) {
                if (out.write(piece) != piece.size())
                    throw exportrun::ExportError(QStringLiteral("schrijven mislukt: ") +
                                                 exportrun::writeCause(out, errno));
            }
            exportrun::writeLine(out, QStringLiteral("tail"));
            return true;
        };
        Outcome r;
        {
            FileSizeLimit fileSize(static_cast<rlim_t>(limit));
            r = runInto(dir, writer);
        }
        EXPECT_TRUE(r.report.contains(platform::systemCause(EFBIG))) << c.what << ": " << r.report.toStdString();
        EXPECT_FALSE(r.report.contains(QLatin1String("Unknown error"))) << c.what;
        EXPECT_EQ(r.file, QByteArray("earlier")) << c.what;
        EXPECT_EQ(r.filesInFolder, 2) << c.what;
    }
}

namespace {

/// The sync of the written file answers as a failing disk does, for the test's length.
class FailingSync {
public:
    explicit FailingSync(int errorNumber)
    {
        exportrun::dataSyncCall() = [this, errorNumber](int fd) {
            struct stat st {};
            bytesSeen = ::fstat(fd, &st) == 0 ? st.st_size : -1;
            errno = errorNumber;
            return -1;
        };
    }
    ~FailingSync() { exportrun::dataSyncCall() = before_; }
    FailingSync(const FailingSync&) = delete;
    FailingSync& operator=(const FailingSync&) = delete;
    std::int64_t bytesSeen = -1;

private:
    std::function<int(int)> before_ = exportrun::dataSyncCall();
};

}  // namespace

// A sync of the new file that fails is a failed write: the pages it lost are
// reported to that one open of the file only, so no later check would see them.
TEST(ExportFrame, AFailedSyncIsAFailedWrite)
{
    for (const int errorNumber : {EIO, ENOSPC}) {
        SCOPED_TRACE(std::strerror(errorNumber));
        qmtest::AppDataDir dir;
        makeDatabase(1);
        TestFile writer;
        const std::uint64_t failuresBefore = exportrun::failures();
        FailingSync sync(errorNumber);
        const Outcome r = runInto(dir, writer);
        EXPECT_EQ(sync.bytesSeen, 5);  // the written file itself, "new" and its line end
        EXPECT_EQ(r.report,
                  QStringLiteral("test writer: schrijven mislukt: ") +
                      platform::fileWriteCause(errorNumber, QString::fromLocal8Bit(std::strerror(errorNumber))));
        EXPECT_EQ(exportrun::failures(), failuresBefore + 1);
        EXPECT_TRUE(r.done);
        EXPECT_EQ(r.file, QByteArray("earlier"));
        EXPECT_EQ(r.filesInFolder, 2);
    }
}
