// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Spreadsheet.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "platform/Concurrency.h"

namespace platform {

namespace {
void check(lxw_error err, const char* what)
{
    if (err != LXW_NO_ERROR)
        throw SpreadsheetError(std::string(what) + ": " + lxw_strerror(err));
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

/// Writes the package (all the compressing happens here) as a yield point:
/// a cancel leaves it to finish alone and remove its file.
lxw_error package(lxw_workbook* wb, const QString& file)
{
    auto result = std::make_shared<lxw_error>(LXW_NO_ERROR);
    runAsYieldPoint([wb, result] { *result = workbook_close(wb); }, [file] { QFile::remove(file); });
    return *result;
}
}  // namespace

void XlsxSheet::writeString(int row, int col, const QString& text, lxw_format* format)
{
    const QByteArray utf8 = text.toUtf8();
    check(worksheet_write_string(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), utf8.constData(),
                                 format),
          "worksheet_write_string");
}

void XlsxSheet::writeStringUtf8(int row, int col, const char* utf8, lxw_format* format)
{
    check(worksheet_write_string(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), utf8, format),
          "worksheet_write_string");
}

void XlsxSheet::writeNumber(int row, int col, double value, lxw_format* format)
{
    check(worksheet_write_number(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), value, format),
          "worksheet_write_number");
}

void XlsxSheet::writeDate(int row, int col, const QDate& date, lxw_format* format)
{
    lxw_datetime dt{date.year(), date.month(), date.day(), 0, 0, 0};
    check(worksheet_write_datetime(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), &dt, format),
          "worksheet_write_datetime");
}

void XlsxSheet::setColumnWidth(int firstCol, int lastCol, double width)
{
    check(worksheet_set_column(ws_, static_cast<lxw_col_t>(firstCol), static_cast<lxw_col_t>(lastCol), width, nullptr),
          "worksheet_set_column");
}

void XlsxSheet::showGridlines(bool show)
{
    worksheet_gridlines(ws_, show ? LXW_SHOW_SCREEN_GRIDLINES : LXW_HIDE_ALL_GRIDLINES);
}

XlsxBook::XlsxBook(const QString& target) : target_(target)
{
    const QFileInfo info(target);
    temp_ = QDir(info.absolutePath())
                .filePath(QStringLiteral(".%1.%2.tmp").arg(info.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    const QByteArray tmpdir = QDir::tempPath().toUtf8();
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    const QByteArray file = temp_.toUtf8();
    wb_ = workbook_new_opt(file.constData(), &options);
    if (!wb_)
        throw SpreadsheetError("cannot create workbook");
}

XlsxBook::~XlsxBook()
{
    if (wb_) {
        abandon(wb_);
        QFile::remove(temp_);
    } else if (finished_) {
        QFile::remove(temp_);
    }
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
    return XlsxSheet(ws);
}

void XlsxBook::save()
{
    finish();
    commit();
}

void XlsxBook::finish()
{
    if (!wb_)
        return;
    lxw_workbook* wb = wb_;
    wb_ = nullptr;
    const lxw_error err = package(wb, temp_);
    if (err != LXW_NO_ERROR) {
        QFile::remove(temp_);
        throw SpreadsheetError(std::string("cannot save workbook: ") + lxw_strerror(err));
    }
    finished_ = true;
}

void XlsxBook::commit()
{
    if (!finished_)
        throw SpreadsheetError("workbook not finished");
    finished_ = false;
    // rename(2) replaces the target in one step: the earlier file stays until the new one is whole.
    std::error_code ec;
    std::filesystem::rename(temp_.toStdString(), target_.toStdString(), ec);
    if (ec) {
        QFile::remove(temp_);
        throw SpreadsheetError("cannot move the workbook into place: " + ec.message());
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
