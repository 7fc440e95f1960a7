// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "analysis/AnalysisFixture.h"
#include "analysis/Tallyfen.h"

using namespace qmtest;

namespace {

// Benford's percentages 100 * log10(1 + 1/d), from python3's math module.
const double kBenford[9] = {30.10299956639812, 17.60912590556812, 12.49387366082999,
                            9.691001300805642, 7.91812460476248,  6.694678963061321,
                            5.799194697768673, 5.115252244738128, 4.575749056067514};

const QString kReject = QStringLiteral("Op basis van 95% betrouwbaarheid zal de nulhypothese");
// The leading spaces belong to the text: this verdict follows the p value after a full stop and
// two spaces, the rejection after one.
const QString kAccept = QStringLiteral("  Op basis van 95% betrouwbaarheid kan de nulhypothese");

// The amounts of one case: count times an amount whose first digit is d.
std::vector<Tx> amounts(const std::array<int, 9>& perDigit)
{
    std::vector<Tx> rows;
    // perDigit[0] belongs to digit 1. {3, 1, 0, ...} gives 1.00 three times and 2.00 once.
    for (int d = 1; d <= 9; ++d)
        for (int i = 0; i < perDigit[static_cast<std::size_t>(d - 1)]; ++i)
            rows.push_back(Tx("NL01", "2023-01-02", "2023-01-02", static_cast<double>(d)));
    return rows;
}

double pvalueOf(const QString& verdict)
{
    const QString from = QStringLiteral(" en de p value hierbij is ");
    const qsizetype start = verdict.indexOf(from) + from.size();
    // The number ends at a full stop followed by a space. Searching for the stop alone would cut
    // 1.64e-05 at its decimal point.
    return verdict.mid(start, verdict.indexOf(QStringLiteral(". "), start) - start).toDouble();
}

TEST(Benford, WorkedExamples)
{
    // chi2 and p = Q(4, chi2/2) computed with python3's math module from the
    // counts (p by the closed form e^-X (1 + X + X^2/2 + X^3/6)).
    const struct {
        const char* name;
        std::vector<Tx> rows;
        QStringList observed;
        // Whole numbers, each rounded on its own, so they need not add up to the number of
        // amounts: for "ones" they sum to 101 against 100.
        QStringList expected;
        // Worked out from the unrounded expectations. For "ones" that is 100 * (1 / 0.30103 - 1) =
        // 232.19; the rounded column would give a larger value.
        const char* chi2;
        // Nine digits leave 8 degrees of freedom, hence the 4 in Q(4, chi2/2).
        double p;
        // True when p is below 0.05: 0.000016 for "flat" rejects, 0.75 for "small" does not.
        bool rejected;
        // The digit the rejection names as furthest off; in "flat", digit 1 has 10 amounts where
        // 27 are expected. It is 0 where nothing is rejected, and is then not compared.
        int largest;
    } cases[] = {
        {"natural",
         amounts({301, 176, 125, 97, 79, 67, 58, 51, 46}),
         {"301", "176", "125", "97", "79", "67", "58", "51", "46"},
         {"301", "176", "125", "97", "79", "67", "58", "51", "46"},
         "0.00",
         0.9999999999999191,
         false,
         0},
        {"ones",
         amounts({100, 0, 0, 0, 0, 0, 0, 0, 0}),
         {"100", "0", "0", "0", "0", "0", "0", "0", "0"},
         {"30", "18", "12", "10", "8", "7", "6", "5", "5"},
         "232.19",
         1.0175295595089564e-45,
         true,
         1},
        {"flat",
         amounts({10, 10, 10, 10, 10, 10, 10, 10, 10}),
         {"10", "10", "10", "10", "10", "10", "10", "10", "10"},
         {"27", "16", "11", "9", "7", "6", "5", "5", "4"},
         "36.15",
         1.646411501301986e-05,
         true,
         1},
        // In cents 100, 250, 75 and 1200; under a cent, zero, empty and a detail
        // row's own amount under a cent count nowhere.
        {"small",
         {Tx("NL01", "2023-01-02", "2023-01-02", 1.00), Tx("NL01", "2023-01-02", "2023-01-02", 2.50),
          Tx("NL01", "2023-01-02", "2023-01-02", 0.75), Tx("NL01", "2023-01-02", "2023-01-02", 12.00, "DBIT"),
          Tx("NL01", "2023-01-02", "2023-01-02", 0.004), Tx("NL01", "2023-01-02", "2023-01-02", 0.0),
          Tx("NL01", "2023-01-02", "2023-01-02", std::nullopt),
          Tx("NL01", "2023-01-02", "2023-01-02", 900.0, "CRDT", "true", 0.004)},
         {"2", "1", "0", "0", "0", "0", "1", "0", "0"},
         {"1", "1", "0", "0", "0", "0", "0", "0", "0"},
         "5.05",
         0.7519407526234951,
         false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case gets its own folder and database and does not
        // count the amounts of the one before.
        AppDataDir dir;
        createStatements();
        addTransactions(c.rows);
        const auto r = Tallyfen::DSbenfordLaw(false, false);
        // Stops the test on an error, before r.table is dereferenced below.
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(heads(*r.table), QStringList({"Getal", "Freq. IST", "Freq. SOLL", "% IST", "% SOLL"}));
        EXPECT_EQ(types(*r.table), (std::vector<std::int64_t>{4, 5, 5, 2, 2}));
        EXPECT_EQ(column(*r.table, 1), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
        EXPECT_EQ(column(*r.table, 2), c.observed);
        EXPECT_EQ(column(*r.table, 3), c.expected);
        // The theoretical shares do not depend on the amounts, so one table serves all cases. The
        // narrow tolerance also shows that the cells hold the unrounded percentage.
        for (int d = 1; d <= 9; ++d)
            EXPECT_NEAR(r.table->GetCell(d, 5).toDouble(), kBenford[d - 1], 1e-12);
        EXPECT_TRUE(r.extraInfo.startsWith(QStringLiteral("Chi-kwadraat: de waarde hiervan is ") +
                                           QString::fromLatin1(c.chi2) + QStringLiteral(" en de p value hierbij is ")))
            << r.extraInfo;
        // The tolerance is relative, because p runs from almost 1 down to about 1e-45; with a
        // fixed one, any tiny value would pass for "ones".
        EXPECT_NEAR(pvalueOf(r.extraInfo), c.p, c.p * 1e-9) << r.extraInfo;
        if (c.rejected) {
            EXPECT_TRUE(r.extraInfo.contains(QStringLiteral(". ") + kReject)) << r.extraInfo;
            EXPECT_TRUE(r.extraInfo.endsWith(QStringLiteral("De grootste afwijking zit bij getal: ") +
                                             QString::number(c.largest) + QStringLiteral(".")));
        } else {
            EXPECT_TRUE(r.extraInfo.contains(QStringLiteral(".") + kAccept)) << r.extraInfo;
        }
    }
}

TEST(Benford, ShareOfEachDigit)
{
    AppDataDir dir;
    createStatements();
    addTransactions(amounts({3, 1, 0, 0, 0, 0, 0, 0, 0}));
    const auto r = Tallyfen::DSbenfordLaw();
    // Four amounts in all: three ones are 75 percent and a single two is 25. Digits that do not
    // occur show 0.
    EXPECT_EQ(column(*r.table, 4), QStringList({"75", "25", "0", "0", "0", "0", "0", "0", "0"}));
}

TEST(Benford, FilterDecidesWhichAmountsCount)
{
    AppDataDir dir;
    createStatements();
    addTransactions({Tx("NL01", "2023-01-02", "2023-01-02", 1.0), Tx("NL02", "2023-01-02", "2023-01-02", 2.0),
                     Tx("NL02", "2023-02-02", "2023-02-02", 3.0)});
    // Both conditions have to hold. The first drops the 1.0 of NL01, the second the 3.0 booked in
    // February, which leaves 2.0 and a single count at digit 2.
    DECLenFUNCT::sMainFilter = QStringLiteral("StmtIBAN IN ('NL02')|(BookgDt BETWEEN '2023-01-01' AND '2023-01-31')");
    EXPECT_EQ(column(*Tallyfen::DSbenfordLaw().table, 2), QStringList({"0", "1", "0", "0", "0", "0", "0", "0", "0"}));
}

TEST(Benford, NoAmountAtAllHasNothingToTest)
{
    AppDataDir dir;
    createStatements();
    // The table has a row, but its amount is zero and has no first digit, so the total to test is
    // 0.
    addTransactions({Tx("NL01", "2023-01-02", "2023-01-02", 0.0)});
    const auto r = Tallyfen::DSbenfordLaw();
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.table->rowcount, 9);
    // The nine digit rows remain, with plain zeros even though there is no total to divide by.
    EXPECT_EQ(column(*r.table, 2), QStringList(9, QStringLiteral("0")));
    EXPECT_EQ(column(*r.table, 3), QStringList(9, QStringLiteral("0")));
    EXPECT_EQ(r.extraInfo,
              QStringLiteral("Chi-kwadraat: er zijn geen bedragen om te toetsen aan de Benfordlaw verdeling."));
    // In the language chosen, as Language.db gives it.
    const char* const verdicts[][2] = {
        {"NL", "Chi-kwadraat: er zijn geen bedragen om te toetsen aan de Benfordlaw verdeling."},
        {"EN", "Chi-square: there are no amounts to test against the Benford's law distribution."},
        {"DE", "Chi-Quadrat: Es gibt keine Beträge, die gegen die Benford-Verteilung geprüft werden können."},
        {"FR", "Khi carré : il n'y a aucun montant à tester par rapport à la distribution de la loi de Benford."},
    };
    // Opened read-only, so the test cannot change the language database it checks.
    platform::Database texts(QStringLiteral(QM_BIN_DIR "/Language.db"), platform::Database::Mode::ReadOnly);
    for (const auto& [language, verdict] : verdicts) {
        // A column name cannot be bound as a parameter, so it is put into the SQL itself; it comes
        // from the fixed list above.
        platform::Statement st = texts.prepare(
            QStringLiteral("SELECT %1 FROM language WHERE ID = 260").arg(QLatin1String(language)));
        ASSERT_TRUE(st.step()) << language;
        // Indexing needs a list of at least 261 texts. The analysis is run again after each
        // change, which shows that it looks the sentence up per call.
        DECLenFUNCT::sTeksten[260] = st.text(0);
        EXPECT_EQ(Tallyfen::DSbenfordLaw().extraInfo, QString::fromUtf8(verdict)) << language;
    }
    // The list is global, so the last language is removed before other tests in this process run.
    DECLenFUNCT::sTeksten[260].clear();
}

TEST(Benford, VerdictReachesTheNextGridThroughTheHandOff)
{
    AppDataDir dir;
    createStatements();
    addTransactions(amounts({10, 10, 10, 10, 10, 10, 10, 10, 10}));
    const auto r = Tallyfen::DSbenfordLaw();
    Tallyfen::handOff(r);
    EXPECT_EQ(DECLenFUNCT::sExtraInfo, r.extraInfo);
    // Compares the pointers: the grid is to receive this very table, not an equal copy.
    EXPECT_EQ(DECLenFUNCT::Dshare, r.table);
    EXPECT_EQ(DECLenFUNCT::sInstruct, QStringLiteral("1"));
    EXPECT_EQ(DECLenFUNCT::sWindowName, QStringLiteral("Benford Law"));
}

}  // namespace
