// SPDX-License-Identifier: GPL-3.0-or-later
// The record of the imported statements: the rows each holds by rowid, the
// writers' order, a database without the record or with one that does not fit
// its tables or cannot be read, and the balance lookup of one recorded
// statement next to the lookup by account and number.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include <QFile>

#include <sqlcipher/sqlite3.h>

#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/BalanceLookup.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/StatementRecord.h"
#include "store/StatementRows.h"
#include "store/UnreadableRecords.h"
#include "support/TestSupport.h"

using platform::Database;

namespace {

struct Entry {
    const char* bookgDt;
    double amt;
    const char* sign;
};
struct Stmt {
    const char* iban;
    const char* seqNb;
    double opening;
    const char* openedOn;
    std::vector<Entry> entries;
};

// The statements as a reader inserts them: each begun, its opening balance, then its entries.
void insertStatements(Database& db, const std::vector<Stmt>& stmts)
{
    StatementInserter ins(db);
    for (const Stmt& s : stmts) {
        ins.beginStatement();
        BalanceRow b;
        b[bal::StmtIBAN] = QString::fromLatin1(s.iban);
        b[bal::StmtElctrncSeqNb] = QString::fromLatin1(s.seqNb);
        b[bal::Tp] = QStringLiteral("PRCD");
        b[bal::Amt] = s.opening;
        b[bal::CdtDbtInd] = QStringLiteral("CRDT");
        b[bal::Dt] = QString::fromLatin1(s.openedOn);
        ins.insert(b);
        for (const Entry& e : s.entries) {
            TransactionRow t;
            t[tx::StmtIBAN] = QString::fromLatin1(s.iban);
            t[tx::StmtElctrncSeqNb] = QString::fromLatin1(s.seqNb);
            t[tx::BookgDt] = QString::fromLatin1(e.bookgDt);
            t[tx::Amt] = e.amt;
            t[tx::CdtDbtInd] = QString::fromLatin1(e.sign);
            t[tx::Details] = QStringLiteral("false");
            ins.insert(t);
        }
    }
}

// Two accounts; NL01 numbers every statement 1, and one of them has no entries.
const std::vector<Stmt> kStatements = {
    {"NL02", "5", 70, "2024-01-01", {{"2024-01-02", 5, "DBIT"}}},
    {"NL01", "1", 100, "2024-02-01", {{"2024-02-02", 10, "CRDT"}, {"2024-02-03", 4, "DBIT"}}},
    {"NL01", "1", 300, "2024-01-01", {{"2024-01-02", 1, "DBIT"}}},
    {"NL01", "1", 106, "2024-02-03", {}},
    // An entry booked before its statement's opening date still follows the opening.
    {"NL01", "1", 106, "2024-02-05", {{"2024-02-04", 6, "CRDT"}, {"2024-02-06", 2, "DBIT"}}},
};

// A copy of a database under name in the test's folder, made anew; empty when it fails.
QString freshCopy(const qmtest::AppDataDir& dir, const QString& from, const char* name)
{
    const QString path = dir.file(QLatin1String(name));
    QFile::remove(path);
    return QFile::copy(from, path) ? path : QString();
}

class StatementRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        CAMTMT940class c;
        c.fDatabase = CAMTMT940::dataDatabasePath();
        c.CreateDatabase();
        ASSERT_TRUE(c.sCreateError.isEmpty());
        db.emplace(CAMTMT940::dataDatabasePath());
    }
    qmtest::AppDataDir dir;
    std::optional<Database> db;
};

