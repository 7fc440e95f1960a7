// SPDX-License-Identifier: GPL-3.0-or-later
// Whole statement databases copied, checked and put in place; the saved copies
// of the swap window with their codes.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "driver/DatabaseSwap.h"
#include "driver/SmallDisk.h"
#include "driver/ThreadQVD.h"
#include "platform/Database.h"
#include "platform/TempFiles.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "store/StatementSchema.h"
#include "support/AtYieldPoints.h"
#include "support/TestSupport.h"

using namespace qmtest;
using platform::Database;

namespace {

const QByteArray kKey("swap-test-key");

/// A statement database with the given Generiek facts and one transaction row.
void makeDatabase(const QString& path, const std::vector<std::pair<QString, QString>>& facts)
{
    CAMTMT940class c;
    c.fDatabase = path;
    c.CreateDatabase();
    Database db(path);
    for (const auto& [k, v] : facts)
        db.prepare(QStringLiteral("INSERT INTO Generiek (veld, info) VALUES (?, ?)")).bind(1, k).bind(2, v).run();
    db.exec(
        QStringLiteral("INSERT INTO Transactions (StmtIBAN, Amt, CdtDbtInd, BookgDt) "
                       "VALUES ('NL01TEST0123456789', 12.5, 'CRDT', '2023-01-02')"));
}

/// A database as versions before the six newest columns wrote it: 40 columns ending with FileName.
void makeOlderDatabase(const QString& path)
{
    QStringList columns;
    for (const char* name : schema::kTransactionColumns)
        columns << QLatin1String(name) + QStringLiteral(" TEXT");
    columns.remove(39, 6);  // InstdAmt .. PrtryAmtTp
    Database db(path, Database::Mode::ReadWriteCreate);
    db.exec(QString::fromLatin1(schema::kCreateTables[0]));
    db.exec(QStringLiteral("CREATE TABLE Transactions (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
    db.exec(QString::fromLatin1(schema::kCreateTables[2]));
    db.exec(QStringLiteral("INSERT INTO Generiek VALUES ('IBAN', 'NL99OUD')"));
}

/// A statement database whose table is a WITHOUT ROWID table with the same columns.
void makeWithoutRowid(const QString& path, const char* table)
{
    makeDatabase(path, {});
    Database db(path);
    const QStringList columns = db.columns(QLatin1String(table));
    db.exec(QStringLiteral("DROP TABLE ") + QLatin1String(table));
    db.exec(QStringLiteral("CREATE TABLE ") + QLatin1String(table) + QStringLiteral(" (") +
            columns.join(QStringLiteral(" TEXT, ")) + QStringLiteral(" TEXT, PRIMARY KEY (StmtIBAN)) WITHOUT ROWID"));
}

/// A WAL-mode database whose last rows are still in path-wal, as a copy taken
/// while a connection was open leaves it: SQLite reads 1 + walRows rows from the pair.
void makeWalDatabase(const QString& path, const QString& iban, int walRows)
{
    const QString source = path + QStringLiteral(".bron");
    makeDatabase(source, {{"IBAN", iban}});
    {
        // Copied while the connection is open, the rows stay in the WAL file.
        Database db(source);
        db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        db.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        for (int i = 0; i < walRows; ++i)
            db.prepare(QStringLiteral("INSERT INTO Transactions (StmtIBAN, Amt, CdtDbtInd, BookgDt) "
                                      "VALUES (?, 1, 'CRDT', '2024-01-02')"))
                .bind(1, iban)
                .run();
        ASSERT_TRUE(QFile::copy(source, path));
        ASSERT_TRUE(QFile::copy(source + "-wal", path + "-wal"));
    }
    dbswap::removeWithSidecars(source);
}

/// The rows of Transactions as SQLite itself reads them from path, or -1.
/// The -shm that reading makes is removed: the files are what a user brings.
std::int64_t sqliteRows(const QString& path)
{
    std::int64_t rows = -1;
    try {
        Database db(path, Database::Mode::ReadOnly);
        auto st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM Transactions"));
        if (st.step())
            rows = st.integer(0);
    } catch (const platform::SqlError&) {
    }
    QFile::remove(QFileInfo(path).canonicalFilePath() + "-shm");
    return rows;
}

/// A FIFO whose other end a child process opens for writing and closes at once,
/// so that a take-in that opens and reads it meets the end of the file instead
/// of waiting for ever. Going, it holds a reader open while it reaps the child,
/// which lets a child still waiting in its open go on.
class FifoWithWriter {
public:
    explicit FifoWithWriter(const QString& path) : path_(QFile::encodeName(path))
    {
        EXPECT_EQ(::mkfifo(path_.constData(), 0600), 0);
        child_ = ::fork();
        EXPECT_GE(child_, 0);
        if (child_ == 0) {
            const int fd = ::open(path_.constData(), O_WRONLY);
            if (fd >= 0)
                ::close(fd);
            ::_exit(0);
        }
    }
    ~FifoWithWriter()
    {
        if (child_ <= 0)
            return;
        const int reader = ::open(path_.constData(), O_RDONLY | O_NONBLOCK);
        int status = 0;
        ::waitpid(child_, &status, 0);
        if (reader >= 0)
            ::close(reader);
    }
    FifoWithWriter(const FifoWithWriter&) = delete;
    FifoWithWriter& operator=(const FifoWithWriter&) = delete;

private:
    QByteArray path_;
    pid_t child_ = -1;
};

void makeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

/// The journal mode that the file's header gives: 1 rollback journal, 2 WAL.
int headerJournalMode(const QString& path)
{
    const QByteArray header = readFile(path).left(20);
    return header.size() == 20 && header[18] == header[19] ? header[18] : -1;
}

/// The bytes that end a rollback journal's header and its pointer to a super-journal.
const QByteArray kJournalMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);

/// Beside path, a hot rollback journal that takes path back to the bytes
/// before, as a run killed in the middle of a transaction leaves it. With
/// superJournal it ends with that name, as the journal of a transaction over
/// several databases does: SQLite then deletes that file as it plays it back.
void writeHotJournal(const QString& path, const QByteArray& before, const QString& superJournal = QString())
{
    const quint32 sizeField = quint32(quint8(before[16]) << 8 | quint8(before[17]));
    const quint32 pageSize = sizeField == 1 ? 65536u : sizeField;
    const quint32 pages = quint32(before.size()) / pageSize;
    const quint32 nonce = 0x2a2a2a2a;
    QByteArray out;
    const auto be32 = [&out](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((v >> shift) & 0xff));
    };
    out += kJournalMagic;
    for (const quint32 field : {pages, nonce, pages, 512u, pageSize})
        be32(field);
    out.resize(512, '\0');
    for (quint32 p = 0; p < pages; ++p) {
        const QByteArray page = before.mid(qsizetype(p) * pageSize, pageSize);
        be32(p + 1);
        out += page;
        quint32 sum = nonce;
        for (qsizetype i = pageSize - 200; i > 0; i -= 200)
            sum += quint8(page[i]);
        be32(sum);
    }
    if (!superJournal.isEmpty()) {
        const QByteArray name = QFile::encodeName(superJournal);
        quint32 sum = 0;
        for (const char c : name)
            sum += quint8(c);
        be32(0x40000000u / pageSize + 1);  // the page of the lock byte
        out += name;
        be32(quint32(name.size()));
        be32(sum);
        out += kJournalMagic;
    }
    writeFile(path + "-journal", out);
}

/// A statement database whose last two rows a hot journal beside it takes
/// back: SQLite reads one row from the pair.
void makeHotJournalDatabase(const QString& path, const QString& iban, const QString& superJournal = QString())
{
    makeDatabase(path, {{"IBAN", iban}});
    const QByteArray before = readFile(path);
    {
        Database db(path);
        db.exec(
            QStringLiteral("INSERT INTO Transactions (StmtIBAN, Amt, CdtDbtInd, BookgDt) "
                           "VALUES ('NL01TEST0123456789', 1, 'DBIT', '2023-01-03'), "
                           "('NL01TEST0123456789', 2, 'DBIT', '2023-01-04')"));
    }
    writeHotJournal(path, before, superJournal);
}

/// The permission bits of the file a path leads to.
unsigned modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

/// The text of a link, or empty when path is none.
QByteArray linkText(const QString& path)
{
    char text[PATH_MAX];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    return n > 0 ? QByteArray(text, n) : QByteArray();
}

/// Sets the umask while it lives.
class Umask {
public:
    explicit Umask(mode_t mask) : before_(::umask(mask)) {}
    ~Umask() { ::umask(before_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t before_;
};

class SwapTest : public ::testing::Test {
protected:
    AppDataDir dir;
    QString data = CAMTMT940::dataDatabasePath();

    void SetUp() override
    {
        DECLenFUNCT::sALGkey = QString::fromLatin1(kKey);
        Database db(DECLenFUNCT::DBfolderALG, Database::Mode::ReadWriteCreate, kKey);
        db.exec(QStringLiteral("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"));
        db.exec(QStringLiteral("CREATE TABLE Swap (Code TEXT, IBAN TEXT, LastDT TEXT, Datum TEXT)"));
    }
    void TearDown() override
    {
        dbswap::beforeRename() = nullptr;
        dbswap::beforeOpening() = nullptr;
    }

    void addRows(const QStringList& codes)
    {
        Database db(DECLenFUNCT::DBfolderALG, Database::Mode::ReadWrite, kKey);
        for (const QString& code : codes)
            db.prepare(QStringLiteral("INSERT INTO Swap (Code, IBAN, LastDT, Datum) VALUES (?, 'x', '/', '2024-01-01')"))
                .bind(1, code)
                .run();
    }
    void addRow(const QString& code) { addRows({code}); }
    QString copyPath(const QString& code) const { return dir.file(code + QStringLiteral(".swap")); }
    QStringList codes() const
    {
        QStringList out;
        for (const auto& row : dbswap::savedCopies())
            out << row.code;
        return out;
    }
    /// Files in the folder besides the two databases and the saved copies: leftovers.
    QStringList strays() const
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("data.sqlite"));
        names.removeAll(QStringLiteral("main.sqlite"));
        return names.filter(QRegularExpression(QStringLiteral("^(?![A-Z0-9]+\\.swap$)")));
    }
};

TEST(SwapCode, PrefixKeepsFourLettersOrDigitsUpperCased)
{
    const struct {
        const char* name;
        const char* prefix;
    } cases[] = {
        {"Kas 2023", "KAS2"}, {"ab", "AB00"},        {"", "0000"},         {" &.'-_", "0000"},  {"abcdEFGH", "ABCD"},
        {"k-a_s.s", "KASS"},  {"../../etc", "ETC0"}, {"a/b\\c:d", "ABCD"}, {"Ölçü 12", "L120"}, {"'; DROP", "DROP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dbswap::codePrefix(QString::fromUtf8(c.name)), QLatin1String(c.prefix)) << c.name;
}

TEST_F(SwapTest, CodesAreUniqueAgainstTableAndFolder)
{
    EXPECT_EQ(dbswap::sUniekID(QStringLiteral("Kas 2023")), QStringLiteral("KAS201"));
    addRow(QStringLiteral("KAS201"));
    EXPECT_EQ(dbswap::sUniekID(QStringLiteral("kas2 other")), QStringLiteral("KAS202"));
    // A stray copy in the folder without a row is not overwritten.
    writeFile(dir.file(QStringLiteral("KAS202.swap")), "stray");
    EXPECT_EQ(dbswap::sUniekID(QStringLiteral("Kas 2023")), QStringLiteral("KAS203"));
    QStringList taken;
    for (int n = 1; n <= 99; ++n)
        taken << QStringLiteral("AB00") + QString::number(n).rightJustified(2, QLatin1Char('0'));
    addRows(taken);
    EXPECT_EQ(dbswap::sUniekID(QStringLiteral("ab")), QStringLiteral("AB00100"));
    EXPECT_EQ(dbswap::sUniekID(QString()), QStringLiteral("000001"));

    QFile::remove(DECLenFUNCT::DBfolderALG);
    EXPECT_EQ(dbswap::sUniekID(QStringLiteral("Kas")), QStringLiteral("NIL"));
}

TEST_F(SwapTest, AddSavesACheckedCopyAndThenItsRow)
{
    makeDatabase(data, {{"IBAN", "NL01TEST0123456789"}, {"StartDate", "2023-01-02"}, {"EndDate", "2023-12-29"}});
    writeFile(qmtest::markedFile(dir.path(), QStringLiteral("sqlite")), "half a copy of a killed run");
    const QString name = QStringLiteral("O'Brien 2023; DROP TABLE Swap");
    const dbswap::Outcome done = dbswap::addCopy(name);
    EXPECT_TRUE(done.done);
    EXPECT_TRUE(done.message.isEmpty());
    const auto rows = dbswap::savedCopies();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].code, QStringLiteral("OBRI01"));
    EXPECT_EQ(rows[0].name, name);
    EXPECT_EQ(rows[0].period, QStringLiteral("2023-01-02/2023-12-29"));
    EXPECT_EQ(rows[0].date, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(readFile(dir.file(QStringLiteral("OBRI01.swap"))), readFile(data));
    EXPECT_TRUE(strays().isEmpty()) << strays().join(QLatin1Char(' ')).toStdString();

    // Without facts the period is just the slash.
    QFile::remove(data);
    makeDatabase(data, {});
    ASSERT_TRUE(dbswap::addCopy(QStringLiteral("zonder")).done);
    EXPECT_EQ(dbswap::savedCopies().at(1).period, QStringLiteral("/"));
}

TEST_F(SwapTest, AddWithoutEitherDatabaseDoesNothing)
{
    EXPECT_FALSE(dbswap::addCopy(QStringLiteral("Kas")).done);
    EXPECT_TRUE(codes().isEmpty());
    makeDatabase(data, {});
    QFile::remove(DECLenFUNCT::DBfolderALG);
    const dbswap::Outcome none = dbswap::addCopy(QStringLiteral("Kas"));
    EXPECT_FALSE(none.done);
    EXPECT_TRUE(none.message.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.swap")}).isEmpty());
}

TEST_F(SwapTest, AFailedCheckWritesNoRow)
{
    // A working database that is no statement database is not saved.
    writeFile(data, "not a database at all");
    const dbswap::Outcome refused = dbswap::addCopy(QStringLiteral("Kas"));
    EXPECT_FALSE(refused.done);
    EXPECT_NE(refused.message.indexOf(QStringLiteral("geen SQLite-bestand")), -1) << refused.message;
    EXPECT_TRUE(codes().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.swap*")}).isEmpty());
}

TEST_F(SwapTest, ChoosePutsTheCopyInPlaceAndKeepsIt)
{
    makeDatabase(data, {{"IBAN", "NL01EERST"}});
    ASSERT_TRUE(dbswap::addCopy(QStringLiteral("eerste")).done);
    const QByteArray first = readFile(data);
    QFile::remove(data);
    makeDatabase(data, {{"IBAN", "NL02TWEEDE"}});
    ASSERT_NE(readFile(data), first);

    const dbswap::Outcome done = dbswap::chooseCopy(QStringLiteral("EERS01"));
    EXPECT_TRUE(done.done);
    EXPECT_EQ(readFile(data), first);
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN")), QStringLiteral("NL01EERST"));
    EXPECT_EQ(codes(), QStringList{QStringLiteral("EERS01")});
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("EERS01.swap"))));
    EXPECT_TRUE(strays().isEmpty());

    // With no working database at all the copy becomes it.
    QFile::remove(data);
    EXPECT_TRUE(dbswap::chooseCopy(QStringLiteral("EERS01")).done);
    EXPECT_EQ(readFile(data), first);
}

TEST_F(SwapTest, AMissingCopyIsSaidAndItsRowRemoved)
{
    makeDatabase(data, {});
    const QByteArray before = readFile(data);
    addRow(QStringLiteral("WEG001"));
    // A row of an earlier version whose code would leave the folder is never used as a path.
    addRow(QStringLiteral("../data"));
    writeFile(dir.file(QStringLiteral("../data.swap")), "outside");
    for (const char* code : {"WEG001", "../data"}) {
        const dbswap::Outcome gone = dbswap::chooseCopy(QLatin1String(code));
        EXPECT_FALSE(gone.done) << code;
        EXPECT_EQ(gone.message, QLatin1String(dbswap::kCopyGone)) << code;
    }
    EXPECT_TRUE(codes().isEmpty());
    EXPECT_EQ(readFile(data), before);
    QFile::remove(dir.file(QStringLiteral("../data.swap")));
}

TEST_F(SwapTest, DeleteRemovesFileAndRowTogether)
{
    makeDatabase(data, {});
    ASSERT_TRUE(dbswap::addCopy(QStringLiteral("een")).done);
    ASSERT_TRUE(dbswap::addCopy(QStringLiteral("twee")).done);
    EXPECT_TRUE(dbswap::deleteCopy(QStringLiteral("EEN001")).done);
    EXPECT_EQ(codes(), QStringList{QStringLiteral("TWEE01")});
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("EEN001.swap"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("TWEE01.swap"))));

    // A row whose file has gone is removed from the list without a word.
    QFile::remove(dir.file(QStringLiteral("TWEE01.swap")));
    const dbswap::Outcome done = dbswap::deleteCopy(QStringLiteral("TWEE01"));
    EXPECT_TRUE(done.done);
    EXPECT_TRUE(done.message.isEmpty());
    EXPECT_TRUE(codes().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(data));
}

