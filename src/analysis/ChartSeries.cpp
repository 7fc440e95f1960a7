// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ChartSeries.h"

#include <memory>

#include <QDate>
#include <QFileInfo>

#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"

using platform::Database;

namespace analysis {

namespace {

// A row's own amount: a detail row of a batch entry carries it in AmtDtlsAmt.
constexpr auto kAmount = "(CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END)";

std::unique_ptr<Database> openData()
{
    const QString path = CAMTMT940::dataDatabasePath();
    if (DECLenFUNCT::fappDATA.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    return std::make_unique<Database>(path, Database::Mode::ReadOnly);
}

QString nextDay(const QString& day) { return QDate::fromString(day, Qt::ISODate).addDays(1).toString(Qt::ISODate); }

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

    // The opening balance of each account: that of its first statement in the period, at the first day.
    double balance = 0;
    CAMTMT940class converter;
    auto first = db->prepare(QStringLiteral("SELECT StmtElctrncSeqNb FROM Transactions WHERE StmtIBAN = ?") +
                             request.periodClause +
                             QStringLiteral(" ORDER BY CAST(StmtElctrncSeqNb AS INTEGER), BookgDt LIMIT 1"));
    for (const QString& account : request.accounts) {
        first.reset();
        first.bind(1, account);
        if (first.step())
            balance += converter.dGetSaldo(account, first.text(0), start);
    }

    series.labels.reserve(static_cast<qsizetype>(days.size()) * 2 + 1);
    series.values.reserve(static_cast<qsizetype>(days.size()) * 2 + 1);
    auto append = [&series](const QString& label, double value) {
        series.labels << label;
        series.values << value;
    };
    append(start, balance);
    QString cursor = start;
    for (const Day& day : days) {
        while (cursor < day.date) {
            cursor = nextDay(cursor);
            append(cursor, balance);
        }
        balance += day.sum;
        append(day.date, balance);
    }
    while (cursor < end) {
        cursor = nextDay(cursor);
        append(cursor, balance);
    }
    return series;
}

}  // namespace analysis
