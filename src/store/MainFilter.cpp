// SPDX-License-Identifier: GPL-3.0-or-later
// The account and period filter in force, as the SQL fragments and the account
// list that every writer, analysis and chart puts into its queries.
#include <algorithm>
#include <optional>

#include <QDate>
#include <QStringList>

#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

namespace {

// The accounts of "StmtIBAN IN ('A','B')", read as SQL string literals so that
// a doubled quote inside one comes back single.
QStringList accountsOf(const QString& accountPart)
{
    // Everything outside quotes is skipped, so the column name, IN, brackets and commas need no
    // parsing of their own. An account is added only at its closing quote, so a literal that is
    // never closed yields nothing.
    QStringList accounts;
    QString current;
    bool inside = false;
    for (qsizetype i = 0; i < accountPart.size(); ++i) {
        const QChar c = accountPart.at(i);
        if (!inside) {
            if (c == QLatin1Char('\'')) {
                inside = true;
                current.clear();
            }
            continue;
        }
        if (c == QLatin1Char('\'')) {
            // Two quotes in a row stand for one: 'O''X' gives O'X. The extra step past the second
            // keeps it from being read as the closing quote.
            if (i + 1 < accountPart.size() && accountPart.at(i + 1) == QLatin1Char('\'')) {
                current += c;
                ++i;
            } else {
                inside = false;
                accounts << current;
            }
        } else {
            current += c;
        }
    }
    return accounts;
}

struct FilterParts {
    QString accountPart;
    QString datePart;
};

FilterParts partsOf(const QString& filter)
{
    // The date part never holds a bar; an account literal might, so split at the last one.
    const qsizetype bar = filter.lastIndexOf(QLatin1Char('|'));
    // Text without a bar counts wholly as account part.
    if (bar < 0)
        return {filter, QString()};
    return {filter.left(bar), filter.mid(bar + 1)};
}

// An SQL string literal. SQLite reads a statement only up to a NUL character, so
// one inside a value would cut the statement short.
QString literal(QString value)
{
    value.remove(QChar(0));
    return QLatin1Char('\'') + value.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The first occurrence of `what`, ignoring case, replaced by `by`.
void replaceFirst(QString& text, const QString& what, const QString& by)
{
    const qsizetype at = text.indexOf(what, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.replace(at, what.size(), by);
}

struct DateParts {
    int year = 0, month = 0, day = 0;
};

// The three numbers of a text yyyy-mm-dd, nothing for any other text.
std::optional<DateParts> datePartsOf(QStringView date)
{
    // The length is tested first, which keeps the fixed positions here and in the loop within the
    // text.
    if (date.size() != 10 || date[4] != u'-' || date[7] != u'-')
        return std::nullopt;
    int part[3] = {0, 0, 0};
    const qsizetype from[3] = {0, 5, 8};
    const qsizetype length[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k) {
        for (qsizetype i = from[k]; i < from[k] + length[k]; ++i) {
            // Compared with the ASCII digits themselves, so digits of other scripts are refused.
            if (date[i] < u'0' || date[i] > u'9')
                return std::nullopt;
            part[k] = part[k] * 10 + (date[i].unicode() - u'0');
        }
    }
    return DateParts{part[0], part[1], part[2]};
}

}  // namespace

namespace DECLenFUNCT {

bool isCalendarDate(QStringView date)
{
    // The form alone is not enough: 2023-02-30 yields three numbers, but QDate rejects them.
    const auto p = datePartsOf(date);
    return p && QDate(p->year, p->month, p->day).isValid();
}

std::optional<QString> bankDate(int year, int month, int day)
{
    // Any day up to 31 is let through for every month, and the last line brings it back to the
    // month's end. Day 0 or 32 gives nothing.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const QDate first(year, month, 1);
    // The month is in range here, so this turns on the year; QDate has no year 0.
    if (!first.isValid())
        return std::nullopt;
    // For 2023-02-30: the smaller of 30 and 28 is 28, and 27 days after the 1st is 2023-02-28.
    return first.addDays(std::min(day, first.daysInMonth()) - 1).toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QString> bankDate(QStringView text)
{
    const auto p = datePartsOf(text);
    if (!p)
        return std::nullopt;
    return bankDate(p->year, p->month, p->day);
}

// Every check comes before the first assignment, so a refused filter leaves the one in force
// untouched. A bar is refused because it separates the two parts of sMainFilter and also the
// accounts in the list that sGetFilter(2) returns.
bool setMainFilter(const QStringList& accounts, const QString& from, const QString& to)
{
    for (const QString& account : accounts)
        if (account.contains(QLatin1Char('|')))
            return false;
    const bool period = !from.isEmpty() || !to.isEmpty();
    // One date without the other fails here too, as an empty text is no calendar date.
    if (period && !(isCalendarDate(from) && isCalendarDate(to)))
        return false;

    QStringList literals;
    for (const QString& account : accounts)
        literals << literal(account.trimmed());
    const QString accountPart = literals.isEmpty() ? QString()
                                                   : QStringLiteral("StmtIBAN IN (") + literals.join(QLatin1Char(',')) +
                                                         QLatin1Char(')');

    QString datePart;
    if (period) {
        // Both are calendar dates in one form, so text order is date order.
        const QString start = from <= to ? from : to;
        const QString end = from <= to ? to : from;
        datePart = QStringLiteral("(BookgDt BETWEEN ") + literal(start) + QStringLiteral(" AND ") + literal(end) +
                   QLatin1Char(')');
        sFilteroptionDATE = QStringLiteral("true|") + start + QLatin1Char('|') + end;
        sStartDATE = start;
        sEndDATE = end;
    } else {
        sFilteroptionDATE = QStringLiteral("false||");
    }
    // The bar is written even when a part is empty, so no accounts and no period give "|", which
    // the readers below treat as no filter. Account A with January 2024 gives StmtIBAN IN
    // ('A')|(BookgDt BETWEEN '2024-01-01' AND '2024-01-31').
    sMainFilter = accountPart + QLatin1Char('|') + datePart;
    return true;
}

// Reads the accounts back out of the SQL text, so they come trimmed and with their quotes single
// again.
QStringList filterAccounts() { return accountsOf(partsOf(sMainFilter.get()).accountPart); }

// Returns an error text for the command line, or an empty string when the options were accepted.
QString setMainFilterFromOptions(const QString& accountList, const QString& from, const QString& to)
{
    QStringList accounts;
    for (const QString& account : accountList.split(QLatin1Char(','), Qt::SkipEmptyParts))
        accounts << account.trimmed();
    if (from.isEmpty() != to.isEmpty())
        return QStringLiteral("--from and --to go together");
    // The filter's account list could not tell such an account from two.
    for (const QString& account : accounts)
        if (account.contains(QLatin1Char('|')))
            return QStringLiteral("--filter-accounts: no account holds \"|\"; separate accounts with commas: ") +
                   account;
    // Bars and a lone date are ruled out above, so setMainFilter can only refuse because of a
    // date, which is what the message says. With no options at all it is not called and the filter
    // in force stays.
    if ((!accounts.isEmpty() || !from.isEmpty()) && !setMainFilter(accounts, from, to))
        return QStringLiteral("--from and --to need dates yyyy-mm-dd");
    return QString();
}

QString sFilterLabel()
{
    const QString filter = sMainFilter.get();
    if (filter.isEmpty() || filter == QLatin1String("|"))
        return QString();
    const FilterParts parts = partsOf(filter);
    QString label = QStringLiteral("Filter op :");
    if (!parts.accountPart.isEmpty())
        label += QStringLiteral(" IBAN(s): ") + parts.accountPart + QLatin1Char('|');
    if (!parts.datePart.isEmpty()) {
        QString dates = parts.datePart;
        // These pieces must match the text setMainFilter writes, or they stay in the label. What
        // is left of January 2024 is 2024-01-01' tussen '2024-01-31'.
        replaceFirst(dates, QStringLiteral("(BookgDt BETWEEN '"), QString());
        replaceFirst(dates, QStringLiteral("AND"), QStringLiteral("tussen"));
        replaceFirst(dates, QStringLiteral(")"), QString());
        label += QStringLiteral(" DatumFilter : ") + dates;
    }
    return label;
}

QStringList filterAccountsMissing()
{
    QStringList held;
    // The first two characters of an option are not part of the account and are dropped before
    // comparing.
    for (const QString& option : sFILTERoptionsIBAN)
        held << option.mid(2).trimmed();
    QStringList missing;
    for (const QString& account : filterAccounts())
        if (!held.contains(account))
            missing << account;
    return missing;
}

// Mode 1 gives a whole WHERE clause, mode 2 the accounts separated by bars, mode 3 a date
// condition to append. Any other mode gives an empty string. Only mode 2 has an answer when no
// filter is set.
QString sGetFilter(std::int64_t mode)
{
    const QString filter = sMainFilter.get();
    const bool none = filter.isEmpty() || filter == QLatin1String("|");
    if (none && mode != 2)
        return QString();
    const auto [accountPart, datePart] = partsOf(filter);
    switch (mode) {
    case 1:
        if (accountPart.isEmpty() && datePart.isEmpty())
            return QString();
        if (datePart.isEmpty())
            return QStringLiteral(" WHERE ") + accountPart;
        if (accountPart.isEmpty())
            return QStringLiteral(" WHERE ") + datePart;
        return QStringLiteral(" WHERE ") + accountPart + QStringLiteral(" AND ") + datePart;
    case 2:
        // Also taken when the filter holds just a period.
        if (accountPart.isEmpty())
            return CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN"));
        // Accounts A and B give A|B. The list can be split again without doubt, as setMainFilter
        // lets no account with a bar through.
        return accountsOf(accountPart).join(QLatin1Char('|'));
    // Starts with AND, so the query it is added to must already have a condition. The accounts are
    // left out here.
    case 3: return datePart.isEmpty() ? QString() : QStringLiteral(" AND ") + datePart;
    default: return QString();
    }
}

}  // namespace DECLenFUNCT