TEST_F(SwapTest, FilesThatAreNoStatementDatabaseAreRefused)
{
    makeDatabase(data, {{"IBAN", "NL01BLIJFT"}});
    const QByteArray before = readFile(data);
    const QString candidate = dir.file(QStringLiteral("in/candidate.QMK"));
    QDir().mkpath(dir.file(QStringLiteral("in")));

    const struct {
        const char* name;
        std::function<void()> make;
        const char* problem;
    } cases[] = {
        {"text file", [&] { writeFile(candidate, "Dit is geen database.\r\n"); }, "is geen SQLite-bestand"},
        {"empty file", [&] { writeFile(candidate, ""); }, "is geen SQLite-bestand"},
        {"truncated copy", [&] { writeFile(candidate, before.left(before.size() / 2)); }, "is beschadigd"},
        {"no statement tables",
         [&] {
             Database db(candidate, Database::Mode::ReadWriteCreate);
             db.exec(QStringLiteral("CREATE TABLE Andere (a TEXT)"));
         },
         "mist de tabel Generiek"},
        {"a table short of columns",
         [&] {
             makeDatabase(candidate, {});
             Database db(candidate);
             db.exec(QStringLiteral("DROP TABLE Balansen"));
             db.exec(QStringLiteral("CREATE TABLE Balansen (StmtIBAN TEXT, Tp TEXT)"));
         },
         "mist de kolom Amt in de tabel Balansen"},
        {"settings database (encrypted)", [&] { QFile::copy(DECLenFUNCT::DBfolderALG, candidate); },
         "is geen SQLite-bestand"},
        // Every column there, but no rowid for the writers' order.
        {"Transactions without rowid", [&] { makeWithoutRowid(candidate, "Transactions"); },
         "heeft de tabel Transactions zonder rowid"},
        {"Balansen without rowid", [&] { makeWithoutRowid(candidate, "Balansen"); },
         "heeft de tabel Balansen zonder rowid"},
    };
    for (const auto& c : cases) {
        QFile::remove(candidate);
        c.make();
        const QString problem = dbswap::replaceWithCopy(candidate, data);
        EXPECT_TRUE(problem.startsWith(QLatin1String(c.problem))) << c.name << ": " << problem.toStdString();
        EXPECT_EQ(readFile(data), before) << c.name;
        EXPECT_TRUE(strays().isEmpty()) << c.name << ": " << strays().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(SwapTest, AnOlderDatabaseIsTakenAndUpgradedOnTheRefresh)
{
    makeDatabase(data, {});
    const QString older = dir.file(QStringLiteral("oud.QMK"));
    makeOlderDatabase(older);
    ASSERT_TRUE(dbswap::replaceWithCopy(older, data).isEmpty());
    EXPECT_EQ(readFile(data), readFile(older));
    EXPECT_FALSE(CAMTMT940::bBestaatKOLOM(QStringLiteral("Transactions"), QStringLiteral("InstdAmt")));
    CAMTMT940::UPDATEbankDB();
    Database db(data, Database::Mode::ReadOnly);
    const QStringList columns = db.columns(QStringLiteral("Transactions"));
    EXPECT_EQ(columns.size(), 46);
    EXPECT_EQ(columns.mid(39, 2), (QStringList{QStringLiteral("FileName"), QStringLiteral("InstdAmt")}));
}

// A database written in WAL mode comes in as a plain one: nothing but
// data.sqlite beside main.sqlite, also while it is read.
TEST_F(SwapTest, ACopyInWalModeIsTakenOutOfItBeforeItIsPutInPlace)
{
    makeDatabase(data, {{"IBAN", "NL01OUD"}});
    const QString candidate = dir.file(QStringLiteral("in/wal.QMK"));
    QDir().mkpath(dir.file(QStringLiteral("in")));
    makeDatabase(candidate, {{"IBAN", "NL02WAL"}});
    {
        Database db(candidate);
        db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        db.exec(QStringLiteral("INSERT INTO Generiek (veld, info) VALUES ('StartDate', '2024-01-01')"));
    }
    ASSERT_EQ(headerJournalMode(candidate), 2);

    ASSERT_EQ(dbswap::replaceWithCopy(candidate, data), QString());
    EXPECT_EQ(headerJournalMode(data), 1);
    EXPECT_TRUE(strays().isEmpty()) << strays().join(QLatin1Char(' ')).toStdString();
    {
        Database db(data, Database::Mode::ReadOnly);
        auto st = db.prepare(QStringLiteral("SELECT info FROM Generiek WHERE veld = 'StartDate'"));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), QStringLiteral("2024-01-01"));
        EXPECT_TRUE(strays().isEmpty()) << strays().join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN")), QStringLiteral("NL02WAL"));
}

// A WAL-mode file whose committed rows are still in its -wal beside it is taken
// in with every row, and the file itself is left as it was.
TEST_F(SwapTest, AWalFileBesideTheDatabaseIsTakenInWithItsRows)
{
    makeDatabase(data, {{"IBAN", "NL01OUD"}});
    QDir().mkpath(dir.file(QStringLiteral("in")));
    const QString candidate = dir.file(QStringLiteral("in/wal.QMK"));
    makeWalDatabase(candidate, QStringLiteral("NL02WAL"), 3);
    const QByteArray mainBefore = readFile(candidate), walBefore = readFile(candidate + "-wal");
    ASSERT_GT(walBefore.size(), 0);
    {
        // SQLite itself reads four rows from the pair.
        Database db(candidate, Database::Mode::ReadOnly);
        auto st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM Transactions"));
        ASSERT_TRUE(st.step());
        ASSERT_EQ(st.integer(0), 4);
    }
    // Reading made a -shm; the pair is what a user brings.
    QFile::remove(candidate + "-shm");

    ASSERT_EQ(dbswap::replaceWithCopy(candidate, data), QString());
    {
        Database db(data, Database::Mode::ReadOnly);
        auto st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM Transactions"));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.integer(0), 4);
    }
    EXPECT_EQ(headerJournalMode(data), 1);
    EXPECT_TRUE(strays().isEmpty()) << strays().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(readFile(candidate), mainBefore);
    EXPECT_EQ(readFile(candidate + "-wal"), walBefore);
}

// A link is taken in as SQLite reads it: the file it leads to, with the -wal
// beside that file; a -wal beside the link's own name is no part of it.
TEST_F(SwapTest, AFileReachedThroughLinksIsTakenInWithTheRowsSQLiteReads)
{
    makeDatabase(data, {{"IBAN", "NL01OUD"}});
    const QString real = dir.file(QStringLiteral("in/echt/echt.QMK"));
    const QString link = dir.file(QStringLiteral("in/links/link.QMK"));
    const QString chain = dir.file(QStringLiteral("in/links/keten.QMK"));

    const struct {
        const char* name;
        std::function<void()> make;
        QString chosen;
        std::int64_t rows;
    } cases[] = {
        {"link to a WAL database",
         [&] {
             makeWalDatabase(real, QStringLiteral("NL02WAL"), 3);
             makeLink(real, link);
         },
         link, 4},
        {"chain of two links, the first relative",
         [&] {
             makeWalDatabase(real, QStringLiteral("NL02WAL"), 3);
             makeLink(real, link);
             makeLink(QStringLiteral("link.QMK"), chain);
         },
         chain, 4},
        {"a -wal beside the link only",
         [&] {
             makeWalDatabase(real, QStringLiteral("NL02WAL"), 3);
             ASSERT_TRUE(QFile::rename(real + "-wal", link + "-wal"));
             makeLink(real, link);
         },
         link, 1},
        {"a stray -wal beside the link, the real one beside the file",
         [&] {
             makeWalDatabase(real, QStringLiteral("NL02WAL"), 3);
             makeWalDatabase(link, QStringLiteral("NL03ANDER"), 1);
             QFile::remove(link);
             makeLink(real, link);
         },
         link, 4},
        {"the -wal beside the file is itself a link",
         [&] {
             makeWalDatabase(real, QStringLiteral("NL02WAL"), 3);
             ASSERT_TRUE(QFile::rename(real + "-wal", link + ".wal"));
             makeLink(link + ".wal", real + "-wal");
             makeLink(real, link);
         },
         link, 4},
    };
    for (const auto& c : cases) {
        QDir(dir.file(QStringLiteral("in"))).removeRecursively();
        QDir().mkpath(QFileInfo(real).absolutePath());
        QDir().mkpath(QFileInfo(link).absolutePath());
        c.make();
        ASSERT_EQ(sqliteRows(c.chosen), c.rows) << c.name;
        QStringList users = QDir(dir.file(QStringLiteral("in/echt"))).entryList(QDir::Files);
        for (QString& name : users)
            name.prepend(dir.file(QStringLiteral("in/echt/")));
        for (const char* suffix : {"-wal", ".wal"})
            if (QFileInfo::exists(link + QLatin1String(suffix)))
                users << link + QLatin1String(suffix);
        std::vector<QByteArray> before;
        for (const QString& file : users)
            before.push_back(readFile(file));

        EXPECT_EQ(dbswap::replaceWithCopy(c.chosen, data), QString()) << c.name;
        EXPECT_EQ(sqliteRows(data), c.rows) << c.name;
        EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN")), QStringLiteral("NL02WAL")) << c.name;
        EXPECT_EQ(headerJournalMode(data), 1) << c.name;
        EXPECT_TRUE(strays().isEmpty()) << c.name << ": " << strays().join(QLatin1Char(' ')).toStdString();
        for (qsizetype i = 0; i < users.size(); ++i)
            EXPECT_EQ(readFile(users[i]), before[std::size_t(i)]) << c.name << ": " << users[i].toStdString();
    }
}

// What is no regular file is refused before a byte is read: a FIFO would hang
// the take-in and a device would be copied until the disk is full. A -wal or
// -journal that is no regular file makes SQLite itself fail or wait, so it is
// refused as well.
TEST_F(SwapTest, WhatIsNoRegularFileIsRefusedBeforeAnythingIsCopied)
{
    makeDatabase(data, {{"IBAN", "NL01BLIJFT"}});
    const QByteArray before = readFile(data);
    const QString in = dir.file(QStringLiteral("in"));
    const QString candidate = dir.file(QStringLiteral("in/kandidaat.QMK"));
    std::vector<std::unique_ptr<FifoWithWriter>> fifos;

    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"FIFO", [&] { fifos.push_back(std::make_unique<FifoWithWriter>(candidate)); }},
        {"link to a FIFO",
         [&] {
             fifos.push_back(std::make_unique<FifoWithWriter>(candidate + ".fifo"));
             makeLink(candidate + ".fifo", candidate);
         }},
        {"link to /dev/null", [&] { makeLink(QStringLiteral("/dev/null"), candidate); }},
        {"folder", [&] { QDir().mkpath(candidate); }},
        {"dangling link", [&] { makeLink(dir.file(QStringLiteral("in/weg.QMK")), candidate); }},
        {"a -wal that is a folder",
         [&] {
             makeWalDatabase(candidate, QStringLiteral("NL02WAL"), 1);
             QFile::remove(candidate + "-wal");
             QDir().mkpath(candidate + "-wal");
         }},
        {"a -journal that is a FIFO",
         [&] {
             makeDatabase(candidate, {});
             fifos.push_back(std::make_unique<FifoWithWriter>(candidate + "-journal"));
         }},
    };
    for (const auto& c : cases) {
        QDir(in).removeRecursively();
        QDir().mkpath(in);
        c.make();
        const QString problem = dbswap::replaceWithCopy(candidate, data);
        fifos.clear();
        EXPECT_NE(problem.indexOf(QLatin1String("geen gewoon bestand")), -1) << c.name << ": " << problem.toStdString();
        EXPECT_EQ(readFile(data), before) << c.name;
        EXPECT_TRUE(strays().isEmpty()) << c.name << ": " << strays().join(QLatin1Char(' ')).toStdString();
    }
}

