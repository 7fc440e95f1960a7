// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include <QElapsedTimer>

#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "support/TestSupport.h"

using platform::Database;

namespace {

// Checks the helpers around the main filter, bank dates, text clean-up and waiting. The filter
// tests store a string of two halves, accounts and period, separated by a bar, in a static
// variable, and sGetFilter(mode) turns it into an SQL fragment or an account list. They compare
// those texts and then run the fragments against a small Transactions table. The later tests need
// no database: they compare bankDate and NonASCIIReplace with tables of cases, and time Wacht
// beside another thread and under a cancelled token.
const char* const kBoth = "StmtIBAN IN ('A','B')|(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')";
const char* const kPeriod = "(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')";

// Needs a data folder to be set up first, as it creates the database there. The list stored under
// IBAN is what mode 2 falls back on when the filter names no account. The five rows include an
// account outside kBoth (C), a date outside the period (A in May) and one exactly on its last day
// (B).
void writeStatementRows()
{
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    c.CreateDatabase();
    CAMTMT940::SetBANKalgemeen(QStringLiteral("IBAN"), QStringLiteral("A | B | O'Brien"));
    Database db(CAMTMT940::dataDatabasePath());
    db.exec(
        QStringLiteral("INSERT INTO Transactions (StmtIBAN, BookgDt) VALUES"
                       " ('A', '2023-01-15'), ('A', '2023-05-01'), ('B', '2023-03-31'),"
                       " ('C', '2023-02-01'), ('O''Brien', '2023-02-02')"));
}

// Sets the static filter anew on each call, so the order of the cases has no influence on their
// results.
std::string filter(const char* mainFilter, std::int64_t mode)
{
    DECLenFUNCT::sMainFilter = QString::fromUtf8(mainFilter);
    return DECLenFUNCT::sGetFilter(mode).toStdString();
}

struct FilterCase {
    const char* mainFilter;
    std::int64_t mode;
    const char* expected;
};

TEST(MainFilter, ThreeModes)
{
    qmtest::AppDataDir dir;
    writeStatementRows();
    const std::string period = kPeriod;
    // Mode 1 gives a complete WHERE clause with both halves, mode 2 the bare account names joined
    // by bars, and mode 3 just the period, led by AND to extend a WHERE the caller already has. An
    // empty half drops out together with its joining word, and modes 0 and 4 give nothing.
    const FilterCase cases[] = {
        {"", 1, ""},
        {"", 2, "A | B | O'Brien"},  // no account chosen: the accounts of the last import
        {"", 3, ""},
        {"|", 1, ""},
        {"|", 2, "A | B | O'Brien"},
        {"|", 3, ""},
        {kBoth, 1, " WHERE StmtIBAN IN ('A','B') AND (BookgDt BETWEEN '2023-01-01' AND '2023-03-31')"},
        {kBoth, 2, "A|B"},
        {kBoth, 3, " AND (BookgDt BETWEEN '2023-01-01' AND '2023-03-31')"},
        {"|(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')", 1,
         " WHERE (BookgDt BETWEEN '2023-01-01' AND '2023-03-31')"},
        {"|(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')", 2, "A | B | O'Brien"},
        {"|(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')", 3, " AND (BookgDt BETWEEN '2023-01-01' AND '2023-03-31')"},
        {"StmtIBAN IN ('A')|", 1, " WHERE StmtIBAN IN ('A')"},
        {"StmtIBAN IN ('A')|", 2, "A"},
        {"StmtIBAN IN ('A')|", 3, ""},
        {"StmtIBAN IN ('O''Brien','B')|", 2, "O'Brien|B"},          // quotes doubled in the literal
        {"StmtIBAN IN ('X|Y')|", 1, " WHERE StmtIBAN IN ('X|Y')"},  // a bar inside an account
        {kBoth, 0, ""},
        {kBoth, 4, ""},
        {"", 0, ""},
        {"", 4, ""},
    };
    for (const FilterCase& c : cases)
        EXPECT_EQ(filter(c.mainFilter, c.mode), c.expected) << "'" << c.mainFilter << "' mode " << c.mode;
}

// With no database written there is no stored list to fall back on, so mode 2 is empty unless the
// filter itself names accounts.
TEST(MainFilter, AccountListWithoutImportFacts)
{
    qmtest::AppDataDir dir;
    EXPECT_EQ(filter("", 2), "");
    EXPECT_EQ(filter("|", 2), "");
    EXPECT_EQ(filter("StmtIBAN IN ('A','B')|", 2), "A|B");
}

// The fragments go straight into the consumers' statements.
TEST(MainFilter, FragmentsSelectTheRows)
{
    qmtest::AppDataDir dir;
    writeStatementRows();
    Database db(CAMTMT940::dataDatabasePath());
    auto count = [&db](const std::string& tail) {
        auto st = db.prepare(QStringLiteral("SELECT count(*) FROM Transactions") + QString::fromStdString(tail));
        st.step();
        return st.integer(0);
    };
    // A on 2023-01-15 and B on 2023-03-31 match, since BETWEEN includes its end dates; A on
    // 2023-05-01 falls outside.
    EXPECT_EQ(count(filter(kBoth, 1)), 2);
    // Mode 3 ignores the accounts in the filter, so O'Brien counts here too. Of the five rows, C
    // goes by the caller's own condition and the May row by the period, which leaves three.
    EXPECT_EQ(count(" WHERE StmtIBAN <> 'C'" + filter(kBoth, 3)), 3);
    EXPECT_EQ(count(filter("StmtIBAN IN ('O''Brien')|", 1)), 1);
    // A filter of just the bar gives an empty fragment, so the statement has no WHERE and counts
    // the whole table.
    EXPECT_EQ(count(filter("|", 1)), 5);
}

// The dates a bank writes: a day past the end of a real month, up to 31, is its last day.
TEST(BankDate, DayPastTheEndOfAMonthIsItsLastDay)
{
    // Two rules meet here: days 29 to 31 are pulled back to the month's end, while day 32, day 0,
    // month 0 or 13 and year 0 give no date. The text must also have exactly the form yyyy-mm-dd,
    // so a one-digit month or a trailing space is refused.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"2023-02-30", QStringLiteral("2023-02-28")},  // a 30-day month's February
        {"2024-02-30", QStringLiteral("2024-02-29")},  // in a leap year
        {"2023-02-29", QStringLiteral("2023-02-28")},
        {"2024-02-29", QStringLiteral("2024-02-29")},
        {"2100-02-29", QStringLiteral("2100-02-28")},  // no leap year
        {"2000-02-31", QStringLiteral("2000-02-29")},
        {"2024-04-31", QStringLiteral("2024-04-30")},
        {"2024-12-31", QStringLiteral("2024-12-31")},
        {"2024-01-01", QStringLiteral("2024-01-01")},
        {"2024-01-32", {}},
        {"2024-13-01", {}},
        {"2024-00-10", {}},
        {"2024-01-00", {}},
        {"0000-01-01", {}},
        {"2024-1-09", {}},
        {"2024-02-09 ", {}},
        {"", {}},
    };
    for (const auto& [text, date] : cases) {
        EXPECT_EQ(DECLenFUNCT::bankDate(QString::fromLatin1(text)), date) << text;
        if (date) {
            EXPECT_TRUE(DECLenFUNCT::isCalendarDate(*date)) << text;
        }
    }
    // The overload with numbers must follow the same rules as the one with text.
    EXPECT_EQ(DECLenFUNCT::bankDate(2023, 2, 30), QStringLiteral("2023-02-28"));
    EXPECT_EQ(DECLenFUNCT::bankDate(2023, 2, 32), std::nullopt);
    EXPECT_EQ(DECLenFUNCT::bankDate(2023, 13, 1), std::nullopt);
}

