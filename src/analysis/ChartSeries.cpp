// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ChartSeries.h"

#include <map>
#include <memory>
#include <vector>

#include <QDate>
#include <QFileInfo>

#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/BalanceLookup.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "store/StatementRecord.h"

using platform::Database;

namespace analysis {

namespace {

// A row's own amount: a detail row of a batch entry carries it in AmtDtlsAmt.
constexpr auto kAmount = "(CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END)";

// Null without data.sqlite, or with one that holds no Transactions at all (a
// file made but never filled): neither has anything to chart. A database that
// fails to open or to answer throws.
std::unique_ptr<Database> openData()
{
    const QString path = CAMTMT940::dataDatabasePath();
    if (DECLenFUNCT::fappDATA.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    auto db = std::make_unique<Database>(path, Database::Mode::ReadOnly);
    auto table = db->prepare(QStringLiteral(
        "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = 'Transactions' COLLATE NOCASE"));
    if (!table.step())
        return nullptr;
    return db;
}

QString nextDay(const QString& day) { return QDate::fromString(day, Qt::ISODate).addDays(1).toString(Qt::ISODate); }

/// The summed balance of the accounts at the start of the first day, and the
/// days on which a statement's own opening balance differs from the line so far
/// (statements missing in between): how far the line moves there.
struct Openings {
    double balance = 0;
    std::map<QString, double> steps;
};

// Without the record: the opening balance of each account's first statement in the period, by its number.
Openings openingsByNumber(Database& db, const BalanceRequest& request, const QString& start)
{
    Openings o;
    CAMTMT940class converter;
    auto first = db.prepare(QStringLiteral("SELECT StmtElctrncSeqNb FROM Transactions WHERE StmtIBAN = ?") +
                            request.periodClause +
                            QStringLiteral(" ORDER BY CAST(StmtElctrncSeqNb AS INTEGER), BookgDt LIMIT 1"));
    for (const QString& account : request.accounts) {
        first.reset();
        first.bind(1, account);
        if (first.step())
            o.balance += converter.dGetSaldo(account, first.text(0), start);
    }
    return o;
}

// With the record, every account follows its own statements: the first one with
// rows under the filter gives its balance on the first day, each later one starts
// its stretch with its own opening balance; an account without rows under the
// filter stays at the closing balance of its last statement before the period.
// One pass over the rows: each statement's are read by rowid.
Openings openingsByStatement(Database& db, const std::vector<statements::Range>& recorded,
                             const BalanceRequest& request, const QString& start)
{
    Openings o;
    CAMTMT940class converter;
    const balances::ConnectionScope lookups(db);
    auto filtered = db.prepare(
        QStringLiteral("SELECT MIN(BookgDt), SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN 1 ELSE -1 END * ") +
        QLatin1String(kAmount) + QStringLiteral("), COUNT(*) FROM Transactions") + QLatin1String(statements::kByRowid) +
        statements::withinStatement(request.whereClause));
    QStringList accounts = request.accounts;
    if (accounts.isEmpty()) {
        for (const statements::Range& r : recorded) {
            if (!accounts.contains(r.iban))
                accounts << r.iban;
        }
    }
    for (const QString& account : accounts) {
        bool seen = false;
        double running = 0;
        const statements::Range* before = nullptr;  // the last statement that begins before the first day
        for (const statements::Range& r : recorded) {
            if (r.iban != account)
                continue;
            filtered.reset();
            filtered.bind(1, r.firstTransaction).bind(2, r.endTransaction);
            if (!filtered.step() || filtered.integer(2) == 0) {
                if (r.firstBookingDate < start)
                    before = &r;
                continue;
            }
            const QString firstDay = filtered.text(0);
            const double sum = filtered.real(1);
            if (!seen) {
                seen = true;
                running = converter.statementSaldo(&r, r.iban, r.seqNb, start);
                o.balance += running;
            } else if (DECLenFUNCT::isCalendarDate(firstDay)) {
                const double opening = converter.statementSaldo(&r, r.iban, r.seqNb, firstDay);
                o.steps[firstDay] += opening - running;
                running = opening;
            }
            running += sum;
            platform::checkpoint();
        }
        if (!seen && before)
            o.balance += converter.statementSaldo(before, before->iban, before->seqNb, QStringLiteral("9999-12-31"));
    }
    return o;
}

}  // namespace

QStringList chartYears(const QString& whereClause)
{
    QStringList years;
    const auto db = openData();
    if (!db)
        return years;
    auto st = db->prepare(QStringLiteral("SELECT DISTINCT strftime('%Y', BookgDt) AS JAAR FROM Transactions") +
                          whereClause + QStringLiteral(" ORDER BY JAAR"));
    while (st.step())
        years << st.text(0);
    return years;
}

MonthTotals monthlyTotals(const QString& year)
{
    MonthTotals totals;
    const auto db = openData();
    if (!db)
        return totals;
    const QString amount = QLatin1String(kAmount);
    auto st = db->prepare(QStringLiteral("SELECT CAST(strftime('%m', BookgDt) AS INTEGER) AS MAAND,"
                                         " SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN ") +
                          amount +
                          QStringLiteral(" ELSE 0 END) AS Bij, SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN 0 ELSE ") +
                          amount +
                          QStringLiteral(" END) AS Af, COUNT(*) FROM Transactions WHERE strftime('%Y', BookgDt) = ?"
                                         " GROUP BY MAAND ORDER BY MAAND"));
    st.bind(1, year.isNull() ? QStringLiteral("") : year);
    while (st.step()) {
        totals.rows += st.integer(3);
        const std::int64_t month = st.integer(0);
        if (month < 1 || month > 12)
            continue;
        totals.credits[static_cast<std::size_t>(month - 1)] = st.real(1);
        totals.debits[static_cast<std::size_t>(month - 1)] = st.real(2);
    }
    return totals;
}

BalanceRequest balanceRequestFromFilter()
{
    BalanceRequest request;
    request.whereClause = DECLenFUNCT::sGetFilter(1);
    request.periodClause = DECLenFUNCT::sGetFilter(3);
    for (const QString& part : DECLenFUNCT::sGetFilter(2).split(QLatin1Char('|'))) {
        const QString account = part.trimmed();
        if (!account.isEmpty() && !request.accounts.contains(account))
            request.accounts << account;
    }
    request.startDate = DECLenFUNCT::sStartDATE;
    request.endDate = DECLenFUNCT::sEndDATE;
    return request;
}

ChartSeriesData balanceHistory(const BalanceRequest& request)
{
    ChartSeriesData series;
    const auto db = openData();
    if (!db)
        return series;
    struct Day {
        QString date;
        double sum;
    };
    std::vector<Day> days;
    {
        auto st = db->prepare(QStringLiteral("SELECT BookgDt, SUM(CASE WHEN CdtDbtInd = 'CRDT' THEN 1 ELSE -1 END * ") +
                              QLatin1String(kAmount) + QStringLiteral(") FROM Transactions") + request.whereClause +
                              QStringLiteral(" GROUP BY BookgDt ORDER BY BookgDt"));
        while (st.step()) {
            const QString date = st.text(0);
            // A booking date that is no date has no place on a line of days.
            if (DECLenFUNCT::isCalendarDate(date))
                days.push_back({date, st.real(1)});
        }
    }
    if (days.empty())
        return series;

    const bool period = !request.periodClause.isEmpty() && DECLenFUNCT::isCalendarDate(request.startDate) &&
                        DECLenFUNCT::isCalendarDate(request.endDate);
    const QString start = period ? request.startDate : days.front().date;
    const QString end = period ? request.endDate : days.back().date;

    std::vector<statements::Range> recorded;
    const Openings openings = statements::inExportOrder(*db, recorded)
                                  ? openingsByStatement(*db, recorded, request, start)
                                  : openingsByNumber(*db, request, start);
    double balance = openings.balance;

    series.labels.reserve(static_cast<qsizetype>(days.size()) * 2 + 1);
    series.values.reserve(static_cast<qsizetype>(days.size()) * 2 + 1);
    auto append = [&series](const QString& label, double value) {
        series.labels << label;
        series.values << value;
    };
    append(start, balance);
    QString cursor = start;
    for (const Day& day : days) {
        const auto step = openings.steps.find(day.date);
        const double moved = step == openings.steps.end() ? 0 : step->second;
        while (cursor < day.date) {
            cursor = nextDay(cursor);
            // The day a statement's own opening balance takes over starts from it.
            append(cursor, cursor == day.date ? balance + moved : balance);
        }
        balance += moved + day.sum;
        append(day.date, balance);
    }
    while (cursor < end) {
        cursor = nextDay(cursor);
        append(cursor, balance);
    }
    return series;
}

}  // namespace analysis