// What killed "Toevoegen" runs left goes; the user's own files with names
// like a copy's stay; a copy being made at that moment stays.
TEST_F(SwapTest, LeftoverCopiesGoButACopyBeingMadeStays)
{
    const QString killed = qmtest::markedFile(dir.path(), QStringLiteral("sqlite"));
    const QStringList kept{"KAS201.swap",      "KAS201.swap.bak",         "kas201.swap.a1B2c3",
                           "KAS201.swap.a1B2", "KAS201.swap.a1B2c3",      "ABCD01.swap.backup",
                           "CODE.swap.ABCDEF", "CODE.swap.ABCDEF-journal"};
    for (const QString& path : {killed, killed + "-journal", killed + "-shm"})
        writeFile(path, "oud");
    for (const QString& name : kept)
        writeFile(dir.file(name), "oud");
    platform::removeLeftovers(dir.path());
    EXPECT_TRUE(qmtest::markedFiles(dir.path()).isEmpty());
    QStringList left = QDir(dir.path()).entryList({QStringLiteral("*.swap*")}, QDir::Files);
    left.sort();
    QStringList want = kept;
    want.sort();
    EXPECT_EQ(left, want);

    // The clean-up at every yield point of a copy in the making.
    makeDatabase(data, {});
    {
        Database db(data);
        db.exec(QStringLiteral("CREATE TABLE Big (b BLOB)"));
        db.exec(QStringLiteral("INSERT INTO Big VALUES (zeroblob(3000000))"));
    }
    int cleanUps = 0;
    {
        qmtest::AtYieldPoints atEach([&](platform::CancelToken&) {
            ++cleanUps;
            platform::removeLeftovers(dir.path());
        });
        const dbswap::Outcome done = dbswap::addCopy(QStringLiteral("groot"));
        EXPECT_TRUE(done.done) << done.message.toStdString();
    }
    EXPECT_GT(cleanUps, 2);
    EXPECT_EQ(readFile(dir.file(QStringLiteral("GROO01.swap"))), readFile(data));
}

