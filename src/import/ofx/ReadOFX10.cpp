// SPDX-License-Identifier: GPL-3.0-or-later
// OFX 1.x bank statements (SGML) into Transactions and Balansen.
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include <QFileInfo>
#include <QIODevice>

#include "import/ReaderSupport.h"
#include "import/ofx/OfxTokens.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/Numbers.h"
#include "store/StatementRows.h"

namespace {

QString text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// A fault of the file as a whole: it ends the file with a report.
using FileFault = readers::LineFault;

QString noDate(const QString& value) { return QStringLiteral("De datum \"%1\" is geen geldige datum.").arg(value); }

QString sideOf(bool debit) { return debit ? QStringLiteral("DBIT") : QStringLiteral("CRDT"); }

// The states of the scan: before the first statement response, inside a
// response, inside its statement, inside a transaction, inside the ledger balance.
enum class State { Header, Response, Statement, Transaction, Ledger };

class OfxScan {
public:
    OfxScan(const QString& fileName, qsizetype lineCount, StatementInserter& ins)
        : fileName_(fileName),
          lineCount_(lineCount),
          ins_(ins)
    {
    }

    void run(ofx::TagReader& tags, qsizetype& at)
    {
        ofx::Token t;
        while (tags.next(t)) {
            at = t.line;
            if (t.cut)
                report(t, QStringLiteral("De tekst is langer dan %1 tekens; alleen de eerste %1 zijn gelezen.")
                              .arg(ofx::kMaxText));
            step(t);
            last_ = std::move(t);
            platform::checkpoint();
        }
        ended();
    }

    int statements() const { return counter_; }

private:
    void step(const ofx::Token& t)
    {
        const QString& tag = t.tag;
        const QString& value = t.value;
        if (tag == u"OFX")
            inOfx_ = true;
        else if (tag == u"/OFX")
            inOfx_ = false;
        switch (state_) {
        case State::Header:
            if (tag == u"DTSERVER") {
                // A server date that is no date is reported and not passed on.
                if (const auto dt = ofx::dateTime(value))
                    server_ = *dt;
                else
                    report(t, noDate(value));
            } else if (tag == u"STMTTRNRS") {
                state_ = State::Response;
            }
            break;
        case State::Response:
            if (tag == u"TRNUID") {
                trnuid_ = value;
            } else if (tag == u"STMTRS") {
                ins_.beginStatement();
                state_ = State::Statement;
                ++counter_;
                sum_ = 0;
                earliest_.clear();
                latest_.clear();
            }
            break;
        case State::Statement:
            if (tag == u"CURDEF") {
                currency_ = value;
            } else if (tag == u"ACCTID") {
                account_ = value;
                readers::noteAccount(text(account_));
            } else if (tag == u"STMTTRN") {
                startTransaction();
                state_ = State::Transaction;
            } else if (tag == u"LEDGERBAL") {
                state_ = State::Ledger;
                ledger_.reset();
                asOf_.clear();
            } else if (tag == u"/STMTRS") {
                state_ = State::Response;
            }
            break;
        case State::Transaction: transaction(t); break;
        case State::Ledger:
            if (tag == u"BALAMT") {
                ledger_ = amountIn(t);
            } else if (tag == u"DTASOF") {
                if (const auto d = ofx::date(value))
                    asOf_ = *d;
                else
                    report(t, noDate(value));
            } else if (tag == u"/LEDGERBAL") {
                // The balance's own date follows its amount: the rows wait for the end of the aggregate.
                balances();
                state_ = State::Statement;
            }
            break;
        }
    }

    // A file that ends inside a statement or a transaction was cut off: what
    // was read before stays, the open transaction is not stored.
    void ended()
    {
        QString open;
        if (state_ == State::Transaction) {
            open = QStringLiteral("een transactie (zonder </STMTTRN>)");
        } else if (state_ == State::Statement || state_ == State::Ledger) {
            if (state_ == State::Ledger)
                balances();
            open = QStringLiteral("een afschrift (zonder </STMTRS>)");
        } else if (inOfx_) {
            open = QStringLiteral("het bericht (zonder </OFX>)");
        } else {
            return;
        }
        ofx::Token at = last_;
        at.line = std::max<qsizetype>(lineCount_ - 1, 0);
        report(at, QStringLiteral("Het bestand eindigt binnen %1; het is mogelijk afgebroken.").arg(open));
    }

