// SPDX-License-Identifier: GPL-3.0-or-later
// The balance of one statement's account at the start of a day: its opening
// balance moved by the statement's own signed amounts.
#include <memory>
#include <optional>
#include <stdexcept>

#include <QFileInfo>

#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"

using platform::Database;

namespace {

// Signed amount of a row: detail rows carry their own amount; only CRDT counts positive.
double movementSum(Database& db, const QString& iban, const QString& seqNb, const QString& from, const QString& to)
{
    auto st = db.prepare(
        QStringLiteral("SELECT SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN 1 ELSE -1 END"
                       " * CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END) FROM Transactions"
                       " WHERE StmtIBAN = ? AND StmtElctrncSeqNb = ? AND BookgDt >= ? AND BookgDt < ?"));
    st.bind(1, iban).bind(2, seqNb).bind(3, from).bind(4, to);
    return st.step() ? st.real(0) : 0.0;  // a sum over no rows is NULL, read as 0
}

thread_local Database* tBalanceSource = nullptr;

}  // namespace

CAMTMT940class::BalanceSource::BalanceSource(Database& db) : previous_(tBalanceSource) { tBalanceSource = &db; }

CAMTMT940class::BalanceSource::~BalanceSource() { tBalanceSource = previous_; }

double CAMTMT940class::dGetSaldo(const QString& iban, const QString& seqNb, const QString& date)
{
    const QString path = CAMTMT940::dataDatabasePath();
    if (DECLenFUNCT::fappDATA.isEmpty() || !QFileInfo::exists(path))
        return 0;
    std::unique_ptr<Database> own;
    Database* db = tBalanceSource;
    if (!db) {
        try {
            own = std::make_unique<Database>(path, Database::Mode::ReadOnly);
        } catch (const platform::SqlError&) {
            return 0;
        }
        db = own.get();
    }
    // The account matches exactly; camt statements carry OPBD where the others carry PRCD.
    auto st = db->prepare(
        QStringLiteral("SELECT Amt, CdtDbtInd, Dt FROM Balansen"
                       " WHERE Tp IN ('PRCD', 'OPBD') AND StmtIBAN = ? AND StmtElctrncSeqNb = ?"
                       " ORDER BY CASE Tp WHEN 'PRCD' THEN 0 ELSE 1 END, Dt LIMIT 1"));
    st.bind(1, iban).bind(2, seqNb);
    if (!st.step())
        return 0;
    // A stored balance that is no amount (a text, an infinity) is never written as one.
    const std::optional<double> amount = numbers::storedAmount(st.value(0));
    if (!amount)
        throw std::runtime_error(QStringLiteral("ongeldig beginsaldo \"%1\" (rekening %2, volgnummer %3)")
                                     .arg(st.text(0), iban, seqNb)
                                     .toStdString());
    double balance = *amount;
    if (st.text(1).startsWith(QLatin1Char('D'), Qt::CaseInsensitive))
        balance = -balance;
    const QString opened = st.text(2);
    if (opened.isEmpty())
        return balance;
    const int order = opened.compare(date);
    if (order > 0)
        balance -= movementSum(*db, iban, seqNb, date, opened);
    else if (order < 0)
        balance += movementSum(*db, iban, seqNb, opened, date);
    return balance;
}