TEST_F(SwapTest, ACrashBetweenCopyAndRenameLeavesTheOldDatabase)
{
    makeDatabase(data, {{"IBAN", "NL01OUD"}});
    const QByteArray before = readFile(data);
    const QString candidate = dir.file(QStringLiteral("nieuw.QMK"));
    makeDatabase(candidate, {{"IBAN", "NL02NIEUW"}});
    bool reached = false;
    dbswap::beforeRename() = [&] {
        reached = true;
        // The whole, checked copy lies beside the untouched working database.
        const QStringList copies = qmtest::markedFiles(dir.path());
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readFile(dir.file(copies[0])), readFile(candidate));
        EXPECT_EQ(readFile(data), before);
        throw std::runtime_error("simulated crash");
    };
    EXPECT_THROW(dbswap::replaceWithCopy(candidate, data), std::runtime_error);
    EXPECT_TRUE(reached);
    EXPECT_EQ(readFile(data), before);
}

TEST_F(SwapTest, WriteCopyIsWholeOrNothing)
{
    makeDatabase(data, {{"IBAN", "NL01"}});
    const QString target = dir.file(QStringLiteral("uit/export.QMK"));
    QDir().mkpath(dir.file(QStringLiteral("uit")));
    writeFile(target, "an older export");
    EXPECT_TRUE(dbswap::writeCopy(data, target).isEmpty());
    EXPECT_EQ(readFile(target), readFile(data));
    EXPECT_EQ(QDir(dir.file(QStringLiteral("uit"))).entryList(QDir::Files), QStringList{QStringLiteral("export.QMK")});

    // A folder that is not there: a reason, and no file anywhere.
    const QString nowhere = dir.file(QStringLiteral("geen/map/export.QMK"));
    EXPECT_FALSE(dbswap::writeCopy(data, nowhere).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(nowhere));

    // A crash before the rename keeps the earlier export.
    const QByteArray earlier = readFile(target);
    writeFile(data, earlier + "x");
    dbswap::beforeRename() = [] { throw std::runtime_error("simulated crash"); };
    EXPECT_THROW(dbswap::writeCopy(data, target), std::runtime_error);
    EXPECT_EQ(readFile(target), earlier);
    EXPECT_EQ(QDir(dir.file(QStringLiteral("uit"))).entryList(QDir::Files), QStringList{QStringLiteral("export.QMK")});
}

