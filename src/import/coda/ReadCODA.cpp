// SPDX-License-Identifier: GPL-3.0-or-later
// Belgian CODA 2.x statements into Transactions and Balansen.
#include <QFileInfo>

#include "import/ReaderSupport.h"
#include "import/coda/CodaFields.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/StatementRows.h"

using coda::field;

namespace {

QString text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

using BadLine = readers::LineFault;

QString amountOf(const QString& digits)
{
    const auto a = coda::amount(digits);
    if (!a)
        throw BadLine{QStringLiteral("Het bedrag \"%1\" is geen getal.").arg(digits)};
    return *a;
}

class CodaWalk {
public:
    CodaWalk(const QStringList& lines, const QString& fileName, StatementInserter& ins)
        : lines_(lines), fileName_(fileName), ins_(ins)
    {
    }

    // Walks every line; `at` follows the line in hand for a report.
    void run(qsizetype& at)
    {
        for (at = 0; at < lines_.size(); ++at) {
            const QString& line = lines_[at];
            if (line.startsWith(u'0'))
                header(line);
            else if (line.startsWith(u'1'))
                oldBalance(line);
            else if (line.startsWith(u'2'))
                movement(at);
            else if (line.startsWith(QLatin1String("31")))
                information(line);
            else if (line.startsWith(u'8'))
                newBalance(line);
            platform::checkpoint();
        }
    }

private:
    void header(const QString& line)
    {
        creationDate_ = coda::date(field(line, 6, 11));
        bic_ = field(line, 61, 71).trimmed();
    }

    void oldBalance(const QString& line)
    {
        stmtId_ = field(line, 3, 5).trimmed();
        const coda::Account acc = coda::splitAccount(field(line, 2, 2), field(line, 6, 42));
        account_ = acc.account;
        currency_ = acc.currency;
        holder_ = field(line, 65, 90).trimmed();
        seqNb_ = field(line, 126, 128);
        lastSequence_.clear();
        movement_ = Movement::None;

        BalanceRow b;
        b[bal::StmtIBAN] = text(account_);
        b[bal::Tp] = QStringLiteral("PRCD");
        b[bal::Dt] = coda::date(field(line, 59, 64));
        b[bal::Amt] = amountOf(field(line, 44, 58));
        b[bal::CdtDbtInd] = coda::isCredit(field(line, 43, 43)) ? QStringLiteral("CRDT") : QStringLiteral("DBIT");
        b[bal::StmtId] = text(stmtId_);
        b[bal::StmtElctrncSeqNb] = text(seqNb_);
        b[bal::FileName] = fileName_;
        readers::noteAccount(text(account_));
        ins_.insert(b);
    }

    void newBalance(const QString& line)
    {
        // Positions 2-4 hold the paper statement number; the closing row takes the
        // coded statement's own sequence number so that it pairs with its opening row.
        BalanceRow b;
        b[bal::StmtIBAN] = text(account_);
        b[bal::Tp] = QStringLiteral("CLBD");
        b[bal::Dt] = coda::date(field(line, 58, 63));
        b[bal::Amt] = amountOf(field(line, 43, 57));
        b[bal::CdtDbtInd] = coda::isCredit(field(line, 42, 42)) ? QStringLiteral("CRDT") : QStringLiteral("DBIT");
        b[bal::StmtId] = text(stmtId_);
        b[bal::StmtElctrncSeqNb] = text(seqNb_);
        b[bal::FileName] = fileName_;
        ins_.insert(b);
        movement_ = Movement::None;
    }

    bool nextStartsWith(qsizetype i, const char* prefix) const
    {
        return i + 1 < lines_.size() && lines_[i + 1].startsWith(QLatin1String(prefix));
    }

    void movement(qsizetype& at)
    {
        const QString line = lines_[at];
        const QString sequence = field(line, 3, 6);
        const QString detail = field(line, 7, 10);
        // A detail (detail number other than 0000) of the movement just taken is
        // already in that movement's amount: a globalisation is booked once.
        if (detail != QLatin1String("0000") && !lastSequence_.isNull() && sequence == lastSequence_) {
            if (nextStartsWith(at, "22"))
                ++at;
            if (nextStartsWith(at, "23"))
                ++at;
            movement_ = Movement::Skipped;
            return;
        }
        lastSequence_ = sequence;

        row_.clear();
        const std::int64_t entry = ++CAMTMT940::iNTRYcount;
        ++CAMTMT940::iBANKcurrent;
        row_[tx::NTRYcount] = static_cast<qlonglong>(entry);
        row_[tx::StmtId] = text(stmtId_);
        row_[tx::Nm] = text(holder_);
        row_[tx::StmtElctrncSeqNb] = text(seqNb_);
        row_[tx::StmtIBAN] = text(account_);
        row_[tx::StmtBIC] = text(bic_);
        row_[tx::StmtCcy] = text(currency_);
        row_[tx::StmtCreDtTm] = text(creationDate_);
        row_[tx::FileName] = fileName_;
        row_[tx::Details] = QStringLiteral("false");

        const bool credit = coda::isCredit(field(line, 32, 32));
        row_[tx::CdtDbtInd] = credit ? QStringLiteral("CRDT") : QStringLiteral("DBIT");
        row_[tx::PartyType] = credit ? QStringLiteral("Dbtr") : QStringLiteral("Cdtr");
        row_[tx::Amt] = amountOf(field(line, 33, 47));
        const QString booked = coda::date(field(line, 116, 121));
        row_[tx::BookgDt] = booked;
        const QString value = field(line, 48, 53);
        row_[tx::ValDt] = value == QLatin1String("000000") ? booked : coda::date(value);
        QString ustrd = field(line, 63, 115).trimmed();

        if (nextStartsWith(at, "22")) {
            const QString& l22 = lines_[++at];
            ustrd += field(l22, 11, 63).trimmed();
            row_[tx::PartyBIC] = text(field(l22, 99, 109).trimmed());
        }
        if (nextStartsWith(at, "23")) {
            const QString& l23 = lines_[++at];
            ustrd += field(l23, 83, 125).trimmed();
            row_[tx::PartyIBAN] = text(coda::counterpartyAccount(field(l23, 11, 47), currency_));
            row_[tx::PartyNm] = text(field(l23, 48, 82).trimmed());
        }
        row_[tx::Ustrd] = text(ustrd);

        if (nextStartsWith(at, "31")) {
            movement_ = Movement::Pending;
            return;
        }
        store();
    }

    void information(const QString& line)
    {
        // Only the first "31" of a movement is taken; those of a detail that was
        // left out, or before any movement, have no row to extend.
        if (movement_ != Movement::Pending)
            return;
        row_[tx::Ustrd] = text((row_[tx::Ustrd].toString() + QLatin1Char(' ') + coda::informationText(line)).trimmed());
        store();
    }

    void store()
    {
        ins_.insert(row_);
        ++CAMTMT940::iDETAILcount;
        movement_ = Movement::Stored;
    }

    enum class Movement { None, Pending, Stored, Skipped };

    const QStringList& lines_;
    const QString fileName_;
    StatementInserter& ins_;
    QString creationDate_, bic_, stmtId_, account_, currency_, holder_, seqNb_;
    QString lastSequence_;
    TransactionRow row_;
    Movement movement_ = Movement::None;
};

}  // namespace

void CAMTMT940class::ReadCODA()
{
    readers::readLineFile(fFile, fDatabase, readers::Width::OnePerCharacter,
                          [](const QStringList& lines, const QString& fileName, StatementInserter& ins, qsizetype& at) {
                              CodaWalk(lines, fileName, ins).run(at);
                          });
}
