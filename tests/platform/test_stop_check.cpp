// SPDX-License-Identifier: GPL-3.0-or-later
// A connection's stop check ends its running statement, on every connection
// that asks the same cancel flag, also a statement that began after the request.
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Concurrency.h"
#include "platform/Database.h"

using platform::Database;

namespace {

// Counts to two hundred million: far longer than any stop takes.
const QString kLongCount = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) SELECT count(*) FROM c");

/// The result code of the count on a connection of its own: 0 when it ran to its end.
int countOnItsOwnConnection(platform::CancelToken& token, std::atomic<int>& started, int upTo)
{
    try {
        Database db(QStringLiteral(":memory:"), Database::Mode::ReadWriteCreate);
        db.setStopCheck([&token] { return token.requested(); });
        ++started;
        auto st = db.prepare(kLongCount.arg(upTo));
        st.step();
        return 0;
    } catch (const platform::SqlError& e) {
        return e.code();
    }
}

TEST(StopCheck, ACancelEndsTheStatementsOfBothConnections)
{
    struct Case {
        const char* name;
        bool requestFirst;
    } cases[] = {{"requested before the statements begin", true}, {"requested while they run", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::CancelToken token;
        if (c.requestFirst)
            token.request();
        std::atomic<int> started{0};
        int codes[2] = {-1, -1};
        std::thread one([&] { codes[0] = countOnItsOwnConnection(token, started, 200000000); });
        std::thread two([&] { codes[1] = countOnItsOwnConnection(token, started, 200000000); });
        while (started.load() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        token.request();
        one.join();
        two.join();
        EXPECT_EQ(codes[0], SQLITE_INTERRUPT);
        EXPECT_EQ(codes[1], SQLITE_INTERRUPT);
    }
}

TEST(StopCheck, AnEmptyCheckSwitchesItOff)
{
    platform::CancelToken token;
    token.request();
    Database db(QStringLiteral(":memory:"), Database::Mode::ReadWriteCreate);
    db.setStopCheck([&token] { return token.requested(); });
    db.setStopCheck(nullptr);
    auto st = db.prepare(kLongCount.arg(100000));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 100000);
}

}  // namespace