    void startTransaction()
    {
        row_.clear();
        broken_ = false;
        amount_ = 0;
        const std::int64_t entry = ++CAMTMT940::iNTRYcount;
        ++CAMTMT940::iBANKcurrent;
        row_[tx::NTRYcount] = static_cast<qlonglong>(entry);
        row_[tx::StmtId] = text(trnuid_);
        row_[tx::Nm] = QStringLiteral("");
        row_[tx::StmtElctrncSeqNb] = QString::number(counter_);
        row_[tx::StmtIBAN] = text(account_);
        row_[tx::StmtBIC] = QStringLiteral("");
        row_[tx::StmtCcy] = text(currency_);
        row_[tx::StmtCreDtTm] = text(server_);
        row_[tx::FileName] = fileName_;
        row_[tx::Details] = QStringLiteral("false");
    }

    // A value that cannot be read is reported; its transaction is not stored.
    std::optional<QString> dateIn(const ofx::Token& t)
    {
        const auto d = ofx::date(t.value);
        if (!d) {
            if (t.tag == u"DTPOSTED")
                row_[tx::BookgDt] = t.value;  // for the report
            report(t, noDate(t.value));
            broken_ = true;
        }
        return d;
    }

    std::optional<ofx::Amount> amountIn(const ofx::Token& t)
    {
        const auto a = ofx::amount(t.value);
        if (!a)
            report(t, QStringLiteral("Het bedrag \"%1\" is geen getal.").arg(t.value));
        return a;
    }

    void transaction(const ofx::Token& t)
    {
        const QString& tag = t.tag;
        const QString& value = t.value;
        if (tag == u"DTPOSTED") {
            if (const auto d = dateIn(t)) {
                row_[tx::BookgDt] = *d;
                row_[tx::ValDt] = *d;
            }
        } else if (tag == u"DTUSER") {
            if (const auto d = dateIn(t))
                row_[tx::ValDt] = *d;
        } else if (tag == u"TRNAMT") {
            row_[tx::Amt] = value;  // for a report
            const auto a = amountIn(t);
            if (!a) {
                broken_ = true;
                return;
            }
            row_[tx::CdtDbtInd] = sideOf(a->debit);
            row_[tx::PartyType] = a->debit ? QStringLiteral("Cdtr") : QStringLiteral("Dbtr");
            row_[tx::Amt] = numbers::formatFixed(std::fabs(a->number), 2);
            amount_ = a->number;
        } else if (tag == u"FITID") {
            row_[tx::NtryRef] = text(value);
        } else if (tag == u"NAME") {
            row_[tx::PartyNm] = text(value);
        } else if (tag == u"MEMO") {
            row_[tx::Ustrd] = text(value);
        } else if (tag == u"/STMTTRN") {
            // A transaction with a value that cannot be read was reported where the value stood.
            if (!broken_ && !row_[tx::Amt].isValid())
                report(t, QStringLiteral("De transactie heeft geen bedrag (<TRNAMT>)."));
            else if (!broken_ && !row_[tx::BookgDt].isValid())
                report(t, QStringLiteral("De transactie heeft geen boekingsdatum (<DTPOSTED>)."));
            else if (!broken_)
                store();
            state_ = State::Statement;
        }
    }

    void store()
    {
        // Only a stored transaction counts in its statement's dates and balance.
        ++CAMTMT940::iDETAILcount;
        ins_.insert(row_);
        sum_ += amount_;
        const QString d = row_[tx::BookgDt].toString();
        if (d.isEmpty())
            return;
        if (earliest_.isEmpty() || earliest_ > d)
            earliest_ = d;
        if (latest_.isEmpty() || latest_ < d)
            latest_ = d;
    }

