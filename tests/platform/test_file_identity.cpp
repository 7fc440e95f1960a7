// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/FileIdentity.h"
#include "support/TestSupport.h"

namespace {

// A folder "db" with data.sqlite, beside "other" with a file of the same name
// and "elsewhere", which holds the links.
class FileIdentity : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no case is judged on a half-made
    // tree. The fixture is built anew for each test.
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        for (const char* folder : {"db", "other", "elsewhere"})
            ASSERT_TRUE(QDir(root_.path()).mkpath(QLatin1String(folder)));
        qmtest::writeFile(at("db/data.sqlite"), "SQLite format 3");
        // Same name and same bytes as the file in db, so neither can tell the two apart; only
        // where they lie does.
        qmtest::writeFile(at("other/data.sqlite"), "SQLite format 3");
        // This name starts with the database's whole name, so a comparison by prefix would wrongly
        // match it.
        qmtest::writeFile(at("db/data.sqlite.backup"), "SQLite format 3");
    }
    // Joins the text without cleaning it, so a ".." or "//" in a case reaches the comparison as
    // spelled.
    QString at(const QString& relative) const { return root_.path() + QLatin1Char('/') + relative; }
    // The text of the link is stored as given: a relative one counts from the folder the link lies
    // in, not from the current folder.
    void symlink(const QString& to, const QString& link) const
    {
        ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at(link)).constData()), 0);
    }

    QTemporaryDir root_;
};

TEST_F(FileIdentity, SameFileByEveryWayOfReachingIt)
{
    symlink(at("db/data.sqlite"), "elsewhere/link.xml");
    // No test makes this journal, so the link leads to root_/db/data.sqlite-wal, a place without a
    // file.
    symlink(QStringLiteral("../db/data.sqlite-wal"), "elsewhere/wal.xml");  // dangling, relative
    symlink(QStringLiteral("wal.xml"), "elsewhere/chain.xml");              // a link to that link
    symlink(at("db"), "elsewhere/dbfolder");
    // Making a link does not need its end to exist, so loop1 can be made before loop2 closes the
    // circle.
    symlink(at("elsewhere/loop2"), "elsewhere/loop1");
    symlink(at("elsewhere/loop1"), "elsewhere/loop2");
    // A hard link has no text to follow: both names lead to one inode, so comparing resolved paths
    // would not match them.
    ASSERT_EQ(::link(QFile::encodeName(at("db/data.sqlite")).constData(),
                     QFile::encodeName(at("elsewhere/hard.ods")).constData()),
              0);

    // The missing entries have no inode to compare and must match by place: gone/x/../data.sqlite
    // comes down to gone/data.sqlite although neither folder exists.
    struct Case {
        const char* name;
        QString a, b;
        bool same;
    } cases[] = {
        {"itself", at("db/data.sqlite"), at("db/data.sqlite"), true},
        {"through ..", at("other/../db/data.sqlite"), at("db/data.sqlite"), true},
        {"doubled slashes and .", at("db//./data.sqlite"), at("db/data.sqlite"), true},
        {"symbolic link", at("elsewhere/link.xml"), at("db/data.sqlite"), true},
        {"through a linked folder", at("elsewhere/dbfolder/data.sqlite"), at("db/data.sqlite"), true},
        {"hard link", at("elsewhere/hard.ods"), at("db/data.sqlite"), true},
        {"missing file, other spelling", at("other/../db/data.sqlite-wal"), at("db//data.sqlite-wal"), true},
        {"missing file in a linked folder", at("elsewhere/dbfolder/data.sqlite-shm"), at("db/data.sqlite-shm"), true},
        {"dangling link to a missing journal", at("elsewhere/wal.xml"), at("db/data.sqlite-wal"), true},
        {"chain of links to it", at("elsewhere/chain.xml"), at("db/data.sqlite-wal"), true},
        {"missing folder", at("gone/x/../data.sqlite"), at("gone/data.sqlite"), true},
        {"neighbour", at("db/data.sqlite.backup"), at("db/data.sqlite"), false},
        {"same name, other folder", at("other/data.sqlite"), at("db/data.sqlite"), false},
        {"the database beside a missing journal", at("db/data.sqlite"), at("db/data.sqlite-wal"), false},
        {"the hard link is not the journal", at("elsewhere/hard.ods"), at("db/data.sqlite-wal"), false},
        {"its folder", at("db"), at("db/data.sqlite"), false},
        {"a loop of links", at("elsewhere/loop1"), at("db/data.sqlite-wal"), false},
        {"empty", QString(), at("db/data.sqlite"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::sameFileOrPlace(c.a, c.b), c.same);
        // Asked both ways round, as the answer may not depend on which path comes first.
        EXPECT_EQ(platform::sameFileOrPlace(c.b, c.a), c.same);
    }
}

// A path relative to the current folder is the file it names there.
TEST_F(FileIdentity, RelativePathsStartInTheCurrentFolder)
{
    // The current folder belongs to the whole process, so it is put back before root_ is removed
    // and other tests run.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(at("other")));
    EXPECT_TRUE(platform::sameFileOrPlace(QStringLiteral("../db/data.sqlite"), at("db/data.sqlite")));
    EXPECT_TRUE(platform::sameFileOrPlace(QStringLiteral("../db/data.sqlite-journal"), at("db/data.sqlite-journal")));
    // From other, the bare name means other/data.sqlite, which exists too.
    EXPECT_FALSE(platform::sameFileOrPlace(QStringLiteral("data.sqlite"), at("db/data.sqlite")));
    ASSERT_TRUE(QDir::setCurrent(before));
}

}  // namespace
