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
#include <vector>

#include "platform/Database.h"
#include "store/StatementRecord.h"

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

/// An export's rows as the export steps them: statement by statement (ranges
/// bound as statements::RowWalk binds them) where the database records its
/// statements, else the whole query once.
struct BareWalk {
    std::vector<statements::Range> ranges;
    bool recorded;
    BareQuery query;
    std::size_t at = 0;

    BareWalk(const char* path, const QString& perStatement, const QString& whole)
        : recorded(readRanges(path, ranges)),
          query(path, (recorded ? perStatement : whole).toStdString())
    {
        if (recorded && !ranges.empty())
            bind();
    }
    static bool readRanges(const char* path, std::vector<statements::Range>& out)
    {
        platform::Database db(QString::fromLocal8Bit(path), platform::Database::Mode::ReadOnly);
        return statements::inExportOrder(db, out);
    }
    void bind()
    {
        sqlite3_reset(query.st);
        sqlite3_bind_int64(query.st, 1, ranges[at].firstTransaction);
        sqlite3_bind_int64(query.st, 2, ranges[at].endTransaction);
        if (sqlite3_bind_parameter_count(query.st) >= 4) {
            sqlite3_bind_int64(query.st, 3, ranges[at].firstBalance);
            sqlite3_bind_int64(query.st, 4, ranges[at].endBalance);
        }
    }
    /// SQLITE_ROW, SQLITE_DONE after the last row, or the failing step's code.
    int step()
    {
        if (!recorded)
            return sqlite3_step(query.st);
        while (at < ranges.size()) {
            const int rc = sqlite3_step(query.st);
            if (rc != SQLITE_DONE)
                return rc;
            if (++at < ranges.size())
                bind();
        }
        return SQLITE_DONE;
    }
};

}  // namespace bench
