// SPDX-License-Identifier: GPL-3.0-or-later
// Every MT940 corpus file that imports cleanly, exported as OFX: libofx reads
// the file without errors, and the program's OFX reader gives the same rows.
#include <gtest/gtest.h>

#include <cstdio>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

#include "export/mt940/ExportFixture.h"
#include "import/Mt940TestSupport.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "support/TestSupport.h"

namespace {

using qmtest::corpusFiles;

TEST(OfxRoundTrip, CleanMt940FilesExportAndReadBackTheSameRows)
{
    const QString fixtures = qmtest::fixturesDir();
    const QString folder = fixtures + QStringLiteral("/mt940/zilverline");
    if (fixtures.isEmpty() || !QDir(folder).exists())
        GTEST_SKIP() << "the MT940 corpus is not available";
    const bool haveOfxdump = !QStandardPaths::findExecutable(QStringLiteral("ofxdump")).isEmpty();
    int compared = 0;
    for (const QString& file : corpusFiles(folder)) {
        const std::string name = QDir(folder).relativeFilePath(file).toStdString();
        SCOPED_TRACE(name);
        qmtest::AppDataDir dir;
        mt940test::importFiles({file});
        const QStringList rows = exportfixture::comparableRows(CAMTMT940::dataDatabasePath());
        if (rows.isEmpty() || !CAMTMT940::sERROR.isEmpty())
            continue;  // not a clean import

        const QString target = dir.file(QStringLiteral("out.ofx"));
        CAMTMT940::fBankFiles = QStringList{target};
        CAMTMT940::bBANKklaar = false;
        CAMTMT940class writer;
        writer.WriteOFX();
        ASSERT_TRUE(CAMTMT940::sERROR.isEmpty()) << CAMTMT940::sERROR.get().toStdString();

        if (haveOfxdump) {
            const exportfixture::Run r = exportfixture::runTool(QStringLiteral("ofxdump"), {target}, dir.path());
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains("LibOFX ERROR")) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains("LibOFX WARNING")) << r.err.toStdString();
            EXPECT_EQ(QString::fromUtf8(r.out).count(QStringLiteral("ofx_proc_transaction():")), rows.size());
        }

        CAMTMT940class reader;
        reader.fFile = target;
        reader.fDatabase = dir.file(QStringLiteral("again.sqlite"));
        reader.CreateDatabase();
        CAMTMT940::bBANKklaar = false;
        CAMTMT940::sBANKstatus = QStringLiteral("START");
        reader.ReadOFX10();
        EXPECT_TRUE(CAMTMT940::sERROR.isEmpty()) << CAMTMT940::sERROR.get().toStdString();
        EXPECT_EQ(exportfixture::comparableRows(reader.fDatabase), rows);
        ++compared;
    }
    EXPECT_GT(compared, 0);
    std::printf("OFX round trip: %d clean MT940 files%s\n", compared, haveOfxdump ? ", each read by ofxdump" : "");
}

}  // namespace
