// SPDX-License-Identifier: GPL-3.0-or-later
// The MT940 reader's frame: one connection and one transaction a file, the
// file's lines walked once through the reader states, and a located report
// for whatever cannot be read.
#include <memory>
#include <stdexcept>

#include <QFile>
#include <QFileInfo>

#include "import/mt940/Mt940Balance.h"
#include "import/mt940/Mt940Details.h"
#include "import/mt940/Mt940Dialect.h"
#include "import/mt940/Mt940Lines.h"
#include "import/mt940/Mt940Report.h"
#include "import/mt940/Mt940StatementLine.h"
#include "import/mt940/Mt940Values.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/InsertPipeline.h"
#include "store/StatementRows.h"

using namespace mt940;

namespace {

constexpr qsizetype kDetailReserve = 256;  // most detail texts fit

/// An entry as the walk found it: its lines and its statement. The row is
/// built from it on a thread of the insert pipeline; for a balance row it
/// only says where the reader stood, for a report.
struct Entry {
    qsizetype lineNumber = 0;
    qsizetype lineCount = 0;
    std::int64_t number = 0;  // the entry counter
    int dialect = kUnknown;
    bool hasLine = false;        // a statement line was read before
    std::int64_t statement = 0;  // changes whenever one of the four below does
    QString statementNumber;
    QString account;
    QString currency;
    QString statementDate;
    QString fileName;
    QString statementLine;
    QString freeLine;  // the trimmed line under the statement line; null when there is none
    QString detail;
};

/// The report's view of an entry: date and amount as its row has them, and
/// the detail text as the dialect's parser left it.
ReportPlace placeOf(const Entry& e)
{
    ReportPlace place;
    place.lineNumber = e.lineNumber;
    place.lineCount = e.lineCount;
    place.fileName = e.fileName;
    place.statementLine = e.statementLine;
    place.detail = e.detail;
    if (e.hasLine) {
        const StatementLine s = parseStatementLine(e.statementLine);
        place.bookingDate = s.bookingDate.isNull() ? QStringLiteral("") : s.bookingDate;
        // An amount that cannot be read is quoted as it stands, not as the converter's guess.
        place.amount = isReadableAmountMT940(s.amountText, true) ? s.amount : s.amountText;
        TransactionRow scratch;
        parseDetails(e.dialect, place.detail, s.mark, scratch);
    }
    return place;
}

/// Makes the rows on a thread of the pipeline. The statement's texts are
/// copied once a statement, so that the rows share no reference count with the
/// reader.
class RowBuilder {
public:
    void operator()(const Entry& e, TransactionRow& row)
    {
        if (e.statement != statement_) {
            statement_ = e.statement;
            statementNumber_ = ownCopy(e.statementNumber);
            account_ = ownCopy(e.account);
            currency_ = ownCopy(e.currency);
            statementDate_ = ownCopy(e.statementDate);
            fileName_ = ownCopy(e.fileName);
        }
        setColumn(row, tx::NTRYcount, QString::number(e.number));
        setColumn(row, tx::StmtId, statementNumber_);
        setColumn(row, tx::StmtElctrncSeqNb, statementNumber_);
        setColumn(row, tx::StmtIBAN, account_);
        setColumn(row, tx::StmtCcy, currency_);
        setColumn(row, tx::StmtCreDtTm, statementDate_);
        setColumn(row, tx::Details, kFalse);
        setColumn(row, tx::FileName, fileName_);
        const StatementLine s = parseStatementLine(e.statementLine);
        setColumn(row, tx::BookgDt, s.bookingDate);
        setColumn(row, tx::ValDt, s.valueDate);
        setColumn(row, tx::CdtDbtInd, s.cdtDbtInd);
        setColumn(row, tx::Amt, s.amount);
        // The free line under the statement line: what it holds depends on the bank
        // (ING's went into the detail text already).
        if (!e.freeLine.isNull()) {
            if (e.dialect == kRabobank)
                setColumn(row, tx::PartyIBAN, e.freeLine);
            else if (e.dialect == kAsn)
                setColumn(row, tx::PartyNm, e.freeLine);
        }
        QString detail = e.detail;  // ASN and Triodos parsers take their separators out
        parseDetails(e.dialect, detail, s.mark, row);
    }

private:
    static QString ownCopy(const QString& s) { return s.isNull() ? QString() : QString(s.constData(), s.size()); }
    std::int64_t statement_ = 0;
    QString statementNumber_, account_, currency_, statementDate_, fileName_;
    const QString kFalse = QStringLiteral("false");
};

using Pipeline = InsertPipeline<Entry, RowBuilder>;

// Where the reader waits: for the account line, the statement number, the
// opening balance, statement lines, the closing balance.
enum State { kAccount = 1, kNumber = 2, kOpening = 3, kLines = 4, kClosing = 5 };

bool isClosing(QStringView line) { return hasTag(line, u":62F") || hasTag(line, u":62M"); }
bool isOpening(QStringView line) { return hasTag(line, u":60F") || hasTag(line, u":60M"); }
bool endsEntry(QStringView line) { return hasTag(line, u":61:") || isClosing(line); }

class Mt940Reader {
public:
    Mt940Reader(const QString& file, const QString& database)
        : file_(file),
          database_(database),
          fileName_(QFileInfo(file).fileName())
    {
    }

