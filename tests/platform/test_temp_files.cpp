// SPDX-License-Identifier: GPL-3.0-or-later
// The mark of the program's temporary files: a clean-up removes marked names
// only, and only while no run holds the folder; an earlier file that a killed
// run set aside goes back where its target is missing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/TempFiles.h"
#include "support/TestSupport.h"

namespace {

const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef");

TEST(TempFiles, OnlyTheProgramsMarkCounts)
{
    const struct {
        QString name;
        bool marked;
    } cases[] = {
        {".quillmark-" + kId + ".tmp", true},
        {".quillmark-" + kId + ".tmp.Ab12Cd", true},  // libzip's own name for the archive it writes
        {".quillmark-" + kId + ".sqlite", true},
        {".quillmark-" + kId + ".sqlite-journal", true},
        {".quillmark-" + kId + ".sqlite-wal", true},
        {".quillmark-" + kId + ".sqlite-shm", true},
        {".quillmark-" + kId + ".xml", true},
        {".quillmark-" + kId + ".probe", true},
        {".quillmark-" + kId + ".old.T.xlsx", true},
        {".quillmark-" + kId + ".old", true},
        {".quillmark-" + kId + ".dir", true},
        // Names a person gives, and those of earlier versions.
        {"data.sqlite.backup", false},
        {"data.sqlite.123456", false},
        {"CODE.swap.ABCDEF", false},
        {"content-report.xml", false},
        {".T.xlsx." + kId + ".tmp", false},
        {".T.xlsx." + kId + ".old", false},
        {".quillmark-backup.sqlite", false},
        {".quillmark-" + kId.left(31) + ".tmp", false},
        {".quillmark-" + kId.toUpper() + ".tmp", false},
        {"quillmark-" + kId + ".tmp", false},
        {".quillmark-" + kId + ".tmp.bak", false},
        {".quillmark-" + kId + ".sqlite.bak", false},
        {".quillmark-" + kId + ".docx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::isMarked(c.name), c.marked) << c.name.toStdString();
    for (const char* kind : {"tmp", "sqlite", "xml"}) {
        const QString made = platform::markedName(QStringLiteral("/tmp"), QLatin1String(kind));
        EXPECT_TRUE(platform::isMarked(QFileInfo(made).fileName())) << made.toStdString();
        EXPECT_NE(made, platform::markedName(QStringLiteral("/tmp"), QLatin1String(kind)));
    }
}

TEST(TempFiles, ACleanUpTakesMarkedNamesOnlyAndPutsAnEarlierFileBack)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QStringList mine{"data.sqlite.backup", "content-2024Q1.xml", ".T.xlsx." + kId + ".old", "T.ods", "U.xlsx"};
    for (const QString& name : mine)
        qmtest::writeFile(folder.filePath(name), "van de gebruiker");
    const QStringList leftovers{".quillmark-" + kId + ".tmp.Ab12Cd", ".quillmark-" + kId + ".sqlite-wal",
                                ".quillmark-" + kId + ".xml"};
    for (const QString& name : leftovers)
        qmtest::writeFile(folder.filePath(name), "oud");
    // One earlier file whose target has gone, one whose target is in place.
    qmtest::writeFile(folder.filePath(".quillmark-" + kId + ".old.S.xlsx"), "earlier S");
    // A killed run's folder of a library's temporary files, and folders of the user's own.
    qmtest::writeFile(folder.filePath(".quillmark-" + kId + ".dir/tmp.Ab12Cd34"), "oud");
    qmtest::writeFile(folder.filePath(".quillmark-" + kId + ".xml.d/notes.txt"), "van de gebruiker");
    qmtest::writeFile(folder.filePath("tmp/tmp.Ab12Cd34"), "van de gebruiker");
    qmtest::writeFile(folder.filePath(".quillmark-fedcba9876543210fedcba9876543210.old.T.ods"), "earlier T");

    {
        // While a run holds the folder, nothing goes.
        const platform::WritingInFolder running(dir.path());
        platform::removeLeftovers(dir.path());
        EXPECT_EQ(qmtest::markedFiles(dir.path()).size(), leftovers.size() + 2);
    }
    platform::removeLeftovers(dir.path());
    EXPECT_TRUE(qmtest::markedFiles(dir.path()).isEmpty()) << qmtest::markedFiles(dir.path()).join(' ').toStdString();
    for (const QString& name : mine)
        EXPECT_EQ(qmtest::readFile(folder.filePath(name)), QByteArray("van de gebruiker")) << name.toStdString();
    EXPECT_EQ(qmtest::readFile(folder.filePath("S.xlsx")), QByteArray("earlier S"));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(".quillmark-" + kId + ".dir")));
    for (const char* name : {".quillmark-0123456789abcdef0123456789abcdef.xml.d/notes.txt", "tmp/tmp.Ab12Cd34"})
        EXPECT_EQ(qmtest::readFile(folder.filePath(QLatin1String(name))), QByteArray("van de gebruiker")) << name;
}

}  // namespace
