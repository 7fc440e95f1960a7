// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Spreadsheet.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/CellText.h"
#include "platform/Concurrency.h"
#include "platform/WriteFailure.h"
#include "platform/ZipArchive.h"

namespace platform {

namespace {
void check(lxw_error err, const char* what)
{
    if (err != LXW_NO_ERROR)
        throw SpreadsheetError(std::string(what) + ": " + lxw_strerror(err));
}
[[noreturn]] void failWrite(const char* what, const QString& cause)
{
    throw SpreadsheetError(std::string(what) + ": " + cause.toStdString());
}
// A book that is not saved is freed without packaging it: closing it would
// compress every row written so far (seconds for a large sheet) only to drop
// the result. Freeing leaves each sheet's row file open, so those go first.
void abandon(lxw_workbook* wb)
{
    lxw_worksheet* ws = nullptr;
    STAILQ_FOREACH(ws, wb->worksheets, list_pointers)
    {
        if (ws->optimize_tmpfile) {
            std::fclose(ws->optimize_tmpfile);
            ws->optimize_tmpfile = nullptr;
        }
    }
    lxw_workbook_free(wb);
}

}  // namespace

/// An open folder, closed with the last of its holders.
struct HeldFolder {
    explicit HeldFolder(int handle) : fd(handle) {}
    ~HeldFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    int fd;
};

namespace {

/// How writing the package ended.
struct Packaged {
    lxw_error error = LXW_NO_ERROR;
    int errorNumber = 0;
    QString problem;  // what the read-back found wrong
};

/// Writes the package (all the compressing happens here) and reads it back,
/// as a yield point: a cancel leaves it to finish alone and remove its file.
Packaged package(lxw_workbook* wb, const QString& file, const std::shared_ptr<const HeldFolder>& held)
{
    auto result = std::make_shared<Packaged>();
    runAsYieldPoint(
        [wb, result, file, held] {
            errno = 0;
            result->error = workbook_close(wb);
            result->errorNumber = errno;
            // libxlsxwriter does not look at every write of its parts: what it
            // packed is read back before it can replace anything.
            if (result->error == LXW_NO_ERROR)
                result->problem = ZipArchive::checkPackage(file);
        },
        [file, held] { QFile::remove(file); });
    return *result;
}
}  // namespace

void XlsxSheet::check(int err, const char* what) const
{
    // The rows go to a file of their own as they are written; a write to it
    // that failed is not told by the library.
    if (ws_->optimize_tmpfile && std::ferror(ws_->optimize_tmpfile))
        failWrite("cannot write the rows",
                  folderWriteCause(*folder_, fileWriteCause(errno, QStringLiteral("write error"))));
    platform::check(static_cast<lxw_error>(err), what);
}

bool XlsxSheet::writeString(int row, int col, const QString& text, lxw_format* format)
{
    return writeText(row, col, text.toUtf8(), format);
}

bool XlsxSheet::writeText(int row, int col, QByteArrayView utf8, lxw_format* format, celltext::BadBytes bad)
{
    const bool whole = celltext::toXlsxCell(utf8, *text_, bad);
    check(worksheet_write_string(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), text_->c_str(), format),
          "worksheet_write_string");
    return whole;
}

void XlsxSheet::writeNumber(int row, int col, double value, lxw_format* format)
{
    this->check(worksheet_write_number(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), value, format),
                "worksheet_write_number");
}

void XlsxSheet::writeDate(int row, int col, const QDate& date, lxw_format* format)
{
    lxw_datetime dt{date.year(), date.month(), date.day(), 0, 0, 0};
    this->check(worksheet_write_datetime(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), &dt, format),
                "worksheet_write_datetime");
}

void XlsxSheet::setColumnWidth(int firstCol, int lastCol, double width)
{
    this->check(worksheet_set_column(ws_, static_cast<lxw_col_t>(firstCol), static_cast<lxw_col_t>(lastCol), width,
                                     nullptr),
                "worksheet_set_column");
}

void XlsxSheet::showGridlines(bool show)
{
    worksheet_gridlines(ws_, show ? LXW_SHOW_SCREEN_GRIDLINES : LXW_HIDE_ALL_GRIDLINES);
}

