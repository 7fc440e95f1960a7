// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/FilterQuery.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include "analysis/AnalysisSupport.h"
#include "analysis/Tallyfen.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/TableRegistry.h"

namespace analysis {

namespace {

using platform::Database;
using platform::Statement;

// A "|" list longer than this goes through a temporary table: SQLite takes
// at most 999 bound values in one statement, the value picker gives up to 30000.
// Shorter lists go there too once the statement's values would pass that bound.
constexpr int kMaxListBinds = 200;

// Thrown inside this file for a request that cannot run, with the text meant for the user. It does
// not derive from std::exception, so each entry point that can raise it needs a catch of its own.
struct Failure {
    QString message;
};

/// The column names of the queried table, as the schema spells them.
class Schema {
public:
    Schema(QString table, QStringList columns) : table_(std::move(table)), columns_(std::move(columns)) {}

    /// The name quoted as an identifier; refuses a name the table lacks.
    QString column(const QString& name) const
    {
        // The result is built from the schema's own spelling and not from the argument, so text
        // from the user never becomes part of the statement as a name.
        for (const QString& c : columns_)
            if (c.compare(name, Qt::CaseInsensitive) == 0)
                return quoted(c);
        throw Failure{QStringLiteral("Het veld \"%1\" komt niet voor in de tabel %2.").arg(name, table_)};
    }
    // Unquoted, for the heads of the grid. An unknown name comes back unchanged, but both callers
    // have passed the same name through column() first, which throws for it.
    QString spelling(const QString& name) const
    {
        for (const QString& c : columns_)
            if (c.compare(name, Qt::CaseInsensitive) == 0)
                return c;
        return name;
    }
    QString table() const { return quoted(table_); }

