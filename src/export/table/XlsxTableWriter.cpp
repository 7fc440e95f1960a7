// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/table/XlsxTableWriter.h"

#include <memory>
#include <vector>

#include <QDate>
#include <QFileInfo>

#include "export/common/ExportRun.h"
#include "export/excel/StatementWorkbook.h"
#include "export/table/CellValues.h"
#include "platform/Concurrency.h"
#include "platform/Spreadsheet.h"
#include "platform/TempFiles.h"
#include "store/Numbers.h"
#include "store/OwnFiles.h"

namespace tablexport {

namespace {

// The statement workbook's four formats, then the whole-number one.
struct Formats : workbook::Formats {
    lxw_format* integer;
    explicit Formats(platform::XlsxBook& book) : workbook::Formats(book), integer(book.addFormat())
    {
        platform::XlsxBook::setAlignRight(integer);
        platform::XlsxBook::setNumFormatIndex(integer, 3);  // "#,##0"
    }
};

/// One output file with its sheet, ready for rows.
struct OutputFile {
    platform::XlsxBook book;
    Formats formats;
    platform::XlsxSheet sheet;
    OutputFile(const QString& path, const Dataset& table)
        : book(ownfiles::namedTarget(path)),
          formats(book),
          sheet(book.addSheet(QStringLiteral("Mutaties")))
    {
        sheet.showGridlines(true);
        const auto columns = static_cast<int>(table.colcount);
        if (columns > 0)
            sheet.setColumnWidth(1, columns, 14);
        for (int c = 0; c < columns; ++c)
            sheet.writeString(0, c, table.GetHead(c + 1), formats.heading);
    }
};

class CellWriter {
public:
    CellWriter(const Dataset& table) : table_(table)
    {
        for (std::int64_t c = 1; c <= table.colcount; ++c)
            types_.push_back(table.GetType(c));
    }
    /// Where the texts that had to be cut stand: "rij N, kolom NAME".
    const QStringList& cut() const { return cut_; }

    // A cell that does not read as its column's number or date is written as
    // the text it is, never as an invented 0 or 1900-01-01.
    void write(OutputFile& f, int row, std::int64_t tableRow, int col, QByteArrayView cell)
    {
        if (cell.isEmpty())
            return;
        switch (types_[static_cast<std::size_t>(col)]) {
        case 1:
        case 4: break;
        case 2:
        case 5:
            if (const auto v = numbers::parseDecimal(cell)) {
                f.sheet.writeNumber(row, col, *v,
                                    types_[static_cast<std::size_t>(col)] == 2 ? f.formats.amount : f.formats.integer);
                return;
            }
            break;
        case 3:
            if (const QDate d = sqlDate(cell); d.isValid()) {
                f.sheet.writeDate(row, col, d, f.formats.date);
                return;
            }
            break;
        default: return;  // a column of no known kind keeps only its heading
        }
        if (!f.sheet.writeText(row, col, cell, f.formats.text))
            cut_ << QStringLiteral("rij %1, kolom %2").arg(tableRow).arg(table_.GetHead(col + 1));
    }

private:
    const Dataset& table_;
    std::vector<std::int64_t> types_;
    QStringList cut_;
};

}  // namespace

QStringList XlsxTableWriter::fileNames(const QString& target, std::int64_t rows, std::int64_t split)
{
    if (split < 1 || rows < split)
        return {target};
    // An exact multiple of the split fills its last file; no empty file follows.
    const std::int64_t files = (rows + split - 1) / split;
    QStringList names;
    for (std::int64_t n = 1; n <= files; ++n)
        names << workbook::numberedName(target, static_cast<int>(n));
    return names;
}

QStringList XlsxTableWriter::write()
{
    rows_->store(0);
    const Dataset& table = *table_;
    const std::int64_t columns = table.colcount;
    const std::int64_t cells = table.sData.size();
    // A last row that is only partly filled is a row whose missing cells are empty.
    const std::int64_t rows = columns > 0 ? (cells + columns - 1) / columns : 0;
    const QStringList names = fileNames(target_, rows, split_);
    const std::int64_t perFile = names.size() > 1 ? split_ : rows;

    notice_.clear();
    CellWriter cellWriter(table);
    std::vector<std::unique_ptr<OutputFile>> done;
    CellList::Reader reader(table.sData, 0);
    std::int64_t row = 0;
    for (const QString& name : names) {
        auto file = std::make_unique<OutputFile>(name, table);
        for (std::int64_t r = 1; r <= perFile && row < rows; ++r, ++row) {
            if (cancel_ && cancel_->load(std::memory_order_acquire))
                throw platform::Cancelled();
            platform::checkpoint();
            for (int c = 0; c < columns && !reader.atEnd(); ++c)
                cellWriter.write(*file, static_cast<int>(r), row + 1, c, reader.next());
            rows_->fetch_add(1, std::memory_order_relaxed);
        }
        if (packaging_)
            packaging_->store(true, std::memory_order_release);
        platform::checkpoint();  // once the phase is announced, before the packaging's own yield points
        file->book.finish();
        if (packaging_)
            packaging_->store(false, std::memory_order_release);
        done.push_back(std::move(file));
    }
    std::vector<platform::XlsxBook*> books;
    for (auto& f : done)
        books.push_back(&f->book);
    platform::XlsxBook::commitTogether(books);
    notice_ = exportrun::cutTextsNotice(cellWriter.cut());
    return names;
}

}  // namespace tablexport
