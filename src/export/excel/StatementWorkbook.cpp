// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/excel/StatementWorkbook.h"

#include <stdexcept>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/Numbers.h"

namespace workbook {

namespace {

// Sheet columns taken straight from a Transactions column, with their cell type;
// the amount, sign and balance columns 10 to 13 stand between the two runs.
struct Plain {
    const char* column;
    CellType type;
};
const Plain kBefore[10] = {
    {"MsgId", CellType::Text},       {"CreDtTm", CellType::Date},  {"Nm", CellType::Text},
    {"StmtId", CellType::Text},      {"StmtElctrncSeqNb", CellType::Text}, {"StmtCreDtTm", CellType::Date},
    {"StmtIBAN", CellType::Text},    {"StmtCcy", CellType::Text},  {"StmtBIC", CellType::Text},
    {"Ustrd", CellType::Text}};
const Plain kAfter[31] = {
    {"BookgDt", CellType::Date},        {"ValDt", CellType::Date},          {"NtryRef", CellType::Text},
    {"DomnCd", CellType::Text},         {"FmlyCd", CellType::Text},         {"SubFmlyCd", CellType::Text},
    {"AddtlNtryInf", CellType::Text},   {"PrtryCd", CellType::Text},        {"PrtryIssr", CellType::Text},
    {"RefsMsgId", CellType::Text},      {"RefsAcctSvcrRef", CellType::Text}, {"RefsEndToEndId", CellType::Text},
    {"RefsMndtId", CellType::Text},     {"PartyType", CellType::Text},      {"PartyNm", CellType::Text},
    {"PartyIBAN", CellType::Text},      {"PartyBIC", CellType::Text},       {"PartyCtry", CellType::Text},
    {"PartyAdress", CellType::Text},    {"PartyUltmtNm", CellType::Text},   {"PmtInfId", CellType::Text},
    {"PrtryTp", CellType::Text},        {"PrvtId", CellType::Text},         {"InitgPtyNm", CellType::Text},
    {"InstdAmt", CellType::Number},     {"SrcCcy", CellType::Text},         {"TrgtCcy", CellType::Text},
    {"UnitCcy", CellType::Text},        {"XchgRate", CellType::Number},     {"PrtryAmtTp", CellType::Text},
    {"FileName", CellType::Text}};
// After the plain columns, the columns that decide the amounts.
enum Extra { kCdtDbtInd = 41, kAmt, kDetails, kAmtDtlsAmt, kColumnsRead };

const char* const kHeadings[45] = {
    "MsgId", "CreDtTm", "CompanyName", "StmtId", "StmtElctrncSeqNb", "StmtCreDtTm", "StmtIBAN", "StmtCcy", "StmtBIC",
    "Ustrd", "(Batch)amount", "DtlsAmt", "CdtDbt", "Balance", "BookgDt", "ValDt", "NtryRef", "DomnCd", "FmlyCd",
    "SubFmlyCd", "AddtlNtryInf", "PrtryCd", "PrtryIssr", "RefsMsgId", "RefsAcctSvcrRef", "RefsEndToEndId",
    "RefsMndtId", "PartyType", "PartyNm", "PartyIBAN", "PartyBIC", "PartyCtry", "PartyAdress", "PartyUltmtNm",
    "PmtInfId", "PrtryTp", "PrvtId", "InitgPtyNm", "InstdAmt", "SrcCcy", "TrgtCcy", "UnitCcy", "XchgRate",
    "PrtryAmtTp", "FileName"};

using CAMTMT940::kImportFacts;

}  // namespace

Formats::Formats(platform::XlsxBook& book)
    : text(book.addFormat()), heading(book.addFormat()), date(book.addFormat()), amount(book.addFormat())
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
        const QStringList parts =
            CAMTMT940::sGetBANKalgemeen(QStringLiteral("FILE%1").arg(i, 3, 10, QLatin1Char('0'))).split(QLatin1Char('|'));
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
    for (int i = 0; i < 9; ++i, ++row) {
        sheet.writeString(row, 0, QString::fromLatin1(kImportFacts[i][0]), f.text);
        sheet.writeString(row, 1, s.factValues.value(i), f.text);
    }
    row = 14;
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
    sheet.setColumnWidth(1, 52, 14);
    for (int c = 0; c < 45; ++c)
        sheet.writeString(0, c, QString::fromLatin1(kHeadings[c]), f.heading);
}

RecordColumns::RecordColumns(const platform::Statement& st) : index_(kColumnsRead)
{
    auto find = [&](const char* name) {
        const int i = st.columnIndex(QString::fromLatin1(name));
        if (i < 0)
            throw std::runtime_error(std::string("Transactions lacks the column ") + name);
        return i;
    };
    int k = 0;
    for (const Plain& p : kBefore)
        index_[static_cast<std::size_t>(k++)] = find(p.column);
    for (const Plain& p : kAfter)
        index_[static_cast<std::size_t>(k++)] = find(p.column);
    index_[kCdtDbtInd] = find("CdtDbtInd");
    index_[kAmt] = find("Amt");
    index_[kDetails] = find("Details");
    index_[kAmtDtlsAmt] = find("AmtDtlsAmt");
}

std::vector<Cell> recordCells(const platform::Statement& st, const RecordColumns& cols, double& runningBalance)
{
    std::vector<Cell> cells;
    cells.reserve(45);
    int k = 0;
    for (const Plain& p : kBefore)
        cells.push_back({cols.text(st, k++), p.type, std::nullopt});
    // One sign rule for every writer: only "CRDT" is a credit.
    const bool debit = cols.text(st, kCdtDbtInd) != QLatin1String("CRDT");
    const QString sign = debit ? QStringLiteral("-") : QString();
    const QString amt = cols.text(st, kAmt);
    const QString own = cols.text(st, kDetails) == QLatin1String("true") ? cols.text(st, kAmtDtlsAmt) : amt;
    cells.push_back({sign + amt, CellType::Number, std::nullopt});
    cells.push_back({sign + own, CellType::Number, std::nullopt});
    cells.push_back({debit ? QStringLiteral("DBIT") : QStringLiteral("CRDT"), CellType::Text, std::nullopt});
    runningBalance += numbers::parseDecimal(cells[11].value).value_or(0.0);
    cells.push_back({numbers::formatFixed(runningBalance, 2), CellType::Number, runningBalance});
    for (const Plain& p : kAfter)
        cells.push_back({cols.text(st, k++), p.type, std::nullopt});
    return cells;
}

QDate cellDate(const QString& text)
{
    if (text.size() != 10 && !(text.size() > 10 && (text.at(10) == u'T' || text.at(10) == u' ')))
        return QDate();
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

void writeCells(platform::XlsxSheet& sheet, int row, const std::vector<Cell>& cells, const Formats& f)
{
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
        const Cell& cell = cells[static_cast<std::size_t>(c)];
        if (cell.value.isEmpty())
            continue;
        // A value that is not what its column holds is kept as text, never replaced by 0 or 1900-01-01.
        switch (cell.type) {
        case CellType::Number:
            if (const auto v = cell.number ? cell.number : numbers::parseDecimal(cell.value)) {
                sheet.writeNumber(row, c, *v, f.amount);
                continue;
            }
            break;
        case CellType::Date:
            if (const QDate d = cellDate(cell.value); d.isValid()) {
                sheet.writeDate(row, c, d, f.date);
                continue;
            }
            break;
        case CellType::Text: break;
        }
        sheet.writeString(row, c, cell.value, f.text);
    }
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
