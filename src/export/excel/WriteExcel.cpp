// SPDX-License-Identifier: GPL-3.0-or-later
// The XLSX statement workbook: a summary sheet of the last import and a
// transactions sheet with a running balance, split into files of at most
// ISplitSET records. One book an output file, each written whole or not at all.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QDate>
#include <QFileInfo>

#include "export/common/ExportRun.h"
#include "export/excel/StatementWorkbook.h"
#include "platform/Concurrency.h"
#include "platform/TempFiles.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "store/OwnFiles.h"

namespace {

/// One output file: its book, formats and two sheets.
struct OutputFile {
    platform::XlsxBook book;
    workbook::Formats formats;
    std::optional<platform::XlsxSheet> transactions;

    // A file saved at a split has the summary sheet first; the last file of
    // the run has the transactions sheet first.
    OutputFile(const QString& path, bool summaryFirst, const workbook::Summary& summary)
        : book(ownfiles::checkedTarget(path)),
          formats(book)
    {
        if (summaryFirst) {
            addSummary(summary);
            addTransactions();
        } else {
            addTransactions();
            addSummary(summary);
        }
    }
    void addSummary(const workbook::Summary& summary)
    {
        platform::XlsxSheet sheet = book.addSheet(QStringLiteral("Bankmutatie info"));
        workbook::writeSummarySheet(sheet, formats, summary);
    }
    void addTransactions()
    {
        transactions = book.addSheet(QStringLiteral("Mutaties"));
        transactions->showGridlines(true);
    }
};

/// The workbook run: the books and their sheets; several books when the rows exceed the split.
class Workbooks : public exportrun::Writer {
public:
    explicit Workbooks(CAMTMT940class& converter) : converter_(converter) {}
    QString failure(const QString& what) const override
    {
        return QStringLiteral("Fout bij het schrijven van de werkmap ") + current_ + QStringLiteral(" : ") + what;
    }
    void opening() override
    {
        current_ = CAMTMT940::fBankFiles.value(0);
        CAMTMT940::sBANKstatus = QStringLiteral("HEAD");
        CAMTMT940::iBANKcurrent = 0;
    }
    void counting() override
    {
        CAMTMT940::sBANKstatus = QStringLiteral("SQL");
        CAMTMT940::Wacht(1000);
    }
    bool write(const exportrun::Run& run) override;

private:
    CAMTMT940class& converter_;
    QString current_;  ///< the file being written, for the failure report
};

bool Workbooks::write(const exportrun::Run& run)
{
    const QString& target = run.target;
    const std::int64_t total = run.total;
    const std::int64_t split = std::max<std::int64_t>(1, DECLenFUNCT::ISplitSET);
    statements::RowWalk walk = exportrun::statementRows(*run.db, run.filter);
    const platform::Statement& st = walk.row();

    const workbook::Summary summary = workbook::Summary::read();
    // Known in advance, so that each file gets its sheet order when it is made:
    // full files are numbered, and no empty file follows an exact multiple.
    const bool splitRun = total >= split;
    const std::int64_t fullFiles = total / split;
    const workbook::RecordColumns cols(st);

    std::unique_ptr<OutputFile> file;
    std::vector<std::unique_ptr<OutputFile>> finished;
    int fileNumber = 0;
    std::int64_t rowCounter = 0;
    std::int64_t written = 0;
    workbook::RecordWriter records(cols);
    // The statement key as read and as text: bytes that are no UTF-8 can differ and still read alike.
    std::string keyIbanUtf8, keySeqUtf8;
    QString keyIban, keySeq;
    const statements::Range* keyStatement = nullptr;
    double balance = 0;
    while (walk.step()) {
        if (!file) {
            if (splitRun)
                current_ = workbook::numberedName(target, ++fileNumber);
            const bool last = !splitRun || fileNumber > fullFiles;
            file = std::make_unique<OutputFile>(current_, !last, summary);
            rowCounter = 0;
        }
        if (rowCounter == 0)
            workbook::writeHeadingBlock(*file->transactions, file->formats);
        ++rowCounter;
        const std::string_view iban = cols.utf8(st, workbook::RecordColumns::kIban);
        const std::string_view seq = cols.utf8(st, workbook::RecordColumns::kSeqNb);
        const bool newStatement = walk.statement() != keyStatement;
        if (newStatement || iban != keyIbanUtf8 || seq != keySeqUtf8) {
            keyIbanUtf8 = iban;
            keySeqUtf8 = seq;
            keyStatement = walk.statement();
            const QString ibanText = cols.text(st, workbook::RecordColumns::kIban);
            const QString seqText = cols.text(st, workbook::RecordColumns::kSeqNb);
            if (newStatement || ibanText != keyIban || seqText != keySeq) {
                keyIban = ibanText;
                keySeq = seqText;
                const QString bookg = cols.text(st, workbook::RecordColumns::kBookgDt);
                const QDate d = QDate::fromString(bookg, QStringLiteral("yyyy-MM-dd"));
                balance = converter_.statementSaldo(keyStatement, keyIban, keySeq,
                                                    d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : bookg);
            }
        }
        records.write(*file->transactions, static_cast<int>(rowCounter), st, balance, keyIban, keySeq, written + 1,
                      file->formats);
        ++CAMTMT940::iBANKcurrent;
        ++written;
        if (rowCounter == split || written == total) {
            file->book.finish();
            finished.push_back(std::move(file));
        }
        platform::checkpoint();
    }
    if (file) {
        file->book.finish();
        finished.push_back(std::move(file));
    }
    // The files of a split run are put in place together: a cancel or a
    // failure before this, or while they are put in place, leaves none of them.
    platform::checkpoint();
    std::vector<platform::XlsxBook*> books;
    for (auto& f : finished)
        books.push_back(&f->book);
    platform::XlsxBook::commitTogether(books);
    if (const QString notice = exportrun::cutTextsNotice(records.cut()); !notice.isEmpty())
        exportrun::appendReport(notice);
    return true;
}

}  // namespace

void CAMTMT940class::WriteExcel()
{
    Workbooks writer(*this);
    exportrun::run(writer);
}
