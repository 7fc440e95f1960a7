// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "export/table/OdsPackage.h"
#include "platform/ZipArchive.h"
#include "support/TestSupport.h"

namespace {

// Writes small archives through platform::ZipArchive and checks what reaches the disk. One test
// reads a committed archive back and checks entry order, methods and raw header bytes. The other
// follows a target that already has content through a dropped, a stopped and a failed archive, and
// then through a committed one. Entries are queued first and commit puts the archive in place, so
// until it succeeds the folder must hold the earlier file and no leftovers. Stopped is a type
// private to these tests, so catching it proves that the callback's own exception came through.
struct Stopped {};

// Hidden is needed to catch leftovers whose names start with a dot; a plain listing would miss
// them.
QStringList filesIn(const QTemporaryDir& dir) { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

TEST(ZipArchive, EntriesInTheOrderAdded)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a.zip"));
    const QString source = dir.filePath(QStringLiteral("source.txt"));
    qmtest::writeFile(source, QByteArray(100000, 'x'));
    {
        platform::ZipArchive zip{platform::OutputTarget(target)};
        zip.addBytes(QStringLiteral("first"), "stored", platform::ZipArchive::Method::Store);
        zip.addFolder(QStringLiteral("dir/"));
        zip.addBytes(QStringLiteral("dir/packed"), QByteArray(5000, 'y'), platform::ZipArchive::Method::Deflate);
        zip.addFile(QStringLiteral("from-disk"), source);
        zip.commit({});
    }
    const auto entries = qmtest::readZip(target);
    // Stops the test here on a wrong count, since the loop below indexes four entries.
    ASSERT_EQ(entries.size(), 4u);
    const char* names[] = {"first", "dir/", "dir/packed", "from-disk"};
    // The folder has no data to pack and is stored; addFile is given no method and is expected to
    // deflate.
    const int methods[] = {ZIP_CM_STORE, ZIP_CM_STORE, ZIP_CM_DEFLATE, ZIP_CM_DEFLATE};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].name, QString::fromLatin1(names[i]));
        EXPECT_EQ(entries[i].method, methods[i]) << names[i];
    }
    EXPECT_EQ(entries[0].data, QByteArray("stored"));
    EXPECT_EQ(entries[3].data, QByteArray(100000, 'x'));
    // The stored first entry: no extra field, its data right after its name.
    const QByteArray f = qmtest::readFile(target);
    // Bytes 28 and 29 of a zip local header hold the extra field's length. With both zero, the
    // name starts at 30: 5 bytes of "first" plus 6 of "stored" make the 11 compared below.
    EXPECT_EQ(f[28], 0);
    EXPECT_EQ(f[29], 0);
    EXPECT_EQ(f.mid(30, 11), QByteArray("firststored"));
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("a.zip"), QStringLiteral("source.txt")}));
}

TEST(ZipArchive, TargetUntouchedUntilCommitted)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a.zip"));
    qmtest::writeFile(target, "earlier");
    // Dropped without a commit.
    {
        platform::ZipArchive zip{platform::OutputTarget(target)};
        zip.addBytes(QStringLiteral("x"), "y", platform::ZipArchive::Method::Deflate);
    }
    EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier"));
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("a.zip")});
    // Stopped while it is written.
    {
        platform::ZipArchive zip{platform::OutputTarget(target)};
        zip.addBytes(QStringLiteral("x"), QByteArray(1 << 20, 'y'), platform::ZipArchive::Method::Deflate);
        zip.setCancelCheck([] { return true; });
        // The check reports a cancel at once, and commit must then leave through the callback's
        // exception, not a ZipError.
        EXPECT_THROW(zip.commit([] { throw Stopped(); }), Stopped);
    }
    EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier"));
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("a.zip")});
    // A file entry whose file is gone by the time the archive is written.
    {
        const QString source = dir.filePath(QStringLiteral("gone.txt"));
        qmtest::writeFile(source, "soon gone");
        platform::ZipArchive zip{platform::OutputTarget(target)};
        zip.addFile(QStringLiteral("gone"), source);
        QFile::remove(source);
        // The source existed when it was added, so its absence shows only in commit.
        EXPECT_THROW(zip.commit({}), platform::ZipError);
    }
    EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier"));
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("a.zip")});
    // Committed: replaced.
    {
        platform::ZipArchive zip{platform::OutputTarget(target)};
        zip.addBytes(QStringLiteral("x"), "y", platform::ZipArchive::Method::Deflate);
        zip.commit({});
    }
    EXPECT_EQ(qmtest::readZip(target).size(), 1u);
    // A missing parent folder is refused when the target is constructed, before there is any
    // archive.
    EXPECT_THROW(platform::OutputTarget(dir.filePath(QStringLiteral("missing/a.zip"))), platform::OutputError);
}

}  // namespace
