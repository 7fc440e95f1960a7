// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "platform/Database.h"
#include "store/DECLenFUNCT.h"
#include "store/SettingsStore.h"
#include "support/TestSupport.h"

using platform::Database;

namespace {

// Exercises the encrypted settings database from start-up to failure. Most tests begin with
// SettingsDir, which sets a key and calls openSettingsStore on an empty data folder; they then
// write with SetALGEMEEN, read with sGetALGEMEEN, and open the file with a connection of their own
// to see what is really stored. Key and path are static members of DECLenFUNCT, so they must be
// set before the store is opened, and changing them redirects the later calls. The last tests
// cover versionSteps, which lists the upgrades between a stored and the running version.
const char* const kKey = "test-key 'quoted' ü";

// A fresh data folder with main.sqlite made as at start-up.
struct SettingsDir {
    qmtest::AppDataDir dir;
    DECLenFUNCT::SettingsStart start;
    // The key must be in place before the store is opened, since the file is encrypted with it. It
    // is static and some tests change it, so it is set again here each time.
    SettingsDir()
    {
        DECLenFUNCT::sALGkey = QString::fromUtf8(kKey);
        start = DECLenFUNCT::openSettingsStore();
    }
    QString path() const { return DECLenFUNCT::DBfolderALG; }
};

// Counts rows directly, because sGetALGEMEEN returns an empty text for a tag with two rows and
// would not show a duplicate.
std::int64_t rowsOf(const QString& tag)
{
    Database db(DECLenFUNCT::DBfolderALG, Database::Mode::ReadOnly, DECLenFUNCT::sALGkey.toUtf8());
    auto st = db.prepare(QStringLiteral("SELECT count(*) FROM Algemeen WHERE Tag = ?"));
    st.bind(1, tag).step();
    return st.integer(0);
}

// The sqlcipher shell: an independent reader of the file.
QString sqlcipherShell(const QString& file, const QString& script, bool* ran)
{
    // Reports through ran whether the shell exists, so that a caller can tell a missing tool from
    // a run without output.
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    *ran = !exe.isEmpty();
    if (exe.isEmpty())
        return QString();
    QProcess p;
    // The shell's errors are merged into the output because a caller looks for the "is not a
    // database" message in it.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, {file});
    p.write(script.toUtf8());
    // The shell reads its script from standard input until it ends. Without closing the channel it
    // would keep waiting for more, and the wait below would run into its 30 seconds.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAll());
}

TEST(SettingsStore, StartUpCreatesTheEncryptedFileWithBothTables)
{
    SettingsDir s;
    EXPECT_TRUE(s.start.created);
    EXPECT_TRUE(s.start.opened);
    EXPECT_TRUE(s.start.error.isEmpty()) << s.start.error.toStdString();
    // No stored version yet: the running one is stored.
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("Progversion")), QStringLiteral("1.3"));

    Database db(s.path(), Database::Mode::ReadOnly, DECLenFUNCT::sALGkey.toUtf8());
    // sqlite_master keeps the text of each CREATE TABLE as it was written, so the comparisons
    // below are exact down to the spaces. In rowid order Algemeen has to come first, and the last
    // step() shows there is no third entry.
    auto st = db.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY rowid"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), QStringLiteral("Algemeen"));
    EXPECT_EQ(st.text(1), QLatin1String(settings::kCreateAlgemeen));
    EXPECT_EQ(st.text(1), QStringLiteral("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), QStringLiteral("Swap"));
    EXPECT_EQ(st.text(1), QStringLiteral("CREATE TABLE Swap (Code TEXT, IBAN TEXT, LastDT TEXT, Datum TEXT)"));
    EXPECT_FALSE(st.step());
}

TEST(SettingsStore, FileIsNotReadableWithoutTheKey)
{
    SettingsDir s;
    const QByteArray head = qmtest::readFile(s.path()).left(16);
    // Checked first, because an empty or cut-off file would pass the comparison below without
    // being encrypted.
    EXPECT_EQ(head.size(), 16);
    // An unencrypted SQLite file starts with these 16 bytes, the last of them a zero. The length
    // is given because the constructor would otherwise stop at that zero.
    EXPECT_NE(head, QByteArray("SQLite format 3\0", 16));
    try {
        // The constructor itself must throw; a connection that opened and failed only at the first
        // query would end in ADD_FAILURE.
        Database plain(s.path(), Database::Mode::ReadOnly);
        ADD_FAILURE() << "opened without the key";
    } catch (const platform::SqlError& e) {
        EXPECT_EQ(e.code(), 26);  // SQLITE_NOTADB
        EXPECT_TRUE(e.message().contains(QStringLiteral("is not a database"))) << e.what();
    }
}

TEST(SettingsStore, SqlcipherShellReadsItWithTheKeyOnly)
{
    SettingsDir s;
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("Taal"), QStringLiteral("DE"));
    QString key = DECLenFUNCT::sALGkey;
    key.replace(QLatin1Char('\''), QStringLiteral("''"));
    bool ran = false;
    const QString keyed = sqlcipherShell(
        s.path(),
        QStringLiteral("PRAGMA key = '%1';\nSELECT Tag || '=' || Info FROM Algemeen ORDER BY Tag;\n").arg(key), &ran);
    if (!ran)
        QM_SKIP_WITHOUT_TOOL("no sqlcipher shell on this machine");
    // Two rows are expected: the version stored at start-up and the language set above, sorted by
    // tag.
    EXPECT_EQ(keyed.trimmed(), QStringLiteral("Progversion=1.3\nTaal=DE")) << keyed.toStdString();
    const QString plain = sqlcipherShell(s.path(), QStringLiteral("SELECT count(*) FROM Algemeen;\n"), &ran);
    EXPECT_TRUE(plain.contains(QStringLiteral("is not a database"))) << plain.toStdString();
}