    void run();
    /// Appends the report of a failure at the place where the reader stands.
    void reportFailure() { report(walking_ ? index_ + 1 : 0); }
    /// Lets go of the file and the prepared inserts, so that dropping the
    /// connection really closes it.
    void close()
    {
        inserter_.reset();
        lines_.reset();
        splitter_.reset();
        in_.reset();
    }

private:
    const QString& line(qsizetype i) { return lines_->at(i); }
    void walk();
    void header(const QString& line);
    void opening(const QString& line);
    void closing(const QString& line);
    void insertBalance(const BalanceLine& b, const QString& type);
    void statementLine(const QString& line);
    void completeRow();
    void strayStatementLine(const QString& line);
    /// Reports a line on its own: a balance or statement line that belongs to no entry.
    void reportLine(qsizetype lineNumber, const QString& line, const QString& date, const QString& amount);
    /// Where the reader stands, with the statement it is in.
    Entry entry(qsizetype lineNumber) const;
    void report(qsizetype lineNumber) { appendReport(locatedReport(placeOf(entry(lineNumber)))); }
    void insertFailed(const InsertFailed<Entry>& failure);

    QString file_;
    QString database_;
    QString fileName_;
    std::unique_ptr<Pipeline> inserter_;
    std::unique_ptr<QFile> in_;
    std::unique_ptr<LineSplitter> splitter_;
    std::unique_ptr<LineWindow> lines_;
    qsizetype lineCount_ = 0;
    bool walking_ = false;

    qsizetype index_ = 0;
    int state_ = kAccount;
    int dialect_ = kUnknown;
    QString account_ = QStringLiteral("");
    QString currency_ = QStringLiteral("");
    QString number_ = QStringLiteral("");
    QString statementDate_ = QStringLiteral("");