TEST_F(StatementRecord, EachStatementHoldsItsOwnRowsInTheWritersOrder)
{
    insertStatements(*db, kStatements);
    std::vector<statements::Range> inFile;
    ASSERT_TRUE(statements::inFileOrder(*db, inFile));
    ASSERT_EQ(inFile.size(), kStatements.size());
    const std::int64_t firstTransactions[] = {1, 2, 4, 5, 5}, firstBalances[] = {1, 2, 3, 4, 5};
    for (std::size_t k = 0; k < inFile.size(); ++k) {
        EXPECT_EQ(inFile[k].firstTransaction, firstTransactions[k]) << k;
        EXPECT_EQ(inFile[k].firstBalance, firstBalances[k]) << k;
        EXPECT_EQ(inFile[k].endTransaction - inFile[k].firstTransaction,
                  static_cast<std::int64_t>(kStatements[k].entries.size()))
            << k;
        EXPECT_EQ(inFile[k].endBalance, inFile[k].firstBalance + 1) << k;
    }

    // By account, then by the first booking; the statement without entries is left out.
    std::vector<statements::Range> ordered;
    ASSERT_TRUE(statements::inExportOrder(*db, ordered));
    std::vector<std::int64_t> numbers;
    for (const statements::Range& r : ordered)
        numbers.push_back(r.nr);
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{3, 2, 5, 1}));

    // The bank's opening on the statement's first day, moved by its own rows only.
    CAMTMT940class converter;
    const balances::ConnectionScope scope(*db);
    const struct {
        std::size_t at;
        const char* date;
        double balance;
    } lookups[] = {
        {0, "2024-01-02", 300}, {1, "2024-02-02", 100}, {1, "2024-02-04", 106},
        {2, "2024-02-04", 106}, {2, "2024-02-06", 112}, {3, "2024-01-03", 65},
    };
    for (const auto& l : lookups) {
        const statements::Range& r = ordered[l.at];
        EXPECT_DOUBLE_EQ(converter.statementSaldo(&r, r.iban, r.seqNb, QLatin1String(l.date)), l.balance)
            << r.nr << " " << l.date;
    }
}

TEST_F(StatementRecord, ADatabaseWithoutTheRecordKeepsTheGroupingByNumber)
{
    std::vector<statements::Range> ranges;
    EXPECT_FALSE(statements::inFileOrder(*db, ranges));  // no table
    // A row that came in before the first recorded statement: the record does not cover it.
    db->exec(QStringLiteral("INSERT INTO Transactions (StmtIBAN, Amt) VALUES ('NL09', 1)"));
    insertStatements(*db, kStatements);
    EXPECT_FALSE(statements::inFileOrder(*db, ranges));
    EXPECT_FALSE(statements::inExportOrder(*db, ranges));
    EXPECT_TRUE(ranges.empty());

    // Without a statement the lookup is the one by account and number: every NL01 statement numbered 1 at once.
    CAMTMT940class converter;
    EXPECT_DOUBLE_EQ(converter.statementSaldo(nullptr, QStringLiteral("NL01"), QStringLiteral("1"),
                                              QStringLiteral("2024-01-01")),
                     converter.dGetSaldo(QStringLiteral("NL01"), QStringLiteral("1"), QStringLiteral("2024-01-01")));
}