// A settings file written by an earlier run: SQLCipher 3 with its defaults.
TEST(SettingsStore, OpensAFileOfAnEarlierRun)
{
    qmtest::AppDataDir dir;
    // QFile::copy doesn't overwrite, so this depends on the fresh data folder having no settings
    // file yet.
    ASSERT_TRUE(QFile::copy(qmtest::testData(QStringLiteral("store/data/main-sqlcipher3.sqlite")),
                            DECLenFUNCT::DBfolderALG));
    // The copy takes over the permissions of its source, which may be read-only, while the
    // start-up has to write the new version into the file.
    QFile(DECLenFUNCT::DBfolderALG).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    DECLenFUNCT::sALGkey = QStringLiteral("fixture-key");
    const DECLenFUNCT::SettingsStart start = DECLenFUNCT::openSettingsStore();
    EXPECT_TRUE(start.opened);
    EXPECT_EQ(start.settings.value(QStringLiteral("Taal")), QStringLiteral("EN"));
    // start.settings holds the values as they were found, so it still says 1.2, while the file
    // read afterwards says 1.3.
    EXPECT_EQ(start.settings.value(QStringLiteral("Progversion")), QStringLiteral("1.2"));
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("OpenFolder")),
              QString::fromUtf8("/home/anna/Bank afschriften/2023 – “oud”"));
    // The version walk ran and the running version is stored.
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("Progversion")), QStringLiteral("1.3"));
    // The new version must replace the old row, not be added beside it.
    EXPECT_EQ(rowsOf(QStringLiteral("Progversion")), 1);
}

TEST(SettingsStore, ValuesRoundTripUnchanged)
{
    SettingsDir s;
    // The texts carry quotes, backslashes, non-ASCII characters and SQL that would empty the table
    // if it were pasted into a statement. A null value reads back as equal to an empty text.
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("OpenFolder"), QString::fromUtf8("/home/jan/Bankafschriften 2023/d'Hondt & “zoon”/é€")},
        {QStringLiteral("SaveFolder"), QStringLiteral("C:\\Users\\Jan\\My Documents\\")},
        {QStringLiteral("it's a tag; DROP TABLE Algemeen;--"), QStringLiteral("'); DELETE FROM Algemeen; --")},
        {QStringLiteral("WDETwidth"), QStringLiteral("1280")},
        {QStringLiteral("Empty"), QString()},
        {QStringLiteral("Long"), QString(10000, QLatin1Char('x'))},
    };
    // Everything is written before anything is read, so a value that damaged another tag's row
    // would show up in the second loop.
    for (const auto& [tag, value] : values)
        DECLenFUNCT::SetALGEMEEN(tag, value);
    for (const auto& [tag, value] : values)
        EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(tag), value) << tag.toStdString();
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("openfolder")), QString()) << "tags are case-sensitive";
    // A tag that was never written gives an empty text, the same as a tag stored with an empty
    // value.
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("NeverWritten")), QString());
}

