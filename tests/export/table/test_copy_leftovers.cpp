// SPDX-License-Identifier: GPL-3.0-or-later
// What a killed table copy leaves (its content document with bank data in the
// clear, the hidden package beside the target) is gone after the next run, and
// the files of a copy that is running are never taken for leftovers.
#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "export/table/ODSwrite.h"
#include "export/table/OdsPackage.h"
#include "platform/TempFiles.h"
#include "support/AtYieldPoints.h"
#include "support/Tables.h"
#include "support/TestSupport.h"

namespace {

DatasetPtr table(int rows)
{
    QStringList cells;
    for (int r = 0; r < rows; ++r)
        cells << QString::number(r) << QStringLiteral("NL%1INGB0001234567 omschrijving").arg(r % 97);
    return qmtest::grid({{"N", 5}, {"Omschrijving", 1}}, cells);
}

// A copy of the table whose content document goes to a file of its own.
void prepare(ODSwrite& ods, const QString& target, int rows)
{
    ods.datasetIN = table(rows);
    ods.fODSfileOUT = target;
    ods.limits.memoryUpperIndex = 100;
}

QStringList entries(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// The copy in a child process, killed at the first yield point past half its rows.
void copyKilledHalfway(const QString& target, bool xlsx)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ODSwrite ods;
        prepare(ods, target, 4000);
        qmtest::AtYieldPoints killHalfway([&ods](platform::CancelToken&) {
            if (ods.rowCount() >= 2000)
                ::raise(SIGKILL);
        });
        try {
            xlsx ? ods.XLSXcreate() : ods.maakODSbestand();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the copy ended before the kill";
}

TEST(CopyLeftovers, AKilledCopyLeavesNothingAfterTheNextRun)
{
    for (const bool xlsx : {false, true}) {
        SCOPED_TRACE(xlsx ? "XLSX" : "ODS");
        qmtest::AppDataDir dir;
        const QString out = dir.file(QStringLiteral("uit"));
        QDir().mkpath(out);
        const QString target = out + (xlsx ? QStringLiteral("/tabel.xlsx") : QStringLiteral("/tabel.ods"));
        qmtest::writeFile(target, "earlier");
        copyKilledHalfway(target, xlsx);
        EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier"));
        if (!xlsx) {
            // What the kill leaves: the content in the data folder, the package's name beside the target.
            EXPECT_EQ(entries(dir.path()).filter(QStringLiteral("content-")).size(), 1)
                << entries(dir.path()).join(' ');
            EXPECT_EQ(entries(out).size(), 2) << entries(out).join(' ');
        }

        ODSwrite next;
        prepare(next, target, 10);
        xlsx ? next.XLSXcreate() : next.maakODSbestand();
        EXPECT_EQ(entries(out), QStringList{QFileInfo(target).fileName()});
        EXPECT_TRUE(entries(dir.path()).filter(QStringLiteral("content-")).isEmpty()) << entries(dir.path()).join(' ');
    }
}

// At start-up the data folder is cleared of what a killed copy left there.
TEST(CopyLeftovers, StartUpRemovesTheContentOfAKilledCopy)
{
    qmtest::AppDataDir dir;
    copyKilledHalfway(dir.file(QStringLiteral("tabel.ods")), false);
    ASSERT_FALSE(entries(dir.path()).filter(QStringLiteral("content-")).isEmpty());
    platform::removeLeftovers(dir.path());
    EXPECT_TRUE(entries(dir.path()).filter(QStringLiteral("content-")).isEmpty()) << entries(dir.path()).join(' ');
}

// A removal of leftovers while a copy writes (another copy starting, the
// program starting again) passes its files by, and the copy ends whole.
TEST(CopyLeftovers, TheFilesOfARunningCopyAreNoLeftovers)
{
    qmtest::AppDataDir dir;
    const QString target = dir.file(QStringLiteral("tabel.ods"));
    ODSwrite ods;
    prepare(ods, target, 4000);
    QStringList during;
    {
        qmtest::AtYieldPoints sweepHalfway([&](platform::CancelToken&) {
            if (ods.rowCount() < 2000 || !during.isEmpty())
                return;
            platform::removeLeftovers(dir.path());
            during = entries(dir.path());
        });
        ods.maakODSbestand();
    }
    EXPECT_EQ(during.filter(QStringLiteral("content-")).size(), 1) << during.join(' ');
    EXPECT_EQ(during.filter(QStringLiteral(".tabel.ods.")).size(), 1) << during.join(' ');
    const QByteArray content = qmtest::member(qmtest::readZip(target), QStringLiteral("content.xml"));
    EXPECT_TRUE(content.contains("NL96INGB0001234567 omschrijving"));
    EXPECT_TRUE(content.trimmed().endsWith("</office:document-content>"));
    EXPECT_EQ(entries(dir.path()).filter(QStringLiteral("tabel")), QStringList{QStringLiteral("tabel.ods")});
}

}  // namespace
