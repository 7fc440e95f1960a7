// SPDX-License-Identifier: GPL-3.0-or-later
// How a failing disk or database is named to the user.
#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QTemporaryDir>

#include "store/StorageFailure.h"

namespace {

// Pins how SQLite result codes and errno values turn into the text a user reads. One test runs a
// table of codes through cause and isStorageError, one gives fileWriteCause an errno with a
// fallback text, and one works on a real temporary folder.
TEST(StorageFailure, CausesOfDatabaseErrors)
{
    // An extended code keeps its primary code in the low eight bits: 13 | (1 << 8) is 269, and 269
    // & 0xFF is 13 again, so both rows expect one cause.
    struct Case {
        int code;
        const char* message;
        const char* cause;
        bool storage;
    } cases[] = {
        {13, "database or disk is full", storage::kDiskFull, true},
        {13 | (1 << 8), "", storage::kDiskFull, true},  // an extended code of the same kind
        {10, "disk I/O error", "disk I/O error", true},
        {8, "", "attempt to write a readonly database", true},
        {1, "no such table: Balansen", "no such table: Balansen", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(storage::cause(c.code, QString::fromLatin1(c.message)), QString::fromLatin1(c.cause));
        EXPECT_EQ(storage::isStorageError(c.code), c.storage);
    }
}

TEST(StorageFailure, CausesOfFileWrites)
{
    EXPECT_EQ(storage::fileWriteCause(ENOSPC, QStringLiteral("Unknown error")),
              QString::fromLatin1(storage::kDiskFull));
    // An errno of 0 names no error, so the given text must come back unchanged.
    EXPECT_EQ(storage::fileWriteCause(0, QStringLiteral("Unknown error")), QStringLiteral("Unknown error"));
    EXPECT_FALSE(storage::fileWriteCause(EIO, QString()).isEmpty());
}

TEST(StorageFailure, AFolderWithRoomAnswersNothingAndKeepsNoProbe)
{
    QTemporaryDir dir;
    EXPECT_TRUE(storage::probeFolder(dir.path(), 1 << 20).isEmpty());
    // Hidden entries are listed too, so a leftover whose name starts with a dot also fails the
    // test.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // A report without a device's bare text is left as it is.
    const QString report = QStringLiteral("Fout met exporteren naar OFX. Fout : schrijven mislukt: Permission denied");
    EXPECT_EQ(storage::withWriteCause(report, dir.filePath(QStringLiteral("uit.ofx"))), report);
}

}  // namespace