TEST(SettingsStore, WritingTwiceLeavesOneRow)
{
    SettingsDir s;
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("Taal"), QStringLiteral("EN"));
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("Taal"), QStringLiteral("FR"));
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("Taal")), QStringLiteral("FR"));
    EXPECT_EQ(rowsOf(QStringLiteral("Taal")), 1);
}

TEST(SettingsStore, TwoRowsForOneTagReadAsUnset)
{
    SettingsDir s;
    {
        // The block closes this connection before the store opens the file again. It writes by
        // hand because SetALGEMEEN would not leave two rows for one tag.
        Database db(s.path(), Database::Mode::ReadWrite, DECLenFUNCT::sALGkey.toUtf8());
        db.exec(QStringLiteral("INSERT INTO Algemeen VALUES ('Taal', 'EN'), ('Taal', 'DE'), ('Null', NULL)"));
    }
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("Taal")), QString());
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("Null")), QString());
    // Writing replaces both rows by one, after which the tag can be read again.
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("Taal"), QStringLiteral("NL"));
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("Taal")), QStringLiteral("NL"));
}

// The delete and the insert stand or fall together.
TEST(SettingsStore, AFailedInsertKeepsTheOldValue)
{
    SettingsDir s;
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("SaveFolder"), QStringLiteral("/old"));
    {
        Database db(s.path(), Database::Mode::ReadWrite, DECLenFUNCT::sALGkey.toUtf8());
        // The trigger is part of the file, so it also acts on the connection SetALGEMEEN opens
        // later. It fires on the insert, when the old row has already been deleted, so the old
        // value survives only if that deletion is undone too.
        db.exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Algemeen WHEN NEW.Tag = 'SaveFolder'"
                           " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    // The refusal raises no exception here; the caller notices it only by reading the value back.
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("SaveFolder"), QStringLiteral("/new"));
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("SaveFolder")), QStringLiteral("/old"));
    EXPECT_EQ(rowsOf(QStringLiteral("SaveFolder")), 1);
}

TEST(SettingsStore, WrongKeyReadsNothingAndStartUpKeepsTheFileAside)
{
    SettingsDir s;
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("Taal"), QStringLiteral("EN"));
    // The bytes of the file are kept to compare with twice: after the failed write with the wrong
    // key, and after the start-up has moved the file aside.
    const QByteArray before = qmtest::readFile(s.path());
    DECLenFUNCT::sALGkey = QStringLiteral("another build's key");
    // A wrong key gives the same empty text as an unset tag, and the write in the next line fails
    // just as silently.
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("Taal")), QString());
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("Taal"), QStringLiteral("FR"));
    EXPECT_EQ(qmtest::readFile(s.path()), before);

    // The start-up keeps the unreadable file, untouched, beside a new one.
    const DECLenFUNCT::SettingsStart start = DECLenFUNCT::openSettingsStore();
    EXPECT_TRUE(start.created);
    EXPECT_TRUE(start.opened);
    EXPECT_TRUE(start.settings.isEmpty());
    EXPECT_EQ(start.setAside, s.path() + QStringLiteral(".unreadable"));
    // The old file must keep its exact contents, so that it can still be opened with its own key.
    EXPECT_EQ(qmtest::readFile(start.setAside), before);
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("Taal"), QStringLiteral("FR"));
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("Taal")), QStringLiteral("FR"));
    // The new file was made with the current key, so a second start-up can read it and has nothing
    // to set aside.
    EXPECT_TRUE(DECLenFUNCT::openSettingsStore().setAside.isEmpty());
    // The key is static and outlives this test, so the usual one is put back.
    DECLenFUNCT::sALGkey = QString::fromUtf8(kKey);
}

TEST(SettingsStore, MissingFileAfterStartUpIsSilent)
{
    SettingsDir s;
    // Removes the file behind the program's back. A later read gives an empty text and a later
    // write doesn't create the file again; that is left to openSettingsStore.
    ASSERT_TRUE(QFile::remove(s.path()));
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("Taal")), QString());
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("Taal"), QStringLiteral("EN"));
    EXPECT_FALSE(QFile::exists(s.path()));
}

