// SPDX-License-Identifier: GPL-3.0-or-later
// Every grid item of the Analyse menu opens its analysis of an imported
// database, titled in the language of the interface; a drill-down from it opens
// the rows behind a number.
#include <gtest/gtest.h>

#include <QProcess>

#include "analysis/Tallyfen.h"
#include "store/TableRegistry.h"
#include "ui/GridFixture.h"
#include "ui/MainWindowFixture.h"
#include "ui/TestDialogs.h"

using namespace qmtest;

namespace {

void importFixture(const StartupEnv& env)
{
    QProcess p;
    p.start(QStringLiteral(QM_BIN_DIR "/qm-batch"),
            {"--data-dir", env.appData(), "import", testData("import/data/mt940/ing_statements.sta")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
}

TEST(AnalysisGrids, EveryItemOpensItsAnalysisInTheInterfacesLanguage)
{
    StartupEnv env;
    importFixture(env);
    TestDialogs dialogs;
    DialogsScope scope(dialogs);
    Tallyfen::addAnalysisTables();
    Hoofdscherm* w = Hoofdscherm::instance();

    struct Case {
        const char* item;
        int text;          // the title's text number; 0: the analysis's own title
        const char* head;  // a heading the grid must show
    } cases[] = {
        {"MIinfoBANKfile", 0, "Field"},          {"MItoonTransactiesDetails", 52, "PartyIBAN"},
        {"MItransPerPartyIBAN", 53, "Saldo"},    {"MIsaldoRek", 54, "OpeningAmt"},
        {"MIbenfordLaw", 55, "% SOLL"},          {"MIdayofweek", 56, "Weekdag"},
        {"MIdoubleUseIBAN", 57, "countPartyNM"},
    };
    for (const char* lang : {"NL", "EN"}) {
        DECLenFUNCT::sTaal = QString::fromLatin1(lang);
        DECLenFUNCT::Taalkeuze();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(lang) + " " + c.item);
            const auto seen = gridsOpenedBy([&] { w->chooseMenuItem(QString::fromLatin1(c.item)); });
            ASSERT_EQ(seen.size(), 1u);
            if (c.text) {
                EXPECT_TRUE(seen[0].title.contains(texts::tekst(c.text))) << seen[0].title.toStdString();
            }
            EXPECT_TRUE(seen[0].heads.contains(QString::fromLatin1(c.head))) << seen[0].heads.join(',').toStdString();
        }
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();

    // Benford's grid carries its verdict; the digit drill-down opens the amounts of that digit.
    const auto benford = gridsOpenedBy([&] { w->chooseMenuItem(QStringLiteral("MIbenfordLaw")); });
    ASSERT_EQ(benford.size(), 1u);
    EXPECT_TRUE(benford[0].extra.startsWith(QStringLiteral("Chi-kwadraat"))) << benford[0].extra.toStdString();
    const tables::Entry* digit = tables::find(QString::fromLatin1(tables::names::kDigitAmounts));
    ASSERT_NE(digit, nullptr);
    const tables::Table amounts = digit->produce({QStringLiteral("1")});
    EXPECT_EQ(amounts.data->GetHead(1), QStringLiteral("amnt"));
    EXPECT_THROW(digit->produce({QStringLiteral("x")}), std::invalid_argument);

    DECLenFUNCT::sTaal = QStringLiteral("NL");
    DECLenFUNCT::Taalkeuze();
    delete w;
}

}  // namespace
