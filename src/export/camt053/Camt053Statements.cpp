// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/camt053/Camt053Statements.h"

#include <stdexcept>
#include <string>

#include "export/camt053/Camt053Text.h"
#include "export/common/ExportRun.h"
#include "platform/Concurrency.h"
#include "store/CAMTMT940class.h"

namespace camt053 {

namespace {

// Where each field of an EntryRow comes from in the selection's result.
template <class T>
struct Field {
    const char* column;
    T EntryRow::*member;
};
constexpr Field<QString> kTextFields[] = {
    {"MsgId", &EntryRow::msgId},
    {"StmtId", &EntryRow::stmtId},
    {"StmtElctrncSeqNb", &EntryRow::seqNb},
    {"StmtIBAN", &EntryRow::iban},
    {"StmtCcy", &EntryRow::ccy},
    {"NtryRef", &EntryRow::ntryRef},
    {"CdtDbtInd", &EntryRow::cdtDbtInd},
    {"BookgDt", &EntryRow::bookgDt},
    {"ValDt", &EntryRow::valDt},
    {"DomnCd", &EntryRow::domnCd},
    {"FmlyCd", &EntryRow::fmlyCd},
    {"SubFmlyCd", &EntryRow::subFmlyCd},
    {"PrtryCd", &EntryRow::prtryCd},
    {"PrtryIssr", &EntryRow::prtryIssr},
    {"RefsMsgId", &EntryRow::refsMsgId},
    {"RefsAcctSvcrRef", &EntryRow::refsAcctSvcrRef},
    {"RefsEndToEndId", &EntryRow::refsEndToEndId},
    {"RefsMndtId", &EntryRow::refsMndtId},
    {"PartyType", &EntryRow::partyType},
    {"PartyNm", &EntryRow::partyNm},
    {"PartyIBAN", &EntryRow::partyIban},
    {"PartyBIC", &EntryRow::partyBic},
    {"Ustrd", &EntryRow::ustrd},
    {"AddtlNtryInf", &EntryRow::addtlNtryInf},
    {"Details", &EntryRow::details},
    {"qmBalInd", &EntryRow::balInd},
    {"qmBalDt", &EntryRow::balDt},
};
constexpr Field<double> kRealFields[] = {
    {"Amt", &EntryRow::amt},
    {"AmtDtlsAmt", &EntryRow::amtDtlsAmt},
    {"qmBalAmt", &EntryRow::balAmt},
};
constexpr Field<bool> kFlagFields[] = {
    {"qmInPeriod", &EntryRow::inPeriod},
    {"qmBalFound", &EntryRow::balFound},
};

template <class T, std::size_t N>
std::vector<int> findColumns(const platform::Statement& rows, const Field<T> (&fields)[N])
{
    std::vector<int> at;
    for (const Field<T>& f : fields) {
        at.push_back(rows.columnIndex(QLatin1String(f.column)));
        if (at.back() < 0)
            throw std::runtime_error(std::string("column missing in Transactions: ") + f.column);
    }
    return at;
}

// Texts compared whole and without regard to letter case; NULL reads as empty.
bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

double sumBetween(const std::vector<Movement>& movements, const QString& from, const QString& to)
{
    double s = 0;
    for (const Movement& m : movements) {
        if (m.bookgDt.compare(from) >= 0 && m.bookgDt.compare(to) < 0)
            s += m.signedAmount;
    }
    return s;
}

}  // namespace

double openingBalance(const Statement& statement, const QString& day)
{
    const EntryRow& f = statement.first();
    if (!f.balFound)
        return 0;
    double balance = f.balAmt;
    if (f.balInd.startsWith(QLatin1Char('D'), Qt::CaseInsensitive))
        balance = -balance;
    // As the balance lookup has it: a recorded statement's rows all come after its opening.
    if (f.statement)
        return balance + sumBetween(statement.movements, QStringLiteral(""), day);
    if (f.balDt.isEmpty())
        return balance;
    const int order = f.balDt.compare(day);
    if (order > 0)
        balance -= sumBetween(statement.movements, day, f.balDt);
    else if (order < 0)
        balance += sumBetween(statement.movements, f.balDt, day);
    return balance;
}

StatementTotals totalsOf(const Statement& statement)
{
    StatementTotals t;
    const EntryRow& f = statement.first();
    if (!isDate(f.bookgDt))
        throw std::invalid_argument(QStringLiteral("de boekdatum \"%1\" van rekening %2, afschrift %3 is geen datum")
                                        .arg(f.bookgDt, f.iban, f.seqNb)
                                        .toStdString());
    t.dayBeforeFirstBooking = CAMTMT940class::sMinusOnedayDATA(f.bookgDt);
    t.balanceDate = f.bookgDt;
    // The period's end must be a date; a last row without one ends it on the first day.
    const QString& last = statement.rows.back().bookgDt;
    t.lastBookingDate = isDate(last) ? last : f.bookgDt;
    for (const EntryRow& r : statement.rows) {
        const double m = r.magnitude();
        if (r.isCredit()) {
            ++t.creditCount;
            t.creditSum += m;
            t.sum += m;
        } else {
            ++t.debitCount;
            t.debitSum += m;
            t.sum -= m;
        }
    }
    t.opening = openingBalance(statement, t.balanceDate);
    t.closing = t.opening + t.sum;
    return t;
}

Selection selectionFor(const QString& wholeCondition, const QString& periodCondition)
{
    // The balance lookup moves a statement's opening balance by all its bookings,
    // also those outside the period: the period becomes a flag, only the accounts filter rows.
    QString accounts = wholeCondition;
    QString inPeriod = QStringLiteral("1");
    const QLatin1String andWord(" AND ");
    if (periodCondition.startsWith(andWord)) {
        const QString period = periodCondition.mid(andWord.size());
        if (wholeCondition == QStringLiteral(" WHERE ") + period) {
            accounts.clear();
            inPeriod = QStringLiteral("CASE WHEN 1") + periodCondition + QStringLiteral(" THEN 1 ELSE 0 END");
        } else if (wholeCondition.endsWith(periodCondition) && wholeCondition.startsWith(QLatin1String(" WHERE "))) {
            accounts.chop(periodCondition.size());
            inPeriod = QStringLiteral("CASE WHEN 1") + periodCondition + QStringLiteral(" THEN 1 ELSE 0 END");
        }
    }
    Selection s;
    s.countSql = exportrun::countQuery(wholeCondition);
    const auto head = [&](const QString& byRowid) {
        return QStringLiteral("SELECT T.*, ") + inPeriod +
               QStringLiteral(
                   " AS qmInPeriod, O.qmBalKey IS NOT NULL AS qmBalFound, O.qmBalAmt, O.qmBalInd,"
                   " O.qmBalDt FROM Transactions T") +
               byRowid + QStringLiteral(" LEFT JOIN (SELECT StmtIBAN AS qmBalIBAN,");
    };
    const auto opening = [](const QString& byRowid) {
        return QStringLiteral(
                   " MIN((CASE Tp WHEN 'PRCD' THEN '0' ELSE '1' END) || IFNULL(Dt, '')) AS qmBalKey,"
                   " Amt AS qmBalAmt, CdtDbtInd AS qmBalInd, Dt AS qmBalDt FROM Balansen") +
               byRowid + QStringLiteral(" WHERE Tp IN ('PRCD', 'OPBD')");
    };
    const QString byRowid = QLatin1String(statements::kByRowid);
    s.rowsSql = head(QString()) + QStringLiteral(" StmtElctrncSeqNb AS qmBalSeq,") + opening(QString()) +
                QStringLiteral(
                    " GROUP BY StmtIBAN, StmtElctrncSeqNb) O"
                    " ON O.qmBalIBAN = IFNULL(T.StmtIBAN, '') AND O.qmBalSeq = IFNULL(T.StmtElctrncSeqNb, '')") +
                accounts +
                // Sequence texts of one integer value ("7", "07") stay apart: the text decides after the number.
                // Within a statement the booking date comes first, so that its first row is its first booking
                // also for banks that list the newest entry first; the rows of one entry share its date.
                QStringLiteral(
                    " ORDER BY T.StmtIBAN, CAST(T.StmtElctrncSeqNb AS INTEGER), T.StmtElctrncSeqNb,"
                    " T.BookgDt, T.NTRYcount, T.rowid");
    // A recorded statement: its own balances (bound as ?3 and ?4) of its exact account.
    s.statementRowsSql = head(byRowid) + opening(byRowid) +
                         QStringLiteral(
                             " AND rowid >= ?3 AND rowid < ?4 GROUP BY StmtIBAN) O"
                             " ON O.qmBalIBAN = IFNULL(T.StmtIBAN, '')") +
                         statements::withinStatement(accounts, QStringLiteral("T.rowid")) +
                         QStringLiteral(" ORDER BY T.BookgDt, T.NTRYcount, T.rowid");
    return s;
}

StatementReader::StatementReader(statements::RowWalk& rows)
    : rows_(rows),
      textAt_(findColumns(rows.row(), kTextFields)),
      realAt_(findColumns(rows.row(), kRealFields)),
      flagAt_(findColumns(rows.row(), kFlagFields))
{
}

bool StatementReader::fetch(EntryRow& r)
{
    if (held_) {
        held_ = false;
        std::swap(r, heldRow_);
        return true;
    }
    // Stepping a finished statement would start it again.
    if (done_ || !rows_.step()) {
        done_ = true;
        return false;
    }
    const platform::Statement& row = rows_.row();
    for (std::size_t i = 0; i < textAt_.size(); ++i)
        row.textInto(textAt_[i], r.*kTextFields[i].member);
    r.statement = rows_.statement();
    ++number_;
    // A row's amount is Amt or, on a detail row, its own; the other one is not written.
    double EntryRow::*const unused = r.details == QLatin1String("true") ? &EntryRow::amt : &EntryRow::amtDtlsAmt;
    for (std::size_t i = 0; i < realAt_.size(); ++i) {
        double EntryRow::*const member = kRealFields[i].member;
        r.*member = member == unused ? 0 : exportrun::amountAt(row, realAt_[i], r.iban, r.seqNb, number_);
    }
    for (std::size_t i = 0; i < flagAt_.size(); ++i)
        r.*kFlagFields[i].member = row.integer(flagAt_[i]) != 0;
    return true;
}

void StatementReader::noteBlock(const EntryRow& r)
{
    if (!blockSet_ || r.statement != blockStatement_ || r.iban != blockIban_ || r.seqNb != blockSeq_) {
        blockSet_ = true;
        blockStatement_ = r.statement;
        blockIban_ = r.iban;
        blockSeq_ = r.seqNb;
        block_.clear();
    }
}

EntryRow StatementReader::spareRow()
{
    if (spare_.empty())
        return EntryRow();
    EntryRow r = std::move(spare_.back());
    spare_.pop_back();
    return r;
}

EntryRow& StatementReader::slot(Statement& out, std::size_t used)
{
    if (used == out.rows.size())
        out.rows.push_back(spareRow());
    return out.rows[used];
}

void StatementReader::keep(Statement& out, std::size_t used)
{
    while (out.rows.size() > used) {
        spare_.push_back(std::move(out.rows.back()));
        out.rows.pop_back();
    }
}

bool StatementReader::next(Statement& out)
{
    // The rows are read into those of the statement before, so that their strings keep
    // their memory; the movements share their dates, and let go of them first.
    out.movements.clear();
    EntryRow* r = &slot(out, 0);
    for (;;) {
        if (!fetch(*r)) {
            keep(out, 0);
            return false;
        }
        noteBlock(*r);
        if (r->inPeriod)
            break;
        block_.push_back({r->bookgDt, r->signedAmount()});
        platform::checkpoint();
    }
    // Bookings of the statement's account and sequence number read before its first row.
    out.movements = block_;
    const QString iban = r->iban;
    const QString seqNb = r->seqNb;
    const statements::Range* const statement = r->statement;
    out.movements.push_back({r->bookgDt, r->signedAmount()});
    std::size_t used = 1;
    for (;;) {
        platform::checkpoint();
        r = &slot(out, used);
        if (!fetch(*r)) {
            keep(out, used);
            return true;
        }
        noteBlock(*r);
        const bool sameKey = r->statement == statement && r->iban == iban && r->seqNb == seqNb;
        if (!r->inPeriod) {
            block_.push_back({r->bookgDt, r->signedAmount()});
            if (sameKey)
                out.movements.push_back({r->bookgDt, r->signedAmount()});
            continue;
        }
        // The IBAN is compared first; the sequence number only for an equal IBAN.
        if (r->statement != statement || !sameText(r->iban, iban) || !sameText(r->seqNb, seqNb)) {
            std::swap(heldRow_, *r);
            held_ = true;
            keep(out, used);
            return true;
        }
        if (sameKey)
            out.movements.push_back({r->bookgDt, r->signedAmount()});
        ++used;
    }
}

}  // namespace camt053
