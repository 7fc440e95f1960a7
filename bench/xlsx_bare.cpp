// SPDX-License-Identifier: GPL-3.0-or-later
// The ceiling for the XLSX statement workbook: the rows of its own query
// stepped through the plain C API and written by a bare libxlsxwriter loop in
// constant-memory mode, cell for cell as the workbook writes its sheet
// "Mutaties": the same columns and headings, numbers as numbers, dates as
// dates, other texts as strings, empty cells left out, the same four formats
// and files of ISplitSET rows. Prints "ROWS SECONDS".
//   qm-bench-xlsx-bare DATA.sqlite OUT     writes OUT_001.XLSX, OUT_002.XLSX, ...
// Left out, as they cost next to nothing: the small summary sheet of each file.
// The running balance starts at 0 for each statement: the workbook asks the
// store for the statement's opening balance, a lookup per statement, not per cell.
#include <strings.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <xlsxwriter.h>

#include "bare_query.h"
#include "export/common/ExportRun.h"
#include "export/excel/StatementWorkbook.h"
#include "store/DECLenFUNCT.h"

namespace {

using workbook::CellType;
using workbook::kSheetColumnCount;
using workbook::kSheetColumns;
using workbook::Source;

// Looks the name up without regard to case and ends the program when it is missing, so callers
// need no check. main calls it before the row loop, which then works with plain indexes.
int columnOf(sqlite3_stmt* st, const char* name)
{
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (strcasecmp(sqlite3_column_name(st, i), name) == 0)
            return i;
    }
    std::fprintf(stderr, "no column %s\n", name);
    std::exit(1);
}

std::string_view textOf(sqlite3_stmt* st, int col)
{
    // The text is asked for before its length: the first call may convert the value to UTF-8, and
    // the second then counts those bytes. The view points into SQLite's own memory and lasts only
    // until the statement moves on, so whatever must outlive a row is copied. NULL becomes an
    // empty view.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st, col))) : std::string_view();
}

bool numberOf(std::string_view s, double& v)
{
    // from_chars does not accept a leading plus, so it is stepped over.
    const char* p = s.data();
    if (!s.empty() && *p == '+')
        ++p;
    const auto r = std::from_chars(p, s.data() + s.size(), v, std::chars_format::fixed);
    // The whole text must be used up: "12.50" passes, while "12,50" stops at the comma and "1e5"
    // at the e, as the fixed format takes no exponent. Empty text fails too.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Takes YYYY-MM-DD, alone or followed by T or a space and a time, which is dropped:
// "2024-03-15T10:00" passes and "2024-03-15Z" does not. The result in d counts only when true is
// returned.
bool dateOf(std::string_view s, lxw_datetime& d)
{
    if (s.size() < 10 || (s.size() > 10 && s[10] != 'T' && s[10] != ' '))
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[static_cast<std::size_t>(i)] < '0' || s[static_cast<std::size_t>(i)] > '9')
            return false;
    if (s[4] != '-' || s[7] != '-')
        return false;
    auto two = [&](int i) {
        return (s[static_cast<std::size_t>(i)] - '0') * 10 + (s[static_cast<std::size_t>(i) + 1] - '0');
    };
    // The year is put together from two pairs: 20 * 100 + 24 is 2024.
    d = lxw_datetime{two(0) * 100 + two(2), two(5), two(8), 0, 0, 0};
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31;
}

// The place where the next cells go. The sheet and formats belong to one workbook, so all four
// pointers are replaced when a new file is begun.
struct Sheet {
    lxw_worksheet* ws;
    lxw_format *text, *date, *amount;
    lxw_row_t row;

    // text must end with a zero byte.
    void cell(lxw_col_t col, CellType type, std::string_view text)
    {
        if (text.empty())
            return;
        // A value that does not parse as its column's type falls through to the string branch, so
        // it still appears in the sheet. That call finds the end of the text by its zero byte.
        double v = 0;
        lxw_datetime d{};
        if (type == CellType::Number && numberOf(text, v))
            worksheet_write_number(ws, row, col, v, amount);
        else if (type == CellType::Date && dateOf(text, d))
            worksheet_write_datetime(ws, row, col, &d, date);
        else
            worksheet_write_string(ws, row, col, text.data(), this->text);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qm-bench-xlsx-bare DATA.sqlite OUT\n");
        return 2;
    }
    // The clock starts before the query is opened, so reading the database is part of the result.
    const auto start = std::chrono::steady_clock::now();
    bench::BareWalk walk(argv[1], exportrun::oneStatementRowsQuery(QString()), exportrun::rowsQuery(QString()));
    sqlite3_stmt* const st = walk.query.st;
    int index[kSheetColumnCount];
    // Columns that are worked out here rather than stored have no name and get -1; only the Stored
    // case below uses the index.
    for (int c = 0; c < kSheetColumnCount; ++c)
        index[c] = kSheetColumns[c].column ? columnOf(st, kSheetColumns[c].column) : -1;
    const int iban = columnOf(st, "StmtIBAN"), seq = columnOf(st, "StmtElctrncSeqNb");
    const int direction = columnOf(st, "CdtDbtInd"), amt = columnOf(st, "Amt");
    const int details = columnOf(st, "Details"), dtlsAmt = columnOf(st, "AmtDtlsAmt");
    const long long split = DECLenFUNCT::ISplitSET;

