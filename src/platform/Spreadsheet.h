// SPDX-License-Identifier: GPL-3.0-or-later
// A small XLSX book over libxlsxwriter: one book an output file, written in
// constant-memory mode (rows in order), saved whole or not at all.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QByteArrayView>
#include <QDate>
#include <QString>

#include "platform/CellText.h"
#include "platform/OutputTarget.h"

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
    /// A text is written as stored (see celltext::toXlsxCell); false when it
    /// was longer than a cell holds and only its start was written.
    bool writeString(int row, int col, const QString& text, lxw_format* format);
    /// The same of a text in UTF-8.
    bool writeText(int row, int col, QByteArrayView utf8, lxw_format* format,
                   celltext::BadBytes bad = celltext::BadBytes::Drop);
    void writeNumber(int row, int col, double value, lxw_format* format);
    void writeDate(int row, int col, const QDate& date, lxw_format* format);
    void setColumnWidth(int firstCol, int lastCol, double width);
    void showGridlines(bool show);

private:
    friend class XlsxBook;
    XlsxSheet(lxw_worksheet* ws, const QString& folder, std::string& text) : ws_(ws), folder_(&folder), text_(&text) {}
    void check(int err, const char* what) const;
    lxw_worksheet* ws_;
    const QString* folder_;  // where the rows go, for the cause of a failed write
    std::string* text_;      // the book's buffer for a cell's text
};

struct HeldFolder;

class XlsxBook {
public:
    /// The book is built in a temporary file in a private folder beside target and put in its
    /// place by save(); dropped without save(), it leaves target untouched.
    explicit XlsxBook(OutputTarget target);
    ~XlsxBook();
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    lxw_format* addFormat();
    XlsxSheet addSheet(const QString& name);
    /// Writes the package and puts it in place of the target; throws SpreadsheetError.
    void save();
    /// Writes the package to its temporary file and reads it back; commitTogether()
    /// then puts it in place. Books of one export that all must be whole are
    /// finished first and committed together. Throws SpreadsheetError.
    void finish();
    /// Puts finished books in place of their targets, all or none: a failure
    /// leaves every earlier target as it was. Throws SpreadsheetError.
    static void commitTogether(const std::vector<XlsxBook*>& books);

    static void setBold(lxw_format* f);
    static void setAlignLeft(lxw_format* f);
    static void setAlignRight(lxw_format* f);
    static void setNumFormat(lxw_format* f, const QString& pattern);
    static void setNumFormatIndex(lxw_format* f, int index);

private:
    ReplacingFile file_;
    std::shared_ptr<const HeldFolder> held_;  // the private folder, open while the library may write into it
    QString folder_;                          // a path to it, for the library and the cause of a failed write
    QString bookPath_;                        // the temporary file in it
    std::string text_;
    lxw_workbook* wb_ = nullptr;
    bool finished_ = false;
};

}  // namespace platform
