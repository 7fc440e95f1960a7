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
#include "store/StatementRecord.h"

using platform::Database;

// The queries of a lookup on one connection, each prepared at its first use:
// the opening balance and the movements, of an account and number or of one
// recorded statement (its rows by rowid).
struct balances::ConnectionScope::Held {
    explicit Held(Database& connection) : db(connection) {}
    // The account matches exactly; camt statements carry OPBD where the others carry PRCD.
    platform::Statement& opening()
    {
        return prepared(opening_, "", " Tp IN ('PRCD', 'OPBD') AND StmtIBAN = ? AND StmtElctrncSeqNb = ?", kOpening);
    }
    platform::Statement& movements()
    {
        return prepared(movements_, "", " StmtIBAN = ? AND StmtElctrncSeqNb = ? AND BookgDt >= ? AND BookgDt < ?",
                        kMovements);
    }
    platform::Statement& statementOpening()
    {
        return prepared(statementOpening_, statements::kByRowid,
                        " rowid >= ? AND rowid < ? AND Tp IN ('PRCD', 'OPBD') AND StmtIBAN = ?", kOpening);
    }
    platform::Statement& statementMovements()
    {
        return prepared(statementMovements_, statements::kByRowid,
                        " rowid >= ? AND rowid < ? AND BookgDt >= ? AND BookgDt < ?", kMovements);
    }
    Database& db;

private:
    struct Query {
        const char* select;
        const char* order;
    };
    static constexpr Query kOpening = {"SELECT Amt, CdtDbtInd, Dt FROM Balansen",
                                       " ORDER BY CASE Tp WHEN 'PRCD' THEN 0 ELSE 1 END, Dt LIMIT 1"};
    // Signed amount of a row: detail rows carry their own amount; only CRDT counts positive.
    static constexpr Query kMovements = {
        "SELECT SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN 1 ELSE -1 END"
        " * CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END)"
        " FROM Transactions",
        ""};
    platform::Statement& prepared(std::optional<platform::Statement>& slot, const char* byRowid, const char* where,
                                  const Query& q)
    {
        if (!slot)
            slot.emplace(db.prepare(QLatin1String(q.select) + QLatin1String(byRowid) + QLatin1String(" WHERE") +
                                    QLatin1String(where) + QLatin1String(q.order)));
        slot->reset();
        return *slot;
    }
    std::optional<platform::Statement> opening_, movements_, statementOpening_, statementMovements_;
};

namespace {

using Held = balances::ConnectionScope::Held;

// The queries of the innermost ConnectionScope of this thread.
thread_local Held* tHeld = nullptr;

// Which rows a lookup reads: those of a recorded statement, or of the account and number.
struct Rows {
    const statements::Range* statement;
    const QString& iban;
    const QString& seqNb;
};

double movementSum(Held& q, const Rows& rows, const QString& from, const QString& to)
{
    platform::Statement& st = rows.statement ? q.statementMovements() : q.movements();
    if (rows.statement)
        st.bind(1, rows.statement->firstTransaction).bind(2, rows.statement->endTransaction);
    else
        st.bind(1, rows.iban).bind(2, rows.seqNb);
    st.bind(3, from).bind(4, to);
    return st.step() ? st.real(0) : 0.0;  // a sum over no rows is NULL, read as 0
}

double balanceAt(Held& q, const Rows& rows, const QString& date)
{
    platform::Statement& st = rows.statement ? q.statementOpening() : q.opening();
    if (rows.statement)
        st.bind(1, rows.statement->firstBalance).bind(2, rows.statement->endBalance).bind(3, rows.iban);
    else
        st.bind(1, rows.iban).bind(2, rows.seqNb);
    if (!st.step())
        return 0;
    // A stored balance that is no amount (a text, an infinity) is never written as one.
    const std::optional<double> amount = numbers::storedAmount(st.value(0));
    if (!amount)
        throw std::runtime_error(QStringLiteral("ongeldig beginsaldo \"%1\" (rekening %2, volgnummer %3)")
                                     .arg(st.text(0), rows.iban, rows.seqNb)
                                     .toStdString());
    double balance = *amount;
    if (st.text(1).startsWith(QLatin1Char('D'), Qt::CaseInsensitive))
        balance = -balance;
    // Every row of a recorded statement comes after its opening balance, also one
    // booked before the opening's date: the bank's opening stands at its first day.
    if (rows.statement)
        return balance + movementSum(q, rows, QStringLiteral(""), date);
    const QString opened = st.text(2);
    if (opened.isEmpty())
        return balance;
    const int order = opened.compare(date);
    if (order > 0)
        balance -= movementSum(q, rows, date, opened);
    else if (order < 0)
        balance += movementSum(q, rows, opened, date);
    return balance;
}

// The lookup through this thread's held connection on data.sqlite, or through one of its own.
double lookUp(const Rows& rows, const QString& date)
{
    const QString path = CAMTMT940::dataDatabasePath();
    if (DECLenFUNCT::fappDATA.isEmpty() || !QFileInfo::exists(path))
        return 0;
    if (tHeld && tHeld->db.path() == path)
        return balanceAt(*tHeld, rows, date);
    std::unique_ptr<Database> db;
    try {
        db = std::make_unique<Database>(path, Database::Mode::ReadOnly);
    } catch (const platform::SqlError&) {
        return 0;
    }
    Held own(*db);
    return balanceAt(own, rows, date);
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
    return lookUp({nullptr, iban, seqNb}, date);
}

double CAMTMT940class::recordedStatementSaldo(const statements::Range& statement, const QString& iban,
                                              const QString& seqNb, const QString& date)
{
    return lookUp({&statement, iban, seqNb}, date);
}
