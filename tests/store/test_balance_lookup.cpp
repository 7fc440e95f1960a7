// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>

#include <QFile>

#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "support/TestSupport.h"

using platform::Database;

namespace {

struct Balance {
    const char* iban;
    const char* tp;
    double amt;
    const char* sign;
    const char* dt;
    const char* seq;
};

struct Movement {
    const char* iban;
    const char* seq;
    const char* bookgDt;
    double amt;
    const char* sign;
    const char* details;
    double detailAmt;
};

// Statements around the edges the lookup must keep apart.
void writeFixture()
{
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    c.CreateDatabase();
    ASSERT_TRUE(c.sCreateError.isEmpty());
    const Balance balances[] = {
        {"NL01", "PRCD", 100, "CRDT", "2023-01-31", "1"},
        {"NL01", "CLBD", 106, "CRDT", "2023-02-01", "1"},
        {"NL01", "PRCD", 500, "CRDT", "2023-02-28", "2"},
        {"NL01X", "PRCD", 999, "CRDT", "2023-01-01", "1"},  // a longer account starting with NL01
        {"NL02", "PRCD", 50, "DBIT", "2023-03-10", "1"},
        {"NL03", "PRCD", 70, "CRDT", "2023-04-05", "1"},
        {"NL03", "PRCD", 20, "CRDT", "2023-04-01", "1"},  // the earlier of two
        {"NL04", "OPBD", 40, "CRDT", "2023-05-01", "7"},  // camt input: no PRCD
        {"NL04", "CLBD", 55, "CRDT", "2023-05-01", "7"},
        {"NL05", "OPBD", 1, "CRDT", "2023-06-01", "1"},
        {"NL05", "PRCD", 2, "CRDT", "2023-06-02", "1"},
        {"NL06", "CLBD", 10, "CRDT", "2023-07-01", "1"},
    };
    const Movement movements[] = {
        {"NL01", "1", "2023-01-31", 10, "CRDT", "false", 0},
        {"NL01", "1", "2023-02-01", 4, "DBIT", "false", 0},
        {"NL01", "2", "2023-02-01", 1000, "CRDT", "false", 0},  // another statement
        {"NL01X", "1", "2023-02-01", 777, "CRDT", "false", 0},  // another account
        {"nl01", "1", "2023-02-01", 888, "CRDT", "false", 0},   // differs only in case
        {"NL02", "1", "2023-03-08", 5, "CRDT", "false", 0},
        {"NL02", "1", "2023-03-09", 2, "DBIT", "false", 0},
        {"NL03", "1", "2023-04-01", 30, "DBIT", "true", 10},  // a batch of two details
        {"NL03", "1", "2023-04-01", 30, "DBIT", "true", 20},
        {"NL03", "1", "2023-04-02", 3, "XXXX", "false", 0},  // anything but CRDT is a debit
        {"NL04", "7", "2023-05-01", 15, "CRDT", "false", 0},
    };
    Database db(CAMTMT940::dataDatabasePath());
    auto b = db.prepare(QStringLiteral(
        "INSERT INTO Balansen (StmtIBAN, Tp, Amt, CdtDbtInd, Dt, StmtElctrncSeqNb) VALUES (?, ?, ?, ?, ?, ?)"));
    for (const Balance& r : balances) {
        b.bind(1, QString::fromLatin1(r.iban)).bind(2, QString::fromLatin1(r.tp)).bind(3, r.amt);
        b.bind(4, QString::fromLatin1(r.sign)).bind(5, QString::fromLatin1(r.dt)).bind(6, QString::fromLatin1(r.seq));
        b.run();
        b.reset();
    }
    auto t = db.prepare(QStringLiteral(
        "INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, Amt, CdtDbtInd, Details, AmtDtlsAmt)"
        " VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const Movement& r : movements) {
        t.bind(1, QString::fromLatin1(r.iban)).bind(2, QString::fromLatin1(r.seq));
        t.bind(3, QString::fromLatin1(r.bookgDt)).bind(4, r.amt).bind(5, QString::fromLatin1(r.sign));
        t.bind(6, QString::fromLatin1(r.details));
        if (QLatin1String(r.details) == QLatin1String("true"))
            t.bind(7, r.detailAmt);
        else
            t.bindNull(7);
        t.run();
        t.reset();
    }
}

double saldo(const char* iban, const char* seq, const char* date)
{
    CAMTMT940class c;  // fields unset, as the chart calls it
    return c.dGetSaldo(QString::fromLatin1(iban), QString::fromLatin1(seq), QString::fromLatin1(date));
}

struct Case {
    const char* iban;
    const char* seq;
    const char* date;
    double expected;
    const char* why;
};

TEST(BalanceLookup, OpeningBalanceMovedToTheAskedDay)
{
    qmtest::AppDataDir dir;
    writeFixture();
    const Case cases[] = {
        {"NL01", "1", "2023-01-31", 100, "the opening day itself"},
        {"NL01", "1", "2023-02-01", 110, "the credit of the opening day added"},
        {"NL01", "1", "2023-02-02", 106, "and the debit of the next day"},
        {"NL01", "1", "2023-01-30", 100, "nothing booked on the day before"},
        {"NL01", "2", "2023-03-01", 500, "the other statement keeps its own rows"},
        {"NL01", "3", "2023-03-01", 0, "no opening balance for that statement"},
        {"NL02", "1", "2023-03-08", -53, "a DBIT opening balance, moved back over both days"},
        {"NL02", "1", "2023-03-09", -48, "moved back over the debit only"},
        {"NL02", "1", "2023-03-11", -50, "nothing booked after the opening day"},
        {"NL03", "1", "2023-04-03", -13, "the earlier opening balance; details by their own amounts"},
        {"NL04", "7", "2023-05-02", 55, "OPBD when the statement has no PRCD"},
        {"NL05", "1", "2023-06-02", 2, "PRCD before OPBD"},
        {"NL06", "1", "2023-07-02", 0, "only a closing balance"},
        {"NL0_", "1", "2023-02-02", 0, "no LIKE wildcards"},
        {"NL0%", "1", "2023-02-02", 0, "no LIKE wildcards"},
        {"", "1", "2023-02-02", 0, "no account"},
    };
    // The same answers through a database the caller holds open.
    for (const bool heldOpen : {false, true}) {
        Database db(CAMTMT940::dataDatabasePath(), Database::Mode::ReadOnly);
        std::optional<CAMTMT940class::BalanceSource> source;
        if (heldOpen)
            source.emplace(db);
        for (const Case& c : cases)
            EXPECT_DOUBLE_EQ(saldo(c.iban, c.seq, c.date), c.expected)
                << c.iban << " " << c.date << ": " << c.why << (heldOpen ? " (held open)" : "");
    }
}

TEST(BalanceLookup, NoDatabaseGivesZero)
{
    qmtest::AppDataDir dir;
    EXPECT_EQ(saldo("NL01", "1", "2023-02-01"), 0.0);
    qmtest::writeFile(CAMTMT940::dataDatabasePath(), "not a database at all, just some text in a file");
    EXPECT_EQ(saldo("NL01", "1", "2023-02-01"), 0.0);
    DECLenFUNCT::fappDATA.clear();
    EXPECT_EQ(saldo("NL01", "1", "2023-02-01"), 0.0);
}

TEST(BalanceLookup, AFailingQueryReachesTheCaller)
{
    qmtest::AppDataDir dir;
    {
        Database db(CAMTMT940::dataDatabasePath(), Database::Mode::ReadWriteCreate);
        db.exec(QStringLiteral("CREATE TABLE Generiek (veld TEXT, info TEXT)"));
    }
    EXPECT_THROW(saldo("NL01", "1", "2023-02-01"), platform::SqlError);
}

}  // namespace
