// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of the XLSX statement workbook: formats, the summary sheet of the
// last import, the transactions sheet's headings, a record's typed values.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <QDate>

#include <QString>
#include <QStringList>

#include "platform/Database.h"
#include "platform/Spreadsheet.h"

namespace workbook {

/// The four formats of a book, made in this order.
struct Formats {
    lxw_format* text;
    lxw_format* heading;
    lxw_format* date;
    lxw_format* amount;
    explicit Formats(platform::XlsxBook& book);
};

/// The facts of the last import shown on the summary sheet, read once a run.
struct Summary {
    QStringList factValues;  // in the order of the labels
    struct File {
        QString number, name, rows;
    };
    std::vector<File> files;
    static Summary read();
};

void writeSummarySheet(platform::XlsxSheet& sheet, const Formats& f, const Summary& s);
/// Column widths and the headings on row 0.
void writeHeadingBlock(platform::XlsxSheet& sheet, const Formats& f);

enum class CellType { Number = 1, Date = 2, Text = 3 };

// Where a sheet column's value comes from.
enum class Source {
    Stored,     // a Transactions column as it stands
    Amount,     // the stored amount with the direction's sign
    OwnAmount,  // the same of a detail row's own amount
    Direction,  // CRDT or DBIT
    Balance,    // the running balance, moved by the own amount
};

// The sheet "Mutaties", column by column.
struct SheetColumn {
    const char* heading;
    Source source;
    CellType type;
    const char* column = nullptr;  // of a stored value
};
inline constexpr SheetColumn kSheetColumns[] = {
    {"MsgId", Source::Stored, CellType::Text, "MsgId"},
    {"CreDtTm", Source::Stored, CellType::Date, "CreDtTm"},
    {"CompanyName", Source::Stored, CellType::Text, "Nm"},
    {"StmtId", Source::Stored, CellType::Text, "StmtId"},
    {"StmtElctrncSeqNb", Source::Stored, CellType::Text, "StmtElctrncSeqNb"},
    {"StmtCreDtTm", Source::Stored, CellType::Date, "StmtCreDtTm"},
    {"StmtIBAN", Source::Stored, CellType::Text, "StmtIBAN"},
    {"StmtCcy", Source::Stored, CellType::Text, "StmtCcy"},
    {"StmtBIC", Source::Stored, CellType::Text, "StmtBIC"},
    {"Ustrd", Source::Stored, CellType::Text, "Ustrd"},
    {"(Batch)amount", Source::Amount, CellType::Number},
    {"DtlsAmt", Source::OwnAmount, CellType::Number},
    {"CdtDbt", Source::Direction, CellType::Text},
    {"Balance", Source::Balance, CellType::Number},
    {"BookgDt", Source::Stored, CellType::Date, "BookgDt"},
    {"ValDt", Source::Stored, CellType::Date, "ValDt"},
    {"NtryRef", Source::Stored, CellType::Text, "NtryRef"},
    {"DomnCd", Source::Stored, CellType::Text, "DomnCd"},
    {"FmlyCd", Source::Stored, CellType::Text, "FmlyCd"},
    {"SubFmlyCd", Source::Stored, CellType::Text, "SubFmlyCd"},
    {"AddtlNtryInf", Source::Stored, CellType::Text, "AddtlNtryInf"},
    {"PrtryCd", Source::Stored, CellType::Text, "PrtryCd"},
    {"PrtryIssr", Source::Stored, CellType::Text, "PrtryIssr"},
    {"RefsMsgId", Source::Stored, CellType::Text, "RefsMsgId"},
    {"RefsAcctSvcrRef", Source::Stored, CellType::Text, "RefsAcctSvcrRef"},
    {"RefsEndToEndId", Source::Stored, CellType::Text, "RefsEndToEndId"},
    {"RefsMndtId", Source::Stored, CellType::Text, "RefsMndtId"},
    {"PartyType", Source::Stored, CellType::Text, "PartyType"},
    {"PartyNm", Source::Stored, CellType::Text, "PartyNm"},
    {"PartyIBAN", Source::Stored, CellType::Text, "PartyIBAN"},
    {"PartyBIC", Source::Stored, CellType::Text, "PartyBIC"},
    {"PartyCtry", Source::Stored, CellType::Text, "PartyCtry"},
    {"PartyAdress", Source::Stored, CellType::Text, "PartyAdress"},
    {"PartyUltmtNm", Source::Stored, CellType::Text, "PartyUltmtNm"},
    {"PmtInfId", Source::Stored, CellType::Text, "PmtInfId"},
    {"PrtryTp", Source::Stored, CellType::Text, "PrtryTp"},
    {"PrvtId", Source::Stored, CellType::Text, "PrvtId"},
    {"InitgPtyNm", Source::Stored, CellType::Text, "InitgPtyNm"},
    {"InstdAmt", Source::Stored, CellType::Number, "InstdAmt"},
    {"SrcCcy", Source::Stored, CellType::Text, "SrcCcy"},
    {"TrgtCcy", Source::Stored, CellType::Text, "TrgtCcy"},
    {"UnitCcy", Source::Stored, CellType::Text, "UnitCcy"},
    {"XchgRate", Source::Stored, CellType::Number, "XchgRate"},
    {"PrtryAmtTp", Source::Stored, CellType::Text, "PrtryAmtTp"},
    {"FileName", Source::Stored, CellType::Text, "FileName"},
};
inline constexpr int kSheetColumnCount = static_cast<int>(std::size(kSheetColumns));

/// Where the columns a record's cells come from stand in the query's result.
class RecordColumns {
public:
    explicit RecordColumns(const platform::Statement& st);
    QString text(const platform::Statement& st, int which) const { return st.text(column(which)); }
    int column(int which) const { return index_[static_cast<std::size_t>(which)]; }
    /// The column's text as UTF-8, valid until the next step; NULL reads as empty.
    std::string_view utf8(const platform::Statement& st, int which) const
    {
        const QByteArrayView v = st.utf8(column(which));
        return {v.data(), static_cast<std::size_t>(v.size())};
    }
    // The sheet columns of the statement key and the booking date.
    static const int kSeqNb;
    static const int kIban;
    static const int kBookgDt;

private:
    std::vector<int> index_;
};

/// Writes the cells of one record on its row, a sheet column each, taken from
/// the row's bytes: numbers and dates typed where the text is one, as text
/// otherwise; empty values leave the cell absent. The running balance moves by
/// the record's signed amount.
class RecordWriter {
public:
    explicit RecordWriter(const RecordColumns& cols) : cols_(cols) {}
    /// Throws ExportError, naming the record by its statement (iban, seqNb) and
    /// its number in the selection, when an amount it writes is none.
    void write(platform::XlsxSheet& sheet, int row, const platform::Statement& st, double& runningBalance,
               const QString& iban, const QString& seqNb, std::int64_t number, const Formats& f);
    /// The texts so far that were longer than a cell holds and were cut: the
    /// column's heading and where the record stands.
    const QStringList& cut() const { return cut_; }

private:
    // False when the text was cut.
    bool cell(platform::XlsxSheet& sheet, int row, int col, CellType type, std::string_view utf8, const Formats& f);

    const RecordColumns& cols_;
    std::string amount_, own_;  // the signed amounts' texts
    QStringList cut_;
};

/// "output.XLSX" and 2 give "output_002.XLSX" beside it.
QString numberedName(const QString& target, int number);

/// The date of "yyyy-mm-dd", also when a time follows after "T" or a blank.
QDate cellDate(const QString& text);
/// The same of a text in UTF-8.
QDate cellDate(std::string_view utf8);

}  // namespace workbook
