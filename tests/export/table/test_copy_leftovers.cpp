// SPDX-License-Identifier: GPL-3.0-or-later
// What a killed table copy leaves (its content document with bank data in the
// clear, the hidden package beside the target) is gone after the next run, and
// the files of a copy that is running are never taken for leftovers.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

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

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A copy of rows rows in a child process, whose setUp arranges the kill.
void copyKilled(const QString& target, bool xlsx, int rows, const std::function<void(ODSwrite&)>& setUp)
{
    qmtest::runKilled([&] {
        ODSwrite ods;
        prepare(ods, target, rows);
        setUp(ods);
        try {
            xlsx ? ods.XLSXcreate() : ods.maakODSbestand();
        } catch (...) {
        }
    });
}

// The copy killed at the first yield point past half its rows.
void copyKilledHalfway(const QString& target, bool xlsx)
{
    std::unique_ptr<qmtest::AtYieldPoints> killHalfway;
    copyKilled(target, xlsx, 4000, [&killHalfway](ODSwrite& ods) {
        killHalfway = std::make_unique<qmtest::AtYieldPoints>([&ods](platform::CancelToken&) {
            if (ods.rowCount() >= 2000)
                ::raise(SIGKILL);
        });
    });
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
            EXPECT_EQ(qmtest::markedFiles(dir.path()).size(), 1) << entries(dir.path()).join(' ');
            EXPECT_EQ(qmtest::markedFiles(out).size(), 1) << entries(out).join(' ');
        }

        ODSwrite next;
        prepare(next, target, 10);
        xlsx ? next.XLSXcreate() : next.maakODSbestand();
        EXPECT_EQ(entries(out), QStringList{QFileInfo(target).fileName()});
        EXPECT_TRUE(QDir(out).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_TRUE(qmtest::markedFiles(dir.path()).isEmpty()) << entries(dir.path()).join(' ');
    }
}

// At start-up the data folder is cleared of what a killed copy left there.
TEST(CopyLeftovers, StartUpRemovesTheContentOfAKilledCopy)
{
    qmtest::AppDataDir dir;
    copyKilledHalfway(dir.file(QStringLiteral("tabel.ods")), false);
    ASSERT_FALSE(qmtest::markedFiles(dir.path()).isEmpty());
    platform::removeLeftovers(dir.path());
    EXPECT_TRUE(qmtest::markedFiles(dir.path()).isEmpty()) << entries(dir.path()).join(' ');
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
    QFileDevice::Permissions contentMode;
    {
        qmtest::AtYieldPoints sweepHalfway([&](platform::CancelToken&) {
            if (ods.rowCount() < 2000 || !during.isEmpty())
                return;
            platform::removeLeftovers(dir.path());
            during = entries(dir.path());
            // The content in the clear is its owner's alone.
            for (const QString& name : qmtest::markedFiles(dir.path()))
                if (name.endsWith(QLatin1String(".xml")))
                    contentMode = QFileInfo(dir.file(name)).permissions();
        });
        ods.maakODSbestand();
    }
    EXPECT_EQ(contentMode,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    // The content document and the private folder of the package under way.
    EXPECT_EQ(during.filter(QRegularExpression(QStringLiteral("^\\.quillmark-.*\\.xml$"))).size(), 1)
        << during.join(' ');
    EXPECT_EQ(during.filter(QRegularExpression(QStringLiteral("^\\.quillmark-.*\\.dir$"))).size(), 1)
        << during.join(' ');
    const QByteArray content = qmtest::member(qmtest::readZip(target), QStringLiteral("content.xml"));
    EXPECT_TRUE(content.contains("NL96INGB0001234567 omschrijving"));
    EXPECT_TRUE(content.trimmed().endsWith("</office:document-content>"));
    EXPECT_EQ(entries(dir.path()).filter(QStringLiteral("tabel")), QStringList{QStringLiteral("tabel.ods")});
}

// Files of the user's own named like temporary files, in the target folder and
// in the data folder, survive every copy; so do those of an earlier version's names.
TEST(CopyLeftovers, TheUsersOwnFilesSurviveACopy)
{
    const QStringList userFiles{"content-report.xml",
                                "content-backup.xml",
                                "content-2024Q1.xml",
                                "content-ABCDEF.xml",
                                ".tabel.xlsx.0123456789abcdef0123456789abcdef.tmp",
                                ".tabel.xlsx.0123456789abcdef0123456789abcdef.old",
                                ".quillmark-notes.tmp",
                                "quillmark-0123456789abcdef0123456789abcdef.tmp"};
    for (const bool xlsx : {false, true}) {
        SCOPED_TRACE(xlsx ? "XLSX" : "ODS");
        qmtest::AppDataDir dir;
        const QString out = dir.file(QStringLiteral("Documenten"));
        QDir().mkpath(out);
        for (const QString& folder : {out, dir.path()})
            for (const QString& name : userFiles)
                qmtest::writeFile(QDir(folder).filePath(name), "van de gebruiker");
        ODSwrite ods;
        prepare(ods, out + (xlsx ? QStringLiteral("/tabel.xlsx") : QStringLiteral("/tabel.ods")), 400);
        xlsx ? ods.XLSXcreate() : ods.maakODSbestand();
        for (const QString& folder : {out, dir.path()})
            for (const QString& name : userFiles)
                EXPECT_EQ(qmtest::readFile(QDir(folder).filePath(name)), QByteArray("van de gebruiker"))
                    << QDir(folder).filePath(name).toStdString();
    }
}

// A copy killed just before its file is put in place has set nothing aside:
// the earlier file keeps its name throughout, and the next run leaves it alone.
TEST(CopyLeftovers, ACopyKilledBeforeItsFileIsPlacedLeavesTheEarlierFileInPlace)
{
    qmtest::AppDataDir dir;
    const QString out = dir.file(QStringLiteral("uit"));
    QDir().mkpath(out);
    const QString target = out + QStringLiteral("/T.xlsx");
    qmtest::writeFile(target, "earlier bank data");
    copyKilled(target, true, 10, [](ODSwrite&) { platform::beforePlacing() = [] { ::raise(SIGKILL); }; });
    EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier bank data"));
    EXPECT_TRUE(qmtest::markedFiles(out).filter(QStringLiteral(".old")).isEmpty()) << entries(out).join(' ');
    platform::removeLeftovers(out);
    EXPECT_EQ(entries(out), QStringList{QStringLiteral("T.xlsx")});
    EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier bank data"));
}

}  // namespace
