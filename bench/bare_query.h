// SPDX-License-Identifier: GPL-3.0-or-later
// A query of the benches that measure what SQLite alone costs: the database
// opened read-only as the program's connections open it (sorts on disk, their
// files read rather than mapped) and the query prepared through the plain C
// API. QM_PRAGMA, when set, runs in between. A failure ends the program.
#pragma once

#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

struct BareQuery {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;

    BareQuery(const char* path, const std::string& sql)
    {
        if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fail("open");
        sqlite3_exec(db, "PRAGMA temp_store = FILE", nullptr, nullptr, nullptr);
        sqlite3_test_control(SQLITE_TESTCTRL_SORTER_MMAP, db, 0);
        if (const char* p = std::getenv("QM_PRAGMA"))
            sqlite3_exec(db, p, nullptr, nullptr, nullptr);
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            fail("prepare");
    }
    ~BareQuery()
    {
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    BareQuery(const BareQuery&) = delete;
    BareQuery& operator=(const BareQuery&) = delete;

    [[noreturn]] void fail(const char* what) const
    {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
};

}  // namespace bench
