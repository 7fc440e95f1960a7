// SPDX-License-Identifier: GPL-3.0-or-later
// Belgian CODA 2.x statements into Transactions and Balansen.
#include <optional>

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

constexpr qsizetype kRecordLength = 128;

// A record that cannot be read: its entry is reported and not stored.
struct BadRecord {
    qsizetype line;
    QString reason;
    QString date = {};  // of the movement it belongs to, as far as it was read
    QString amount = {};
};

bool isRecord(const QString& line) { return !line.isEmpty() && line[0] >= u'0' && line[0] <= u'9'; }

QString amountOf(const QString& digits, qsizetype line)
{
    const auto a = coda::amount(digits);
    if (!a)
        throw BadRecord{line, QStringLiteral("Het bedrag \"%1\" is geen getal.").arg(digits)};
    return *a;
}

QString dateOf(const QString& ddmmyy, qsizetype line)
{
    const auto d = coda::date(ddmmyy);
    if (!d)
        throw BadRecord{line, QStringLiteral("De datum \"%1\" is geen geldige datum.").arg(ddmmyy)};
    return *d;
}

class CodaWalk {
public:
    CodaWalk(const QStringList& lines, const QString& fileName, StatementInserter& ins)
        : lines_(lines),
          fileName_(fileName),
          ins_(ins)
    {
    }

    // Walks every line; `at` follows the line in hand for a report.
    void run(qsizetype& at)
    {
        for (at = 0; at < lines_.size(); ++at) {
            const QString& line = lines_[at];
            if (isRecord(line) && line[0] != u'0' && line[0] != u'9')
                ++records_;
            try {
                if (line.startsWith(u'0'))
                    header(at);
                else if (line.startsWith(u'1'))
                    oldBalance(at);
                else if (line.startsWith(u'2'))
                    movement(at);
                else if (line.startsWith(QLatin1String("31")))
                    information(at);
                else if (line.startsWith(u'8'))
                    newBalance(at);
                else if (line.startsWith(u'9'))
                    trailer(at);
                else if (isRecord(line))
                    requireWhole(at);
            } catch (const BadRecord& bad) {
                report(bad);
            }
            platform::checkpoint();
        }
        // Records after the last trailer: the file was cut, or its trailer is missing.
        if (records_ > 0)
            report(BadRecord{lines_.size() - 1, QStringLiteral("Het bestand eindigt zonder eindrecord (9); "
                                                               "het is mogelijk afgebroken.")});
    }

private:
    // A record cut short would be read as if it were padded.
    std::optional<BadRecord> shortRecord(qsizetype at) const
    {
        if (lines_[at].size() >= kRecordLength)
            return std::nullopt;
        return BadRecord{at, QStringLiteral("Het record is korter dan %1 tekens.").arg(kRecordLength)};
    }

    void requireWhole(qsizetype at) const
    {
        if (const auto bad = shortRecord(at))
            throw *bad;
    }

    void header(qsizetype at)
    {
        requireWhole(at);
        const QString& line = lines_[at];
        bic_ = field(line, 61, 71).trimmed();
        // A creation date that is no date is not passed on to the movements.
        creationDate_ = QStringLiteral("");
        creationDate_ = dateOf(field(line, 6, 11), at);
    }

    void oldBalance(qsizetype at)
    {
        requireWhole(at);
        ins_.beginStatement();
        const QString& line = lines_[at];
        stmtId_ = field(line, 3, 5).trimmed();
        const coda::Account acc = coda::splitAccount(field(line, 2, 2), field(line, 6, 42));
        account_ = acc.account;
        currency_ = acc.currency;
        holder_ = field(line, 65, 90).trimmed();
        seqNb_ = field(line, 126, 128);
        lastSequence_.clear();
        movement_ = Movement::None;
        readers::noteAccount(text(account_));

        BalanceRow b;
        b[bal::StmtIBAN] = text(account_);
        b[bal::Tp] = QStringLiteral("PRCD");
        b[bal::Dt] = dateOf(field(line, 59, 64), at);
        b[bal::Amt] = amountOf(field(line, 44, 58), at);
        b[bal::CdtDbtInd] = coda::isCredit(field(line, 43, 43)) ? QStringLiteral("CRDT") : QStringLiteral("DBIT");
        b[bal::StmtId] = text(stmtId_);
        b[bal::StmtElctrncSeqNb] = text(seqNb_);
        b[bal::FileName] = fileName_;
        ins_.insert(b);
    }

