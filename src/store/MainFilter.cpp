// SPDX-License-Identifier: GPL-3.0-or-later
// The account and period filter in force, as the SQL fragments and the account
// list that every writer, analysis and chart puts into its queries.
#include <optional>
#include <utility>

#include <QDate>
#include <QStringList>

#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

namespace {

// The accounts of "StmtIBAN IN ('A','B')", read as SQL string literals so that
// a doubled quote inside one comes back single.
QStringList accountsOf(const QString& accountPart)
{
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

}  // namespace

namespace DECLenFUNCT {

QString sGetFilter(std::int64_t mode)
{
    const QString filter = sMainFilter.get();
    const bool none = filter.isEmpty() || filter == QLatin1String("|");
    if (none && mode != 2)
        return QString();
    // The date part never holds a bar; an account literal might, so split at the last one.
    const qsizetype bar = filter.lastIndexOf(QLatin1Char('|'));
    const QString accountPart = bar < 0 ? filter : filter.left(bar);
    const QString datePart = bar < 0 ? QString() : filter.mid(bar + 1);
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
        if (accountPart.isEmpty())
            return CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN"));
        return accountsOf(accountPart).join(QLatin1Char('|'));
    case 3:
        return datePart.isEmpty() ? QString() : QStringLiteral(" AND ") + datePart;
    default: return QString();
    }
}

}  // namespace DECLenFUNCT

namespace DECLenFUNCT {

namespace {
QString literal(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

bool isSqlDate(const QString& text)
{
    return text.size() == 10 && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}
}  // namespace

std::optional<MainFilterChoice> composeMainFilter(const QStringList& options, bool period, QString start, QString end)
{
    MainFilterChoice choice;
    QStringList ticked;
    for (const QString& entry : options) {
        const qsizetype bar = entry.indexOf(QLatin1Char('|'));
        if (entry.left(bar) == QLatin1String("1"))
            ticked << literal(entry.mid(bar + 1).trimmed());
    }
    // None ticked and all ticked both mean every account.
    if (!ticked.isEmpty() && ticked.size() != options.size())
        choice.accountPart = QStringLiteral("StmtIBAN IN (") + ticked.join(QLatin1Char(',')) + QLatin1Char(')');
    choice.dateChoice = QStringLiteral("false||");
    if (period) {
        if (!isSqlDate(start) || !isSqlDate(end))
            return std::nullopt;
        if (start > end)
            std::swap(start, end);
        choice.dateChoice = QStringLiteral("true|") + start + QLatin1Char('|') + end;
        choice.datePart = QStringLiteral("(BookgDt BETWEEN ") + literal(start) + QStringLiteral(" AND ") + literal(end) +
                          QLatin1Char(')');
        choice.start = start;
        choice.end = end;
    }
    choice.mainFilter = choice.accountPart + QLatin1Char('|') + choice.datePart;
    if (choice.mainFilter != QLatin1String("|")) {
        choice.label = QStringLiteral("Filter op :");
        if (!choice.accountPart.isEmpty())
            choice.label += QStringLiteral(" IBAN(s): ") + choice.accountPart + QLatin1Char('|');
        if (!choice.datePart.isEmpty()) {
            QString dates = choice.datePart;
            dates.remove(0, QStringLiteral("(BookgDt BETWEEN '").size());
            dates.replace(dates.indexOf(QLatin1String("AND")), 3, QStringLiteral("tussen"));
            dates.remove(dates.lastIndexOf(QLatin1Char(')')), 1);
            choice.label += QStringLiteral(" DatumFilter : ") + dates;
        }
    }
    return choice;
}

void applyMainFilter(const MainFilterChoice& choice)
{
    sFilteroptionDATE = choice.dateChoice;
    if (!choice.datePart.isEmpty()) {
        sStartDATE = choice.start;
        sEndDATE = choice.end;
    }
    sMainFilter = choice.mainFilter;
}

}  // namespace DECLenFUNCT
