// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "store/DECLenFUNCT.h"
#include "store/OwnFiles.h"
#include "support/TestSupport.h"

using namespace qmtest;

namespace {

// Checks which target paths ownfiles::refusal turns down because writing there would hit one of
// the program's own databases. The tests build real files, symbolic links, a hard link and a bind
// mount in temporary folders, point the static folder settings of DECLenFUNCT at them, and ask for
// a refusal text per path. An empty text means the path may be written. The helper here makes the
// links and fails the test if the system call does.
void symlink(const QString& to, const QString& link)
{
    // The leading :: picks the system call; without it the name would mean this helper. A failing
    // ASSERT leaves just the helper, and the calling test goes on.
    ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(link).constData()), 0);
}

// Every way of naming one of the two databases or their journals is refused;
// a neighbour or another folder's database is an ordinary file.
TEST(OwnFiles, RefusesTheProgramsDatabasesByAnyPath)
{
    AppDataDir dir;
    writeFile(dir.file("data.sqlite"), "SQLite format 3");
    writeFile(dir.file("main.sqlite"), "encrypted settings");
    writeFile(dir.file("data.sqlite.backup"), "SQLite format 3");
    QTemporaryDir other;
    writeFile(other.filePath("data.sqlite"), "SQLite format 3");
    symlink(dir.file("data.sqlite"), other.filePath("export.xml"));
    // The journal doesn't exist yet, so the link leads nowhere. It must still be refused, because
    // writing through it would create the journal.
    symlink(dir.file("data.sqlite-wal"), other.filePath("dangling.xml"));
    symlink(dir.path(), other.filePath("datafolder"));
    // A hard link has no target path to follow; the two names share one file, so only the file's
    // identity gives it away.
    ASSERT_EQ(::link(QFile::encodeName(dir.file("data.sqlite")).constData(),
                     QFile::encodeName(other.filePath("hard.png")).constData()),
              0);
    const QString folderName = QDir(dir.path()).dirName();
    // Makes KAS01.swap in this folder count as one of the program's saved databases, though no
    // such file exists. The link in the next line points at it.
    DECLenFUNCT::fSWAPfolder = dir.path();
    symlink(dir.file("KAS01.swap"), other.filePath("copy.xml"));

    // The last three cases guard against refusing too much: data.sqlite.backup merely begins with
    // a protected name, and the other folder's data.sqlite merely shares one.
    struct Case {
        const char* name;
        QString target;
        bool refused;
    } cases[] = {
        {"working database", dir.file("data.sqlite"), true},
        {"through ..", dir.path() + "/../" + folderName + "/data.sqlite", true},
        {"doubled slash", dir.path() + "//data.sqlite", true},
        {"through a linked folder", other.filePath("datafolder/data.sqlite"), true},
        {"symbolic link", other.filePath("export.xml"), true},
        {"dangling link to the journal to come", other.filePath("dangling.xml"), true},
        {"hard link", other.filePath("hard.png"), true},
        {"rollback journal", dir.file("data.sqlite-journal"), true},
        {"write-ahead log", dir.file("data.sqlite-wal"), true},
        {"shared memory", dir.file("data.sqlite-shm"), true},
        {"settings database", dir.file("main.sqlite"), true},
        {"settings journal", dir.path() + "/./main.sqlite-journal", true},
        {"a link to a saved database to come", other.filePath("copy.xml"), true},
        {"neighbour", dir.file("data.sqlite.backup"), false},
        {"another folder's data.sqlite", other.filePath("data.sqlite"), false},
        {"new file beside it", dir.file("uit.xml"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString said = ownfiles::refusal(c.target);
        EXPECT_EQ(!said.isEmpty(), c.refused) << said;
        if (c.refused) {
            // The message must name the path as the caller gave it, not the file it leads to.
            EXPECT_EQ(said, QString::fromUtf8(ownfiles::kRefusal).arg(c.target));
        }
    }
}

// The data folder seen at a second place (a bind mount): a name there that does
// not exist yet is judged by the folder's identity, not by its path.
TEST(OwnFiles, RefusesTheProgramsDatabasesThroughABindMount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a bind mount needs root";
    AppDataDir dir;
    writeFile(dir.file("data.sqlite"), "SQLite format 3");
    DECLenFUNCT::fSWAPfolder = dir.path();
    QTemporaryDir bind;
    // The child's findings come back as one number: 100 if the mount failed, otherwise the count
    // of protected names that were let through, plus 50 if the ordinary file was refused. Zero is
    // the one good result.
    const int written = runInChild([&] {
        if (!bindFolder(dir.path(), bind.path()))
            return 100;
        int n = 0;
        for (const char* name : {"data.sqlite", "data.sqlite-journal", "data.sqlite-wal", "main.sqlite",
                                 "main.sqlite-journal", "KAS01.swap"})
            if (ownfiles::refusal(QDir(bind.path()).filePath(QLatin1String(name))).isEmpty())
                ++n;
        // There are six protected names, so adding 50 can't be mistaken for a count: 52 would mean
        // two names let through and uit.xml refused.
        return n + (ownfiles::refusal(QDir(bind.path()).filePath("uit.xml")).isEmpty() ? 0 : 50);
    });
    if (written == 100)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(written, 0);
}

// The settings database where DBfolderALG says, also outside the data folder;
// without a data folder only that one.
TEST(OwnFiles, SettingsDatabaseWhereverItIs)
{
    AppDataDir dir;
    QTemporaryDir settings;
    // Despite its name, DBfolderALG holds the full path of the settings file, here in a folder
    // apart from the data folder.
    DECLenFUNCT::DBfolderALG = settings.filePath("main.sqlite");
    EXPECT_FALSE(ownfiles::refusal(settings.filePath("main.sqlite-wal")).isEmpty());
    // The data folder's own main.sqlite stays protected even when the settings live elsewhere.
    EXPECT_FALSE(ownfiles::refusal(dir.file("main.sqlite")).isEmpty());
    // With the data folder unset, data.sqlite there becomes an ordinary file, while the settings
    // database is still refused.
    DECLenFUNCT::fappDATA.clear();
    EXPECT_FALSE(ownfiles::refusal(settings.filePath("main.sqlite")).isEmpty());
    EXPECT_TRUE(ownfiles::refusal(dir.file("data.sqlite")).isEmpty());
}

}  // namespace