// kStatements stores Transactions 1-6 and Balansen 1-5; the record's first rows
// are 1, 2, 4, 5, 5 and 1-5.
TEST_F(StatementRecord, ARecordCountsOnlyWhenItFitsItsTables)
{
    insertStatements(*db, kStatements);
    const struct {
        const char* name;
        const char* sql;
        std::size_t statements;  // 0: no record
    } cases[] = {
        {"the last statement's first row moved to 2", "UPDATE qmStatements SET FirstTransaction = 2 WHERE Nr = 5", 0},
        {"the last statement's first row moved to 1", "UPDATE qmStatements SET FirstTransaction = 1 WHERE Nr = 5", 0},
        {"an extra row with the next number, -5 and 3", "INSERT INTO qmStatements VALUES (6, -5, 3)", 0},
        {"an extra row numbered -5", "INSERT INTO qmStatements VALUES (-5, 1, 1)", 0},
        {"a gap in the numbers", "UPDATE qmStatements SET Nr = 7 WHERE Nr = 5", 0},
        {"numbers out of file order",
         "UPDATE qmStatements SET Nr = -2 WHERE Nr = 2; UPDATE qmStatements SET Nr = 2 WHERE Nr = 3;"
         " UPDATE qmStatements SET Nr = 3 WHERE Nr = -2",
         0},
        {"first transactions that fall", "UPDATE qmStatements SET FirstTransaction = 3 WHERE Nr = 4", 0},
        {"first balances that fall", "UPDATE qmStatements SET FirstBalance = 2 WHERE Nr = 4", 0},
        {"a first transaction past the table's end", "UPDATE qmStatements SET FirstTransaction = 8 WHERE Nr = 5", 0},
        {"a first balance past the table's end", "UPDATE qmStatements SET FirstBalance = 7 WHERE Nr = 5", 0},
        {"a text value", "UPDATE qmStatements SET FirstBalance = 'x' WHERE Nr = 2", 0},
        {"a fraction", "UPDATE qmStatements SET FirstTransaction = 2.5 WHERE Nr = 2", 0},
        {"an empty value", "UPDATE qmStatements SET FirstBalance = NULL WHERE Nr = 3", 0},
        {"a table with other columns",
         "DROP TABLE qmStatements; CREATE TABLE qmStatements (Id INTEGER PRIMARY KEY, First INTEGER);"
         " INSERT INTO qmStatements VALUES (1, 1)",
         0},
        {"a table with an extra column", "ALTER TABLE qmStatements ADD COLUMN Note TEXT", 0},
        {"an empty table", "DELETE FROM qmStatements", 0},
        {"a row of Transactions with rowid 0", "INSERT INTO Transactions (rowid, StmtIBAN, Amt) VALUES (0, 'NL01', 1)",
         0},
        {"a row of Transactions with a negative rowid",
         "INSERT INTO Transactions (rowid, StmtIBAN, Amt) VALUES (-3, 'NL01', 1)", 0},
        {"a row of Balansen with a negative rowid",
         "INSERT INTO Balansen (rowid, StmtIBAN, Amt) VALUES (-3, 'NL01', 1)", 0},
        // No rowid follows it to end the last statement with.
        {"a row of Transactions with the largest rowid",
         "INSERT INTO Transactions (rowid, StmtIBAN, Amt) VALUES (9223372036854775807, 'NL01', 1)", 0},
        // Sound: a statement without rows begins where the next row would go.
        {"a last statement without rows", "INSERT INTO qmStatements VALUES (6, 7, 6)", 6},
        {"the last rows deleted", "DELETE FROM Transactions WHERE rowid >= 5; DELETE FROM Balansen WHERE rowid = 5", 5},
        {"a row deleted in between", "DELETE FROM Transactions WHERE rowid = 3", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Transaction undo(*db);  // rolled back: every case starts from the sound record
        db->exec(QString::fromLatin1(c.sql));
        std::vector<statements::Range> ranges;
        EXPECT_EQ(statements::inFileOrder(*db, ranges), c.statements > 0);
        EXPECT_EQ(ranges.size(), c.statements);
        if (ranges.size() != c.statements || ranges.empty())
            continue;
        // The statements follow one another and end past each table's last row.
        auto last = db->prepare(
            QStringLiteral("SELECT (SELECT IFNULL(MAX(rowid), 0) + 1 FROM Transactions),"
                           " (SELECT IFNULL(MAX(rowid), 0) + 1 FROM Balansen)"));
        ASSERT_TRUE(last.step());
        EXPECT_EQ(ranges.front().firstTransaction, 1);
        EXPECT_EQ(ranges.front().firstBalance, 1);
        for (std::size_t k = 0; k + 1 < ranges.size(); ++k) {
            EXPECT_EQ(ranges[k].endTransaction, ranges[k + 1].firstTransaction) << k;
            EXPECT_EQ(ranges[k].endBalance, ranges[k + 1].firstBalance) << k;
        }
        EXPECT_EQ(ranges.back().endTransaction, last.integer(0));
        EXPECT_EQ(ranges.back().endBalance, last.integer(1));
    }
}

// Records that no read of this SQLite gets through, as a file made with another may bring them.
struct Unreadable {
    const char* name;
    const char* sql;
};
const Unreadable kUnreadable[] = {
    {"a virtual table of a module this SQLite lacks", qmtest::kRecordOfAMissingModule},
    {"an R*Tree without its nodes", qmtest::kRecordWithoutItsNodes},
    {"a view over a missing table",
     "DROP TABLE qmStatements; CREATE VIEW qmStatements AS SELECT Nr, FirstTransaction, FirstBalance FROM gone"},
};

TEST_F(StatementRecord, ARecordThatCannotBeReadCountsAsNone)
{
    insertStatements(*db, kStatements);
    const QString sound = dir.file(QStringLiteral("sound.sqlite"));
    ASSERT_TRUE(QFile::copy(CAMTMT940::dataDatabasePath(), sound));
    for (const Unreadable& c : kUnreadable) {
        SCOPED_TRACE(c.name);
        const QString path = freshCopy(dir, sound, "damaged.sqlite");
        ASSERT_FALSE(path.isEmpty());
        Database damaging(path);
        damaging.exec(QString::fromLatin1(c.sql));
        // The connection that made the table has it at hand; a new one makes it from the file's SQL.
        Database fresh(path);
        for (const auto& [who, reader] :
             {std::pair{"the damaging connection", &damaging}, {"a new connection", &fresh}}) {
            SCOPED_TRACE(who);
            std::vector<statements::Range> ranges(1);
            bool recorded = true;
            EXPECT_NO_THROW(recorded = statements::inFileOrder(*reader, ranges));
            EXPECT_FALSE(recorded);
            EXPECT_TRUE(ranges.empty());
            EXPECT_NO_THROW(recorded = statements::inExportOrder(*reader, ranges));
            EXPECT_FALSE(recorded);
        }
    }
}

// What the record cannot answer for passes on: a cancel stays a cancel, and the
// statements' own tables fail as before.
TEST_F(StatementRecord, ACancelAndTheErrorsOfTheOtherTablesPassThrough)
{
    insertStatements(*db, kStatements);
    // Statements without rows after the last, each beginning where the next row would go: a sound record
    // long enough that its read takes SQLite past a stop check.
    const char* longRecord =
        "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 5000)"
        " INSERT INTO qmStatements (FirstTransaction, FirstBalance) SELECT 7, 6 FROM n";
    const struct {
        const char* name;
        const char* sql;
        bool cancelled;        // the run's token is requested
        bool stopInTheRecord;  // the stop check ends the record's read
        int code;              // of the error that comes out
    } cases[] = {
        {"an interrupt while the record is read", longRecord, false, true, SQLITE_INTERRUPT},
        {"the run cancelled while an unreadable record is read", kUnreadable[1].sql, true, false, SQLITE_ERROR},
        {"Transactions unreadable", "DROP TABLE Transactions; CREATE VIEW Transactions AS SELECT * FROM gone", false,
         false, SQLITE_ERROR},
        {"Balansen unreadable", "DROP TABLE Balansen; CREATE VIEW Balansen AS SELECT * FROM gone", false, false,
         SQLITE_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Transaction undo(*db);
        db->exec(QString::fromLatin1(c.sql));
        platform::CancelToken token;
        if (c.cancelled)
            token.request();
        const platform::CancelScope scope(&token);
        sqlite3* handle = db->handle();
        if (c.stopInTheRecord)
            db->setStopCheck([handle] {
                for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s))
                    if (sqlite3_stmt_busy(s) && QByteArray(sqlite3_sql(s)).contains("qmStatements"))
                        return true;
                return false;
            });
        std::vector<statements::Range> ranges;
        try {
            statements::inFileOrder(*db, ranges);
            ADD_FAILURE() << "no error came out";
        } catch (const platform::SqlError& e) {
            EXPECT_EQ(e.code(), c.code) << e.message().toStdString();
        }
        db->setStopCheck(nullptr);
    }
}

