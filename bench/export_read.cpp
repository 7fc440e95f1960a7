// SPDX-License-Identifier: GPL-3.0-or-later
// The ceiling that SQLite sets for an export: the rows an export reads, in its
// order and through its own query (once a statement where the database records
// its statements), stepped through the plain C API with every
// column read as text or number the way the writers take them, nothing written.
// Prints "ROWS SECONDS".
//   qm-bench-export-read DATA.sqlite camt|statement|rows
//     camt       the camt.053 selection (rows with their statement's opening balance)
//     statement  the MT940 and OFX statement query (on the columns they read)
//     rows       the HTML report's and the XLSX workbook's query
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bare_query.h"
#include "export/camt053/Camt053Statements.h"
#include "export/common/ExportRun.h"
#include "export/mt940/StatementExport.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qm-bench-export-read DATA.sqlite camt|statement|rows\n");
        return 2;
    }
    QString sql, perStatement;
    if (std::strcmp(argv[2], "camt") == 0) {
        const camt053::Selection selection = camt053::selectionFor(QString(), QString());
        sql = selection.rowsSql;
        perStatement = selection.statementRowsSql;
    } else if (std::strcmp(argv[2], "statement") == 0) {
        const QString columns = stmtexport::rowColumns(stmtexport::RowCursor::Columns::All);
        sql = stmtexport::statementQuery(QString(), columns);
        perStatement = stmtexport::oneStatementQuery(QString(), columns);
    } else if (std::strcmp(argv[2], "rows") == 0) {
        sql = exportrun::rowsQuery(QString());
        perStatement = exportrun::oneStatementRowsQuery(QString());
    } else {
        std::fprintf(stderr, "unknown query %s\n", argv[2]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    bench::BareWalk walk(argv[1], perStatement, sql);
    sqlite3_stmt* const st = walk.query.st;
    const int columns = sqlite3_column_count(st);
    long long rows = 0;
    std::size_t bytes = 0;  // kept, so that no read is optimised away
    double sum = 0;
    int rc = 0;
    while ((rc = walk.step()) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sum += static_cast<double>(sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: sum += sqlite3_column_double(st, c); break;
            case SQLITE_NULL: break;
            default:
                if (sqlite3_column_text(st, c))
                    bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            }
        }
    }
    if (rc != SQLITE_DONE)
        walk.query.fail("step");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld %.3f\n", rows, seconds);
    std::fprintf(stderr, "%zu text bytes, sum %g\n", bytes, sum);
    return 0;
}