TEST(SettingsStore, StartUpThatCannotCreateTheFile)
{
    qmtest::AppDataDir dir;
    qmtest::writeFile(dir.file(QStringLiteral("blocker")), "x");
    // The blocker is an ordinary file, so a path that uses it as a folder can't be created,
    // whatever rights the user has.
    DECLenFUNCT::DBfolderALG = dir.file(QStringLiteral("blocker/main.sqlite"));
    DECLenFUNCT::sALGkey = QString::fromUtf8(kKey);
    const DECLenFUNCT::SettingsStart start = DECLenFUNCT::openSettingsStore();
    EXPECT_FALSE(start.created);
    EXPECT_FALSE(start.opened);
    EXPECT_TRUE(start.error.startsWith(QStringLiteral("Fout met aanmaken database. Fout : ")))
        << start.error.toStdString();
    // The fixed opening of the message is 35 characters long, so a longer text means that the
    // actual cause follows it.
    EXPECT_GT(start.error.size(), 35);

    // An empty path must also end in "not created" and in empty reads, without an exception.
    DECLenFUNCT::DBfolderALG.clear();
    EXPECT_FALSE(DECLenFUNCT::openSettingsStore().created);
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("Taal")), QString());
}

TEST(SettingsStore, StartUpKeepsWhatIsThereAndAddsWhatIsMissing)
{
    qmtest::AppDataDir dir;
    DECLenFUNCT::sALGkey = QString::fromUtf8(kKey);
    {
        // Builds a store with Algemeen alone, so the start-up has to add the Swap table without
        // touching the three settings.
        Database db(DECLenFUNCT::DBfolderALG, Database::Mode::ReadWriteCreate, DECLenFUNCT::sALGkey.toUtf8());
        db.exec(QLatin1String(settings::kCreateAlgemeen));
        db.exec(
            QStringLiteral("INSERT INTO Algemeen VALUES ('Taal', 'FR'), ('Progversion', '1.3'), ('LASTEXPORT', '96')"));
    }
    const DECLenFUNCT::SettingsStart start = DECLenFUNCT::openSettingsStore();
    EXPECT_TRUE(start.opened);
    // The stored version already equals the running one, so no row is added and the count stays at
    // three.
    EXPECT_EQ(start.settings.size(), 3);
    EXPECT_EQ(start.settings.value(QStringLiteral("Taal")), QStringLiteral("FR"));
    EXPECT_EQ(start.settings.value(QStringLiteral("LASTEXPORT")), QStringLiteral("96"));
    Database db(DECLenFUNCT::DBfolderALG, Database::Mode::ReadOnly, DECLenFUNCT::sALGkey.toUtf8());
    EXPECT_EQ(db.tables(), (QStringList{QStringLiteral("Algemeen"), QStringLiteral("Swap")}));
}

TEST(VersionWalk, EndsForEveryStoredVersion)
{
    const QString running = QStringLiteral("1.3");
    // The expected lists hold the versions after the stored one up to the running one: from 1.1 to
    // 1.3 that is 1.2 and 1.3. A version that isn't a step of the chain gives an empty list, so
    // the walk can't go on looking for its end.
    const std::pair<const char*, QStringList> cases[] = {
        {"1.0", {"1.1", "1.2", "1.3"}},
        {"1.1", {"1.2", "1.3"}},
        {"1.2", {"1.3"}},
        {"1.3", {}},
        {"1.4", {}},  // written by a newer program
        {"0.9", {}},  // off the chain
        {"1.05", {}},
        {"abc", {}},
        {"", {}},
        {"1.2.1", {}},
    };
    for (const auto& [stored, steps] : cases)
        EXPECT_EQ(settings::versionSteps(QLatin1String(stored), running), steps) << stored;
    // A running version past the end of the chain: the walk stops at its last step.
    EXPECT_EQ(settings::versionSteps(QStringLiteral("1.1"), QStringLiteral("1.9")),
              (QStringList{QStringLiteral("1.2"), QStringLiteral("1.3")}));
}

TEST(VersionWalk, OffChainVersionIsReplacedAtStartUp)
{
    SettingsDir s;
    // The version 1.05 has no steps to walk, yet the start-up must still store the running version
    // in its place.
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("Progversion"), QStringLiteral("1.05"));
    DECLenFUNCT::openSettingsStore();
    EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("Progversion")), QStringLiteral("1.3"));
}

}  // namespace
