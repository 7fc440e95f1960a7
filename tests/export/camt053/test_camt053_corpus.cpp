// SPDX-License-Identifier: GPL-3.0-or-later
// Every MT940 corpus file that imports cleanly, exported in each dialect: the
// document passes the camt.053.001.02 schema and every statement adds up.
// Runs once the MT940 reader imports rows; skips while it does not.
#include <gtest/gtest.h>

#include <cstdio>

#include <QDir>
#include <QDirIterator>

#include "Camt053TestKit.h"
#include "platform/Database.h"

using namespace camt053test;

namespace {

// Imports one file into a fresh data.sqlite as the driver does; answers the rows read.
std::int64_t importMt940(const QString& file)
{
    CAMTMT940class conv;
    conv.fDatabase = CAMTMT940::dataDatabasePath();
    conv.CreateDatabase();
    // The counters and the list of IBANs read are shared by all conversions in the process, so
    // without this reset a second file would carry on from the numbers of the one before.
    CAMTMT940::iNTRYcount = 0;
    CAMTMT940::iDETAILcount = 0;
    CAMTMT940::sIBANread.clear();
    CAMTMT940::fBankFiles = QStringList{file};
    CAMTMT940::iBANKfileCurrent = 1;
    CAMTMT940::sBANKtype = QStringLiteral("20");
    CAMTMT940::sBANKstatus = QStringLiteral("START");
    CAMTMT940::bBANKklaar = false;
    conv.fFile = file;
    conv.ReadMT940();
    // Lets go of the shared DBbf before the same file is opened again, read-only, for the count.
    CAMTMT940::DBbf.reset();
    platform::Database db(conv.fDatabase, platform::Database::Mode::ReadOnly);
    auto st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM Transactions"));
    return st.step() ? st.integer(0) : 0;
}

using qmtest::corpusFiles;

TEST(Camt053Corpus, CleanMt940FilesExportValidInEveryDialect)
{
    const QString fixtures = qmtest::fixturesDir();
    const QString folder = fixtures + QStringLiteral("/mt940/zilverline");
    if (fixtures.isEmpty() || !QDir(folder).exists())
        GTEST_SKIP() << "the MT940 corpus is not available";
    {
        // The probe has a block of its own, so that its data directory is gone before the loop
        // makes new ones.
        qmtest::AppDataDir probe;
        if (importMt940(folder + QStringLiteral("/ing.txt")) == 0)
            GTEST_SKIP() << "the MT940 reader imports no rows yet";
    }
    int exported = 0;
    for (const QString& file : corpusFiles(folder)) {
        const std::string name = QDir(folder).relativeFilePath(file).toStdString();
        std::int64_t rows = 0;
        {
            // This first import only decides whether the file takes part and how many rows every
            // dialect has to give back.
            qmtest::AppDataDir dir;
            rows = importMt940(file);
            if (rows == 0 || !CAMTMT940::sERROR.isEmpty())
                continue;  // not a clean import
        }
        ++exported;
        for (std::int64_t dialect : {1, 2, 3, 99}) {
            // Each dialect gets a fresh import, so no export can lean on what the previous one
            // left in the database.
            qmtest::AppDataDir dir;
            importMt940(file);
            // Cleared after the import, so that the assertion below sees only what the export
            // reports.
            CAMTMT940::sERROR.clear();
            const QString target = dir.file(QStringLiteral("out.xml"));
            runExport(dialect, target);
            ASSERT_TRUE(CAMTMT940::sERROR.isEmpty())
                << name << " dialect " << dialect << ": " << CAMTMT940::sERROR.get().toStdString();
            bool skipped = false;
            const QString problems = schemaProblems(target, &skipped);
            if (skipped)
                GTEST_SKIP() << "xmllint or the camt.053.001.02 schema is not available";
            EXPECT_TRUE(problems.isEmpty()) << name << " dialect " << dialect << ":\n" << problems.toStdString();
            // Summed over all statements and compared with the imported rows: a row lost or
            // written twice where one statement passes into the next shows up here, even when the
            // balances happen to agree.
            int entries = 0;
            for (const auto& s : readBack(qmtest::readFile(target))) {
                entries += s.rows;
                EXPECT_TRUE(s.addsUp()) << name << " dialect " << dialect << " statement " << s.describe();
            }
            EXPECT_EQ(entries, rows) << name << " dialect " << dialect;
        }
    }
    // Without this the test would also pass when every file was skipped as not clean.
    EXPECT_GT(exported, 0);
    std::printf("camt.053 corpus: %d clean MT940 files exported in four dialects\n", exported);
}

}  // namespace