    static QString quoted(QString name)
    {
        name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + name + QLatin1Char('"');
    }

private:
    QString table_;
    QStringList columns_;
};

/// One statement with its bound values in order, and the long value lists
/// that live in temporary tables.
struct Built {
    QString sql;
    // In the order of the "?" marks in sql; whoever appends a mark must append its value in the
    // same step.
    QStringList binds;
    std::vector<QStringList> lists;  // list i is temp table qm_list_i
    qsizetype maxBinds = 999;        // the connection's bound on values in one statement
    qsizetype reserved = 0;          // values still to come that cannot go into a list table
};

std::int64_t filterType(const QString& field)
{
    // The choice goes by the name asked for, without looking at the data: 2 for amounts, 3 for
    // dates, 4 for all else.
    for (const char* amount : {"amnt", "amt", "AmtDtlsAmt"})
        if (field.compare(QLatin1String(amount), Qt::CaseInsensitive) == 0)
            return 2;
    for (const char* date : {"CreDtTm", "BookgDt", "ValDt"})
        if (field.compare(QLatin1String(date), Qt::CaseInsensitive) == 0)
            return 3;
    return 4;
}

void appendList(Built& b, const QString& column, const QString& value, bool negate)
{
    // Empty parts are kept: "a||b" gives three values, the middle one empty, and an empty value
    // gives one empty text, so the list never has zero entries. A row whose column is NULL passes
    // neither IN nor NOT IN.
    const QStringList parts = value.split(QLatin1Char('|'));
    b.sql += column + (negate ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN ("));
    // Adds up what is bound already, what later rows are certain to bind and this list. With a
    // bound of 999, 255 pivot columns and three lists of 200 make 855; a fourth of 150 would reach
    // 1005, so it moves to a temporary table and binds nothing.
    if (parts.size() > kMaxListBinds || b.binds.size() + b.reserved + parts.size() > b.maxBinds) {
        // The number is the size before push_back, which makes it the position of this list in
        // lists; makeLists names its tables by the same position.
        b.sql += QStringLiteral("SELECT v FROM temp.qm_list_%1)").arg(b.lists.size());
        b.lists.push_back(parts);
        return;
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        b.sql += i ? QStringLiteral(", ?") : QStringLiteral("?");
        b.binds << parts.at(i);
    }
    b.sql += QLatin1Char(')');
}

// SQLite refuses a longer LIKE pattern, in UTF-8 bytes, with a message of its own in English.
constexpr qsizetype kMaxLikePattern = 50000;

/// The LIKE pattern of a "bevat" row; refuses a value SQLite would refuse.
QString likePattern(const FilterRow& row)
{
    // The two percent signs count as well, which leaves 49998 bytes for the value; a letter such
    // as "é" takes two of them.
    const QString pattern = QLatin1Char('%') + row.waarde + QLatin1Char('%');
    if (pattern.toUtf8().size() > kMaxLikePattern)
        throw Failure{Tallyfen::detail::languageText(280,
                                                     "De zoekwaarde is te lang (ten hoogste 50000 tekens) bij het "
                                                     "veld") +
                      QLatin1Char(' ') + row.veld + QLatin1Char('.')};
    return pattern;
}

void appendWhere(Built& b, const Schema& schema, const std::vector<FilterRow>& rows)
{
    // Every operator but the two list ones binds one value; those come first in the count.
    for (const FilterRow& row : rows)
        if (kOperators.indexOf(row.operatorText) > 1)
            ++b.reserved;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FilterRow& row = rows[i];
        const int op = static_cast<int>(kOperators.indexOf(row.operatorText));
        if (op < 0)
            throw Failure{QStringLiteral("Onbekende operator \"%1\" bij het veld %2.").arg(row.operatorText, row.veld)};
        const QString column = schema.column(row.veld);
        b.sql += i == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
        // From here the value counts in binds, so it leaves reserved first; otherwise a later list
        // would see it twice. For the rows "gelijk aan", "bevat", "groter dan" the list is placed
        // with reserved at 2.
        if (op > 1)
            --b.reserved;
        // The numbers are positions in kOperators, so a change of order there has to be matched
        // here and in the tests against 1 above.
        switch (op) {
        case 0: appendList(b, column, row.waarde, false); break;
        case 1: appendList(b, column, row.waarde, true); break;
        case 2:
            // The value is bound as text. SQLite turns it into a number when the column has a
            // numeric type; on a text column the order is that of text, where "9" is greater than
            // "10".
            b.sql += column + QStringLiteral(" > ?");
            b.binds << row.waarde;
            break;
        case 3:
            b.sql += column + QStringLiteral(" < ?");
            b.binds << row.waarde;
            break;
        // "%" and "_" in the value stay wildcards of LIKE.
        case 4:
            b.sql += column + QStringLiteral(" LIKE ?");
            b.binds << likePattern(row);
            break;
        // Only position 5, "bevat niet", is left here, as a negative index has already thrown. As
        // with NOT IN, a NULL column does not pass.
        default:
            b.sql += column + QStringLiteral(" NOT LIKE ?");
            b.binds << likePattern(row);
            break;
        }
    }
}

// A new limit of -1 makes sqlite3_limit report the current bound without changing it.
qsizetype bindLimit(Database& db) { return sqlite3_limit(db.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1); }

void bindAll(Statement& st, const QStringList& binds)
{
    // Every value is a text, an empty one too: a NULL would match nothing.
    for (qsizetype i = 0; i < binds.size(); ++i)
        st.bind(static_cast<int>(i + 1), binds.at(i).isNull() ? QStringLiteral("") : binds.at(i));
}

// Has to run before a statement that names these tables is prepared, or SQLite reports an unknown
// table. They live in the connection's temp schema, so the read-only main database does not stand
// in the way.
void makeLists(Database& db, const std::vector<QStringList>& lists)
{
    for (std::size_t i = 0; i < lists.size(); ++i) {
        // Column v has no type, so the values stay texts and the comparison follows the type of
        // the tested column, just as it does with bound values.
        db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS qm_list_%1 (v)").arg(i));
        db.exec(QStringLiteral("DELETE FROM temp.qm_list_%1").arg(i));
        Statement ins(db, QStringLiteral("INSERT INTO temp.qm_list_%1 (v) VALUES (?)").arg(i));
        for (const QString& v : lists[i]) {
            ins.bind(1, v.isNull() ? QStringLiteral("") : v);
            ins.run();
            // SQLite accepts no new value on a statement that has been stepped until it is reset.
            ins.reset();
        }
    }
}

/// The first values of the column field as the database returns them, sorted
/// by their keys padded with blanks in front: shorter values first, so that
/// whole numbers sort by value; the letter case does not count. NULL and the
/// empty text are one value, the empty one.
QStringList pivotColumns(Database& db, const Schema& schema, const QString& colField)
{
    // Reads the whole table: the filter rows do not apply here, so a pivot can have a column in
    // which no row passes the filter.
    Statement st(db, QStringLiteral("SELECT DISTINCT ") + schema.column(colField) + QStringLiteral(" FROM ") +
                         schema.table());
    QStringList values;
    qsizetype longest = 0;
    bool empty = false;
    while (st.step()) {
        platform::checkpoint();
        // The limit cuts before the sort: of 300 values the first 255 that the database returns
        // are kept and sorted, not the 255 lowest.
        if (values.size() < kMaxPivotColumns) {
            const QString v = st.text(0);
            // exchange returns the old flag, so the first empty value is kept and the second, NULL
            // after '' or the reverse, is skipped.
            if (v.isEmpty() && std::exchange(empty, true))
                continue;
            values << v;
            longest = std::max(longest, v.size());
        }
    }
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(static_cast<std::size_t>(values.size()));
    // With "10", "9" and "b" the longest is 2, so the keys are "10", " 9" and " b"; a blank sorts
    // before a digit, which gives the order "9", "b", "10".
    for (const QString& v : values)
        keyed.emplace_back(QString(longest - v.size(), QLatin1Char(' ')) + v, v);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    QStringList sorted;
    for (auto& [key, value] : keyed)
        sorted << value;
    return sorted;
}

// Cells go straight to the end of the table, as UTF-8 where the table keeps them so.
template <typename Cells>
void appendCell(Cells& cells, const Statement& st, int col)
{
    if constexpr (requires(Cells & c, QByteArrayView v) { c.appendUtf8(v); })
        cells.appendUtf8(st.utf8(col));
    else
        cells.append(st.text(col));
}

struct Column {
    QString head;
    std::int64_t type;
};

void store(std::atomic<std::int64_t>* counter, std::int64_t value, std::memory_order order = std::memory_order_relaxed)
{
    if (counter)
        counter->store(value, order);
}

// The phase last, after the values it announces.
void publish(const QueryCounters& c, std::int64_t phase, std::int64_t count, std::int64_t total)
{
    store(c.iUITVtotaal, total);
    store(c.iUITVcount, count);
    // Release keeps the two stores above ahead of this one: a reader that loads the phase with
    // acquire and sees 2 also sees the total.
    store(c.iUITVfase, phase, std::memory_order_release);
}

DatasetPtr filterRun(Database& db, const Schema& schema, const FilterDefinition& def, const QueryCounters& progress)
{
    if (def.fields.isEmpty())
        throw Failure{QStringLiteral("Er zijn geen velden gekozen om te tonen.")};
    std::vector<Column> heads;
    Built select;
    select.sql = QStringLiteral("SELECT ");
    for (qsizetype i = 0; i < def.fields.size(); ++i) {
        select.sql += (i ? QStringLiteral(", ") : QString()) + schema.column(def.fields.at(i));
        heads.push_back({schema.spelling(def.fields.at(i)), filterType(def.fields.at(i))});
    }
    // Kept apart from select because the count and the row query share this WHERE text and its
    // values; select itself binds nothing, so the value order is the same in both.
    Built where;
    where.maxBinds = bindLimit(db);
    appendWhere(where, schema, def.rows);
    makeLists(db, where.lists);

    // The total first, so that the task window can show the rows read of it.
    Statement count(db, QStringLiteral("SELECT COUNT(*) FROM ") + schema.table() + where.sql);
    bindAll(count, where.binds);
    const std::int64_t total = count.step() ? count.integer(0) : 0;

    Statement st(db, select.sql + QStringLiteral(" FROM ") + schema.table() + where.sql);
    bindAll(st, where.binds);
    auto data = std::make_shared<Dataset>();
    for (const Column& c : heads)
        data->AddHead(c.head, c.type);
    publish(progress, 2, 0, total);
    const int cols = static_cast<int>(heads.size());
    // The cells form one flat list, row after row, so 1000 rows of 4 fields reserve 4000 places.
    data->sData.reserve(static_cast<qsizetype>(total * cols));
    std::int64_t row = 0;
    while (st.step()) {
        platform::checkpoint();
        ++row;
        for (int c = 0; c < cols; ++c)
            appendCell(data->sData, st, c);
        store(progress.iUITVcount, row);
    }
    // The rows really read and not the earlier count, so rowcount fits the cells stored.
    data->rowcount = row;
    return data;
}

DatasetPtr pivotRun(Database& db, const Schema& schema, const FilterDefinition& def, const QueryCounters& progress)
{
    const QString col = schema.column(def.colField);
    const QString rowField = schema.column(def.rowField);
    const QString value = schema.column(def.valueField);
    const QStringList values = pivotColumns(db, schema, def.colField);

    const QString op = def.operation.toLower();
    std::vector<Column> heads{{schema.spelling(def.rowField), 1}};
    Built b;
    b.maxBinds = bindLimit(db);
    b.sql = QStringLiteral("SELECT ") + rowField;
    // Averages, minima and maxima over the rows of that column value only: an
    // ELSE 0 would count the other rows as 0. Sums and counts stay 0 when empty.
    QString opening, then, tail;
    std::int64_t type = 2;
    // Take rows of 10 and 20 for this column value and 60 for another: SUM gives 30 and AVG gives
    // 15, where an ELSE 0 would bring the average down to 10.
    if (op == QLatin1String("som")) {
        opening = QStringLiteral("SUM"), then = value, tail = QStringLiteral(" ELSE 0 END)");
    } else if (op == QLatin1String("aantal")) {
        // Adds 1 for each row, so a row whose value field is NULL counts too, which a COUNT of
        // that field would leave out.
        opening = QStringLiteral("SUM"), then = QStringLiteral("1"), tail = QStringLiteral(" ELSE 0 END)");
        type = 5;
    } else if (op == QLatin1String("gemiddeld")) {
        opening = QStringLiteral("AVG"), then = value, tail = QStringLiteral(" END)");
    } else if (op == QLatin1String("hoogste")) {
        opening = QStringLiteral("MAX"), then = value, tail = QStringLiteral(" END)");
    } else if (op == QLatin1String("laagste")) {
        opening = QStringLiteral("MIN"), then = value, tail = QStringLiteral(" END)");
    }
    // An operation that matches none of the five leaves opening empty; the result then has the row
    // field as its only column.
    if (!opening.isEmpty()) {
        for (const QString& v : values) {
            // Different values can end as the same name, such as "a-b" and "ab". Cells are read by
            // position, so each keeps its own column.
            QString name = sColnaam(v);
            if (name.isEmpty())
                name = QStringLiteral("LEEG");
            // The empty column also counts the rows without a value (a column that older files lack is NULL).
            const QString test = v.isEmpty() ? QStringLiteral("(") + col + QStringLiteral(" IS NULL OR ") + col +
                                                   QStringLiteral(" = ?)")
                                             : col + QStringLiteral(" = ?");
            // Each value column has one "?", also in the empty test, which matches the single
            // value appended just below. For "A" with Som the piece reads SUM (CASE WHEN col = ?
            // THEN value ELSE 0 END) AS "A", with col and value quoted.
            b.sql += QStringLiteral(", ") + opening + QStringLiteral(" (CASE WHEN ") + test + QStringLiteral(" THEN ") +
                     then + tail + QStringLiteral(" AS ") + Schema::quoted(name);
            b.binds << v;
            heads.push_back({name, type});
        }
    }
    b.sql += QStringLiteral(" FROM ") + schema.table();
    // Goes on in the same Built: the column marks stand before WHERE, and so do their values in
    // binds, and appendList sees how many are taken already.
    appendWhere(b, schema, def.rows);
    b.sql += QStringLiteral(" GROUP BY ") + rowField;
    makeLists(db, b.lists);

    Statement st(db, b.sql);
    bindAll(st, b.binds);
    // A pivot has few rows; they are all read before the count is shown.
    auto data = std::make_shared<Dataset>();
    for (const Column& c : heads)
        data->AddHead(c.head, c.type);
    const int cols = static_cast<int>(heads.size());
    std::int64_t total = 0;
    while (st.step()) {
        platform::checkpoint();
        for (int c = 0; c < cols; ++c)
            appendCell(data->sData, st, c);
        ++total;
    }
    // The total is known only after the last row, so phase 2 starts with the complete total and
    // the count follows at once.
    publish(progress, 2, 0, total);
    store(progress.iUITVcount, total);
    data->rowcount = total;
    return data;
}

}  // namespace

QString escapeSQL(const QString& value)
{
    QString out = value;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return out;
}

QString splitwaarde(const QString& value)
{
    const QStringList parts = value.split(QLatin1Char('|'));
    QString out;
    for (qsizetype i = 0; i < parts.size(); ++i)
        out += (i ? QStringLiteral(", '") : QStringLiteral("'")) + parts.at(i) + QLatin1Char('\'');
    return out;
}

QString sColnaam(const QString& value)
{
    // "Café 12-A" becomes "Caf 12A". A value with none of these characters gives an empty text,
    // for which pivotRun puts LEEG.
    QString out;
    for (QChar ch : value) {
        const char16_t u = ch.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == ' ')
            out += ch;
    }
    return out;
}

QueryResult runFilterQuery(const QString& databasePath, const FilterDefinition& def, QueryCounters progress)
{
    QueryResult result;
    if (def.table.isEmpty() || !QFileInfo(databasePath).isFile())
        return result;
    // Belongs to the calling thread and may be null, hence the test in the lambda and in the
    // SqlError branch.
    platform::CancelToken* token = platform::currentCancelToken();
    try {
        Database db(databasePath, Database::Mode::ReadOnly);
        // A cancel ends a long statement within a few thousand steps.
        db.setStopCheck([token] { return token && token->requested(); });
        QString table;
        const QStringList tables = db.tables();
        // A table passes when the database has it and kQueryTables names it; the database's
        // spelling is used from here on.
        for (const QString& t : tables)
            if (t.compare(def.table, Qt::CaseInsensitive) == 0 && kQueryTables.contains(t, Qt::CaseInsensitive))
                table = t;
        if (table.isEmpty())
            throw Failure{QStringLiteral("De tabel \"%1\" komt niet voor in de database.").arg(def.table)};
        const Schema schema(table, db.columns(table));
        result.data = def.pivot ? pivotRun(db, schema, def, progress) : filterRun(db, schema, def, progress);
        result.status = QueryResult::Status::Done;
    } catch (const platform::Cancelled&) {
        result = {QueryResult::Status::Cancelled, nullptr, QString()};
    } catch (const Failure& f) {
        result = {QueryResult::Status::Failed, nullptr, f.message};
    } catch (const platform::SqlError& e) {
        // An interrupted statement can come up as a database error, so the token decides whether
        // it is a cancel or a real failure.
        if (token && token->requested())
            result = {QueryResult::Status::Cancelled, nullptr, QString()};
        else
            result = {QueryResult::Status::Failed, nullptr, QStringLiteral("Fout in de database: ") + e.message()};
    } catch (const std::exception& e) {
        result = {QueryResult::Status::Failed, nullptr, QString::fromLocal8Bit(e.what())};
    } catch (...) {
        result = {QueryResult::Status::Failed, nullptr,
                  QStringLiteral("Onbekende fout bij het uitvoeren van de query.")};
    }
    return result;
}

QStringList distinctValues(const QString& databasePath, const QString& table, const QString& column, int limit)
{
    QStringList values;
    if (table.isEmpty() || column.isEmpty() || !QFileInfo(databasePath).isFile())
        return values;
    Database db(databasePath, Database::Mode::ReadOnly);
    QString found;
    for (const QString& t : db.tables())
        if (t.compare(table, Qt::CaseInsensitive) == 0 && kQueryTables.contains(t, Qt::CaseInsensitive))
            found = t;
    if (found.isEmpty())
        return values;
    const Schema schema(found, db.columns(found));
    QString name;
    try {
        name = schema.column(column);
    } catch (const Failure&) {
        return values;
    }
    // The name is already quoted by schema.column and limit is a number, so the statement is built
    // without bound values. A negative limit means no limit to SQLite.
    Statement st(db, QStringLiteral("SELECT DISTINCT ") + name + QStringLiteral(" FROM ") + schema.table() +
                         QStringLiteral(" ORDER BY ") + name + QStringLiteral(" ASC LIMIT ") + QString::number(limit));
    while (st.step())
        values << st.text(0);
    return values;
}

FilterDefinition definitionFromGlobals(const QString& table)
{
    FilterDefinition def;
    def.table = table;
    def.pivot = CAMTMT940::filterDRAAIaan;
    def.fields = CAMTMT940::filterveldenAAN;
    // The three lists are parallel by index. With unequal lengths the shortest decides: 3 fields,
    // 3 operators and 2 values give 2 rows.
    const qsizetype n = std::min({CAMTMT940::filterVELD.size(), CAMTMT940::filterOPERATOR.size(),
                                  CAMTMT940::filterWAARDE.size()});
    for (qsizetype i = 0; i < n; ++i)
        def.rows.push_back({CAMTMT940::filterVELD.at(i), CAMTMT940::filterOPERATOR.at(i),
                            CAMTMT940::filterWAARDE.at(i)});
    def.colField = CAMTMT940::filterDRAAIcolField;
    def.rowField = CAMTMT940::filterDRAAIrowField;
    def.valueField = CAMTMT940::filterDRAAIvalueField;
    def.operation = CAMTMT940::filterDRAAIbewerkingField;
    return def;
}

QueryResult Uitvoeren(const QString& sTabel, QueryCounters counters)
{
    QueryResult result;
    try {
        result = runFilterQuery(CAMTMT940::dataDatabasePath(), definitionFromGlobals(sTabel), counters);
    } catch (...) {
        result = {QueryResult::Status::Failed, nullptr,
                  QStringLiteral("Onbekende fout bij het uitvoeren van de query.")};
    }
    // Reached after both the normal end and the catch. Release lets a reader that sees phase 3 by
    // acquire also see the final counts.
    store(counters.iUITVfase, 3, std::memory_order_release);
    return result;
}

QString resultTitle(const FilterDefinition& def)
{
    // The column field comes before the row field here, the reverse of the pivot command's
    // argument order.
    if (def.pivot)
        return QStringLiteral("Draaitabel op tabel: ") + def.table + QLatin1Char('|') + def.colField +
               QLatin1Char('|') + def.rowField + QLatin1Char('|') + def.valueField + QLatin1Char('|') + def.operation;
    QString title = QStringLiteral("Filter op tabel: ") + def.table + QLatin1Char(' ');
    for (const FilterRow& r : def.rows)
        title += QLatin1Char('[') + r.veld + QLatin1Char('|') + r.operatorText + QStringLiteral("|{") + r.waarde +
                 QStringLiteral("}] ");
    return title;
}

TableCommandResult runTableCommand(const QString& databasePath, const QStringList& args)
{
    TableCommandResult out;
    const QString usage = QStringLiteral(
        "filter TABLE FIELD[,FIELD...] [--where FIELD OPERATOR VALUE]... | "
        "pivot TABLE ROWFIELD COLUMNFIELD VALUEFIELD OPERATION [--where FIELD OPERATOR VALUE]...");
    auto refuse = [&out, &usage](const QString& why) {
        out.error = why + QStringLiteral("; usage: ") + usage;
        out.badArguments = true;
        return out;
    };
    FilterDefinition def;
    qsizetype i = 0;
    // value() gives an empty text when there are no arguments, which ends in the last branch. The
    // position i is moved on by all later steps.
    const QString mode = args.value(i++);
    if (mode == QLatin1String("filter")) {
        if (args.size() < 3)
            return refuse(QStringLiteral("filter needs TABLE and FIELDS"));
        def.table = args.at(i++);
        def.fields = args.at(i++).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (def.fields.isEmpty())
            return refuse(QStringLiteral("filter needs at least one FIELD"));
    } else if (mode == QLatin1String("pivot")) {
        if (args.size() < 6)
            return refuse(QStringLiteral("pivot needs TABLE ROWFIELD COLUMNFIELD VALUEFIELD OPERATION"));
        def.pivot = true;
        def.table = args.at(i++);
        def.rowField = args.at(i++);
        def.colField = args.at(i++);
        def.valueField = args.at(i++);
        def.operation = args.at(i++);
        if (!kOperations.contains(def.operation))
            return refuse(QStringLiteral("OPERATION is one of ") + kOperations.join(QStringLiteral(", ")));
    } else {
        return refuse(QStringLiteral("say filter or pivot"));
    }
    if (!kQueryTables.contains(def.table, Qt::CaseInsensitive))
        return refuse(QStringLiteral("TABLE is one of ") + kQueryTables.join(QStringLiteral(", ")));
    while (i < args.size()) {
        // A group takes four arguments. After the 6 of a pivot, 10 in all pass, as 6 + 3 = 9 is
        // below 10; with 9 in all the group is refused. The operator is one argument, its blank
        // included.
        if (args.at(i) != QLatin1String("--where") || i + 3 >= args.size())
            return refuse(QStringLiteral("unexpected argument \"%1\"").arg(args.at(i)));
        if (!kOperators.contains(args.at(i + 2)))
            return refuse(QStringLiteral("OPERATOR is one of ") + kOperators.join(QStringLiteral(", ")));
        def.rows.push_back({args.at(i + 1), args.at(i + 2), args.at(i + 3)});
        i += 4;
    }
    out.title = resultTitle(def);
    const QueryResult r = runFilterQuery(databasePath, def);
    if (r.status == QueryResult::Status::Done)
        out.data = r.data;
    else if (r.status == QueryResult::Status::Nothing)
        out.error = QStringLiteral("no statement database at ") + databasePath;
    else
        out.error = r.error;
    return out;
}

void addAllTables()
{
    tables::addBuiltIn();
    addFilterTables();
    Tallyfen::addAnalysisTables();
}

void addFilterTables()
{
    for (const char* mode : {"filter", "pivot"}) {
        const QString name = QString::fromLatin1(mode);
        const QString usage =
            name == QLatin1String("filter")
                ? QStringLiteral("TABLE FIELD[,FIELD...] [--where FIELD OPERATOR VALUE]...")
                : QStringLiteral("TABLE ROWFIELD COLUMNFIELD VALUEFIELD OPERATION [--where FIELD OPERATOR VALUE]...");
        // The name is captured by value, because the function outlives this loop. The database
        // path is asked for at each call, not at registration.
        tables::add(name, usage, [name](const QStringList& args) {
            const TableCommandResult r = runTableCommand(CAMTMT940::dataDatabasePath(), QStringList{name} + args);
            // The exception type tells the caller a usage fault from a failed query; data is null
            // after each failure, so the second test covers the rest.
            if (r.badArguments)
                throw std::invalid_argument(r.error.toStdString());
            if (!r.data)
                throw std::runtime_error(r.error.toStdString());
            return tables::Table{r.data, r.title, QString()};
        });
    }
}

}  // namespace analysis
