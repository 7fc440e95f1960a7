// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the main-filter tests of the store and of the filter window: a
// statement database of three accounts over two years, and what a camt.053 or
// XLSX export holds, read back as (account, booking date) pairs.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include <QDate>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <zip.h>

#include "export/camt053/Camt053TestKit.h"
#include "store/CAMTMT940.h"

namespace filtertest {

inline const QString kAccountA = QStringLiteral("NL91ABNA0417164300");
inline const QString kAccountB = QStringLiteral("NL20INGB0001234567");
inline const QString kAccountC = QStringLiteral("123456789");  // not an IBAN

/// Booking dates of every account: both years, the leap day and the year ends.
inline const QStringList kDates = {QStringLiteral("2023-01-15"), QStringLiteral("2023-06-30"),
                                   QStringLiteral("2023-07-01"), QStringLiteral("2023-12-31"),
                                   QStringLiteral("2024-01-01"), QStringLiteral("2024-02-29"),
                                   QStringLiteral("2024-03-01"), QStringLiteral("2024-12-31")};

using Rows = std::set<std::pair<QString, QString>>;  // account, booking date

/// data.sqlite with one statement a year of each account, one entry a date, and
/// the import facts the status line reads.
inline void makeThreeAccounts()
{
    std::vector<TransactionRow> rows;
    std::vector<BalanceRow> balances;
    int entry = 0;
    for (const QString& account : {kAccountA, kAccountB, kAccountC}) {
        for (const QString& date : kDates) {
            ++entry;
            rows.push_back(camt053test::tx({{tx::StmtIBAN, account},
                                            {tx::StmtElctrncSeqNb, date.left(4)},
                                            {tx::StmtId, account + QLatin1Char('-') + date.left(4)},
                                            {tx::MsgId, QStringLiteral("MSG")},
                                            {tx::StmtCcy, QStringLiteral("EUR")},
                                            {tx::NTRYcount, entry},
                                            {tx::BookgDt, date},
                                            {tx::ValDt, date},
                                            {tx::Amt, 10.0 + entry},
                                            {tx::CdtDbtInd, entry % 2 ? QStringLiteral("CRDT") : QStringLiteral("DBIT")},
                                            {tx::Details, QStringLiteral("false")},
                                            {tx::Ustrd, QStringLiteral("Entry %1").arg(entry)},
                                            {tx::FileName, QStringLiteral("three.sta")}}));
        }
        for (const QString& year : {QStringLiteral("2023"), QStringLiteral("2024")})
            balances.push_back(camt053test::balance(account, year, "PRCD", 100.0, "CRDT",
                                                    year + QStringLiteral("-01-01")));
    }
    camt053test::makeDatabase(rows, balances);
    CAMTMT940::SetBANKalgemeen(QStringLiteral("IBAN"),
                               kAccountA + QStringLiteral(" | ") + kAccountB + QStringLiteral(" | ") + kAccountC);
    CAMTMT940::SetBANKalgemeen(QStringLiteral("transactions"), QString::number(3 * kDates.size()));
    CAMTMT940::SetBANKalgemeen(QStringLiteral("StartDate"), kDates.first());
    CAMTMT940::SetBANKalgemeen(QStringLiteral("EndDate"), kDates.last());
}

/// The rows of the fixture that a filter of `accounts` (empty: all) from `from` to `to` (inclusive) keeps.
inline Rows expectedRows(const QStringList& accounts, const QString& from, const QString& to)
{
    Rows rows;
    for (const QString& account : {kAccountA, kAccountB, kAccountC})
        for (const QString& date : kDates)
            if ((accounts.isEmpty() || accounts.contains(account)) && date >= from && date <= to)
                rows.insert({account, date});
    return rows;
}

/// Every entry of a camt.053 document with the account of its statement.
inline Rows camtRows(const QString& file)
{
    Rows rows;
    QFile f(file);
    QDomDocument doc;
    if (!f.open(QIODevice::ReadOnly) || !doc.setContent(&f))
        return rows;
    const QDomElement root = doc.documentElement().firstChildElement(QStringLiteral("BkToCstmrStmt"));
    for (QDomElement st = root.firstChildElement(QStringLiteral("Stmt")); !st.isNull();
         st = st.nextSiblingElement(QStringLiteral("Stmt"))) {
        const QDomElement id = st.firstChildElement(QStringLiteral("Acct")).firstChildElement(QStringLiteral("Id"));
        QString account = id.firstChildElement(QStringLiteral("IBAN")).text();
        if (account.isEmpty())
            account = id.firstChildElement(QStringLiteral("Othr")).firstChildElement(QStringLiteral("Id")).text();
        for (QDomElement n = st.firstChildElement(QStringLiteral("Ntry")); !n.isNull();
             n = n.nextSiblingElement(QStringLiteral("Ntry")))
            rows.insert({account,
                         n.firstChildElement(QStringLiteral("BookgDt")).firstChildElement(QStringLiteral("Dt")).text()});
    }
    return rows;
}

/// The (StmtIBAN, BookgDt) cells of every data row of the workbook's transactions sheet
/// (columns G and O), read straight from the package.
inline Rows xlsxRows(const QString& file)
{
    Rows rows;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return rows;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, i, 0));
        if (!name.startsWith(QLatin1String("xl/worksheets/sheet")))
            continue;
        zip_stat_t stat;
        zip_stat_index(archive, i, 0, &stat);
        QByteArray xml(static_cast<qsizetype>(stat.size), '\0');
        zip_file_t* entry = zip_fopen_index(archive, i, 0);
        zip_fread(entry, xml.data(), stat.size);
        zip_fclose(entry);

        QXmlStreamReader reader(xml);
        QString ref, value, account, date, a1;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == QLatin1String("c")) {
                ref = reader.attributes().value(QLatin1String("r")).toString();
                value.clear();
            } else if (reader.isCharacters()) {
                value += reader.text();
            } else if (reader.isEndElement() && reader.name() == QLatin1String("c")) {
                if (ref == QLatin1String("A1"))
                    a1 = value;
                const qsizetype digit = ref.indexOf(QRegularExpression(QStringLiteral("[0-9]")));
                const QString column = ref.left(digit);
                if (ref.mid(digit) == QLatin1String("1"))
                    continue;
                if (column == QLatin1String("G"))
                    account = value;
                else if (column == QLatin1String("O"))
                    date = QDate(1899, 12, 30).addDays(value.toLongLong()).toString(QStringLiteral("yyyy-MM-dd"));
            } else if (reader.isEndElement() && reader.name() == QLatin1String("row")) {
                if (a1 == QLatin1String("MsgId") && !account.isEmpty())
                    rows.insert({account, date});
                account.clear();
                date.clear();
            }
        }
    }
    zip_close(archive);
    return rows;
}

}  // namespace filtertest