XlsxBook::XlsxBook(OutputTarget target)
    : file_(std::move(target)),
      held_(std::make_shared<HeldFolder>(::fcntl(file_.privateHandle(), F_DUPFD_CLOEXEC, 0)))
{
    // The library writes the book itself, by path, in the private folder: through
    // a hold of that folder of its own, which a packaging left to finish alone
    // after a cancel keeps till it ends. Its own temporary files (the rows, the
    // parts) go there too, on the disk that must hold the book anyway, where a
    // clean-up recognises them after a kill.
    file_.device().close();
    folder_ = held_->fd >= 0 ? pathOfOpenFolder(held_->fd, QString()) : QString();
    try {
        if (folder_.isEmpty())
            folder_ = file_.libraryFolder();
    } catch (const OutputError& e) {
        throw SpreadsheetError("cannot create workbook: " + e.message().toStdString());
    }
    bookPath_ = folder_ + QLatin1Char('/') + ReplacingFile::tempName();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    const QByteArray tmpdirName = QFile::encodeName(folder_);
    options.tmpdir = const_cast<char*>(tmpdirName.constData());
    const QByteArray file = QFile::encodeName(bookPath_);
    wb_ = workbook_new_opt(file.constData(), &options);
    if (!wb_)
        throw SpreadsheetError("cannot create workbook");
}

XlsxBook::~XlsxBook()
{
    if (wb_)
        abandon(wb_);
}

lxw_format* XlsxBook::addFormat()
{
    lxw_format* f = workbook_add_format(wb_);
    if (!f)
        throw SpreadsheetError("cannot add format");
    return f;
}

XlsxSheet XlsxBook::addSheet(const QString& name)
{
    const QByteArray n = name.toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb_, n.constData());
    if (!ws)
        throw SpreadsheetError("cannot add sheet");
    return XlsxSheet(ws, folder_, text_);
}

void XlsxBook::save()
{
    finish();
    commitTogether({this});
}

void XlsxBook::finish()
{
    if (!wb_)
        return;
    lxw_workbook* wb = wb_;
    // What the rows' files still buffer is written here, where a failure is seen.
    lxw_worksheet* ws = nullptr;
    STAILQ_FOREACH(ws, wb->worksheets, list_pointers)
    {
        errno = 0;
        if (ws->optimize_tmpfile && (std::fflush(ws->optimize_tmpfile) != 0 || std::ferror(ws->optimize_tmpfile)))
            failWrite("cannot write the rows",
                      folderWriteCause(folder_, fileWriteCause(errno, QStringLiteral("write error"))));
    }
    wb_ = nullptr;
    const Packaged done = package(wb, bookPath_, held_);
    if (done.error != LXW_NO_ERROR) {
        failWrite("cannot save workbook",
                  folderWriteCause(folder_,
                                   fileWriteCause(done.errorNumber, QString::fromUtf8(lxw_strerror(done.error)))));
    }
    if (!done.problem.isEmpty())
        failWrite("the written workbook does not read back", folderWriteCause(folder_, done.problem));
    try {
        file_.finish();
    } catch (const OutputError& e) {
        failWrite("cannot save workbook", e.message());
    }
    finished_ = true;
}

void XlsxBook::commitTogether(const std::vector<XlsxBook*>& books)
{
    std::vector<ReplacingFile*> files;
    for (XlsxBook* b : books) {
        if (!b->finished_)
            throw SpreadsheetError("workbook not finished");
        files.push_back(&b->file_);
    }
    for (XlsxBook* b : books)
        b->finished_ = false;
    try {
        ReplacingFile::commitTogether(files);
    } catch (const OutputError& e) {
        throw SpreadsheetError(e.message().toStdString());
    }
}

void XlsxBook::setBold(lxw_format* f) { format_set_bold(f); }
void XlsxBook::setAlignLeft(lxw_format* f) { format_set_align(f, LXW_ALIGN_LEFT); }
void XlsxBook::setAlignRight(lxw_format* f) { format_set_align(f, LXW_ALIGN_RIGHT); }
void XlsxBook::setNumFormat(lxw_format* f, const QString& pattern)
{
    const QByteArray p = pattern.toUtf8();
    format_set_num_format(f, p.constData());
}
void XlsxBook::setNumFormatIndex(lxw_format* f, int index)
{
    format_set_num_format_index(f, static_cast<uint8_t>(index));
}

}  // namespace platform
