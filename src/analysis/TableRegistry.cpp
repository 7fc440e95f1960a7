// SPDX-License-Identifier: GPL-3.0-or-later
// The analyses by name, for the batch command and the window side's registry.
#include <functional>
#include <optional>
#include <vector>

#include <stdexcept>

#include "analysis/AnalysisSupport.h"
#include "analysis/Tallyfen.h"
#include "store/TableRegistry.h"

namespace Tallyfen {

namespace {

// One analysis that can be asked for by name. tableByName checks count, while arguments is only
// the text shown, so the two have to agree: "N COLUMN" goes with 2.
struct Entry {
    const char* name;
    const char* arguments;  // for the usage text, one word an argument
    int count;
    std::function<TableResult(const QStringList&)> run;
};

// A whole number from lowest to highest, written as its plain digits: no sign,
// no leading zero, no decimals. The weekday goes into the query as its text,
// where "+1" or "01" would match no day.
std::optional<int> wholeNumber(const QString& text, int lowest, int highest)
{
    // Nine digits at most, so v ends at 999999999 or less and the int cannot overflow. "0" alone
    // passes; "07" does not.
    if (text.isEmpty() || text.size() > 9 || (text.size() > 1 && text.front() == u'0'))
        return std::nullopt;
    int v = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    if (v < lowest || v > highest)
        return std::nullopt;
    return v;
}

// Built once at the first call and shared by lookup, listing and registration, so a new analysis
// needs one entry here. The names are listed in this order.
const std::vector<Entry>& entries()
{
    static const std::vector<Entry> table = {
        {"details", "", 0, [](const QStringList&) { return DSanalyse(1); }},
        {"perparty", "", 0, [](const QStringList&) { return DSanalyse(2); }},
        {"balances", "", 0, [](const QStringList&) { return DSSaldoOverzicht(); }},
        {"benford", "", 0, [](const QStringList&) { return DSbenfordLaw(false, false); }},
        {"weekday", "", 0, [](const QStringList&) { return DSdayoftheweek(); }},
        {"doublenames", "", 0, [](const QStringList&) { return DSanalyse(4); }},
        {"info", "", 0, [](const QStringList&) { return importInfo(); }},
        {"party", "IBAN", 1, [](const QStringList& a) { return ibanTransactions(a[0]); }},
        {"weekdaytx", "N COLUMN", 2,
         [](const QStringList& a) {
             // The number is only tested; a[0] itself goes on as text.
             if (!wholeNumber(a[0], 0, 6))
                 return detail::badArguments(QStringLiteral("Geen geldige weekdag: ") + a[0] +
                                             QStringLiteral(" (0 tot en met 6)"));
             return weekdayTransactions(a[0], a[1]);
         }},
        {"digit", "D", 1,
         [](const QStringList& a) {
             // Here the parsed number is passed on, and 0 is refused, unlike for the weekday
             // above.
             const auto d = wholeNumber(a[0], 1, 9);
             if (!d)
                 return detail::badArguments(QStringLiteral("Geen geldig begingetal: ") + a[0] +
                                             QStringLiteral(" (1 tot en met 9)"));
             return amountFrequency(*d);
         }},
        {"amount", "A", 1, [](const QStringList& a) { return amountTransactions(a[0]); }},
    };
    return table;
}

}  // namespace

TableResult tableByName(const QString& name, const QStringList& args)
{
    for (const Entry& e : entries()) {
        if (name != QLatin1String(e.name))
            continue;
        // The run functions index a[0] and a[1] without a test of their own; this check is what
        // keeps those indexes in range.
        if (args.size() != e.count)
            return detail::badArguments(QStringLiteral("Verkeerd aantal argumenten voor ") + name +
                                        QStringLiteral(": ") + QString::fromLatin1(e.name) +
                                        (e.count ? QStringLiteral(" ") : QString()) + QString::fromLatin1(e.arguments));
        return e.run(args);
    }
    return detail::badArguments(QStringLiteral("Onbekende tabel: ") + name);
}

QStringList tableNames()
{
    QStringList names;
    // An entry with arguments is listed with its usage, "weekdaytx N COLUMN", one without as its
    // bare name, "details".
    for (const Entry& e : entries())
        names << (e.count ? QString::fromLatin1(e.name) + QLatin1Char(' ') + QString::fromLatin1(e.arguments)
                          : QString::fromLatin1(e.name));
    return names;
}

void addAnalysisTables()
{
    for (const Entry& e : entries()) {
        const QString name = QString::fromLatin1(e.name);
        // The function keeps only the name and looks the entry up again through tableByName, so a
        // call from the registry passes the same argument count check as a direct one.
        tables::add(name, QString::fromLatin1(e.arguments), [name](const QStringList& args) {
            const TableResult r = tableByName(name, args);
            if (!r.ok()) {
                // Errors become exceptions here: invalid_argument for wrong use, runtime_error for
                // an analysis that failed, the same split that addFilterTables makes.
                if (r.badArguments)
                    throw std::invalid_argument(r.error.toStdString());
                throw std::runtime_error(r.error.toStdString());
            }
            return tables::Table{r.table, r.title, r.extraInfo};
        });
    }
}

}  // namespace Tallyfen