// A journal that ends with the name of a super-journal makes SQLite, as it
// plays the journal back, delete the file of that name: such a take-in is
// refused and every file stays. A journal without one is taken in with the
// rows SQLite reads.
TEST_F(SwapTest, AJournalThatNamesAnotherFileIsRefusedAndThatFileStays)
{
    makeDatabase(data, {{"IBAN", "NL01BLIJFT"}});
    ASSERT_TRUE(dbswap::addCopy(QStringLiteral("bewaard")).done);
    const QByteArray before = readFile(data);
    const QString candidate = dir.file(QStringLiteral("in/bank.QMK"));
    const QString document = dir.file(QStringLiteral("in/brief.txt"));
    QDir().mkpath(dir.file(QStringLiteral("in")));
    writeFile(document, "een document");

    const struct {
        const char* name;
        QString named;
    } cases[] = {
        {"a document", document},
        {"a saved database", dir.file(QStringLiteral("BEWA01.swap"))},
        {"the settings database", DECLenFUNCT::DBfolderALG},
    };
    for (const auto& c : cases) {
        const QByteArray named = readFile(c.named);
        makeHotJournalDatabase(candidate, QStringLiteral("NL02AANVAL"), c.named);
        const QString problem = dbswap::replaceWithCopy(candidate, data);
        EXPECT_EQ(problem, QStringLiteral("heeft ernaast bank.QMK-journal, dat naar een ander bestand verwijst"))
            << c.name;
        EXPECT_EQ(readFile(c.named), named) << c.name;
        EXPECT_EQ(readFile(data), before) << c.name;
        EXPECT_TRUE(strays().isEmpty()) << c.name << ": " << strays().join(QLatin1Char(' ')).toStdString();
        dbswap::removeWithSidecars(candidate);
    }
    EXPECT_EQ(codes(), QStringList{QStringLiteral("BEWA01")});

    // Without that name the journal takes its transaction back, in the copy only.
    makeHotJournalDatabase(candidate, QStringLiteral("NL02HEET"));
    const QByteArray main = readFile(candidate), journal = readFile(candidate + "-journal");
    const QString scratch = dir.file(QStringLiteral("proef/bank.QMK"));
    QDir().mkpath(dir.file(QStringLiteral("proef")));
    writeFile(scratch, main);
    writeFile(scratch + "-journal", journal);
    {
        // A read-only connection cannot play a journal back.
        Database db(scratch);
        auto st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM Transactions"));
        ASSERT_TRUE(st.step());
        ASSERT_EQ(st.integer(0), 1);
    }
    EXPECT_EQ(dbswap::replaceWithCopy(candidate, data), QString());
    EXPECT_EQ(sqliteRows(data), 1);
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN")), QStringLiteral("NL02HEET"));
    EXPECT_EQ(readFile(candidate), main);
    EXPECT_EQ(readFile(candidate + "-journal"), journal);
    EXPECT_TRUE(strays().isEmpty()) << strays().join(QLatin1Char(' ')).toStdString();
}

