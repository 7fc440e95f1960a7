// SPDX-License-Identifier: GPL-3.0-or-later
// The balance of one statement's account at the start of a day: its opening
// balance moved by the statement's own signed amounts.
#include <memory>
#include <optional>
#include <stdexcept>

#include <QFileInfo>

#include "platform/Database.h"
#include "store/BalanceLookup.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"

using platform::Database;

// The two queries of a lookup on one connection, prepared at their first use.
struct balances::ConnectionScope::Held {
    explicit Held(Database& connection) : db(connection) {}
    platform::Statement& opening()
    {
        // The account matches exactly; camt statements carry OPBD where the others carry PRCD.
        if (!opening_)
            opening_.emplace(
                db.prepare(QStringLiteral("SELECT Amt, CdtDbtInd, Dt FROM Balansen"
                                          " WHERE Tp IN ('PRCD', 'OPBD') AND StmtIBAN = ? AND StmtElctrncSeqNb = ?"
                                          " ORDER BY CASE Tp WHEN 'PRCD' THEN 0 ELSE 1 END, Dt LIMIT 1")));
        opening_->reset();
        return *opening_;
    }
    platform::Statement& movements()
    {
        // Signed amount of a row: detail rows carry their own amount; only CRDT counts positive.
        if (!movements_)
            movements_.emplace(db.prepare(
                QStringLiteral("SELECT SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN 1 ELSE -1 END"
                               " * CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END) FROM Transactions"
                               " WHERE StmtIBAN = ? AND StmtElctrncSeqNb = ? AND BookgDt >= ? AND BookgDt < ?")));
        movements_->reset();
        return *movements_;
    }
    Database& db;

private:
    std::optional<platform::Statement> opening_, movements_;
};

namespace {

using Held = balances::ConnectionScope::Held;

// The queries of the innermost ConnectionScope of this thread.
thread_local Held* tHeld = nullptr;

double movementSum(Held& q, const QString& iban, const QString& seqNb, const QString& from, const QString& to)
{
    platform::Statement& st = q.movements();
    st.bind(1, iban).bind(2, seqNb).bind(3, from).bind(4, to);
    return st.step() ? st.real(0) : 0.0;  // a sum over no rows is NULL, read as 0
}

double balanceAt(Held& q, const QString& iban, const QString& seqNb, const QString& date)
{
    platform::Statement& st = q.opening();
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
        balance -= movementSum(q, iban, seqNb, date, opened);
    else if (order < 0)
        balance += movementSum(q, iban, seqNb, opened, date);
    return balance;
}

}  // namespace

namespace balances {

ConnectionScope::ConnectionScope(Database& db) : held_(std::make_unique<Held>(db)), previous_(tHeld)
{
    tHeld = held_.get();
}
ConnectionScope::~ConnectionScope() { tHeld = previous_; }

}  // namespace balances

double CAMTMT940class::dGetSaldo(const QString& iban, const QString& seqNb, const QString& date)
{
    const QString path = CAMTMT940::dataDatabasePath();
    if (DECLenFUNCT::fappDATA.isEmpty() || !QFileInfo::exists(path))
        return 0;
    if (tHeld && tHeld->db.path() == path)
        return balanceAt(*tHeld, iban, seqNb, date);
    std::unique_ptr<Database> db;
    try {
        db = std::make_unique<Database>(path, Database::Mode::ReadOnly);
    } catch (const platform::SqlError&) {
        return 0;
    }
    Held own(*db);
    return balanceAt(own, iban, seqNb, date);
}