// The read ends as it returns or throws: the reading connection keeps no lock,
// so another connection writes right after it.
TEST_F(StatementRecord, TheReadKeepsNoLock)
{
    insertStatements(*db, kStatements);
    const QString sound = dir.file(QStringLiteral("sound.sqlite"));
    ASSERT_TRUE(QFile::copy(CAMTMT940::dataDatabasePath(), sound));
    const struct {
        const char* name;
        const char* sql;
        bool recorded;
        bool throws;
    } cases[] = {
        {"a record that fits", "", true, false},
        {"a record that cannot be read", kUnreadable[2].sql, false, false},
        {"Transactions unreadable", "DROP TABLE Transactions; CREATE VIEW Transactions AS SELECT * FROM gone", false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = freshCopy(dir, sound, "read.sqlite");
        ASSERT_FALSE(path.isEmpty());
        Database writer(path);
        if (*c.sql)
            writer.exec(QString::fromLatin1(c.sql));
        Database reader(path, Database::Mode::ReadOnly);
        std::vector<statements::Range> ranges;
        bool recorded = false;
        if (c.throws)
            EXPECT_THROW(statements::inFileOrder(reader, ranges), platform::SqlError);
        else
            EXPECT_NO_THROW(recorded = statements::inFileOrder(reader, ranges));
        EXPECT_EQ(recorded, c.recorded);
        EXPECT_NE(sqlite3_get_autocommit(reader.handle()), 0);
        EXPECT_NO_THROW(writer.exec(QStringLiteral("CREATE TABLE Probe (a); DROP TABLE Probe")));
    }
}

TEST(StatementRange, TheFilterIsNarrowedToOneStatement)
{
    const struct {
        const char* where;
        const char* rowid;
        const char* narrowed;
    } cases[] = {
        {"", "rowid", " WHERE rowid >= ?1 AND rowid < ?2"},
        {" WHERE StmtIBAN IN ('A') OR 1", "T.rowid",
         " WHERE T.rowid >= ?1 AND T.rowid < ?2 AND (StmtIBAN IN ('A') OR 1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statements::withinStatement(QLatin1String(c.where), QLatin1String(c.rowid)),
                  QString::fromLatin1(c.narrowed));
}

}  // namespace
