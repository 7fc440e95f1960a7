// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/AnalysisSupport.h"

#include <exception>

#include <QFileInfo>

#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

using platform::Database;
using platform::SqlError;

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

QString languageText(int n, const char* dutchDefault)
{
    const QString text = DECLenFUNCT::sTeksten.value(n);
    return text.isEmpty() ? QString::fromUtf8(dutchDefault) : text;
}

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
    while (st.step()) {
        for (int c = 0; c < columns; ++c)
            table.sData.append(st.text(c));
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
