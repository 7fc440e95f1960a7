// SPDX-License-Identifier: GPL-3.0-or-later
// The grid's table at scale, on the transactions of an imported database:
//   qm-bench-grid DATA.sqlite OUTDIR
// prints one line: "BYTES_PER_CELL FIRST_PAGE_S XLSX_CELLS_S BARE_CELLS_S"
//   - bytes a cell of the 8-column transaction list (resident memory growth
//     while the table is built, over its cells);
//   - seconds from the table being ready to the grid's first painted page;
//   - cells a second of the XLSX copy (the grid's save button's writer) and of
//     a bare libxlsxwriter constant_memory loop writing the same cells,
//     split the same way; the fastest of three runs of each.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <xlsxwriter.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTableView>

#include "export/table/ODSwrite.h"
#include "platform/Database.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"
#include "store/QueryTable.h"
#include "ui/QVDWindowDetails.h"

namespace {

// Gives the process's resident memory in bytes. The kernel reports sizes in pages, total first and
// resident second, so the total is read only to get past it and the page size turns the second
// into bytes. If the read fails the result is 0.
long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The columns of the transaction list: account, dates, signed amount, texts.
const char* const kListQuery =
    "SELECT StmtIBAN, BookgDt, ValDt, CASE WHEN CdtDbtInd = 'CRDT' THEN '' ELSE '-' END || "
    "CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END AS Amount, Ustrd, PartyNm, PartyIBAN, AddtlNtryInf "
    "FROM Transactions ORDER BY BookgDt";

// The codes decide how main prepares the bare cells: 2 becomes a number, 3 a date, and 1 and 4
// both end up as text. The names must match the column names in kListQuery, "Amount" being the
// alias given there.
std::int64_t listType(const QString& name, int)
{
    if (name == QLatin1String("Amount"))
        return 2;
    if (name == QLatin1String("BookgDt") || name == QLatin1String("ValDt"))
        return 3;
    return name == QLatin1String("StmtIBAN") || name == QLatin1String("PartyIBAN") ? 4 : 1;
}

// An event filter sees the event before the viewport does, so the flag is set just before the
// painting. firstPage tests it only after processEvents returns, when that paint has been handled.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        // False passes the event on; true would swallow the paint and leave the page undrawn.
        return false;
    }
};