    // Null means that no file is open and the next row must begin one.
    lxw_workbook* wb = nullptr;
    Sheet sheet{};
    int file = 0;
    long long rows = 0;
    std::string keyIban, keySeq, amount, own;
    double balance = 0;
    int rc = 0;
    std::size_t keyStatement = 0;
    while ((rc = walk.step()) == SQLITE_ROW) {
        // A file is begun only once there is a row for it. With a split of 500, 1000 rows give two
        // files and no empty third.
        if (!wb) {
            lxw_workbook_options options{};
            options.constant_memory = LXW_TRUE;
            options.use_zip64 = LXW_TRUE;
            char name[4096];
            std::snprintf(name, sizeof name, "%s_%03d.XLSX", argv[2], ++file);
            wb = workbook_new_opt(name, &options);
            if (!wb) {
                std::fprintf(stderr, "cannot create %s\n", name);
                return 1;
            }
            sheet.text = workbook_add_format(wb);
            lxw_format* heading = workbook_add_format(wb);
            sheet.date = workbook_add_format(wb);
            sheet.amount = workbook_add_format(wb);
            format_set_align(sheet.text, LXW_ALIGN_LEFT);
            format_set_align(heading, LXW_ALIGN_LEFT);
            format_set_bold(heading);
            format_set_align(sheet.date, LXW_ALIGN_LEFT);
            format_set_num_format(sheet.date, "yyyy-mm-dd");
            format_set_align(sheet.amount, LXW_ALIGN_RIGHT);
            format_set_num_format_index(sheet.amount, 4);
            sheet.ws = workbook_add_worksheet(wb, "Mutaties");
            worksheet_gridlines(sheet.ws, LXW_SHOW_SCREEN_GRIDLINES);
            // Columns count from 0, so this sets B to BA to width 14 and leaves A as it is.
            worksheet_set_column(sheet.ws, 1, 52, 14, nullptr);
            for (int c = 0; c < kSheetColumnCount; ++c)
                worksheet_write_string(sheet.ws, 0, static_cast<lxw_col_t>(c), kSheetColumns[c].heading, heading);
            sheet.row = 0;
        }
        // Raised before the cells are written: row 0 holds the headings and the first data row is
        // 1.
        ++sheet.row;
        ++rows;
        const std::string_view ib = textOf(st, iban), sq = textOf(st, seq);
        // The keys are kept as copies, because the views of the previous row are gone after the
        // step. A new account or sequence number starts the balance again.
        if (walk.at != keyStatement || ib != keyIban || sq != keySeq) {
            keyStatement = walk.at;
            keyIban = ib;
            keySeq = sq;
            balance = 0;
        }
        // Anything but CRDT counts as debit, a missing value included.
        const bool debit = textOf(st, direction) != "CRDT";
        const bool detail = textOf(st, details) == "true";
        amount.assign(debit ? "-" : "");
        amount += textOf(st, amt);
        // For a debit with Amt 100.00, Details "true" and AmtDtlsAmt 40.00, amount is "-100.00"
        // and own is "-40.00". Without details both hold the same.
        own.assign(debit ? "-" : "");
        own += detail ? textOf(st, dtlsAmt) : textOf(st, amt);
        for (int c = 0; c < kSheetColumnCount; ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            switch (kSheetColumns[c].source) {
            case Source::Stored: sheet.cell(col, kSheetColumns[c].type, textOf(st, index[c])); break;
            case Source::Amount: sheet.cell(col, CellType::Number, amount); break;
            case Source::OwnAmount: sheet.cell(col, CellType::Number, own); break;
            case Source::Direction: sheet.cell(col, CellType::Text, debit ? "DBIT" : "CRDT"); break;
            case Source::Balance: {
                double v = 0;
                // The sum is raised while the column is written, so a row counts once as long as
                // the table has one Balance column. Own amounts of -40.00 and 100.00 show -40.00
                // and then 60.00. An own amount that is no number leaves the balance unchanged.
                if (numberOf(own, v))
                    balance += v;
                worksheet_write_number(sheet.ws, sheet.row, col, balance, sheet.amount);
                break;
            }
            }
        }
        // The heading is row 0, so this row number equals the data rows in the file.
        if (sheet.row == split) {
            workbook_close(wb);
            wb = nullptr;
        }
    }
    // The loop ends on any result other than a row; only SQLITE_DONE means that all rows were
    // read.
    if (rc != SQLITE_DONE)
        walk.query.fail("step");
    // The last, partly filled file. After an exact multiple of the split, or without rows, none is
    // open.
    if (wb)
        workbook_close(wb);
    // Taken after the last close, since closing is what assembles the file.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld %.3f\n", rows, seconds);
    return 0;
}
