// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/Tallyfen.h"

#include <array>

#include <QHash>

#include "analysis/AnalysisSupport.h"
#include "store/CAMTMT940.h"
#include "store/Numbers.h"

using platform::Database;
using platform::Statement;

namespace Tallyfen {

using namespace detail;

// Runs SQL over the statement database and turns the answers into tables for the grid. Each
// analysis gives withStatements a title and a lambda that receives the open database and the
// result to fill. The single-query modes only assemble SQL text, type letters and an index choice,
// which one shared lambda at the end runs through fillFromQuery; the others append cells
// themselves. Cells lie row after row in the flat list sData, so a row must add exactly one cell
// per heading, and updateRowcount follows the last cell. Mode 8 reads the global CAMTMT940::getal,
// which must be set before the call.
TableResult DSanalyse(int mode, const std::optional<Condition>& condition)
{
    QString title;
    QString select;  // up to FROM Transactions
    QString rest;    // after it
    const char* index = kDatesIndex;
    const char* types = "";
    const QString signedAmount = QString::fromLatin1(kSignedAmount);
    const QString ownAmount = QString::fromLatin1(kOwnAmount);
    switch (mode) {
    case 1:
        title = languageText(52, "Transactiedetails");
        // One letter per selected column, in SELECT order: eight letters for eight columns here.
        // Adding or moving a column means changing both strings.
        types = "SDDRSSSS";
        select = QStringLiteral("SELECT StmtIBAN, BookgDt , ValDt,  ") + signedAmount +
                 QStringLiteral(" AS Amount, Ustrd, PartyNm, PartyIBAN, AddtlNtryInf");
        rest = filterWhere();
        // filterWhere is empty when no filter is set, so the condition has to open the WHERE
        // clause itself; otherwise it joins the existing one with AND.
        if (condition) {
            rest += (rest.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + condition->sql;
            if (condition->index)
                index = condition->index;
        }
        rest += QStringLiteral(" ORDER BY BookgDt ASC");
        break;
    case 2:
        title = languageText(53, "Som per tegenrekening");
        types = "SSIR";
        index = kPartyIndex;
        // PartyNm is neither grouped nor aggregated, so SQLite takes it from one row of the group;
        // an account with several names shows just one of them.
        select = QStringLiteral("SELECT PartyIBAN, PartyNm, COUNT (PartyIBAN) AS LineCount, SUM(") + signedAmount +
                 QStringLiteral(") AS Saldo");
        rest = filterWhere() + QStringLiteral(" GROUP BY PartyIBAN");
        break;
    case 4:
        // Mode 4 returns from inside the switch because it steps one statement while running a
        // second for each row, which the shared single-query path below cannot do.
        return withStatements(languageText(57, "Dubbel gebr. tegenrekening"), [](Database& db, TableResult& result) {
            result.table->AddHead(QStringLiteral("PartyIBAN"), typeCode('S'));
            result.table->AddHead(QStringLiteral("countPartyNM"), typeCode('I'));
            // A counter-account has two names or more exactly when its smallest and its
            // largest differ; only those groups need the count of distinct names.
            const QString from = fromTransactions(db, kPartyIndex);
            // Names are compared in upper case: "Jansen" and "JANSEN" give equal min and max and
            // drop out, while "Bakker" and "Jansen" differ and stay. Both aggregates skip NULL, so
            // a group without a single name compares NULL with NULL and is dropped too.
            Statement groups = db.prepare(QStringLiteral("SELECT PartyIBAN ") + from + filterWhere() +
                                          QStringLiteral(" GROUP BY PartyIBAN HAVING min(upper(PartyNM)) <> "
                                                         "max(upper(PartyNM))"));
            // IS also matches NULL, where = would find no row for the group without a
            // counter-account. The same filter is repeated so that the count covers the rows the
            // group was formed from.
            Statement count = db.prepare(QStringLiteral("SELECT count (DISTINCT upper(PartyNM)) ") + from +
                                         QStringLiteral(" WHERE PartyIBAN IS ?") + filterAnd());
            while (groups.step()) {
                // The statement is reused for each group, and SQLite accepts a new binding only
                // after a reset.
                count.reset();
                count.bind(1, groups.value(0));
                result.table->sData << groups.text(0) << (count.step() ? count.text(0) : QString());
            }
            result.table->updateRowcount();
        });
    case 8:
        title = QStringLiteral("Getalfrequentie begingetal ") + QString::number(CAMTMT940::getal);
        types = "SI";
        index = kPartyIndex;
        select = QStringLiteral("SELECT ") + ownAmount + QStringLiteral(" as amnt, COUNT(") + ownAmount +
                 QStringLiteral(") AS LinesCount");
        // Multiplying by 100 moves the cents before the decimal point, so amounts below 1 also
        // start with their first significant digit: 0.05 becomes 5 and counts under 5, not 0. ABS
        // keeps a minus sign from being taken as the first character. The WHERE is opened here,
        // hence filterAnd instead of filterWhere.
        rest = QStringLiteral(" WHERE (substr(CAST(ABS(") + ownAmount + QStringLiteral(" * 100) AS TEXT),1,1)='") +
               QString::number(CAMTMT940::getal) + QStringLiteral("') ") + filterAnd() +
               QStringLiteral(" GROUP BY amnt ORDER BY LinesCount DESC");
        break;
    default: {
        TableResult unknown;
        unknown.error = QStringLiteral("Onbekende analyse: ") + QString::number(mode);
        return unknown;
    }
    }
    return withStatements(title, [&](Database& db, TableResult& result) {
        // Stays 0 for the other modes and for a narrowed list, since the count query below knows
        // nothing of the condition and would report the unnarrowed size.
        std::int64_t rows = 0;
        if (mode == 1 && !condition) {
            // The whole list is the one big table; counting first is cheap beside copying it as it grows.
            Statement count = db.prepare(QStringLiteral("SELECT count(*) FROM Transactions") + filterWhere());
            rows = count.step() ? count.integer(0) : 0;
        }
        Statement st = db.prepare(select + QLatin1Char(' ') + fromTransactions(db, index) + rest);
        // Parameter 1 is the condition's "?", so the filter text placed before it must not contain
        // a placeholder of its own.
        if (mode == 1 && condition)
            st.bind(1, condition->value);
        fillFromQuery(st, types, *result.table, rows);
    });
}

TableResult DSdayoftheweek()
{
    return withStatements(languageText(56, "Dag van de week"), [](Database& db, TableResult& result) {
        Dataset& table = *result.table;
        table.AddHead(QStringLiteral("Weekdag"), 4);
        table.AddHead(QStringLiteral("BookgDt"), 5);
        table.AddHead(QStringLiteral("ValDt"), 5);
        // Counted per pair of dates first, so the weekday of each distinct date is
        // worked out once and the index on the two dates answers the grouping.
        Statement st = db.prepare(
            QStringLiteral("SELECT strftime('%w', b), strftime('%w', v), SUM(n) FROM (SELECT BookgDt AS b, ValDt AS v, "
                           "COUNT(*) AS n ") +
            fromTransactions(db, kDatesIndex) + filterWhere() +
            QStringLiteral(" GROUP BY BookgDt, ValDt) GROUP BY 1, 2"));
        std::array<std::int64_t, 7> booking{};
        std::array<std::int64_t, 7> value{};
        bool anyRow = false;
        // Turns "0" to "6" into an array index. Other text, such as the empty result for a date
        // that strftime cannot read, gives -1 and must not reach the arrays.
        auto day = [](const QString& w) {
            return w.size() == 1 && w[0] >= u'0' && w[0] <= u'6' ? w[0].unicode() - u'0' : -1;
        };
        while (st.step()) {
            anyRow = true;
            const std::int64_t n = st.integer(2);
            // The two dates are tallied independently: a row with one unreadable date still counts
            // for the other, so the two columns can have different totals.
            if (const int d = day(st.text(0)); d >= 0)
                booking[static_cast<std::size_t>(d)] += n;
            if (const int d = day(st.text(1)); d >= 0)
                value[static_cast<std::size_t>(d)] += n;
        }
        static const char* const kLabels[7] = {"0 Zondag",    "1 Maandag", "2 Dinsdag", "3 Woensdag",
                                               "4 Donderdag", "5 Vrijdag", "6 Zaterdag"};
        for (std::size_t i = 0; i < 7; ++i) {
            // A sum over no row at all is empty, not 0.
            table.sData << QString::fromLatin1(kLabels[i]) << (anyRow ? QString::number(booking[i]) : QString())
                        << (anyRow ? QString::number(value[i]) : QString());
        }
        table.updateRowcount();
    });
}

TableResult DSSaldoOverzicht()
{
    return withStatements(languageText(54, "Saldo details per afschrift"), [](Database& db, TableResult& result) {
        Dataset& table = *result.table;
        // The order of these headings is the order in which flush appends its cells.
        for (const auto& [head, type] : {std::pair{"StmtIBAN", 1},
                                         {"StmtId", 1},
                                         {"Ccy", 4},
                                         {"OpeningDt", 3},
                                         {"OpeningAmt", 2},
                                         {"ClosingDt", 3},
                                         {"ClosingAmt", 2}})
            table.AddHead(QString::fromLatin1(head), type);
        // Sorting by account and statement id brings the balances of one statement together, which
        // the change-of-key test below depends on. The rowid keeps stored order within a
        // statement, so the first opening pairs with the first closing. Amounts not marked CRDT
        // are negated.
        Statement st = db.prepare(QStringLiteral(
            "SELECT StmtIBAN, StmtId, Tp, Ccy, Dt, CASE WHEN CdtDbtInd='CRDT' THEN Amt ELSE -Amt END FROM Balansen "
            "WHERE Tp IN ('PRCD', 'OPBD', 'CLBD') ORDER BY StmtIBAN ASC, StmtId ASC, rowid ASC"));
        struct Balance {
            QString ccy, dt, amt;
        };
        struct OneStatement {
            QString iban, id;
            QList<Balance> prcd, opbd, clbd;
        } current;
        bool open = false;
        // Writes out the collected statement; does nothing until a first one has been opened.
        auto flush = [&] {
            if (!open)
                return;
            // A camt file's "OPBD" is the opening when the statement has no "PRCD".
            const QList<Balance>& openings = current.prcd.isEmpty() ? current.opbd : current.prcd;
            // The longer list sets the number of rows: two openings and one closing give two rows,
            // the second with empty closing cells. The currency comes from the opening, or from
            // the closing where no opening is left.
            const qsizetype rows = std::max(openings.size(), current.clbd.size());
            for (qsizetype i = 0; i < rows; ++i) {
                const Balance o = i < openings.size() ? openings[i] : Balance{};
                const Balance c = i < current.clbd.size() ? current.clbd[i] : Balance{};
                table.sData << current.iban << current.id << (i < openings.size() ? o.ccy : c.ccy) << o.dt << o.amt
                            << c.dt << c.amt;
            }
        };
        // Keeps NULL as a null QString. Because QString's == treats null and empty as equal, the
        // test below compares isNull as well.
        auto key = [&st](int col) { return st.isNull(col) ? QString() : st.text(col); };
        while (st.step()) {
            const QString iban = key(0);
            const QString id = key(1);
            // NULL and the empty text are different accounts and statement ids.
            const bool same = open && iban == current.iban && iban.isNull() == current.iban.isNull() &&
                              id == current.id && id.isNull() == current.id.isNull();
            if (!same) {
                // The finished statement must be written before current is overwritten.
                flush();
                current = OneStatement{iban, id, {}, {}, {}};
                open = true;
            }
            const Balance b{st.text(3), st.text(4), st.text(5)};
            const QString tp = st.text(2);
            if (tp == QLatin1String("PRCD"))
                current.prcd << b;
            else if (tp == QLatin1String("OPBD"))
                current.opbd << b;
            else
                current.clbd << b;
        }
        // No later row follows the last statement to trigger its flush, so it is written here.
        flush();
        table.updateRowcount();
    });
}

TableResult importInfo()
{
    // One read of all facts; a fact stored twice has no answer, as with a single read.
    QHash<QString, QString> facts;
    TableResult result = withStatements(QStringLiteral("Info bankbestand(en)"), [&facts](Database& db, TableResult&) {
        QHash<QString, int> seen;
        Statement st = db.prepare(QStringLiteral("SELECT veld, info FROM Generiek"));
        while (st.step()) {
            const QString key = st.text(0);
            // The counter starts at 0 for a new key, so the first occurrence stores its text; the
            // second and later ones replace it with an empty string.
            facts.insert(key, ++seen[key] == 1 ? st.text(1) : QString());
        }
    });
    if (!result.ok())
        return result;
    // Nothing imported yet: the labelled rows with empty facts.
    Dataset& table = *result.table;
    table.AddHead(QStringLiteral("Field"), 1);
    table.AddHead(QStringLiteral("Info"), 1);
    // Each entry pairs a label with the stored fact's name; a fact that is absent gives an empty
    // cell, so the row is still shown.
    for (const auto& row : CAMTMT940::kImportFacts)
        table.sData << QString::fromLatin1(row[0]) << facts.value(QString::fromLatin1(row[1]));
    const auto count = numbers::parseDecimal(facts.value(QStringLiteral("FileCount")));
    // A damaged count must not make a table of millions of empty rows.
    const std::int64_t files = count && *count >= 0 && *count <= 100000 ? static_cast<std::int64_t>(*count) : 0;
    for (std::int64_t i = 0; i < files; ++i) {
        // Stored names count from 0 and shown labels from 1, both padded to three digits: FILE000
        // appears as FILE001. Only the part before the first "|" is shown, or the whole text if
        // there is none.
        const QString fact = facts.value(QStringLiteral("FILE%1").arg(i, 3, 10, QLatin1Char('0')));
        table.sData << QStringLiteral("FILE%1").arg(i + 1, 3, 10, QLatin1Char('0'))
                    << fact.section(QLatin1Char('|'), 0, 0);
    }
    table.updateRowcount();
    return result;
}

}  // namespace Tallyfen
