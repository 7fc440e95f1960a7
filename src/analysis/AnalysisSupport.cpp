// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/AnalysisSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <QFileInfo>

#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/StatementSchema.h"

using platform::Database;
using platform::SqlError;
using platform::Statement;

namespace Tallyfen::detail {

namespace {
const QString kWhere = QStringLiteral(" WHERE ");
const QString kFailed = QStringLiteral("Fout met ophalen data uit database. Fout : ");
}  // namespace

QString filterWhere() { return DECLenFUNCT::sGetFilter(1); }

QString filterAnd()
{
    const QString where = filterWhere();
    if (!where.startsWith(kWhere))
        return where;
    return QStringLiteral(" AND ") + where.mid(kWhere.size());
}

namespace {

/// The text SQLite keeps in sqlite_master for one of the program's lookup
/// indexes: its CREATE text without "IF NOT EXISTS".
QString ownIndexText(const char* index)
{
    const QLatin1String create("CREATE INDEX IF NOT EXISTS ");
    const QString named = QLatin1String(index) + QLatin1Char(' ');
    for (const char* sql : schema::kLookupIndexes) {
        const QLatin1String text(sql);
        if (text.startsWith(create) && text.mid(create.size()).startsWith(named))
            return QStringLiteral("CREATE INDEX ") + text.mid(create.size());
    }
    return QString();
}

}  // namespace

QString fromTransactions(Database& db, const char* index)
{
    // A database brought in may hold an index of that name of its own, even one
    // that no query can use: named in INDEXED BY, it would fail every query.
    Statement st = db.prepare(QStringLiteral(
        "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ? AND tbl_name = 'Transactions'"));
    st.bind(1, QString::fromLatin1(index));
    return st.step() && st.text(0) == ownIndexText(index)
               ? QStringLiteral("FROM Transactions INDEXED BY ") + QString::fromLatin1(index)
               : QStringLiteral("FROM Transactions");
}

QString languageText(int n, const char* dutchDefault)
{
    const QString text = DECLenFUNCT::sTeksten.value(n);
    return text.isEmpty() ? QString::fromUtf8(dutchDefault) : text;
}

namespace {
// SQLite's text of a REAL that is a whole number of cents, without its
// printf: a million amounts are a good part of the transaction list's time.
// Anything else (no REAL, a fraction of a cent, zero, very large) is SQLite's own text.
QString amountText(platform::Statement& st, int c)
{
    const QVariant value = st.value(c);
    if (value.typeId() != QMetaType::Double)
        return st.text(c);
    const double v = value.toDouble();
    if (!(std::fabs(v) < 1e13) || v == 0.0)
        return st.text(c);
    const long long cents = std::llround(v * 100.0);
    if (static_cast<double>(cents) / 100.0 != v)
        return st.text(c);
    const long long whole = std::llabs(cents) / 100;
    const int fraction = static_cast<int>(std::llabs(cents) % 100);
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, "%s%lld.", cents < 0 ? "-" : "", whole);
    if (fraction == 0)
        buf[n++] = '0';
    else if (fraction % 10 == 0)
        buf[n++] = static_cast<char>('0' + fraction / 10);
    else
        n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "%02d", fraction);
    return QString::fromLatin1(buf, n);
}
}  // namespace

std::int64_t typeCode(char letter)
{
    switch (letter) {
    case 'R': return 2;
    case 'D': return 3;
    case 'C': return 4;
    case 'I': return 5;
    default: return 1;
    }
}

void fillFromQuery(platform::Statement& st, const char* types, Dataset& table, std::int64_t expectedRows)
{
    const int columns = st.columnCount();
    if (expectedRows > 0)
        table.sData.reserve(static_cast<qsizetype>(expectedRows * columns));
    const QString letters = QString::fromLatin1(types);
    for (int c = 0; c < columns; ++c)
        table.AddHead(st.columnName(c), typeCode(c < letters.size() ? letters.at(c).toLatin1() : 'S'));
    // A text equal to the one above it in its column (the account, the dates of a
    // day) shares that cell's string instead of making its own.
    std::vector<std::string> lastBytes(static_cast<std::size_t>(columns));
    std::vector<QString> lastText(static_cast<std::size_t>(columns));
    while (st.step()) {
        for (int c = 0; c < columns; ++c) {
            if (c < letters.size() && letters.at(c) == u'R') {
                table.sData.append(amountText(st, c));
                continue;
            }
            const QByteArrayView bytes = st.utf8(c);
            if (bytes.isNull()) {
                table.sData.append(QString());
                continue;
            }
            std::string& last = lastBytes[static_cast<std::size_t>(c)];
            QString& text = lastText[static_cast<std::size_t>(c)];
            if (text.isNull() || static_cast<qsizetype>(last.size()) != bytes.size() ||
                std::memcmp(last.data(), bytes.data(), last.size()) != 0) {
                last.assign(bytes.data(), static_cast<std::size_t>(bytes.size()));
                text = QString::fromUtf8(bytes);
            }
            table.sData.append(text);
        }
    }
    table.updateRowcount();
}

TableResult withStatements(const QString& title, const std::function<void(Database&, TableResult&)>& body)
{
    TableResult result;
    result.title = title;
    const QString path = CAMTMT940::dataDatabasePath();
    if (DECLenFUNCT::fappDATA.isEmpty() || !QFileInfo::exists(path))
        return result;
    try {
        Database db(path, Database::Mode::ReadOnly);
        body(db, result);
    } catch (const SqlError& e) {
        result.error = kFailed + e.message();
    } catch (const std::exception& e) {
        result.error = kFailed + QString::fromLocal8Bit(e.what());
    } catch (...) {
        result.error = kFailed + QStringLiteral("onbekende fout");
    }
    if (!result.ok())
        result.table = std::make_shared<Dataset>();
    return result;
}

}  // namespace Tallyfen::detail
