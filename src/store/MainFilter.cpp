// SPDX-License-Identifier: GPL-3.0-or-later
// The account and period filter in force, as the SQL fragments and the account
// list that every writer, analysis and chart puts into its queries.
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
