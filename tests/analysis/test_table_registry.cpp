// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "analysis/AnalysisFixture.h"
#include "analysis/Tallyfen.h"

using namespace qmtest;

namespace {

// Gives each test of this fixture one small import: two transactions with the same counterparty
// NL10 under two names, the opening and closing balance of one statement, and the facts of one
// file. The tests ask for tables by name and arguments, and the expected row counts follow from
// these rows, so a change in SetUp shifts them. The dir member is constructed before SetUp runs,
// so it exists before the tables are made.
class TableRegistry : public testing::Test {
protected:
    void SetUp() override
    {
        createStatements();
        addTransactions({
            Tx("NL01", "2023-01-04", "2023-01-04", 12.5, "CRDT", "false", std::nullopt, "Jansen", "NL10"),
            Tx("NL01", "2023-01-05", "2023-01-05", 3.0, "DBIT", "false", std::nullopt, "jansen bv", "NL10"),
        });
        addBalances({{"NL01", "1", "PRCD", 10, "CRDT", "2023-01-01"},
                     {"NL01", "1", "CLBD", 19.5, "CRDT", "2023-01-31"}});
        addFacts({{"IBAN", "NL01"}, {"FileCount", "1"}, {"FILE000", "a.sta|MT940|2"}});
    }
    AppDataDir dir;
};

TEST_F(TableRegistry, EveryAnalysisOpensUnderItsMenuTitle)
{
    // The row counts can be traced to the fixture: perparty has 1 because both transactions share
    // NL10, info has nine fixed labels plus one file, digit 1 finds 12.5 but not 3.0, and
    // weekdaytx 3 finds Wednesday 2023-01-04. An amount may be given with a comma: 12,50 appears
    // in the title as 12.50.
    const struct {
        const char* name;
        QStringList args;
        int text;  // language text of the title, or -1 for a fixed title
        const char* fixedTitle;
        std::int64_t rows;
    } cases[] = {
        {"details", {}, 52, nullptr, 2},
        {"perparty", {}, 53, nullptr, 1},
        {"balances", {}, 54, nullptr, 1},
        {"benford", {}, 55, nullptr, 9},
        {"weekday", {}, 56, nullptr, 7},
        {"doublenames", {}, 57, nullptr, 1},
        {"info", {}, -1, "Info bankbestand(en)", 10},
        {"party", {"NL10"}, -1, "Transacties IBAN #NL10", 2},
        {"weekdaytx", {"3", "BookgDt"}, -1, "Banktransacties op Woensdag van BookgDt", 1},
        {"digit", {"1"}, -1, "Getalfrequentie begingetal 1", 1},
        {"amount", {"12,50"}, -1, "Boekingen met bedrag: 12.50", 1},
    };
    // Dutch and English columns of the interface texts.
    for (int language : {1, 2}) {
        loadTexts(language);
        for (const auto& c : cases) {
            const auto r = Tallyfen::tableByName(QString::fromLatin1(c.name), c.args);
            ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
            const QString title = c.text >= 0 ? DECLenFUNCT::sTeksten[c.text] : QString::fromLatin1(c.fixedTitle);
            // The expected title is read from the loaded texts themselves, so a text that failed
            // to load could match an equally empty title without this check.
            EXPECT_FALSE(title.isEmpty());
            EXPECT_EQ(r.title, title) << c.name;
            EXPECT_EQ(r.instruct, QStringLiteral("1"));
            EXPECT_EQ(r.table->rowcount, c.rows) << c.name;
            EXPECT_EQ(r.extraInfo.isEmpty(), QLatin1String(c.name) != QLatin1String("benford")) << c.name;
        }
    }
    // The loop ends with language 2 loaded, so this title is English. The same call after
    // loadTexts(1) gives the Dutch one, so the title follows the texts loaded at the time of the
    // call.
    EXPECT_EQ(Tallyfen::tableByName(QStringLiteral("details")).title, QStringLiteral("Transaction details"));
    loadTexts(1);
    EXPECT_EQ(Tallyfen::tableByName(QStringLiteral("details")).title, QStringLiteral("Transactiedetails"));
}

TEST_F(TableRegistry, DutchTitlesWhileNoTextsAreLoaded)
{
    // Neither SetUp nor this test calls loadTexts, and the titles must still be readable Dutch
    // rather than empty.
    EXPECT_EQ(Tallyfen::tableByName(QStringLiteral("perparty")).title, QStringLiteral("Som per tegenrekening"));
    EXPECT_EQ(Tallyfen::tableByName(QStringLiteral("doublenames")).title, QStringLiteral("Dubbel gebr. tegenrekening"));
}

TEST_F(TableRegistry, WrongNamesAndArgumentsAreSaid)
{
    // The number of arguments is checked before their values: weekdaytx with only "3" gets the
    // usage text, though 3 is a valid day. The usage after the colon has the same form as the
    // entries of tableNames().
    const struct {
        const char* name;
        QStringList args;
        const char* error;
    } cases[] = {
        {"unknown", {}, "Onbekende tabel: unknown"},
        {"details", {"x"}, "Verkeerd aantal argumenten voor details: details"},
        {"party", {}, "Verkeerd aantal argumenten voor party: party IBAN"},
        {"weekdaytx", {"3"}, "Verkeerd aantal argumenten voor weekdaytx: weekdaytx N COLUMN"},
        {"weekdaytx", {"7", "BookgDt"}, "Geen geldige weekdag: 7 (0 tot en met 6)"},
        {"weekdaytx", {"1.0", "BookgDt"}, "Geen geldige weekdag: 1.0 (0 tot en met 6)"},
        // The weekday goes into the query as its text: only its plain digit finds the day.
        {"weekdaytx", {"+1", "BookgDt"}, "Geen geldige weekdag: +1 (0 tot en met 6)"},
        {"weekdaytx", {"01", "BookgDt"}, "Geen geldige weekdag: 01 (0 tot en met 6)"},
        {"weekdaytx", {"-0", "BookgDt"}, "Geen geldige weekdag: -0 (0 tot en met 6)"},
        {"weekdaytx", {" 1", "BookgDt"}, "Geen geldige weekdag:  1 (0 tot en met 6)"},
        {"digit", {"+1"}, "Geen geldig begingetal: +1 (1 tot en met 9)"},
        {"weekdaytx", {"3", "Amt"}, "Onbekende datumkolom: Amt (BookgDt of ValDt)"},
        {"digit", {"0"}, "Geen geldig begingetal: 0 (1 tot en met 9)"},
        {"digit", {"nan"}, "Geen geldig begingetal: nan (1 tot en met 9)"},
        {"amount", {"12;50"}, "Geen geldig bedrag: 12;50"},
    };
    for (const auto& c : cases) {
        const auto r = Tallyfen::tableByName(QString::fromLatin1(c.name), c.args);
        EXPECT_EQ(r.error, QString::fromUtf8(c.error)) << c.name;
        // A refused request still carries a table, but one without columns, so r.table can be read
        // after an error.
        EXPECT_EQ(r.table->colcount, 0);
    }
}

TEST_F(TableRegistry, DatabasesWithoutTheAnalysisIndexesGiveTheSameTables)
{
    DECLenFUNCT::sMainFilter = QStringLiteral("StmtIBAN IN ('NL01')|(BookgDt BETWEEN '2023-01-01' AND '2023-12-31')");
    const std::pair<const char*, QStringList> names[] = {
        {"details", {}},     {"perparty", {}},  {"weekday", {}},
        {"doublenames", {}}, {"benford", {}},   {"party", {"NL10"}},
        {"digit", {"1"}},    {"amount", {"3"}}, {"weekdaytx", {"3", "BookgDt"}},
    };
    std::vector<Tallyfen::TableResult> indexed;
    for (const auto& [name, args] : names)
        indexed.push_back(Tallyfen::tableByName(QString::fromLatin1(name), args));
    {
        // The first round ran with both indexes, the next runs without them. SQLite promises no
        // row order without ORDER BY, so a query that leans on an index for its order could fail
        // the comparison below.
        platform::Database db(CAMTMT940::dataDatabasePath());
        db.exec(QStringLiteral("DROP INDEX qmTransactionsDates; DROP INDEX qmTransactionsParty"));
    }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const auto r = Tallyfen::tableByName(QString::fromLatin1(names[i].first), names[i].second);
        ASSERT_TRUE(r.ok()) << r.error;
        // Two empty tables would be equal too, so each one must have rows for the comparison to
        // mean something.
        EXPECT_GT(r.table->rowcount, 0) << names[i].first;
        EXPECT_EQ(r.table->sData, indexed[i].table->sData) << names[i].first;
        EXPECT_EQ(r.extraInfo, indexed[i].extraInfo);
    }
}

TEST(TableNames, ListsEveryNameWithItsArguments)
{
    EXPECT_EQ(Tallyfen::tableNames(),
              QStringList({"details", "perparty", "balances", "benford", "weekday", "doublenames", "info", "party IBAN",
                           "weekdaytx N COLUMN", "digit D", "amount A"}));
}

}  // namespace
