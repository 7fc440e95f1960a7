// SPDX-License-Identifier: GPL-3.0-or-later
// The insert pipeline: rows built and stored on threads of their own must land
// exactly as one-by-one inserts would, and a failing row must stop the file
// there, with everything before it stored.
#include <gtest/gtest.h>

#include <optional>

#include <QDate>
#include <QDir>
#include <QVariant>

#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/InsertPipeline.h"
#include "support/TestSupport.h"

namespace {

// Runs jobs through InsertPipeline into a fresh statement database and reads the tables back
// through a new connection to judge the result. Job is what the caller hands over, Builder turns
// it into a TransactionRow, and StatementDb supplies the database and the read-back. In the
// pipeline tests the objects nest as connection, transaction, pipeline, so the pipeline is
// destroyed first and its work ends while the connection is still open. The last test leaves the
// pipeline out and compares EncodedRow, value by value, with an ordinary bind.
struct Job {
    int n = 0;
    QString text;
};

// Fills three columns and leaves the rest of the row unset. The text "unbuildable" makes it throw
// before any column is written, which the failure test uses to get an error from the build step
// instead of from the database.
struct Builder {
    void operator()(const Job& job, TransactionRow& row)
    {
        if (job.text == QLatin1String("unbuildable"))
            throw std::runtime_error("cannot build");
        row[tx::NTRYcount] = QString::number(job.n);
        row[tx::Ustrd] = job.text;
        // The product is a double even for an even n, so job 2 stores 1.0 and not the integer 1.
        // The order test relies on this when it expects typeof(Amt) to be real in each row.
        row[tx::Amt] = job.n * 0.5;
    }
};

using Pipeline = InsertPipeline<Job, Builder>;

// The members are built in order, so the data folder exists before the constructor body asks for
// the database path. They are destroyed in reverse, so the folder outlives c.
struct StatementDb {
    qmtest::AppDataDir dir;
    CAMTMT940class c;
    StatementDb()
    {
        c.fDatabase = CAMTMT940::dataDatabasePath();
        c.CreateDatabase();
    }
    QStringList column(const QString& sql)
    {
        platform::Database db(c.fDatabase);
        auto st = db.prepare(sql);
        QStringList out;
        while (st.step())
            out << (st.isNull(0) ? QStringLiteral("NULL") : st.text(0));
        return out;
    }
};

// Several times the pipeline's ring, with balance rows between the transactions.
constexpr int kRows = 5000;
// True for 700, 1400 and so on up to 4900, which gives seven balance rows among 5000 transactions.
bool balanceAfter(int n) { return n % 700 == 0; }

TEST(InsertPipeline, RowsLandInOrderAsOneByOneInserts)
{
    StatementDb store;
    {
        platform::Database db(store.c.fDatabase);
        platform::Transaction tx(db);
        {
            // The inner block destroys the pipeline before the commit below it, so nothing of it
            // is still using the connection when the transaction ends.
            Pipeline p(db);
            for (int n = 1; n <= kRows; ++n) {
                p.insert(Job{n, QStringLiteral("tekst %1 café").arg(n)});
                if (balanceAfter(n)) {
                    BalanceRow b;
                    b[bal::Tp] = QStringLiteral("CLBD");
                    b[bal::StmtId] = QString::number(n);
                    p.insert(b, Job{n, QString()});
                }
            }
            p.finish();
        }
        tx.commit();
    }
    const QStringList rows = store.column(QStringLiteral(
        "SELECT rowid || '|' || NTRYcount || '|' || Ustrd || '|' || typeof(Amt) || '|' || printf('%.1f', Amt) || '|' || "
        "typeof(PartyNm) FROM Transactions ORDER BY rowid"));
    ASSERT_EQ(rows.size(), kRows);
    for (int n = 1; n <= kRows; ++n) {
        // The first arg fills the three %1 places and the second fills %2. Row 3 must read
        // "3|3|tekst 3 café|real|1.5|null": the rowid equals the job number, and PartyNm, which
        // the builder doesn't set, is NULL.
        ASSERT_EQ(rows.at(n - 1), QStringLiteral("%1|%1|tekst %1 café|real|%2|null").arg(n).arg(n * 0.5, 0, 'f', 1))
            << "row " << n;
    }
    QStringList expected;
    for (int n = 1; n <= kRows; ++n) {
        if (balanceAfter(n))
            expected << QString::number(n);
    }
    EXPECT_EQ(store.column(QStringLiteral("SELECT StmtId FROM Balansen ORDER BY rowid")), expected);
}

TEST(InsertPipeline, FailingRowStopsThereWithEverythingBeforeItStored)
{
    struct Case {
        const char* name;
        int failingRow;    // the row that cannot be built or stored
        bool refusedByDb;  // by a trigger, else by the builder
    };
    // The failing row is tried at the very start, in the middle and at the end, where no later
    // insert can report the failure and only the same call or finish() is left to do so.
    const Case cases[] = {
        {"first row refused", 1, true},
        {"row past a batch refused", 1500, true},
        {"last row refused", kRows, true},
        {"row cannot be built", 2222, false},
    };
    for (const Case& c : cases) {
        StatementDb store;
        int handedOver = 0;
        std::optional<InsertFailed<Job>> failure;
        {
            platform::Database db(store.c.fDatabase);
            if (c.refusedByDb) {
                // RAISE(ABORT) undoes just the refused statement and leaves the transaction open,
                // so the rows stored before it can still be committed.
                db.exec(
                    QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Transactions WHEN NEW.Ustrd = "
                                   "'refused' BEGIN SELECT RAISE(ABORT, 'geweigerd'); END"));
            }
            platform::Transaction tx(db);
            {
                Pipeline p(db);
                // The rows are stored on other threads, so the exception may come out of an insert
                // for a later row, or out of finish(). The exception's job(), not the loop
                // counter, tells which row failed.
                try {
                    for (int n = 1; n <= kRows; ++n) {
                        const bool bad = n == c.failingRow;
                        p.insert(Job{n, bad ? QString::fromLatin1(c.refusedByDb ? "refused" : "unbuildable")
                                            : QStringLiteral("ok")});
                        ++handedOver;
                    }
                    p.finish();
                } catch (const InsertFailed<Job>& f) {
                    failure.emplace(f);
                }
            }
            // Committed after a failure too: the rows before the failing one have to be in the
            // file for the counts below.
            tx.commit();
        }
        ASSERT_TRUE(failure.has_value()) << c.name;
        EXPECT_EQ(failure->job().n, c.failingRow) << c.name;
        if (c.refusedByDb) {
            EXPECT_NE(std::string(failure->what()).find("geweigerd"), std::string::npos) << c.name;
        }
        const QStringList stored = store.column(QStringLiteral("SELECT NTRYcount FROM Transactions ORDER BY rowid"));
        ASSERT_EQ(stored.size(), c.failingRow - 1) << c.name;
        if (!stored.isEmpty()) {
            EXPECT_EQ(stored.last(), QString::number(c.failingRow - 1)) << c.name;
        }
        // transactionsLeft() counts the failing row as well. If 1600 inserts had returned when row
        // 1500 failed, it must be 101, since 1600 - 101 = 1499 rows were stored.
        EXPECT_EQ(handedOver - failure->transactionsLeft(), c.failingRow - 1) << c.name;
    }
}

