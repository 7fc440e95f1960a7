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

enum Col {
    cMsgId, cStmtId, cSeqNb, cIban, cCcy, cNtryRef, cAmt, cCdtDbtInd, cBookgDt, cValDt, cDomnCd, cFmlyCd,
    cSubFmlyCd, cPrtryCd, cPrtryIssr, cRefsMsgId, cRefsAcctSvcrRef, cRefsEndToEndId, cRefsMndtId, cAmtDtlsAmt,
    cPartyType, cPartyNm, cPartyIban, cPartyBic, cUstrd, cAddtlNtryInf, cDetails, cInPeriod, cBalFound, cBalAmt,
    cBalInd, cBalDt, cCount
};
static_assert(cCount == 32);

constexpr const char* kColumnNames[cCount] = {
    "MsgId", "StmtId", "StmtElctrncSeqNb", "StmtIBAN", "StmtCcy", "NtryRef", "Amt", "CdtDbtInd", "BookgDt",
    "ValDt", "DomnCd", "FmlyCd", "SubFmlyCd", "PrtryCd", "PrtryIssr", "RefsMsgId", "RefsAcctSvcrRef",
    "RefsEndToEndId", "RefsMndtId", "AmtDtlsAmt", "PartyType", "PartyNm", "PartyIBAN", "PartyBIC", "Ustrd",
    "AddtlNtryInf", "Details", "qmInPeriod", "qmBalFound", "qmBalAmt", "qmBalInd", "qmBalDt"};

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
    s.rowsSql =
        QStringLiteral("SELECT T.*, ") + inPeriod +
        QStringLiteral(
            " AS qmInPeriod, O.qmBalKey IS NOT NULL AS qmBalFound, O.qmBalAmt, O.qmBalInd, O.qmBalDt"
            " FROM Transactions T LEFT JOIN (SELECT StmtIBAN AS qmBalIBAN, StmtElctrncSeqNb AS qmBalSeq,"
            " MIN((CASE Tp WHEN 'PRCD' THEN '0' ELSE '1' END) || IFNULL(Dt, '')) AS qmBalKey,"
            " Amt AS qmBalAmt, CdtDbtInd AS qmBalInd, Dt AS qmBalDt"
            " FROM Balansen WHERE Tp IN ('PRCD', 'OPBD') GROUP BY StmtIBAN, StmtElctrncSeqNb) O"
            " ON O.qmBalIBAN = IFNULL(T.StmtIBAN, '') AND O.qmBalSeq = IFNULL(T.StmtElctrncSeqNb, '')") +
        accounts +
        // Sequence texts of one integer value ("7", "07") stay apart: the text decides after the number.
        // Within a statement the booking date comes first, so that its first row is its first booking
        // also for banks that list the newest entry first; the rows of one entry share its date.
        QStringLiteral(" ORDER BY T.StmtIBAN, CAST(T.StmtElctrncSeqNb AS INTEGER), T.StmtElctrncSeqNb,"
                       " T.BookgDt, T.NTRYcount, T.rowid");
    return s;
}

StatementReader::StatementReader(platform::Statement& rows) : rows_(rows)
{
    for (int c = 0; c < cCount; ++c) {
        col_[c] = rows_.columnIndex(QLatin1String(kColumnNames[c]));
        if (col_[c] < 0)
            throw std::runtime_error(std::string("column missing in Transactions: ") + kColumnNames[c]);
    }
}

bool StatementReader::fetch(EntryRow& r)
{
    if (held_) {
        held_ = false;
        r = std::move(heldRow_);
        return true;
    }
    // Stepping a finished statement would start it again.
    if (done_ || !rows_.step()) {
        done_ = true;
        return false;
    }
    auto t = [this](int c) { return rows_.text(col_[c]); };
    r.msgId = t(cMsgId);
    r.stmtId = t(cStmtId);
    r.seqNb = t(cSeqNb);
    r.iban = t(cIban);
    r.ccy = t(cCcy);
    r.ntryRef = t(cNtryRef);
    r.amt = rows_.real(col_[cAmt]);
    r.cdtDbtInd = t(cCdtDbtInd);
    r.bookgDt = t(cBookgDt);
    r.valDt = t(cValDt);
    r.domnCd = t(cDomnCd);
    r.fmlyCd = t(cFmlyCd);
    r.subFmlyCd = t(cSubFmlyCd);
    r.prtryCd = t(cPrtryCd);
    r.prtryIssr = t(cPrtryIssr);
    r.refsMsgId = t(cRefsMsgId);
    r.refsAcctSvcrRef = t(cRefsAcctSvcrRef);
    r.refsEndToEndId = t(cRefsEndToEndId);
    r.refsMndtId = t(cRefsMndtId);
    r.amtDtlsAmt = rows_.real(col_[cAmtDtlsAmt]);
    r.partyType = t(cPartyType);
    r.partyNm = t(cPartyNm);
    r.partyIban = t(cPartyIban);
    r.partyBic = t(cPartyBic);
    r.ustrd = t(cUstrd);
    r.addtlNtryInf = t(cAddtlNtryInf);
    r.details = t(cDetails);
    r.inPeriod = rows_.integer(col_[cInPeriod]) != 0;
    r.balFound = rows_.integer(col_[cBalFound]) != 0;
    r.balAmt = rows_.real(col_[cBalAmt]);
    r.balInd = t(cBalInd);
    r.balDt = t(cBalDt);
    return true;
}

void StatementReader::noteBlock(const EntryRow& r)
{
    if (!blockSet_ || r.iban != blockIban_ || r.seqNb != blockSeq_) {
        blockSet_ = true;
        blockIban_ = r.iban;
        blockSeq_ = r.seqNb;
        block_.clear();
    }
}

bool StatementReader::next(Statement& out)
{
    out.rows.clear();
    out.movements.clear();
    EntryRow r;
    for (;;) {
        if (!fetch(r))
            return false;
        noteBlock(r);
        if (r.inPeriod)
            break;
        block_.push_back({r.bookgDt, r.signedAmount()});
        platform::checkpoint();
    }
    // Bookings of the statement's account and sequence number read before its first row.
    out.movements = block_;
    const QString iban = r.iban;
    const QString seqNb = r.seqNb;
    out.movements.push_back({r.bookgDt, r.signedAmount()});
    out.rows.push_back(std::move(r));
    for (;;) {
        platform::checkpoint();
        if (!fetch(r))
            return true;
        noteBlock(r);
        const bool sameKey = r.iban == iban && r.seqNb == seqNb;
        if (!r.inPeriod) {
            block_.push_back({r.bookgDt, r.signedAmount()});
            if (sameKey)
                out.movements.push_back({r.bookgDt, r.signedAmount()});
            continue;
        }
        // The IBAN is compared first; the sequence number only for an equal IBAN.
        if (!sameText(r.iban, iban) || !sameText(r.seqNb, seqNb)) {
            heldRow_ = std::move(r);
            held_ = true;
            return true;
        }
        if (sameKey)
            out.movements.push_back({r.bookgDt, r.signedAmount()});
        out.rows.push_back(std::move(r));
    }
}

}  // namespace camt053
