// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/excel/StatementWorkbook.h"

#include <iterator>
#include <stdexcept>
#include <string_view>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "export/common/ExportRun.h"
#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/Numbers.h"

namespace workbook {

namespace {

// The columns that decide the amounts, read after the sheet's own columns.
constexpr const char* kAmountColumns[] = {"CdtDbtInd", "Amt", "Details", "AmtDtlsAmt"};
enum AmountColumn { kCdtDbtInd = kSheetColumnCount, kAmt, kDetails, kAmtDtlsAmt };

// The sheet column of a stored Transactions column; a name the sheet lacks fails the build.
constexpr int sheetColumnOf(std::string_view column)
{
    for (int c = 0; c < kSheetColumnCount; ++c) {
        if (kSheetColumns[c].column && column == kSheetColumns[c].column)
            return c;
    }
    throw std::logic_error("not a column of the sheet");
}

using CAMTMT940::kImportFacts;

}  // namespace

Formats::Formats(platform::XlsxBook& book)
    : text(book.addFormat()),
      heading(book.addFormat()),
      date(book.addFormat()),
      amount(book.addFormat())
{
    using B = platform::XlsxBook;
    B::setAlignLeft(text);
    B::setAlignLeft(heading);
    B::setBold(heading);
    B::setAlignLeft(date);
    B::setNumFormat(date, QStringLiteral("yyyy-mm-dd"));
    B::setAlignRight(amount);
    // Built-in format 4: "#,##0.00".
    B::setNumFormatIndex(amount, 4);
}

Summary Summary::read()
{
    Summary s;
    for (const auto& fact : kImportFacts)
        s.factValues << CAMTMT940::sGetBANKalgemeen(QString::fromLatin1(fact[1]));
    const auto fileCount = numbers::parseDecimal(CAMTMT940::sGetBANKalgemeen(QStringLiteral("FileCount")));
    const int n = fileCount ? static_cast<int>(*fileCount) : 0;
    for (int i = 0; i < n; ++i) {
        platform::checkpoint();
        const QStringList parts = CAMTMT940::sGetBANKalgemeen(QStringLiteral("FILE%1").arg(i, 3, 10, QLatin1Char('0')))
                                      .split(QLatin1Char('|'));
        s.files.push_back({QString::number(i + 1), parts.value(0), parts.value(2)});
    }
    return s;
}

// The sheet "Bankmutatie info": the facts of the whole import, and its files.
void writeSummarySheet(platform::XlsxSheet& sheet, const Formats& f, const Summary& s)
{
    sheet.setColumnWidth(0, 0, 35);
    sheet.setColumnWidth(1, 1, 100);
    sheet.writeString(0, 0, QStringLiteral("Bank info"), f.heading);
    sheet.writeString(3, 0, QStringLiteral("Veld"), f.heading);
    sheet.writeString(3, 1, QStringLiteral("Info"), f.heading);
    int row = 4;
    for (int i = 0; i < static_cast<int>(std::size(kImportFacts)); ++i, ++row) {
        sheet.writeString(row, 0, QString::fromLatin1(kImportFacts[i][0]), f.text);
        sheet.writeString(row, 1, s.factValues.value(i), f.text);
    }
    ++row;  // one empty row before the files
    sheet.writeString(row, 0, QStringLiteral("File nr."), f.heading);
    sheet.writeString(row, 1, QStringLiteral("File name"), f.heading);
    sheet.writeString(row, 2, QStringLiteral("Transactions"), f.text);
    for (const Summary::File& file : s.files) {
        ++row;
        sheet.writeString(row, 0, file.number, f.text);
        sheet.writeString(row, 1, file.name, f.text);
        sheet.writeString(row, 2, file.rows, f.text);
    }
}

// Column widths and the headings of "Mutaties".
void writeHeadingBlock(platform::XlsxSheet& sheet, const Formats& f)
{
    // The width reaches past the last heading, as the sheets in use have it.
    sheet.setColumnWidth(1, 52, 14);
    for (int c = 0; c < kSheetColumnCount; ++c)
        sheet.writeString(0, c, QString::fromLatin1(kSheetColumns[c].heading), f.heading);
}

constinit const int RecordColumns::kSeqNb = sheetColumnOf("StmtElctrncSeqNb");
constinit const int RecordColumns::kIban = sheetColumnOf("StmtIBAN");
constinit const int RecordColumns::kBookgDt = sheetColumnOf("BookgDt");

RecordColumns::RecordColumns(const platform::Statement& st) : index_(kSheetColumnCount + std::size(kAmountColumns), -1)
{
    auto find = [&](const char* name) {
        const int i = st.columnIndex(QString::fromLatin1(name));
        if (i < 0)
            throw std::runtime_error(std::string("Transactions lacks the column ") + name);
        return i;
    };
    for (int c = 0; c < kSheetColumnCount; ++c) {
        if (kSheetColumns[c].source == Source::Stored)
            index_[static_cast<std::size_t>(c)] = find(kSheetColumns[c].column);
    }
    for (std::size_t k = 0; k < std::size(kAmountColumns); ++k)
        index_[static_cast<std::size_t>(kSheetColumnCount) + k] = find(kAmountColumns[k]);
}

void RecordWriter::write(platform::XlsxSheet& sheet, int row, const platform::Statement& st, double& runningBalance,
                         const QString& iban, const QString& seqNb, std::int64_t number, const Formats& f)
{
    // One sign rule for every writer: only "CRDT" is a credit.
    const bool debit = cols_.utf8(st, kCdtDbtInd) != "CRDT";
    const std::string_view sign = debit ? "-" : "";
    const bool detail = cols_.utf8(st, kDetails) == "true";
    // The amounts are written as their stored text; a text that is no amount ends the export.
    exportrun::amountAt(st, cols_.column(kAmt), iban, seqNb, number);
    if (detail)
        exportrun::amountAt(st, cols_.column(kAmtDtlsAmt), iban, seqNb, number);
    const std::string_view amt = cols_.utf8(st, kAmt);
    amount_.assign(sign).append(amt);
    own_.assign(sign).append(detail ? cols_.utf8(st, kAmtDtlsAmt) : amt);
    for (int c = 0; c < kSheetColumnCount; ++c) {
        const SheetColumn& column = kSheetColumns[c];
        switch (column.source) {
        case Source::Stored:
            if (!cell(sheet, row, c, column.type, cols_.utf8(st, c), f))
                cut_ << QString::fromLatin1(column.heading) + exportrun::where(iban, seqNb, number);
            break;
        case Source::Amount: cell(sheet, row, c, column.type, amount_, f); break;
        case Source::OwnAmount: cell(sheet, row, c, column.type, own_, f); break;
        // The computed values are written as they are.
        case Source::Direction: sheet.writeText(row, c, debit ? "DBIT" : "CRDT", f.text); break;
        case Source::Balance:
            runningBalance += numbers::parseDecimal(QByteArrayView(own_)).value_or(0.0);
            sheet.writeNumber(row, c, runningBalance, f.amount);
            break;
        }
    }
}

bool RecordWriter::cell(platform::XlsxSheet& sheet, int row, int col, CellType type, std::string_view utf8,
                        const Formats& f)
{
    if (utf8.empty())
        return true;
    // A value that is not what its column holds is kept as text, never replaced by 0 or 1900-01-01.
    switch (type) {
    case CellType::Number:
        if (const auto v = numbers::parseDecimal(QByteArrayView(utf8))) {
            sheet.writeNumber(row, col, *v, f.amount);
            return true;
        }
        break;
    case CellType::Date:
        if (const QDate d = cellDate(utf8); d.isValid()) {
            sheet.writeDate(row, col, d, f.date);
            return true;
        }
        break;
    case CellType::Text: break;
    }
    // Bytes that are no UTF-8 read as a text decoded from them: the replacement character.
    return sheet.writeText(row, col, QByteArrayView(utf8), f.text, platform::celltext::BadBytes::Replace);
}

QDate cellDate(const QString& text)
{
    if (text.size() != 10 && !(text.size() > 10 && (text.at(10) == u'T' || text.at(10) == u' ')))
        return QDate();
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

QDate cellDate(std::string_view utf8)
{
    // A text has no more characters than bytes.
    if (utf8.size() < 10)
        return QDate();
    // Four, two and two digits are read here; anything else reads as the text does.
    const auto digits = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (utf8[i] < '0' || utf8[i] > '9')
                return -1;
            v = v * 10 + (utf8[i] - '0');
        }
        return v;
    };
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    if (year <= 0 || month < 0 || day < 0 || utf8[4] != '-' || utf8[7] != '-')
        return cellDate(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (utf8.size() > 10 && utf8[10] != 'T' && utf8[10] != ' ')
        return QDate();
    return QDate(year, month, day);
}

QString numberedName(const QString& target, int number)
{
    const QFileInfo info(target);
    QString name = info.fileName();
    const qsizetype ext = name.indexOf(QLatin1String(".XLSX"), 0, Qt::CaseInsensitive);
    if (ext >= 0)
        name.remove(ext, 5);
    return QDir(info.absolutePath()).filePath(name + QStringLiteral("_%1.XLSX").arg(number, 3, 10, QLatin1Char('0')));
}

}  // namespace workbook