    void newBalance(qsizetype at)
    {
        requireWhole(at);
        const QString& line = lines_[at];
        movement_ = Movement::None;
        // Positions 2-4 hold the paper statement number; the closing row takes the
        // coded statement's own sequence number so that it pairs with its opening row.
        BalanceRow b;
        b[bal::StmtIBAN] = text(account_);
        b[bal::Tp] = QStringLiteral("CLBD");
        b[bal::Dt] = dateOf(field(line, 58, 63), at);
        b[bal::Amt] = amountOf(field(line, 43, 57), at);
        b[bal::CdtDbtInd] = coda::isCredit(field(line, 42, 42)) ? QStringLiteral("CRDT") : QStringLiteral("DBIT");
        b[bal::StmtId] = text(stmtId_);
        b[bal::StmtElctrncSeqNb] = text(seqNb_);
        b[bal::FileName] = fileName_;
        ins_.insert(b);
    }

    void trailer(qsizetype at)
    {
        // The trailer closes the records since the header: their number and the
        // debit and credit totals of the movements.
        const QString& line = lines_[at];
        const qsizetype counted = records_;
        const std::int64_t debit = debit_, credit = credit_;
        records_ = 0;
        debit_ = credit_ = 0;
        requireWhole(at);
        const auto count = coda::wholeNumber(field(line, 17, 22));
        const auto trailerDebit = coda::wholeNumber(field(line, 23, 37));
        const auto trailerCredit = coda::wholeNumber(field(line, 38, 52));
        if (!count || !trailerDebit || !trailerCredit)
            throw BadRecord{at, QStringLiteral("Het eindrecord (9) is onleesbaar.")};
        if (*count != counted)
            report(BadRecord{at, QStringLiteral("Het eindrecord (9) telt %1 records, het bestand bevat er %2.")
                                     .arg(*count)
                                     .arg(counted)});
        if (*trailerDebit != debit || *trailerCredit != credit)
            report(BadRecord{at, QStringLiteral("Het eindrecord (9) geeft debet %1 en credit %2, de opgeslagen "
                                                "bewegingen geven debet %3 en credit %4.")
                                     .arg(coda::amountText(*trailerDebit), coda::amountText(*trailerCredit),
                                          coda::amountText(debit), coda::amountText(credit))});
    }

    bool nextStartsWith(qsizetype i, const char* prefix) const
    {
        return i + 1 < lines_.size() && lines_[i + 1].startsWith(QLatin1String(prefix));
    }

    // Takes the line after `at` when it begins with the prefix, for a movement;
    // a follower cut short makes its movement unreadable.
    const QString* follower(qsizetype& at, const char* prefix, std::optional<BadRecord>& bad)
    {
        if (!nextStartsWith(at, prefix))
            return nullptr;
        const QString& l = lines_[++at];
        ++records_;
        if (!bad)
            bad = shortRecord(at);
        return &l;
    }

