// SPDX-License-Identifier: GPL-3.0-or-later
// The mark of the program's temporary files: a clean-up removes marked names
// only, and only while no run holds the folder; an earlier file that a killed
// run set aside goes back where its target is missing.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <unistd.h>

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
        // The whole name must match, also at its end.
        {".quillmark-" + kId + ".tmp\n", false},
        {".quillmark-" + kId + ".sqlite\n", false},
        {"x.quillmark-" + kId + ".tmp", false},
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
        EXPECT_EQ(qmtest::markedFiles(dir.path()).size(),
                  leftovers.size() + 3);  // with the two earlier files and the folder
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

// Another user of a shared folder can plant marked names of their own: the
// clean-up removes names, never what a link leads to.
TEST(TempFiles, ACleanUpFollowsNoLink)
{
    QTemporaryDir shared;
    QTemporaryDir privateDir;
    const QDir folder(shared.path());
    const QDir victim(privateDir.path());
    qmtest::writeFile(victim.filePath("secret.txt"), "van de gebruiker");
    qmtest::writeFile(victim.filePath("sub/secret.txt"), "van de gebruiker");
    const auto symlink = [](const QString& to, const QString& at) {
        ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()), 0);
    };
    // A marked folder that is a link, one that holds a link to a folder and a
    // folder of its own, and a marked file that is a link.
    symlink(victim.path(), folder.filePath(".quillmark-" + kId + ".dir"));
    const QString planted = folder.filePath(".quillmark-fedcba9876543210fedcba9876543210.dir");
    QDir().mkpath(planted + "/sub");
    qmtest::writeFile(planted + "/sub/own.txt", "planted");
    symlink(victim.path(), planted + "/link");
    symlink(victim.filePath("sub"), planted + "/linked-sub");
    symlink(victim.filePath("secret.txt"), folder.filePath(".quillmark-" + kId + ".tmp"));

    platform::removeLeftovers(shared.path());
    for (const char* name : {"secret.txt", "sub/secret.txt"})
        EXPECT_EQ(qmtest::readFile(victim.filePath(QLatin1String(name))), QByteArray("van de gebruiker")) << name;
    EXPECT_FALSE(QFileInfo(folder.filePath(".quillmark-" + kId + ".tmp")).isSymLink());
    EXPECT_FALSE(QFileInfo(folder.filePath(".quillmark-" + kId + ".dir")).isSymLink());
    // What is no file of a library's stays, and so does the folder that holds it.
    EXPECT_EQ(qmtest::readFile(planted + "/sub/own.txt"), QByteArray("planted"));
    EXPECT_FALSE(QFileInfo(planted + "/link").isSymLink());

    // Marked names of another user's are theirs: neither their files nor what their folders hold go.
    if (::geteuid() != 0)
        return;
    const QString theirs = folder.filePath(".quillmark-00112233445566778899aabbccddeeff.tmp");
    const QString theirFolder = folder.filePath(".quillmark-00112233445566778899aabbccddeeff.dir");
    qmtest::writeFile(theirs, "theirs");
    qmtest::writeFile(theirFolder + "/part", "theirs");
    for (const QString& p : {theirs, theirFolder})
        ASSERT_EQ(::chown(QFile::encodeName(p).constData(), qmtest::kOtherUser, qmtest::kOtherUser), 0);
    platform::removeLeftovers(shared.path());
    EXPECT_EQ(qmtest::readFile(theirs), QByteArray("theirs"));
    EXPECT_EQ(qmtest::readFile(theirFolder + "/part"), QByteArray("theirs"));
}

// An earlier file that a killed run set aside is removed only where its name
// is taken: it goes back without replacing a file that took that name, and
// stays for a later clean-up when it cannot go back.
TEST(TempFiles, AnEarlierFileSetAsideIsNeverLost)
{
    const auto fail = [](int e) {
        return [e](auto&&...) {
            errno = e;
            return -1;
        };
    };
    struct Case {
        const char* name;
        bool nameTaken;               // a file took the name meanwhile
        std::function<void()> calls;  // how the system answers
        const char* after;            // the name's content afterwards, or nullptr
        bool asideStays;
    } cases[] = {
        {"it goes back", false, [] {}, "earlier", false},
        {"a file took its name", true, [] {}, "newer", false},
        {"the rename fails: the disk is full", false, [&] { platform::placingCalls().rename = fail(ENOSPC); }, nullptr,
         true},
        {"no no-replace rename, a link does it", false, [&] { platform::placingCalls().rename = fail(EINVAL); },
         "earlier", false},
        {"no no-replace rename, a link finds the name taken", true,
         [&] { platform::placingCalls().rename = fail(EINVAL); }, "newer", false},
        {"neither a no-replace rename nor links", false,
         [&] {
             platform::placingCalls().rename = fail(EINVAL);
             platform::placingCalls().link = fail(EPERM);
         },
         nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QDir folder(dir.path());
        const QString aside = folder.filePath(".quillmark-" + kId + ".old.T.xlsx");
        qmtest::writeFile(aside, "earlier");
        if (c.nameTaken)
            qmtest::writeFile(folder.filePath("T.xlsx"), "newer");
        {
            const platform::PlacingCalls system = platform::placingCalls();
            c.calls();
            platform::removeLeftovers(dir.path());
            platform::placingCalls() = system;
        }
        if (c.after)
            EXPECT_EQ(qmtest::readFile(folder.filePath("T.xlsx")), QByteArray(c.after));
        else
            EXPECT_FALSE(QFileInfo::exists(folder.filePath("T.xlsx")));
        EXPECT_EQ(QFileInfo::exists(aside), c.asideStays);
        if (c.asideStays) {
            // A later clean-up that can put it back does.
            platform::removeLeftovers(dir.path());
            EXPECT_EQ(qmtest::readFile(folder.filePath("T.xlsx")), QByteArray("earlier"));
            EXPECT_FALSE(QFileInfo::exists(aside));
        }
    }
}

// A name that only looks marked up to a last newline is the user's.
TEST(TempFiles, ANameMarkedOnlyBeforeALastNewlineStays)
{
    QTemporaryDir dir;
    const QString name = QDir(dir.path()).filePath(".quillmark-" + kId + ".tmp\n");
    qmtest::writeFile(name, "van de gebruiker");
    platform::removeLeftovers(dir.path());
    EXPECT_EQ(qmtest::readFile(name), QByteArray("van de gebruiker"));
}

}  // namespace
