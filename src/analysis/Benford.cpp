// SPDX-License-Identifier: GPL-3.0-or-later
// First digits of the amounts against Benford's law, with a chi-square test.
#include <array>
#include <cmath>

#include "analysis/AnalysisSupport.h"
#include "analysis/Chisquare.h"
#include "analysis/Tallyfen.h"

using platform::Database;
using platform::Statement;

namespace Tallyfen {

using namespace detail;

namespace {

// The 95% quantile of chi-square with 8 degrees of freedom, to two decimals.
constexpr double kCutOff = 15.51;

// Numbers as plain text: a point, no grouping, no fixed number of decimals.
QString plain(double v) { return QString::number(v, 'g', 15); }

// Turns the test's outcome into the Dutch text under the table. The digit is named only when the
// hypothesis is rejected.
QString verdict(double chi2, int largestDigit, std::int64_t n)
{
    // Without counted amounts every expected count is 0 and chi2 has become 0/0, so this must
    // return before chi2 is printed or compared.
    if (n == 0)
        return languageText(260, "Chi-kwadraat: er zijn geen bedragen om te toetsen aan de Benfordlaw verdeling.");
    QString text = QStringLiteral("Chi-kwadraat: de waarde hiervan is ") + QString::number(chi2, 'f', 2) +
                   QStringLiteral(" en de p value hierbij is ") + plain(Chisquare::Pvalue(8, chi2)) +
                   QStringLiteral(". ");
    // Nine digit classes leave 8 degrees of freedom, the same 8 given to Pvalue. The unrounded
    // value is compared: 15.512 prints as 15.51 and is still rejected.
    if (chi2 > kCutOff)
        return text +
               QStringLiteral(
                   "Op basis van 95% betrouwbaarheid zal de nulhypothese dat deze administratie samenhangt met de "
                   "Benfordlaw verdeling moeten worden verworpen. Er kunnen valide redenen zijn dat de nulhypothese "
                   "wordt verworpen. Bijvoorbeeld omdat er vasteprijzen zijn etc. Dit zal nader onderzocht moeten "
                   "worden. De grootste afwijking zit bij getal: ") +
               QString::number(largestDigit) + QStringLiteral(".");
    return text + QStringLiteral(
                      " Op basis van 95% betrouwbaarheid kan de nulhypothese dat er samenhang is tussen de verdeling "
                      "van de administratie en de Benfordlaw verdeling worden geaccepteerd.");
}

}  // namespace

// Lets SQL count the amounts per first digit, then builds one row for each digit 1 to 9 and sums
// the chi-square terms along the way. Both flags are ignored.
TableResult DSbenfordLaw(bool, bool)
{
    return withStatements(languageText(55, "Benford Law"), [](Database& db, TableResult& result) {
        Dataset& table = *result.table;
        // The numbers are the codes of typeCode: 4 code, 5 integer, 2 amount. Cells go into one
        // flat list, so each row below must append exactly five, in this order.
        table.AddHead(QStringLiteral("Getal"), 4);
        table.AddHead(QStringLiteral("Freq. IST"), 5);
        table.AddHead(QStringLiteral("Freq. SOLL"), 5);
        table.AddHead(QStringLiteral("% IST"), 2);
        table.AddHead(QStringLiteral("% SOLL"), 2);
        // The first character of the amount in cents, worked out once a row:
        // 0.05 and 5.00 both begin with 5; under a cent begins with 0 and counts nowhere.
        const QString amount = QString::fromLatin1(kOwnAmount);
        // The test for zero also supplies the WHERE that filterAnd continues with AND.
        Statement st = db.prepare(QStringLiteral("SELECT substr(cast(abs(") + amount +
                                  QStringLiteral(" * 100) as text),1,1) AS d, COUNT(*) ") +
                                  fromTransactions(db, kPartyIndex) + QStringLiteral(" WHERE ") + amount +
                                  QStringLiteral(" <> 0 ") + filterAnd() + QStringLiteral(" GROUP BY d"));
        // Indexed by the digit itself; slot 0 stays unused.
        std::array<std::int64_t, 10> observed{};
        while (st.step()) {
            const QString d = st.text(0);
            if (d.size() == 1 && d[0] >= u'1' && d[0] <= u'9')
                observed[static_cast<std::size_t>(d[0].unicode() - u'0')] += st.integer(1);
        }
        // Summed from the counted digits rather than from all rows, so that observed and expected
        // counts have the same total.
        std::int64_t n = 0;
        for (int d = 1; d <= 9; ++d)
            n += observed[static_cast<std::size_t>(d)];
        double chi2 = 0.0;
        double largest = 0.0;
        int largestDigit = 0;
        for (int d = 1; d <= 9; ++d) {
            const double p = std::log(1.0 + 1.0 / d) / std::log(10.0);
            const double o = static_cast<double>(observed[static_cast<std::size_t>(d)]);
            const double e = static_cast<double>(n) * p;
            // Weighted by the expected count: with n = 1000, 330 ones against 301.03 give about
            // 2.79, but 60 nines against 45.76 give about 4.43, so 9 is the largest deviation.
            const double term = (o - e) * (o - e) / e;
            chi2 += term;
            if (term > largest) {
                largest = term;
                largestDigit = d;
            }
            // The expected count is rounded for display only; chi2 uses the exact one.
            table.sData << QString::number(d) << QString::number(observed[static_cast<std::size_t>(d)])
                        << QString::number(static_cast<std::int64_t>(std::round(e)))
                        << plain(o / static_cast<double>(n) * 100.0) << plain(100.0 * p);
        }
        table.updateRowcount();
        result.extraInfo = verdict(chi2, largestDigit, n);
    });
}

}  // namespace Tallyfen
