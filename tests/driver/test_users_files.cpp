// SPDX-License-Identifier: GPL-3.0-or-later
// The program removes only what it made: files of the user's own whose names
// look like temporary files, in the data folder and in a target folder, outlive
// imports, exports, table copies and workbooks.
#include <gtest/gtest.h>

#include <QDir>

#include "driver/QmBatchRun.h"
#include "support/TestSupport.h"

using namespace qmtest;

namespace {

const QStringList kUsersFiles{
    "data.sqlite.backup", "data.sqlite.123456", "data.sqlite.backup-journal",
    "ABCD01.swap.backup", "CODE.swap.ABCDEF",   "content-report.xml",
    "content-backup.xml", "content-2024Q1.xml", ".T.xlsx.0123456789abcdef0123456789abcdef.tmp",
};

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
        ASSERT_EQ(r.status, 0) << run.join(' ').toStdString() << "\n" << r.output.toStdString();
        for (const QString& folder : {data, out})
            for (const QString& name : kUsersFiles)
                EXPECT_EQ(readFile(QDir(folder).filePath(name)), QByteArray("van de gebruiker"))
                    << run.join(' ').toStdString() << ": " << QDir(folder).filePath(name).toStdString();
    }
    EXPECT_TRUE(markedFiles(data).isEmpty()) << markedFiles(data).join(' ').toStdString();
    EXPECT_TRUE(markedFiles(out).isEmpty()) << markedFiles(out).join(' ').toStdString();
}

}  // namespace