TEST(InsertPipeline, DroppedWithoutFinishStopsItsThreadsAndStoresNothing)
{
    StatementDb store;
    {
        platform::Database db(store.c.fDatabase);
        platform::Transaction tx(db);  // never committed: a cancelled file
        // Declared after the connection and the transaction, so it is destroyed first: its threads
        // must stop there without finish(), and the uncommitted transaction is then dropped.
        Pipeline p(db);
        for (int n = 1; n <= kRows; ++n)
            p.insert(Job{n, QStringLiteral("x")});
    }
    EXPECT_TRUE(store.column(QStringLiteral("SELECT NTRYcount FROM Transactions")).isEmpty());
}

TEST(EncodedRow, StoresEveryValueAsADirectBindWould)
{
    qmtest::AppDataDir dir;
    platform::Database db(QDir(dir.path()).filePath(QStringLiteral("enc.sqlite")),
                          platform::Database::Mode::ReadWriteCreate);
    // Column a has no declared type, so SQLite converts nothing on the way in and typeof() shows
    // the storage class that was really bound.
    db.exec(QStringLiteral("CREATE TABLE t (n INTEGER, a)"));
    // The list holds the pairs that are easily confused: empty and null strings, an invalid
    // variant, a null byte array, and a lone surrogate that has no valid UTF-8 form.
    const QVariant values[] = {
        QStringLiteral("abc"),  QStringLiteral(""),         QString(),      QVariant(),    QStringLiteral("Café €"),
        QString(QChar(0xD800)), QVariant(qlonglong(-5)),    QVariant(true), QVariant(2.5), QVariant(QByteArray("raw")),
        QVariant(QByteArray()), QVariant(QDate(2023, 1, 2))};
    auto direct = db.prepare(QStringLiteral("INSERT INTO t (n, a) VALUES (?, ?)"));
    auto encoded = db.prepare(QStringLiteral("INSERT INTO t (n, a) VALUES (?, ?)"));
    int n = 0;
    for (const QVariant& v : values) {
        ++n;
        direct.reset();
        direct.bind(1, n).bind(2, v).run();
        platform::EncodedRow row;
        // The encoded twin gets the negated number, so value 4 is stored as rows 4 and -4 and the
        // join below can pair them.
        row.add(QVariant(-n));
        row.add(v);
        encoded.reset();
        encoded.bind(row).run();
    }
    // typeof() and quote() together tell NULL from an empty text and a blob from a text with the
    // same bytes, which reading the value as text would hide.
    auto read = db.prepare(QStringLiteral(
        "SELECT d.n, typeof(d.a), quote(d.a), typeof(e.a), quote(e.a) FROM t d JOIN t e ON e.n = -d.n WHERE d.n > 0 ORDER BY d.n"));
    int seen = 0;
    while (read.step()) {
        ++seen;
        EXPECT_EQ(read.text(3), read.text(1)) << "value " << read.integer(0);
        EXPECT_EQ(read.text(4), read.text(2)) << "value " << read.integer(0);
    }
    // Without this count, a pair missing from the join would go unnoticed, because the loop would
    // simply run fewer times.
    EXPECT_EQ(seen, n);
}

}  // namespace
