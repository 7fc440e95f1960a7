// SPDX-License-Identifier: GPL-3.0-or-later
// The content document of the OpenDocument copy: one sheet in memory for an
// ordinary table, or streamed to a file line by line, a new sheet every
// so many rows, for a large one.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <QFile>

#include "export/table/CellValues.h"
#include "export/table/ODSwrite.h"
#include "export/table/OdsText.h"
#include "platform/Concurrency.h"
#include "platform/WriteFailure.h"
#include "store/Numbers.h"

namespace {

// The sheet the content declares: columns, and the row limit its filler is reckoned from.
constexpr std::int64_t kSheetColumns = 16384;
// Only the filler rows under the data use this; a streamed sheet is cut at limits.sheetRows, whose
// default of 999999 stays below it.
constexpr std::int64_t kSheetRows = 1048576;

// The 26 lines before the first sheet.
constexpr const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<office:document-content " ODS_ROOT_NAMESPACES
    " office:version=\"1.2\">\r\n"
    "<office:font-face-decls>\r\n"
    "<style:font-face style:name=\"Calibri\" svg:font-family=\"Calibri\"/>\r\n"
    "</office:font-face-decls>\r\n"
    "<office:automatic-styles>\r\n"
    "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:parent-style-name=\"Default\" "
    "style:data-style-name=\"N0\"/>\r\n"
    "<style:style style:name=\"ce2\" style:family=\"table-cell\" style:parent-style-name=\"Default\" "
    "style:data-style-name=\"N0\">\r\n"
    "<style:text-properties fo:font-weight=\"bold\" style:font-weight-asian=\"bold\" "
    "style:font-weight-complex=\"bold\"/>\r\n"
    "</style:style>\r\n"
    "<style:style style:name=\"ce3\" style:family=\"table-cell\" style:parent-style-name=\"Default\" "
    "style:data-style-name=\"N0\">\r\n"
    "<style:text-properties fo:font-style=\"italic\" style:font-style-asian=\"italic\" "
    "style:font-style-complex=\"italic\"/>\r\n"
    "</style:style>\r\n"
    "<style:style style:name=\"co1\" style:family=\"table-column\">\r\n"
    "<style:table-column-properties fo:break-before=\"auto\" style:column-width=\"1.69333333333333cm\"/>\r\n"
    "</style:style>\r\n"
    "<style:style style:name=\"ro1\" style:family=\"table-row\">\r\n"
    "<style:table-row-properties style:row-height=\"15pt\" style:use-optimal-row-height=\"true\" "
    "fo:break-before=\"auto\"/>\r\n"
    "</style:style>\r\n"
    "<style:style style:name=\"ta1\" style:family=\"table\" style:master-page-name=\"mp1\">\r\n"
    "<style:table-properties table:display=\"true\" style:writing-mode=\"lr-tb\"/>\r\n"
    "</style:style>\r\n"
    "</office:automatic-styles>\r\n"
    "<office:body>\r\n"
    "<office:spreadsheet>\r\n"
    "<table:calculation-settings table:case-sensitive=\"false\" "
    "table:search-criteria-must-apply-to-whole-cell=\"false\"/>\r\n";

// Closes the three elements that kHead leaves open.
constexpr const char kEnd[] = "</office:spreadsheet>\r\n</office:body>\r\n</office:document-content>\r\n";
constexpr const char kRowStart[] = "<table:table-row table:style-name=\"ro1\">\r\n";
constexpr const char kRowEnd[] = "</table:table-row>\r\n";
constexpr const char kEmptyCell[] = "<table:table-cell/>\r\n";
constexpr const char kTextEnd[] = "</text:p></table:table-cell>\r\n";

/// The document in memory.
class MemorySink {
public:
    // The caller's array is filled in place, so it must outlive the sink.
    explicit MemorySink(QByteArray& out) : out_(out) {}
    void put(QByteArrayView v) { out_.append(v.data(), v.size()); }
    QByteArray& scratch() { return scratch_; }

private:
    QByteArray& out_;
    QByteArray scratch_;
};

/// The document into a file, in large pieces, every write checked.
class FileSink {
public:
    explicit FileSink(const QString& path) : file_(path)
    {
        // The cause of a failure is worked out from errno too, so it is cleared before each file
        // operation; a value left by an earlier call could otherwise pass for the cause.
        errno = 0;
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw std::runtime_error(
                ("cannot create " + path + ": " + platform::fileWriteCause(file_, errno)).toStdString());
        // The extra 4096 bytes take the text that crosses the limit, since put appends first and
        // flushes afterwards.
        buffer_.reserve(kPiece + 4096);
    }
    void put(QByteArrayView v)
    {
        buffer_.append(v.data(), v.size());
        if (buffer_.size() >= kPiece)
            flush();
    }
    QByteArray& scratch() { return scratch_; }
    // Must be called once the document is whole: the last piece, shorter than kPiece, is written
    // here and not by a destructor, and an error that shows only on closing is caught here.
    void finish()
    {
        flush();
        errno = 0;
        file_.close();
        if (file_.error() != QFileDevice::NoError)
            fail();
    }

private:
    static constexpr qsizetype kPiece = 1 << 20;
    void flush()
    {
        errno = 0;
        // A count short of the buffer is a failure just like the -1 of an outright error; going on
        // would leave a gap in the document.
        if (!buffer_.isEmpty() && file_.write(buffer_) != buffer_.size())
            fail();
        buffer_.clear();
    }
    [[noreturn]] void fail()
    {
        throw std::runtime_error(
            ("cannot write " + file_.fileName() + ": " + platform::fileWriteCause(file_, errno)).toStdString());
    }
    QFile file_;
    QByteArray buffer_;
    QByteArray scratch_;
};

template <class Sink>
void putNumber(Sink& out, std::int64_t n)
{
    // The longest 64-bit value takes 20 characters with its sign. to_chars writes no closing NUL,
    // so the length comes from r.ptr.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.put(QByteArrayView(buf, r.ptr - buf));
}

// A filler cell that repeats n columns; nothing when the table leaves none.
template <class Sink>
void putFillerCell(Sink& out, std::int64_t n)
{
    // A repeat count has to be positive, so a table of 16383 columns or more gets no filler cell.
    if (n <= 0)
        return;
    out.put("<table:table-cell table:number-columns-repeated=\"");
    putNumber(out, n);
    out.put("\"/>\r\n");
}

// A number with so many decimals, a point and no grouping; never "-0".
QByteArrayView fixed(char (&buf)[64], double v, int decimals)
{
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    QByteArrayView s(buf, r.ptr - buf);
    // Rounding can leave a sign on nothing: -0.004 with two decimals comes out as "-0.00" and is
    // returned as "0.00", while "-0.01" has a digit other than zero and keeps its sign.
    if (s.startsWith('-')) {
        bool zero = true;
        for (const char c : s.sliced(1))
            zero = zero && (c == '0' || c == '.');
        if (zero)
            s = s.sliced(1);
    }
    return s;
}

}  // namespace