// The file that is copied is the one that was judged: swapped for a link or
// another file after that, it is refused; its folder swapped for a link, the
// held folder's file is copied.
TEST_F(SwapTest, TheTakeInCopiesTheFileItJudged)
{
    makeDatabase(data, {{"IBAN", "NL01BLIJFT"}});
    const QString in = dir.file(QStringLiteral("in"));
    const QString candidate = dir.file(QStringLiteral("in/kandidaat.QMK"));
    const QString elsewhere = dir.file(QStringLiteral("prive"));
    const QString secret = dir.file(QStringLiteral("prive/kandidaat.QMK"));
    QDir().mkpath(elsewhere);
    makeDatabase(secret, {{"IBAN", "NL66GEHEIM"}});
    const QByteArray secretBytes = readFile(secret);

    const struct {
        const char* name;
        std::function<void()> swap;
        const char* iban;  // the working database's afterwards
    } cases[] = {
        {"the file swapped for a link to another database",
         [&] {
             QFile::remove(candidate);
             makeLink(secret, candidate);
         },
         "NL01BLIJFT"},
        {"another database renamed over the file",
         [&] {
             writeFile(candidate + ".ander", secretBytes);
             ASSERT_EQ(::rename(QFile::encodeName(candidate + ".ander").constData(),
                                QFile::encodeName(candidate).constData()),
                       0);
         },
         "NL01BLIJFT"},
        {"its folder swapped for a link to a folder with a database of that name",
         [&] {
             ASSERT_TRUE(QDir().rename(in, in + ".weg"));
             makeLink(elsewhere, in);
         },
         "NL02GEKOZEN"},
    };
    for (const auto& c : cases) {
        QFile::remove(in);
        QDir(in).removeRecursively();
        QDir(in + ".weg").removeRecursively();
        QDir().mkpath(in);
        makeDatabase(candidate, {{"IBAN", "NL02GEKOZEN"}});
        dbswap::beforeOpening() = c.swap;
        const QString problem = dbswap::replaceWithCopy(candidate, data);
        if (QLatin1String(c.iban) == QLatin1String("NL01BLIJFT"))
            EXPECT_EQ(problem, QStringLiteral("is vervangen terwijl het werd gelezen")) << c.name;
        else
            EXPECT_EQ(problem, QString()) << c.name;
        EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN")), QLatin1String(c.iban)) << c.name;
        EXPECT_EQ(readFile(secret), secretBytes) << c.name;
        EXPECT_TRUE(strays().isEmpty()) << c.name << ": " << strays().join(QLatin1Char(' ')).toStdString();
    }
    QFile::remove(in);
}

