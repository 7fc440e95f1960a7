// SPDX-License-Identifier: GPL-3.0-or-later
// The ceiling that SQLite sets for an import: the rows of an imported
// data.sqlite, held in memory, inserted into a fresh statement database with
// the plainest fast use of the C API (one transaction, one prepared statement,
// the same columns bound). Prints "ROWS SECONDS".
//   qm-bench-ceiling SOURCE.sqlite TARGET.sqlite
#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include <QFile>

#include "store/CAMTMT940class.h"
#include "store/StatementSchema.h"

namespace {

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// Three codes count as success because the calls differ: open, prepare and exec answer SQLITE_OK,
// a finished insert SQLITE_DONE, a step with data SQLITE_ROW. Anything else ends the program with
// status 1, so the code after a check can rely on the call before it.
void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The SELECT and the INSERT share this one list, so column c of a source row goes back into the
// same column as parameter c + 1. The loops in main count to 46, which must equal the number of
// names here; otherwise the INSERT has more or fewer marks than columns and does not prepare.
std::string columnList()
{
    std::string cols;
    for (const char* c : schema::kTransactionColumns)
        cols += std::string(cols.empty() ? "" : ",") + c;
    return cols;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qm-bench-ceiling SOURCE.sqlite TARGET.sqlite\n");
        return 2;
    }
    const std::string cols = columnList();
    sqlite3* src = nullptr;
    check(sqlite3_open_v2(argv[1], &src, SQLITE_OPEN_READONLY, nullptr), src, "open source");
    sqlite3_stmt* sel = nullptr;
    check(sqlite3_prepare_v2(src, ("SELECT " + cols + " FROM Transactions ORDER BY rowid").c_str(), -1, &sel, nullptr),
          src, "select");
    // The whole table is read into memory before the clock starts, so the cost of reading the
    // source stays out of the result.
    std::vector<std::vector<Value>> rows;
    while (sqlite3_step(sel) == SQLITE_ROW) {
        // A fresh Value holds monostate, which stands for NULL; that is why the SQLITE_NULL case
        // below has nothing to store.
        std::vector<Value> row(46);
        for (int c = 0; c < 46; ++c) {
            // The type is asked for each value, not each column, since SQLite lets one column hold
            // several. The text is copied into a string because SQLite's pointer dies at the next
            // step.
            switch (sqlite3_column_type(sel, c)) {
            case SQLITE_INTEGER: row[c] = static_cast<std::int64_t>(sqlite3_column_int64(sel, c)); break;
            case SQLITE_FLOAT: row[c] = sqlite3_column_double(sel, c); break;
            case SQLITE_NULL: break;
            default: row[c] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(sel, c)));
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(sel);
    sqlite3_close(src);

    QFile::remove(QString::fromLocal8Bit(argv[2]));
    CAMTMT940class c;
    c.fDatabase = QString::fromLocal8Bit(argv[2]);
    c.CreateDatabase();

    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so this fails unless CreateDatabase has left a file.
    // Creating the schema lies before the clock; opening, preparing, committing and closing lie
    // within it.
    check(sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE, nullptr), db, "open target");
    std::string marks;
    for (int i = 0; i < 46; ++i)
        marks += i ? ",?" : "?";
    sqlite3_stmt* ins = nullptr;
    check(sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr), db, "begin");
    check(sqlite3_prepare_v2(db, ("INSERT INTO Transactions (" + cols + ") VALUES (" + marks + ")").c_str(), -1, &ins,
                             nullptr),
          db, "prepare");
    for (const auto& row : rows) {
        for (int i = 0; i < 46; ++i) {
            const Value& v = row[static_cast<std::size_t>(i)];
            // SQLITE_STATIC makes SQLite use the string in place without a copy. That holds only
            // because rows stays unchanged until the statement is finalized.
            if (const auto* s = std::get_if<std::string>(&v))
                sqlite3_bind_text(ins, i + 1, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
            else if (const auto* d = std::get_if<double>(&v))
                sqlite3_bind_double(ins, i + 1, *d);
            else if (const auto* n = std::get_if<std::int64_t>(&v))
                sqlite3_bind_int64(ins, i + 1, *n);
            else
                sqlite3_bind_null(ins, i + 1);
        }
        check(sqlite3_step(ins), db, "insert");
        // A statement that has been stepped must be reset before it takes new bindings. The reset
        // keeps the old values, but the loop binds all 46 parameters again, NULLs included.
        sqlite3_reset(ins);
    }
    // The statement goes before the connection, as sqlite3_close refuses to close while one is
    // still open.
    sqlite3_finalize(ins);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu %.3f\n", rows.size(), seconds);
    return 0;
}