// Both documents come from this one routine, so a change to the cells reaches the memory and the
// file form alike. The template can stand in this source file because its two callers are below.
template <class Sink>
void ODSwrite::writeContent(Sink& out, bool split)
{
    // Relaxed order is enough: the count is for a progress display and no other data is published
    // through it.
    iRowCount.store(0, std::memory_order_relaxed);
    const Dataset& table = *datasetIN;
    const std::int64_t k = table.colcount;
    // A table without columns has no cells to place.
    const std::int64_t cells = k > 0 ? table.sData.size() : 0;
    // With 3 columns the filler is 16380, so a row spans 16383 columns, one fewer than the column
    // declaration repeats.
    const std::int64_t filler = kSheetColumns - 1 - k;
    std::vector<std::int64_t> types;
    types.reserve(static_cast<std::size_t>(std::max<std::int64_t>(k, 0)));
    const auto stopIfCancelled = [this] {
        if (cancel.load(std::memory_order_acquire))
            throw platform::Cancelled();
        platform::checkpoint();
    };
    // The sink keeps this array apart from its output, so put never appends an array to itself.
    QByteArray& scratch = out.scratch();
    // A text cell's text: entities for the special characters, valid UTF-8.
    const auto putText = [&](QByteArrayView s) {
        // Most of the work is saved here: plain text goes out without a copy. This holds only as
        // long as isPlain refuses whatever the two steps below would change.
        if (odstext::isPlain(s)) {
            out.put(s);
            return;
        }
        // The entities are plain ASCII, so the UTF-8 repair that follows leaves them as they are.
        scratch = MakeValidUTF8(escapeXMLdata(s), false);
        out.put(scratch);
    };
    const auto putString = [&](QByteArrayView s) {
        out.put("<table:table-cell office:value-type=\"string\" table:style-name=\"ce1\"><text:p>");
        putText(s);
        out.put(kTextEnd);
    };
    // The value stands twice, as the cell's number and as the text shown, from the same rounded
    // digits: 12.346 in a column of type 2 is stored as 12.35 too, not merely displayed so.
    const auto putFloat = [&](QByteArrayView v) {
        out.put("<table:table-cell office:value-type=\"float\" office:value=\"");
        out.put(v);
        out.put("\" table:style-name=\"ce1\"><text:p>");
        out.put(v);
        out.put(kTextEnd);
    };
    // A number or a date that does not read as one is written as the text it is.
    const auto putCell = [&](std::int64_t type, QByteArrayView s) {
        // Tested before the type, so an empty amount or date is an empty cell and not an empty
        // text.
        if (s.isEmpty()) {
            out.put(kEmptyCell);
            return;
        }
        char buf[64];
        // Types 1 and 4 are text, 2 is a number with two decimals, 5 a whole number and 3 a date.
        // With another type the cell's content is left out, though its column keeps the heading.
        switch (type) {
        case 1:
        case 4: putString(s); return;
        case 2:
            if (const auto v = numbers::parseDecimal(s))
                return putFloat(fixed(buf, *v, 2));
            return putString(s);
        case 5:
            // Rounded before formatting because to_chars takes a tie to the even digit: 2.5 would
            // give "2", while std::round makes it 3.
            if (const auto v = numbers::parseDecimal(s))
                return putFloat(fixed(buf, std::round(*v), 0));
            return putString(s);
        case 3:
            if (const QDate d = tablexport::sqlDate(s); d.isValid()) {
                // The date as stored, and shown day first.
                out.put("<table:table-cell office:value-type=\"date\" office:date-value=\"");
                // Needs no escaping: sqlDate has let through only digits and two hyphens.
                out.put(s);
                out.put("\" table:style-name=\"ce1\"><text:p>");
                // Picked by position from the stored form: "2024-03-09" is shown as "09-03-2024".
                // The array has no closing NUL, hence the explicit length.
                const char shown[10] = {s[8], s[9], '-', s[5], s[6], '-', s[0], s[1], s[2], s[3]};
                out.put(QByteArrayView(shown, 10));
                out.put(kTextEnd);
                return;
            }
            return putString(s);
        default: out.put(kEmptyCell); return;
        }
    };

    out.put(kHead);
    // The streamed document of an empty table has no sheet at all.
    if (!split || cells > 0) {
        // One reader serves all sheets, so a new sheet goes on at the cell where the last one
        // stopped.
        CellList::Reader reader(table.sData, 0);
        std::int64_t sheet = 1, sheets = 1, index = 0;
        // Equality is let through so that an unsplit table without data still gets its sheet with
        // the headings. It also means that a split table ending exactly on a full sheet gets one
        // more sheet, with headings only.
        while (sheet <= sheets && index <= cells) {
            out.put("<table:table table:name=\"Blad");
            putNumber(out, sheet);
            out.put(
                "\" table:style-name=\"ta1\">\r\n"
                "<table:table-column table:style-name=\"co1\" table:number-columns-repeated=\"16384\" "
                "table:default-cell-style-name=\"ce1\"/>\r\n");
            out.put(kRowStart);
            for (std::int64_t c = 1; c <= k; ++c) {
                // The types are gathered while the first sheet's headings are written; later
                // sheets repeat the headings and find the list complete.
                if (types.size() < static_cast<std::size_t>(k))
                    types.push_back(table.GetType(c));
                out.put("<table:table-cell office:value-type=\"string\" table:style-name=\"ce2\"><text:p>");
                putText(table.GetHead(c).toUtf8());
                out.put(kTextEnd);
            }
            putFillerCell(out, filler);
            out.put(kRowEnd);

            std::int64_t rows = 0;
            bool full = false, rowOpen = false;
            while (index < cells) {
                // Cells lie row after row in one list, so the remainder is the column, counted
                // from 0. There is no division by zero: without columns cells is 0 and the loop is
                // not entered.
                const std::int64_t c = index % k;
                if (c == 0) {
                    stopIfCancelled();
                    iRowCount.fetch_add(1, std::memory_order_relaxed);
                    // The increment has to stay in front of the test of split: the filler below
                    // needs the row count of an unsplit sheet too. The limit is noticed as its
                    // last row opens, and that row is still written in full before the loop is
                    // left.
                    if (++rows == limits.sheetRows && split) {
                        full = true;
                        ++sheets;
                    }
                    out.put(kRowStart);
                    rowOpen = true;
                }
                // Each pass takes exactly one cell from the reader, which keeps it in step with
                // index.
                putCell(types[static_cast<std::size_t>(c)], reader.next());
                ++index;
                if (c == k - 1) {
                    putFillerCell(out, filler);
                    out.put(kRowEnd);
                    rowOpen = false;
                    if (full)
                        break;
                }
            }
            // A last row only partly filled: its missing cells are empty.
            if (rowOpen) {
                // With 3 columns and 7 cells the last row holds one cell, 7 % 3 = 1, and two empty
                // ones are added. Without them the filler would start too far to the left.
                for (std::int64_t c = cells % k; c < k; ++c)
                    out.put(kEmptyCell);
                putFillerCell(out, filler);
                out.put(kRowEnd);
                rowOpen = false;
            }
            // The 2 stands for the heading row and one row left over: 999999 data rows give 48575
            // filler rows, 1048575 in all. At zero or below no filler is written, as a repeat
            // count must be positive.
            const std::int64_t rest = kSheetRows - rows - 2;
            if (rest > 0) {
                out.put("<table:table-row table:number-rows-repeated=\"");
                putNumber(out, rest);
                out.put(
                    "\" table:style-name=\"ro1\">\r\n"
                    "<table:table-cell table:number-columns-repeated=\"16384\"/>\r\n");
                out.put(kRowEnd);
            }
            out.put("</table:table>\r\n");
            // Covers the end of a sheet and a table without data rows, which the check at each
            // row's start does not reach.
            stopIfCancelled();
            ++sheet;
        }
    }
    out.put(kEnd);
}

QByteArray ODSwrite::ODSmaakContent()
{
    if (!datasetIN)
        throw std::runtime_error("no table to write");
    QByteArray doc;
    // A rough guess that saves repeated growing, not a limit: 1000 cells reserve 100096 bytes.
    doc.reserve(4096 + datasetIN->sData.size() * 96);
    MemorySink sink(doc);
    // Unsplit, so limits.sheetRows has no effect here and every row lands on one sheet.
    writeContent(sink, false);
    return doc;
}

void ODSwrite::ODSmaakContentfile()
{
    if (!datasetIN)
        throw std::runtime_error("no table to write");
    // Replaces what the file held. A file that already exists keeps its permissions, which matters
    // to maakODSbestand: it creates the file readable by its owner only and then calls this.
    FileSink sink(fContentFile);
    writeContent(sink, true);
    // After an exception this is skipped, and removing the partial file is up to the caller.
    sink.finish();
}