    void movement(qsizetype& at)
    {
        const qsizetype first = at;
        const QString line = lines_[at];
        const QString sequence = field(line, 3, 6);
        const QString detail = field(line, 7, 10);
        // Its continuation records are taken even when it is unreadable, so that
        // they are not walked as movements of their own.
        std::optional<BadRecord> bad = shortRecord(at);
        // A detail (detail number other than 0000) of the movement just taken is
        // already in that movement's amount: a globalisation is booked once.
        if (detail != QLatin1String("0000") && !lastSequence_.isNull() && sequence == lastSequence_) {
            follower(at, "22", bad);
            follower(at, "23", bad);
            movement_ = Movement::Skipped;
            if (bad)
                throw *bad;
            return;
        }
        lastSequence_ = sequence;
        movement_ = Movement::Skipped;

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
        const auto thousandths = coda::wholeNumber(field(line, 33, 47));
        // The report shows the dates and the amount as far as they can be read.
        const QString bookedField = field(line, 116, 121);
        const auto booked = coda::date(bookedField);
        row_[tx::BookgDt] = booked ? *booked : bookedField;
        row_[tx::Amt] = thousandths ? coda::amountText(*thousandths) : field(line, 33, 47);
        if (!bad && !thousandths)
            bad = BadRecord{first, QStringLiteral("Het bedrag \"%1\" is geen getal.").arg(field(line, 33, 47))};
        if (!bad && !booked)
            bad = BadRecord{first, QStringLiteral("De datum \"%1\" is geen geldige datum.").arg(bookedField)};
        const QString valueField = field(line, 48, 53);
        const auto value = valueField == QLatin1String("000000") ? booked : coda::date(valueField);
        if (!bad && !value)
            bad = BadRecord{first, QStringLiteral("De datum \"%1\" is geen geldige datum.").arg(valueField)};
        row_[tx::ValDt] = value ? *value : valueField;
        QString ustrd = field(line, 63, 115).trimmed();

        if (const QString* l22 = follower(at, "22", bad)) {
            ustrd += field(*l22, 11, 63).trimmed();
            row_[tx::PartyBIC] = text(field(*l22, 99, 109).trimmed());
        }
        if (const QString* l23 = follower(at, "23", bad)) {
            ustrd += field(*l23, 83, 125).trimmed();
            row_[tx::PartyIBAN] = text(coda::counterpartyAccount(field(*l23, 11, 47), currency_));
            row_[tx::PartyNm] = text(field(*l23, 48, 82).trimmed());
        }
        row_[tx::Ustrd] = text(ustrd);
        if (bad) {
            bad->date = row_[tx::BookgDt].toString();
            bad->amount = row_[tx::Amt].toString();
            throw *bad;
        }
        rowThousandths_ = *thousandths;
        rowCredit_ = credit;

        if (nextStartsWith(at, "31")) {
            movement_ = Movement::Pending;
            return;
        }
        store();
    }

    void information(qsizetype at)
    {
        requireWhole(at);
        // Only the first "31" of a movement is taken; those of a detail that was
        // left out, or before any movement, have no row to extend.
        if (movement_ != Movement::Pending)
            return;
        row_[tx::Ustrd] = text(
            (row_[tx::Ustrd].toString() + QLatin1Char(' ') + coda::informationText(lines_[at])).trimmed());
        store();
    }

    void store()
    {
        ins_.insert(row_);
        ++CAMTMT940::iDETAILcount;
        movement_ = Movement::Stored;
        (rowCredit_ ? credit_ : debit_) += rowThousandths_;
    }

    void report(const BadRecord& bad)
    {
        readers::EntryFault f;
        f.line = bad.line;
        f.record = lines_.value(bad.line);
        f.reason = bad.reason;
        f.date = bad.date;
        f.amount = bad.amount;
        if (movement_ == Movement::Pending) {
            // The information record of the movement in hand is cut: the movement
            // is not stored without it.
            movement_ = Movement::Skipped;
            f.date = row_[tx::BookgDt].toString();
            f.amount = row_[tx::Amt].toString();
        }
        readers::appendReport(readers::entryReport(f, lines_.size(), fileName_));
    }

    enum class Movement { None, Pending, Stored, Skipped };

    const QStringList& lines_;
    const QString fileName_;
    StatementInserter& ins_;
    QString creationDate_, bic_, stmtId_, account_, currency_, holder_, seqNb_;
    QString lastSequence_;
    TransactionRow row_;
    Movement movement_ = Movement::None;
    // Since the last trailer: the records 1 to 8 and the movements' totals in thousandths.
    qsizetype records_ = 0;
    std::int64_t debit_ = 0, credit_ = 0;
    std::int64_t rowThousandths_ = 0;
    bool rowCredit_ = false;
};

}  // namespace

void CAMTMT940class::ReadCODA()
{
    readers::readLineFile(fFile, fDatabase, readers::Width::OnePerCharacter,
                          [](const QStringList& lines, const QString& fileName, StatementInserter& ins, qsizetype& at) {
                              CodaWalk(lines, fileName, ins).run(at);
                          });
}
