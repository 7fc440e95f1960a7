// SPDX-License-Identifier: GPL-3.0-or-later
// The record of the imported statements: the rows each holds by rowid, the
// writers' order, a database without the record, and the balance lookup of one
// recorded statement next to the lookup by account and number.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/Database.h"
#include "store/BalanceLookup.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/StatementRecord.h"
#include "store/StatementRows.h"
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
