// SPDX-License-Identifier: GPL-3.0-or-later
// The frame every export runs in, and what the writers share: the statement
// database under the main filter, its one row count, the row order of
// statements, the error report and line output.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "platform/Database.h"
#include "store/StatementRecord.h"

namespace exportrun {

/// A fault in the data or the output that ends an export; the text says where.
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

/// The amount in column col of a row as numbers::storedAmount reads it; throws ExportError naming the value and
/// the row (account, sequence number, row of the selection) when it is none.
double amountAt(const platform::Statement& st, int col, const QString& iban, const QString& seqNb, std::int64_t row);
/// " (rekening X, volgnummer Y, rij N)": where in the selection a fault was met.
QString where(const QString& iban, const QString& seqNb, std::int64_t row);

/// The cause of a failed write or open on out, from the system's error number
/// set to 0 before it and taken right after it: "de schijf is vol" for a
/// full disk, otherwise the system's text or the device's own.
QString writeCause(const QIODevice& out, int errorNumber);

/// The count of the Transactions rows under a filter clause (" WHERE ..." or empty).
QString countQuery(const QString& whereClause);
std::int64_t countRows(platform::Database& db, const QString& whereClause);

/// Row order of every writer: by account, by sequence number as a number and,
/// so that "12/1" and "12/2" (both 12 as a number) never interleave, as text;
/// then by booking date and the order of import.
inline constexpr const char* kStatementOrder =
    " ORDER BY StmtIBAN, CAST(StmtElctrncSeqNb AS INTEGER), StmtElctrncSeqNb, BookgDt ASC, NTRYcount, rowid";
/// Every Transactions column (or those listed) of the rows under a filter clause, in statement order.
QString rowsQuery(const QString& whereClause, const QString& columns = QStringLiteral("*"));
/// The same for the rows of one recorded statement, in the order within it.
QString oneStatementRowsQuery(const QString& whereClause, const QString& columns = QStringLiteral("*"));
/// The rows of rowsQuery statement by statement: each recorded statement once,
/// or, without the record, the rows of rowsQuery itself.
statements::RowWalk statementRows(platform::Database& db, const QString& whereClause,
                                  const QString& columns = QStringLiteral("*"));

/// Adds one message of a writer to the run's error report, on a line of its own.
void appendReport(const QString& report);
/// The notice of a written file whose longest texts were cut to what a cell
/// holds, naming the places (at most ten, then how many more); empty when none.
QString cutTextsNotice(const QStringList& places);

/// Says that there was nothing to export (no database, or no row under the filter).
void reportNothingToExport();
/// Marks the writer finished; set last, after everything it announces.
void finish();

/// What the frame hands a writer: the open statement database and its rows.
struct Run {
    platform::Database* db;  ///< data.sqlite; null for a writer of its own rows
    QString filter;          ///< the main filter's whole condition; empty for a writer of its own rows
    std::int64_t total;      ///< the rows to write, at least one
    QString target;          ///< the file the user chose; never empty
};

/// One export format in the frame.
class Writer {
public:
    virtual ~Writer() = default;
    /// The report of a failure in this writer's words; what says what went wrong.
    virtual QString failure(const QString& what) const = 0;
    /// The rows a writer holds itself (the copy of a grid): their number. A
    /// writer that answers gets no database; by default the rows are those of
    /// Transactions under the main filter.
    virtual std::optional<std::int64_t> ownRows() const { return std::nullopt; }
    /// Before data.sqlite is looked for, and once it is open, before its rows are counted.
    virtual void opening() {}
    virtual void counting() {}
    /// Writes the run; false when it found nothing to write after all. Throws on
    /// a fault; a cancel passes through as platform::Cancelled.
    virtual bool write(const Run& run) = 0;
};

/// A writer of one file: the frame writes it beside the target and renames it
/// over the target only once write() returned true, so that a failure or a
/// cancel leaves the earlier file as it was and no partial file behind.
class FileWriter : public Writer {
public:
    virtual bool write(const Run& run, QIODevice& out) = 0;
    bool write(const Run& run) final;
};

/// The call that syncs a written file's data to disk before it is put in
/// place (fdatasync); tests replace it to act as a disk that fails.
std::function<int(int fd)>& dataSyncCall();

/// Runs a writer into CAMTMT940::fBankFiles[0]. No data.sqlite, or no row under
/// the main filter (or of the writer's own): kNothingToExport in sERROR and no file. A failure: the
/// writer's report in sERROR. A target that is one of the program's own
/// databases (ownfiles::refusal): that refusal, as a failure, and nothing
/// opened or written. bBANKklaar is set last in every case. A cancel,
/// also one that interrupted a query, ends the run with platform::Cancelled.
void run(Writer& writer);
/// How many runs of this thread ended in their failure path so far.
std::uint64_t failures();

/// A character that XML 1.0 forbids whatever follows it: the C0 controls other
/// than tab, LF and CR, U+FFFE and U+FFFF. Unpaired surrogates are forbidden too.
constexpr bool isXmlForbidden(char16_t u)
{
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
}
/// The escape of a character in XML character data, or null when it stays as it is.
constexpr const char* xmlEscapeOf(char16_t u)
{
    switch (u) {
    case u'&': return "&amp;";
    case u'"': return "&quot;";
    case u'<': return "&lt;";
    case u'>': return "&gt;";
    case u'\'': return "&apos;";
    case u'\n': return "&#xA;";
    case u'\r': return "&#xD;";
    default: return nullptr;
    }
}

/// Lines with CR LF ends, gathered in a buffer and written in large pieces.
class LineWriter {
public:
    enum class Charset { Utf8, Windows1252 };
    explicit LineWriter(QIODevice& out, Charset charset = Charset::Utf8) : out_(out), charset_(charset)
    {
        buffer_.reserve(kChunk + 4096);
    }
    ~LineWriter() = default;
    void line(const QString& text);
    void line(const QByteArray& text);
    /// Bytes as they are, without a line end.
    void bytes(const QByteArray& raw);
    /// A line put together piece by piece, without a string of its own: the
    /// pieces, then end().
    LineWriter& raw(std::string_view ascii)
    {
        const auto n = static_cast<qsizetype>(ascii.size());
        std::memcpy(room(n), ascii.data(), ascii.size());
        used_ += n;
        return *this;
    }
    LineWriter& text(QStringView text);  ///< in the charset
    /// The text as XML character data in the charset: the markup characters as
    /// entities, CR and LF as references, the characters XML forbids and lone
    /// surrogates dropped.
    LineWriter& xml(QStringView text);
    LineWriter& repeat(char c, int count)
    {
        if (count > 0) {
            std::memset(room(count), c, static_cast<std::size_t>(count));
            used_ += count;
        }
        return *this;
    }
    /// The CR LF end; the buffer goes to the device once it is large.
    void end()
    {
        raw("\r\n");
        if (used_ >= kChunk)
            flush();
    }
    /// Writes what is buffered; throws ExportError when the device refuses. The
    /// writer calls it at its end: what is still buffered then is not written.
    void flush();

private:
    // Room for n more bytes after the used_ ones. The pieces are small and
    // many: they are copied into the buffer's memory, without QByteArray's
    // own append per piece.
    char* room(qsizetype n)
    {
        if (used_ + n > buffer_.size())
            grow(n);
        return buffer_.data() + used_;
    }
    void grow(qsizetype n);

    static constexpr qsizetype kChunk = 1 << 18;
    QIODevice& out_;
    Charset charset_;
    QByteArray buffer_;  // its first used_ bytes are the lines not yet written
    qsizetype used_ = 0;
};

/// One line in the charset, with its CR LF end, written at once to a device.
void writeLine(QIODevice& out, const QString& text, LineWriter::Charset charset = LineWriter::Charset::Utf8);

/// The text in Windows-1252; a character outside it becomes "?".
QByteArray toWindows1252(QStringView text);
/// The same, appended to out.
void appendWindows1252(QByteArray& out, QStringView text);
/// The text in UTF-8, appended to out.
void appendUtf8(QByteArray& out, QStringView text);

}  // namespace exportrun
