// SPDX-License-Identifier: GPL-3.0-or-later
// A cancel at any yield point of an import or an export, with the real readers
// and writers: the run ends cancelled and leaves data.sqlite and the target
// file byte for byte as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include <QDir>
#include <QFileInfo>

#include "driver/ThreadQVD.h"
#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/Formats.h"
#include "support/TestSupport.h"

using namespace qmtest;

namespace {

// The hook counts the yield points of the run; at the chosen one it cancels,
// as the status window's button would between two points.
std::atomic<std::int64_t> pointsSeen{0};
std::atomic<std::int64_t> cancelAt{0};

// The export's target as it was, and whether the cancel came once the new one was in place.
struct Target {
    QString path;
    bool existed = false;
    QByteArray bytes;
    bool unchanged() const { return QFileInfo::exists(path) == existed && (!existed || readFile(path) == bytes); }
};
Target watched;
std::atomic<bool> cancelledWhenInPlace{false};

void countAndCancel(platform::CancelToken& token)
{
    if (++pointsSeen != cancelAt.load())
        return;
    cancelledWhenInPlace = !watched.path.isEmpty() && !watched.unchanged();
    token.request();
}

class CountingHook {
public:
    CountingHook() { platform::setCheckpointHook(&countAndCancel); }
    ~CountingHook() { platform::setCheckpointHook(nullptr); }
    CountingHook(const CountingHook&) = delete;
    CountingHook& operator=(const CountingHook&) = delete;
};

/// Runs the worker on this thread, cancelling at the given yield point (0: never);
/// gives the outcome and the number of points passed.
std::pair<driver::Outcome, std::int64_t> runCancellingAt(std::int64_t point)
{
    pointsSeen = 0;
    cancelAt = point;
    CAMTMT940::sERROR = QString();
    driver::Worker worker;
    worker.ThreadQVD_Run();
    EXPECT_TRUE(worker.finished());
    return {worker.outcome(), pointsSeen.load()};
}

QStringList leftovers(const QString& folder)
{
    QStringList names = QDir(folder).entryList({"data.sqlite*"}, QDir::Files);
    names.removeAll(QStringLiteral("data.sqlite"));
    return names;
}

/// Each N-th point from the first to the last, N chosen to give about this many runs
/// (a workbook run takes most of a second).
constexpr std::int64_t kRunsPerCase = 10;

/// Cancels the prepared run at its points; expects everything as before each time.
/// An export's file is watched; an import's target is data.sqlite itself (empty).
void cancelEverywhere(const QString& target, const QString& folder)
{
    const QByteArray data = readFile(CAMTMT940::dataDatabasePath());
    const bool targetExisted = QFileInfo::exists(target);
    const QByteArray targetBytes = targetExisted ? readFile(target) : QByteArray();
    watched = {};
    const auto restore = [&] {
        writeFile(CAMTMT940::dataDatabasePath(), data);
        QFile::remove(target);
        if (targetExisted)
            writeFile(target, targetBytes);
    };

    // A first run that is not cancelled counts the points; it changes the files.
    const auto [full, points] = runCancellingAt(0);
    ASSERT_EQ(full, driver::Outcome::Done) << CAMTMT940::sERROR.get().toStdString();
    ASSERT_GT(points, 0);
    restore();

    // The first and the last point always: a cancel just before the end is the one most easily missed.
    if (target != CAMTMT940::dataDatabasePath())
        watched = {target, targetExisted, targetBytes};
    const std::int64_t step = std::max<std::int64_t>(1, points / kRunsPerCase);
    std::vector<std::int64_t> atPoints;
    for (std::int64_t at = 1; at < points; at += step)
        atPoints.push_back(at);
    atPoints.push_back(points);
    for (const std::int64_t at : atPoints) {
        SCOPED_TRACE(testing::Message() << "cancelled at point " << at << " of " << points);
        const auto [outcome, seen] = runCancellingAt(at);
        // Some points wait for another thread, so a run may pass fewer of them than the
        // counting run did; one that ended before the point was simply not cancelled.
        if (seen < at) {
            restore();
            continue;
        }
        // A cancel once the writer has put its file in place comes too late to undo
        // anything: the export counts as done, never as cancelled with its file replaced.
        if (cancelledWhenInPlace) {
            EXPECT_EQ(outcome, driver::Outcome::Done) << CAMTMT940::sERROR.get().toStdString();
            restore();
            continue;
        }
        EXPECT_EQ(outcome, driver::Outcome::Cancelled) << CAMTMT940::sERROR.get().toStdString();
        EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), data);
        EXPECT_EQ(QFileInfo::exists(target), targetExisted);
        if (targetExisted) {
            EXPECT_EQ(readFile(target), targetBytes);
        }
        EXPECT_TRUE(leftovers(folder).isEmpty()) << leftovers(folder).join(' ').toStdString();
        EXPECT_TRUE(CAMTMT940::sERROR.isEmpty()) << CAMTMT940::sERROR.get().toStdString();
        if (testing::Test::HasFailure())
            return;
    }
}

// One file of each format the readers read, from the tests' own data.
QStringList bankFiles()
{
    return {testData("import/data/mt940/dialect_00.sta"), testData("import/camt/data/statement.xml"),
            testData("import/coda/data/two_statements.cod"), testData("import/ofx/data/two_statements.ofx")};
}

class CancelPoints : public ::testing::Test {
protected:
    AppDataDir dir;
    CountingHook hook;

    void import(const QStringList& files)
    {
        CAMTMT940::fBankFiles = files;
        CAMTMT940::sBANKactie = QStringLiteral("READ");
    }
};

TEST_F(CancelPoints, AnImportOverAnEarlierOneKeepsTheEarlierDatabase)
{
    import({bankFiles().at(0)});
    ASSERT_EQ(runCancellingAt(0).first, driver::Outcome::Done);
    import(bankFiles());
    cancelEverywhere(CAMTMT940::dataDatabasePath(), dir.path());
}

TEST_F(CancelPoints, EachExportLeavesTheDatabaseAndTheTargetAsTheyWere)
{
    import(bankFiles());
    ASSERT_EQ(runCancellingAt(0).first, driver::Outcome::Done) << CAMTMT940::sERROR.get().toStdString();
    for (const QString& code : formats::writerCodes()) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(testing::Message() << "writer " << code.toStdString() << (existing ? ", over a file" : ""));
            const QString target = dir.file(QStringLiteral("out/uit-") + code + (existing ? "-old" : ""));
            QDir().mkpath(QFileInfo(target).path());
            if (existing)
                writeFile(target, "an earlier export\n");
            CAMTMT940::fBankFiles = {target};
            CAMTMT940::sBANKactie = QStringLiteral("WRITE");
            CAMTMT940::sBANKtype = code;
            cancelEverywhere(target, dir.path());
            if (HasFailure())
                return;
        }
    }
}

}  // namespace
