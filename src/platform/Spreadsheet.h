// SPDX-License-Identifier: GPL-3.0-or-later
// A small XLSX book over libxlsxwriter: one book an output file, written in
// constant-memory mode (rows in order), saved whole or not at all.
#pragma once

#include <memory>
#include <stdexcept>

#include <QDate>
#include <QString>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace platform {

class SpreadsheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class XlsxSheet {
public:
    /// Rows and columns count from 0; in constant-memory mode rows go in order.
    void writeString(int row, int col, const QString& text, lxw_format* format);
    /// A text already in UTF-8 and ended by a zero byte.
    void writeStringUtf8(int row, int col, const char* utf8, lxw_format* format);
    void writeNumber(int row, int col, double value, lxw_format* format);
    void writeDate(int row, int col, const QDate& date, lxw_format* format);
    void setColumnWidth(int firstCol, int lastCol, double width);
    void showGridlines(bool show);

private:
    friend class XlsxBook;
    explicit XlsxSheet(lxw_worksheet* ws) : ws_(ws) {}
    lxw_worksheet* ws_;
};

class XlsxBook {
public:
    /// The book is built in a temporary file beside target and renamed over
    /// target by save(); dropped without save(), it leaves target untouched.
    explicit XlsxBook(const QString& target);
    ~XlsxBook();
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    lxw_format* addFormat();
    XlsxSheet addSheet(const QString& name);
    /// Writes the package and puts it in place of the target; throws SpreadsheetError.
    void save();
    /// Writes the package to its temporary file only; commit() then puts it in
    /// place. Books of one export that all must be whole are finished first and
    /// committed together. Throws SpreadsheetError.
    void finish();
    void commit();

    static void setBold(lxw_format* f);
    static void setAlignLeft(lxw_format* f);
    static void setAlignRight(lxw_format* f);
    static void setNumFormat(lxw_format* f, const QString& pattern);
    static void setNumFormatIndex(lxw_format* f, int index);

private:
    QString target_;
    QString temp_;
    lxw_workbook* wb_ = nullptr;
    bool finished_ = false;
};

}  // namespace platform