// The journals beside an earlier export belong to the file that is replaced:
// the new file reads back as the working database, also when it is taken in again.
TEST_F(SwapTest, TheExportLeavesNoJournalOfTheFileItReplaces)
{
    makeDatabase(data, {{"IBAN", "NL01WERK"}});
    const QString folder = dir.file(QStringLiteral("uit"));
    const QString target = dir.file(QStringLiteral("uit/backup.QMK"));
    const QString otherWal = dir.file(QStringLiteral("elders/ander.QMK-wal"));
    QDir().mkpath(dir.file(QStringLiteral("elders")));

    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a -wal with rows of its own", [&] { makeWalDatabase(target, QStringLiteral("NL09OUD"), 3); }},
        {"a hot -journal", [&] { makeHotJournalDatabase(target, QStringLiteral("NL09OUD")); }},
        {"a -wal that is a link, and a -shm",
         [&] {
             makeWalDatabase(dir.file(QStringLiteral("elders/ander.QMK")), QStringLiteral("NL09OUD"), 3);
             makeDatabase(target, {{"IBAN", "NL09OUD"}});
             makeLink(otherWal, target + "-wal");
             writeFile(target + "-shm", QByteArray(32768, '\0'));
         }},
    };
    for (const auto& c : cases) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        c.make();
        const QByteArray other = readFile(otherWal);
        ASSERT_EQ(dbswap::writeCopy(data, target), QString()) << c.name;
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("backup.QMK")})
            << c.name;
        EXPECT_EQ(readFile(target), readFile(data)) << c.name;
        EXPECT_EQ(sqliteRows(target), 1) << c.name;
        EXPECT_EQ(readFile(otherWal), other) << c.name;

        ASSERT_EQ(dbswap::replaceWithCopy(target, data), QString()) << c.name;
        EXPECT_EQ(sqliteRows(data), 1) << c.name;
        EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN")), QStringLiteral("NL01WERK")) << c.name;
    }
}

// A journal of another user's beside the target, which the user may not
// remove (a sticky shared folder), fails the export: the earlier file stays.
TEST_F(SwapTest, AJournalThatCannotBeRemovedFailsTheExport)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two users";
    makeDatabase(data, {{"IBAN", "NL01WERK"}});
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0644), 0);
    const QString shared = dir.file(QStringLiteral("gedeeld"));
    QDir().mkpath(shared);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString target = QDir(shared).filePath(QStringLiteral("backup.QMK"));
    writeFile(target + "-wal", "frames of another user's");

    // The user is nobody here; the journal's owner is the other user.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const QString problem = dbswap::writeCopy(data, target);
        const bool said = problem == QStringLiteral(
                                         "kan niet worden geschreven: backup.QMK-wal kan niet worden "
                                         "verwijderd: geen toestemming");
        ::_exit(said && !QFileInfo::exists(target) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFile(target + "-wal"), QByteArray("frames of another user's"));
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("backup.QMK-wal")});
}

// A full disk is said in the program's words, by the take-in and by the export.
TEST_F(SwapTest, AFullDiskIsSaidAsSuch)
{
    const QString small = dir.file(QStringLiteral("klein"));
    QDir().mkpath(small);
    const qmtest::SmallDisk disk(small, "256k");
    if (!disk.mounted())
        GTEST_SKIP() << "no small disk to fill";
    const QString big = dir.file(QStringLiteral("groot.QMK"));
    makeDatabase(big, {});
    {
        Database db(big);
        db.exec(QStringLiteral("CREATE TABLE Big (b BLOB)"));
        db.exec(QStringLiteral("INSERT INTO Big VALUES (zeroblob(1000000))"));
    }
    const QString target = QDir(small).filePath(QStringLiteral("doel.QMK"));
    writeFile(target, "earlier");
    for (const auto& [name, problem] : {std::pair{"take-in", dbswap::replaceWithCopy(big, target)},
                                        std::pair{"export", dbswap::writeCopy(big, target)}}) {
        EXPECT_EQ(problem, QStringLiteral("kan niet worden geschreven: de schijf is vol")) << name;
        EXPECT_EQ(readFile(target), QByteArray("earlier")) << name;
        EXPECT_EQ(QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("doel.QMK")})
            << name;
    }
}

void importStatements()
{
    CAMTMT940::sBANKactie = QStringLiteral("READ");
    CAMTMT940::sBANKtype = QString();
    CAMTMT940::fBankFiles = {testData(QStringLiteral("import/data/mt940/ing_statements.sta"))};
    CAMTMT940::iBANKfileCurrent = 1;
    CAMTMT940::iBANKfileCount = 1;
    driver::Worker worker;
    worker.ThreadQVD_Run();
}