// The replacement works on UTF-8 bytes, not on characters: é becomes two spaces, and "€ 5" becomes
// four spaces and a 5, three for the sign and one that was there. The result therefore has the
// length of the UTF-8 form, which can exceed that of the input string.
TEST(NonASCIIReplace, BlanksEveryByteAbove127)
{
    const std::pair<QString, QByteArray> cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("plain ASCII\t\r\n~"), "plain ASCII\t\r\n~"},
        {QStringLiteral("café"), "caf  "},
        {QStringLiteral("€ 5"), "    5"},
        {QString::fromUtf8("a\xF0\x9F\x98\x80z"), "a    z"},
    };
    for (const auto& [in, out] : cases) {
        const QString result = DECLenFUNCT::NonASCIIReplace(in);
        EXPECT_EQ(result.toLatin1(), out) << in.toStdString();
        EXPECT_EQ(result.size(), in.toUtf8().size());
    }
}

TEST(Wacht, WaitsWhileOtherThreadsRun)
{
    std::atomic<bool> stop{false};
    std::atomic<long> passes{0};
    // Counts without pause, so any progress during the wait shows that Wacht holds up its caller
    // and not the other threads.
    std::thread other([&] {
        while (!stop.load())
            passes.fetch_add(1);
    });
    QElapsedTimer clock;
    clock.start();
    const long before = passes.load();
    CAMTMT940::Wacht(300);
    const qint64 waited = clock.elapsed();
    const long during = passes.load() - before;
    // Must come before join(), which would otherwise wait forever on the loop.
    stop = true;
    other.join();
    EXPECT_GE(waited, 300);
    EXPECT_GT(during, 0);
}

TEST(Wacht, IsAYieldPointOfACancelledWorker)
{
    platform::CancelToken token;
    token.request();
    // Puts the already requested token in force for the rest of the test. The token is declared
    // first and so outlives the scope that points to it.
    platform::CancelScope scope(&token);
    EXPECT_NO_THROW(CAMTMT940::Wacht(0));  // no wait, so no yield
    // The minute is never waited out: the call must notice the cancellation and throw.
    EXPECT_THROW(CAMTMT940::Wacht(60000), platform::Cancelled);
}

}  // namespace