double firstPage(const DatasetPtr& table)
{
    QElapsedTimer t;
    t.start();
    // The window takes no arguments: its table and settings go through these shared fields, so
    // they are set before it is constructed.
    DECLenFUNCT::Dshare = table;
    DECLenFUNCT::sInstruct = QStringLiteral("1");
    DECLenFUNCT::sWindowName = QStringLiteral("bench");
    QPointer<QVDWindowDetails> grid = new QVDWindowDetails();
    FirstPaint paint;
    grid->LBdetails()->viewport()->installEventFilter(&paint);
    grid->show();
    while (!paint.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Read before the window is closed, so that tearing it down is not counted.
    const double s = t.nsecsElapsed() / 1e9;
    grid->close();  // deleted on close
    // No event loop is running through exec here, so the pending deletion is carried out by hand.
    // Otherwise the window could live on while the writers are timed.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return s;
}

// Times everything inside run, set-up and clean-up included. The fastest run is the one least
// disturbed by the rest of the machine: 2.1, 1.9 and 2.0 seconds give 1.9.
double bestOf3(const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The same cells made ready for libxlsxwriter ahead of time: the loop only writes.
struct BareCell {
    // Has no default: whoever fills a cell sets it, and it tells which of the fields below counts.
    int kind;  // 0 none, 1 text, 2 number, 3 date
    std::string text;
    double number = 0;
    lxw_datetime date{};
};

// Cells lie row after row, and columns must be above zero. With 1200 rows and a split of 500 the
// files hold 500, 500 and 200 rows; without rows no file is made.
void bareLoop(const std::vector<BareCell>& cells, int columns, std::int64_t split, const std::string& out)
{
    const std::int64_t rows = static_cast<std::int64_t>(cells.size()) / columns;
    std::int64_t row = 0;
    for (int file = 1; row < rows; ++file) {
        lxw_workbook_options options{};
        // In this mode a row goes to disk once a later one is begun, so rows must be written in
        // rising order, as the loop below does.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        const std::string name = out + "_" + std::to_string(file) + ".xlsx";
        lxw_workbook* wb = workbook_new_opt(name.c_str(), &options);
        lxw_format* text = workbook_add_format(wb);
        lxw_format* bold = workbook_add_format(wb);
        format_set_bold(bold);
        lxw_format* date = workbook_add_format(wb);
        format_set_num_format(date, "yyyy-mm-dd");
        lxw_format* amount = workbook_add_format(wb);
        // Built-in format 4 is #,##0.00, so it needs no format string.
        format_set_num_format_index(amount, 4);
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Mutaties");
        for (int c = 0; c < columns; ++c)
            worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), "head", bold);
        // r restarts at 1 in each file, below the heading in row 0, while row runs on through the
        // whole table.
        for (std::int64_t r = 1; r <= split && row < rows; ++r, ++row)
            for (int c = 0; c < columns; ++c) {
                // With 8 columns, row 2 and column 3 give cell 19.
                const BareCell& cell = cells[static_cast<std::size_t>(row * columns + c)];
                const auto rr = static_cast<lxw_row_t>(r);
                const auto cc = static_cast<lxw_col_t>(c);
                // Kind 0 matches no branch, so an empty cell is left out of the sheet.
                if (cell.kind == 1)
                    worksheet_write_string(ws, rr, cc, cell.text.c_str(), text);
                else if (cell.kind == 2)
                    worksheet_write_number(ws, rr, cc, cell.number, amount);
                else if (cell.kind == 3)
                    worksheet_write_datetime(ws, rr, cc, const_cast<lxw_datetime*>(&cell.date), date);
            }
        // Writes the file and frees the workbook with its formats, which is why the formats are
        // made anew for each file.
        workbook_close(wb);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: qm-bench-grid DATA.sqlite OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    DatasetPtr table;
    long grown = 0;
    {
        platform::Database db(QString::fromLocal8Bit(argv[1]), platform::Database::Mode::ReadOnly);
        // Taken after the database is opened, so opening it is not charged to the table. What the
        // query itself leaves resident is.
        const long before = residentBytes();
        table = query::selectInto(db, QString::fromLatin1(kListQuery), listType, nullptr);
        grown = residentBytes() - before;
    }
    const double cells = static_cast<double>(table->sData.size());
    const double perCell = cells > 0 ? static_cast<double>(grown) / cells : 0;
    if (qEnvironmentVariableIsSet("QM_BENCH_VERBOSE"))
        std::fprintf(stderr, "cells %.0f held %.1f B/cell resident %.1f B/cell\n", cells,
                     static_cast<double>(table->sData.bytesHeld()) / cells, perCell);

    const double page = firstPage(table);

    const double writer = bestOf3([&] {
        ODSwrite ods;
        ods.datasetIN = table;
        ods.fODSfileOUT = QDir(out).filePath(QStringLiteral("grid.xlsx"));
        ods.XLSXcreate();
    });

    // Converted once, outside the timed runs: the bare figure covers writing only.
    std::vector<BareCell> bare;
    bare.reserve(table->sData.size());
    std::vector<std::int64_t> types;
    // GetType counts columns from 1, types from 0.
    for (std::int64_t c = 1; c <= table->colcount; ++c)
        types.push_back(table->GetType(c));
    for (CellList::Reader r(table->sData, 0); !r.atEnd();) {
        // The index is taken before next() moves the reader on. Index 19 of 8 columns is column 3,
        // the amount.
        const std::int64_t type = types[static_cast<std::size_t>(r.index() % table->colcount)];
        const QByteArrayView v = r.next();
        BareCell cell;
        if (v.isEmpty()) {
            cell.kind = 0;
        } else if (type == 2 && numbers::parseDecimal(v)) {
            cell.kind = 2;
            cell.number = *numbers::parseDecimal(v);
        } else if (type == 3 && v.size() == 10) {
            cell.kind = 3;
            const QDate d = QDate::fromString(QString::fromLatin1(v.data(), 10), QStringLiteral("yyyy-MM-dd"));
            cell.date = {d.year(), d.month(), d.day(), 0, 0, 0};
        } else {
            cell.kind = 1;
            // Copied into a string, which ends in the zero byte that bareLoop needs for c_str().
            cell.text.assign(v.data(), static_cast<std::size_t>(v.size()));
        }
        bare.push_back(std::move(cell));
    }
    const double loop = bestOf3([&] {
        bareLoop(bare, static_cast<int>(table->colcount), DECLenFUNCT::ISplitSET,
                 QDir(out).filePath(QStringLiteral("bare")).toStdString());
    });
    std::printf("%.1f %.3f %.0f %.0f\n", perCell, page, cells / writer, cells / loop);
    return 0;
}