// An import, a take-in and a chosen saved database replace data.sqlite as
// every writer replaces a file: its permissions stay, a link stays a link and
// the file it leads to gets the new content, and no other user can read the
// new content at any moment while it is made.
TEST_F(SwapTest, TheWorkingDatabaseKeepsItsPermissionsAndItsLink)
{
    const Umask umask(022);
    const QString elsewhere = dir.file(QStringLiteral("kluis"));
    const QString real = dir.file(QStringLiteral("kluis/bank.sqlite"));
    const QString candidate = dir.file(QStringLiteral("nieuw.QMK"));
    QDir().mkpath(elsewhere);
    makeDatabase(candidate, {{"IBAN", "NL02NIEUW"}});
    makeDatabase(data, {{"IBAN", "NL02NIEUW"}});
    ASSERT_TRUE(dbswap::addCopy(QStringLiteral("nieuw")).done);

    const struct {
        const char* name;
        std::function<void()> replace;
    } ways[] = {
        {"an import", [] { importStatements(); }},
        {"a take-in", [&] { EXPECT_EQ(dbswap::replaceWithCopy(candidate, data), QString()); }},
        {"a saved database chosen", [] { EXPECT_TRUE(dbswap::chooseCopy(QStringLiteral("NIEU01")).done); }},
    };
    for (const auto& way : ways)
        for (const bool linked : {false, true}) {
            SCOPED_TRACE(std::string(way.name) + (linked ? ", data.sqlite a link" : ""));
            QFile::remove(data);
            QFile::remove(real);
            const QString file = linked ? real : data;
            makeDatabase(file, {{"IBAN", "NL01OUD"}});
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
            if (linked)
                makeLink(QStringLiteral("kluis/bank.sqlite"), data);
            QStringList readable;
            {
                qmtest::AtYieldPoints atEach([&](platform::CancelToken&) {
                    for (const QString& folder : {dir.path(), elsewhere})
                        for (const QString& name : qmtest::markedFiles(folder))
                            if ((modeOf(QDir(folder).filePath(name)) & 077) != 0)
                                readable << name;
                });
                way.replace();
            }
            readable.removeDuplicates();
            EXPECT_TRUE(readable.isEmpty()) << readable.join(QLatin1Char(' ')).toStdString();
            EXPECT_NE(CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN")), QStringLiteral("NL01OUD"));
            EXPECT_EQ(modeOf(file), 0600u);
            EXPECT_EQ(linkText(data), linked ? QByteArray("kluis/bank.sqlite") : QByteArray());
            EXPECT_TRUE(qmtest::markedFiles(dir.path()).isEmpty());
            EXPECT_TRUE(qmtest::markedFiles(elsewhere).isEmpty());
        }
    // A saved copy of a database only its owner may read is no more readable.
    ASSERT_TRUE(dbswap::addCopy(QStringLiteral("prive")).done);
    EXPECT_EQ(modeOf(dbswap::copyFile(QStringLiteral("PRIV01"))), 0600u);
}

// A save killed at any point leaves no saved database that the list does not
// show: before its row there is no copy, after it the row whose copy has not
// come is said and dropped. A copy that cannot be put in place takes its row away.
TEST_F(SwapTest, AKilledSaveLeavesNoCopyWithoutItsRow)
{
    makeDatabase(data, {{"IBAN", "NL01"}});
    {
        Database db(data);
        db.exec(QStringLiteral("CREATE TABLE Big (b BLOB)"));
        db.exec(QStringLiteral("INSERT INTO Big VALUES (zeroblob(3000000))"));
    }
    int yieldPoints = 0;
    {
        qmtest::AtYieldPoints count([&](platform::CancelToken&) { ++yieldPoints; });
        ASSERT_TRUE(dbswap::addCopy(QStringLiteral("kas")).done);
    }
    ASSERT_TRUE(dbswap::deleteCopy(QStringLiteral("KAS001")).done);
    ASSERT_GT(yieldPoints, 2);

    const platform::PlacingCalls system = platform::placingCalls();
    const auto unlisted = [&] {
        QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.swap")}, QDir::Files);
        for (const QString& code : codes())
            files.removeAll(code + QStringLiteral(".swap"));
        return files;
    };
    // Every yield point, then before the rename, then just after it.
    for (int kill = 1; kill <= yieldPoints + 2; ++kill) {
        SCOPED_TRACE("kill point " + std::to_string(kill));
        qmtest::runKilled([&] {
            int reached = 0;
            qmtest::AtYieldPoints atEach([&](platform::CancelToken&) {
                if (++reached == kill)
                    ::raise(SIGKILL);
            });
            if (kill == yieldPoints + 1)
                dbswap::beforeRename() = [] { ::raise(SIGKILL); };
            platform::placingCalls().rename = [system](int a, const char* f, int b, const char* t, unsigned flags) {
                const int r = system.rename(a, f, b, t, flags);
                ::raise(SIGKILL);
                return r;
            };
            dbswap::addCopy(QStringLiteral("kas"));
        });
        EXPECT_TRUE(unlisted().isEmpty()) << unlisted().join(QLatin1Char(' ')).toStdString();
        platform::removeLeftovers(dir.path());
        EXPECT_TRUE(strays().isEmpty()) << strays().join(QLatin1Char(' ')).toStdString();
        for (const QString& code : codes()) {
            if (QFileInfo::exists(copyPath(code)))
                EXPECT_EQ(readFile(copyPath(code)), readFile(data));
            else
                EXPECT_EQ(dbswap::chooseCopy(code).message, QLatin1String(dbswap::kCopyGone));
            dbswap::deleteCopy(code);
        }
        EXPECT_TRUE(codes().isEmpty());
    }

    platform::placingCalls().rename = [](int, const char*, int, const char*, unsigned) {
        errno = EIO;
        return -1;
    };
    const dbswap::Outcome failed = dbswap::addCopy(QStringLiteral("kas"));
    platform::placingCalls() = system;
    EXPECT_FALSE(failed.done);
    EXPECT_TRUE(failed.message.startsWith(
        QStringLiteral("De database kan niet worden opgeslagen: het bestand kan niet op zijn plaats worden gezet: ")))
        << failed.message;
    EXPECT_TRUE(codes().isEmpty());
    EXPECT_TRUE(strays().isEmpty()) << strays().join(QLatin1Char(' ')).toStdString();
}

}  // namespace