    bool hasRow_ = false;
    qsizetype statementIndex_ = 0;  // where the pending entry's statement line stands
    std::int64_t entryNumber_ = 0;
    // The statement of the entry handed over last: the pipeline copies it once.
    std::int64_t statement_ = 0;
    QString handedNumber_, handedAccount_, handedCurrency_, handedDate_;
    QString statementLine_;
    QString freeLine_;
    QString detail_;
};

void Mt940Reader::run()
{
    auto db = std::make_shared<platform::Database>(database_, platform::Database::Mode::ReadWrite);
    CAMTMT940::DBbf = db;
    platform::Transaction transaction(*db);
    inserter_ = std::make_unique<Pipeline>(*db);
    // The pipeline's threads stop before the transaction ends, whichever way run() is left.
    struct StopInserting {
        std::unique_ptr<Pipeline>& p;
        ~StopInserting() { p.reset(); }
    } stopInserting{inserter_};

    in_ = std::make_unique<QFile>(file_);
    QFile& in = *in_;
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open the statement file");
    CAMTMT940::sBANKstatus = QStringLiteral("START");
    {
        // The lines are counted first and then read as the walk needs them,
        // so a file of any size takes the memory of a few lines.
        LineSplitter counter(in);
        lineCount_ = countLines(counter);
    }
    if (!in.seek(0))
        throw std::runtime_error("cannot read the statement file again");
    splitter_ = std::make_unique<LineSplitter>(in);
    lines_ = std::make_unique<LineWindow>(*splitter_, lineCount_);
    CAMTMT940::iBANKtotal.store(lineCount_ - 1);
    CAMTMT940::sBANKstatus = QStringLiteral("TRAN");

    try {
        walk();
        if (state_ == kLines || state_ == kClosing) {
            // The file ends inside a statement, right after its opening balance.
            const QString& last = line(lineCount_ - 1);
            const BalanceLine b = parseBalanceLine(last);
            reportLine(lineCount_, last, b.date, b.amount);
        }
        inserter_->finish();
    } catch (const platform::Cancelled&) {
        throw;
    } catch (const InsertFailed<Entry>& failure) {
        insertFailed(failure);
    } catch (const std::exception&) {
        // What was read before the failure stays.
        reportFailure();
        try {
            inserter_->finish();
        } catch (const InsertFailed<Entry>& failure) {
            insertFailed(failure);
        }
    }
    inserter_.reset();
    if (index_ >= lineCount_)
        index_ = lineCount_ - 1;  // a failing commit is reported at the last line
    transaction.commit();
}

void Mt940Reader::walk()
{
    walking_ = true;
    index_ = 0;
    while (index_ <= lineCount_ - 1) {
        lines_->release(index_);
        if (index_ == 0)
            dialect_ = detectDialect(line(0), line(1));
        const QString& current = line(index_);  // the window keeps it until the next release
        switch (state_) {
        case kAccount:
            if (hasTag(current, u":25:"))
                header(current);
            if (hasTag(current, u":20:")) {
                const QString date = statementDateFromLine(current, dialect_);
                if (!date.isNull())
                    statementDate_ = date;
            }
            if (hasTag(current, u":61:"))
                strayStatementLine(current);
            break;
        case kNumber:
            // A ":25:" while a statement is open starts the next statement's header.
            if (hasTag(current, u":25:")) {
                header(current);
            } else if (hasTag(current, u":28:") || hasTag(current, u":28C")) {
                number_ = statementNumberFromLine(current);
                state_ = kOpening;
            } else if (hasTag(current, u":61:")) {
                strayStatementLine(current);
            }
            break;
        case kOpening:
            if (hasTag(current, u":25:"))
                header(current);
            else if (isOpening(current))
                opening(current);
            else if (hasTag(current, u":61:"))
                strayStatementLine(current);
            break;
        case kLines:
            if (hasTag(current, u":25:")) {
                header(current);
            } else if (isClosing(current)) {
                // A statement without movements: its closing balance follows the opening one.
                closing(current);
            } else if (isOpening(current)) {
                // A second opening balance in one statement: the statement broke off.
                report(index_ + 1);
            } else {
                if (hasTag(current, u":61:"))
                    statementLine(current);
                if (isClosing(line(index_ + 1)))
                    state_ = kClosing;
            }
            break;
        case kClosing:
            if (isClosing(current))
                closing(current);
            break;
        }
        platform::checkpoint();
        ++index_;
    }
}

void Mt940Reader::header(const QString& line)
{
    account_ = accountFromLine(line, dialect_);
    state_ = kNumber;
}

void Mt940Reader::insertBalance(const BalanceLine& b, const QString& type)
{
    if (!b.readable) {
        // An amount or date that cannot be read is reported, never stored as a guess.
        reportLine(index_ + 1, line(index_), b.date, b.amountText);
        return;
    }
    BalanceRow row;
    row[bal::StmtIBAN] = account_;
    row[bal::Tp] = type;
    row[bal::Dt] = b.date;
    row[bal::Amt] = b.amount;
    row[bal::CdtDbtInd] = b.cdtDbtInd;
    row[bal::StmtId] = number_;
    row[bal::StmtElctrncSeqNb] = number_;
    row[bal::FileName] = fileName_;
    inserter_->insert(row, entry(index_ + 1));
}

void Mt940Reader::opening(const QString& line)
{
    const BalanceLine b = parseBalanceLine(line);
    currency_ = b.currency;
    account_ = accountWithoutCurrency(account_, currency_);
    if (!CAMTMT940::sIBANread.contains(account_))
        CAMTMT940::sIBANread.append(account_);
    inserter_->beginStatement();
    insertBalance(b, QStringLiteral("PRCD"));
    state_ = kLines;
}

void Mt940Reader::closing(const QString& line)
{
    insertBalance(parseBalanceLine(line), QStringLiteral("CLBD"));
    state_ = kAccount;
}

void Mt940Reader::statementLine(const QString& line)
{
    hasRow_ = true;
    statementIndex_ = index_;
    entryNumber_ = ++CAMTMT940::iNTRYcount;
    ++CAMTMT940::iBANKcurrent;
    statementLine_ = line;
    freeLine_ = QString();
    // A new buffer: the last entry's text went with it to the pipeline.
    detail_ = QString();
    detail_.reserve(kDetailReserve);

    const QString next = this->line(index_ + 1);
    if (next.isEmpty() || next.at(0) != u':') {
        ++index_;
        freeLine_ = next.trimmed();
        if (dialect_ == kIng || dialect_ == kIngOld)
            detail_.append(freeLine_);
    }

    const LineAt lineAt = [this](qsizetype i) -> const QString& {
        platform::checkpoint();
        return lines_->at(i);
    };
    gatherDetails(lineAt, index_, detailSeparator(dialect_), detail_);
    completeRow();
}

void Mt940Reader::completeRow()
{
    if (!endsEntry(line(index_ + 1))) {
        // The entry breaks off: say so, and read on.
        report(index_ + 2);
        return;
    }
    if (!parseStatementLine(statementLine_).readable) {
        // An amount or date that cannot be read: the entry is reported at its statement line, not stored.
        report(statementIndex_ + 1);
        return;
    }
    Entry e = entry(index_ + 1);
    if (statement_ == 0 || handedNumber_ != number_ || handedAccount_ != account_ || handedCurrency_ != currency_ ||
        handedDate_ != statementDate_) {
        ++statement_;
        handedNumber_ = number_;
        handedAccount_ = account_;
        handedCurrency_ = currency_;
        handedDate_ = statementDate_;
    }
    e.statement = statement_;
    e.statementNumber = number_;
    e.account = account_;
    e.currency = currency_;
    e.statementDate = statementDate_;
    inserter_->insert(std::move(e));
    ++CAMTMT940::iDETAILcount;
}

void Mt940Reader::strayStatementLine(const QString& line)
{
    // A statement line outside a statement (no account, number or opening
    // balance before it) belongs to no statement; it is reported, not guessed.
    const StatementLine s = parseStatementLine(line);
    reportLine(index_ + 1, line, s.bookingDate, s.amount);
}

void Mt940Reader::reportLine(qsizetype lineNumber, const QString& line, const QString& date, const QString& amount)
{
    ReportPlace place;
    place.lineNumber = lineNumber;
    place.lineCount = lineCount_;
    place.bookingDate = date;
    place.amount = amount;
    place.fileName = fileName_;
    place.statementLine = line;
    appendReport(locatedReport(place));
}

Entry Mt940Reader::entry(qsizetype lineNumber) const
{
    Entry e;
    e.lineNumber = lineNumber;
    e.lineCount = lineCount_;
    e.number = entryNumber_;
    e.dialect = dialect_;
    e.hasLine = hasRow_;
    e.fileName = fileName_;
    e.statementLine = statementLine_;
    e.freeLine = freeLine_;
    e.detail = detail_;
    return e;
}

void Mt940Reader::insertFailed(const InsertFailed<Entry>& failure)
{
    // Reported where the failing row was read; the rows handed over after it were never stored.
    CAMTMT940::iDETAILcount -= failure.transactionsLeft();
    appendReport(locatedReport(placeOf(failure.job())));
}

}  // namespace

void CAMTMT940class::ReadMT940()
{
    Mt940Reader reader(fFile, fDatabase);
    try {
        reader.run();
    } catch (const platform::Cancelled&) {
        reader.close();
        CAMTMT940::DBbf.reset();
        CAMTMT940::bBANKklaar.store(true, std::memory_order_release);
        throw;
    } catch (const std::exception&) {
        // The connection, the file or the commit failed: reported like a failed line.
        reader.reportFailure();
    }
    reader.close();
    CAMTMT940::DBbf.reset();
    CAMTMT940::bBANKklaar.store(true, std::memory_order_release);
}