    void balances()
    {
        if (!ledger_)
            return;
        const ofx::Amount a = *ledger_;
        ledger_.reset();
        BalanceRow b;
        b[bal::StmtIBAN] = text(account_);
        b[bal::Tp] = QStringLiteral("CLBD");
        b[bal::CdtDbtInd] = sideOf(a.debit);
        b[bal::Amt] = numbers::formatFixed(std::fabs(a.number), 2);
        // The closing balance holds as of its own date; without one, as of the last booking.
        b[bal::Dt] = text(asOf_.isEmpty() ? latest_ : asOf_);
        b[bal::StmtId] = text(trnuid_);
        b[bal::StmtElctrncSeqNb] = QString::number(counter_);
        b[bal::FileName] = fileName_;
        ins_.insert(b);

        // The opening balance is the ledger balance less the statement's movements,
        // in whole cents so that a sum of decimals leaves no sign of its own.
        const double opening = std::round((a.number - sum_) * 100.0) / 100.0;
        sum_ = opening;
        b[bal::Tp] = QStringLiteral("PRCD");
        b[bal::CdtDbtInd] = sideOf(opening < 0);
        b[bal::Amt] = numbers::formatFixed(std::fabs(opening), 2);
        b[bal::Dt] = text(earliest_.isEmpty() ? asOf_ : earliest_);
        ins_.insert(b);
    }

    // A located report on the tag, with the transaction in hand when there is one.
    void report(const ofx::Token& t, const QString& reason) const
    {
        readers::EntryFault f;
        f.line = t.line;
        f.record = QLatin1Char('<') + t.tag + QLatin1Char('>') + t.value.left(kRecordShown);
        if (t.value.size() > kRecordShown)
            f.record += QStringLiteral("...");
        f.reason = reason;
        if (state_ == State::Transaction) {
            f.date = row_[tx::BookgDt].toString();
            f.amount = row_[tx::Amt].toString();
        }
        readers::appendReport(readers::entryReport(f, lineCount_, fileName_));
    }

    static constexpr qsizetype kRecordShown = 200;  // of a value, in a report

    const QString fileName_;
    const qsizetype lineCount_;
    StatementInserter& ins_;
    State state_ = State::Header;
    QString server_, trnuid_, account_, currency_, earliest_, latest_;
    int counter_ = 0;
    double sum_ = 0;
    TransactionRow row_;
    bool inOfx_ = false;                 // between <OFX> and </OFX>
    ofx::Token last_;                    // the tag read last
    std::optional<ofx::Amount> ledger_;  // the ledger balance in hand
    QString asOf_;                       // and its date
    bool broken_ = false;                // the transaction in hand holds a value that cannot be read
    double amount_ = 0;                  // its signed amount
};

}  // namespace

void CAMTMT940class::ReadOFX10()
{
    readers::readFile(fFile, fDatabase,
                      [](QIODevice& in, const QString& fileName, StatementInserter& ins, readers::Place& place) {
                          // The lines are counted first and the tags then read as they stream in,
                          // so a file of any size takes the memory of a few values.
                          try {
                              place.lineCount = ofx::countLines(in);
                          } catch (const std::runtime_error&) {
                              throw FileFault{QStringLiteral("Het bestand kan niet worden gelezen.")};
                          }
                          if (!in.seek(0))
                              throw FileFault{QStringLiteral("Het bestand kan niet worden gelezen.")};
                          CAMTMT940::iBANKtotal = place.lineCount - 1;
                          CAMTMT940::sBANKstatus = QStringLiteral("TRAN");
                          ofx::TagReader tags(in);
                          OfxScan scan(fileName, place.lineCount, ins);
                          try {
                              scan.run(tags, place.line);
                          } catch (const std::runtime_error&) {
                              throw FileFault{QStringLiteral("Het bestand kan niet worden gelezen.")};
                          }
                          // A file of other messages (credit card statements, say) would otherwise pass without a word.
                          if (scan.statements() == 0) {
                              place.line = -1;
                              throw FileFault{QStringLiteral("Het bestand bevat geen bankafschrift (<STMTRS>).")};
                          }
                      });
}
