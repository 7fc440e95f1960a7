// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>

#include "store/TableRegistry.h"
#include "ui/GridFixture.h"
#include "ui/MainWindowFixture.h"
#include "ui/TestDialogs.h"

using namespace qmtest;

namespace {

// Registers small hand-made tables for four analyses, chooses their menu items and checks the
// grids that open. A chosen item runs the producer registered under its table's name, and
// gridsOpenedBy captures the title and extra text of the resulting grid. The registry, the texts
// and the main window are shared state, so the test ends by deleting the window and removing its
// tables.
TEST(AnalysisMenu, ItemsWithATableOpenItsGrid)
{
    StartupEnv env;
    TestDialogs dialogs;
    DialogsScope scope(dialogs);
    // Counts runs of the details producer. The item is chosen twice below and the count must be 2,
    // so the table is made anew for each choice.
    int made = 0;
    tables::add(QString::fromLatin1(tables::names::kDetails), QString(), [&made](const QStringList&) {
        ++made;
        // This title must not show: the item has a menu text, number 52, which goes first. The
        // info table further down has its own title used instead.
        return tables::Table{grid({{"StmtIBAN", 4}}, {"NL01", "NL02"}), QStringLiteral("ignored"), QString()};
    });
    tables::add(QString::fromLatin1(tables::names::kBenford), QString(), [](const QStringList&) {
        return tables::Table{grid({{"Getal", 5}}, {"1"}), QString(), QStringLiteral("p = 0.5")};
    });
    tables::add(QString::fromLatin1(tables::names::kInfo), QString(), [](const QStringList&) {
        return tables::Table{grid({{"Field", 1}, {"Info", 1}}, {}), QStringLiteral("Info bankbestand(en)"), QString()};
    });
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void.
    tables::add(QString::fromLatin1(tables::names::kDoubleIban), QString(),
                [](const QStringList&) -> tables::Table { throw std::runtime_error("database is locked"); });
    Hoofdscherm* w = Hoofdscherm::instance();
    // Set after the window was made, yet expected in the titles: they are put together when an
    // item is chosen.
    DECLenFUNCT::sTeksten[52] = QStringLiteral("Transaction details");
    DECLenFUNCT::sTeksten[55] = QStringLiteral("Benford");
    w->LBfilteractief->setText(QStringLiteral("Filter op : IBAN(s): x|"));

    // Items whose table is not registered stay disabled; the charts have their window.
    for (const char* item : {"MItransPerPartyIBAN", "MIsaldoRek", "MIdayofweek"})
        EXPECT_FALSE(w->findChild<QAction*>(QString::fromLatin1(item))->isEnabled()) << item;
    for (const char* item : {"MIGrapverloop", "MIGrapBijAf"})
        EXPECT_TRUE(w->findChild<QAction*>(QString::fromLatin1(item))->isEnabled()) << item;
    EXPECT_TRUE(w->MItoonTransactiesDetails()->isEnabled());
    EXPECT_TRUE(w->MIsmartfilter()->isEnabled());

    struct Case {
        const char* item;
        QString title;
        QString extra;
    };
    const Case cases[] = {
        {"MItoonTransactiesDetails", QStringLiteral("Details - Transaction details - Filter op : IBAN(s): x|"), {}},
        {"MItoonTransactiesDetails", QStringLiteral("Details - Transaction details - Filter op : IBAN(s): x|"), {}},
        {"MIbenfordLaw", QStringLiteral("Details - Benford - Filter op : IBAN(s): x|"), QStringLiteral("p = 0.5")},
        {"MIinfoBANKfile", QStringLiteral("Details - Info bankbestand(en) - Filter op : IBAN(s): x|"), {}},
    };
    for (const Case& c : cases) {
        const auto seen = gridsOpenedBy([&] { w->chooseMenuItem(QString::fromLatin1(c.item)); });
        ASSERT_EQ(seen.size(), 1u) << c.item;
        EXPECT_EQ(seen[0].title, c.title);
        EXPECT_EQ(seen[0].extra, c.extra);
    }
    EXPECT_EQ(made, 2);
    // A grid opened after the Benford one shows no verdict.
    const auto after = gridsOpenedBy([&] { w->chooseMenuItem(QStringLiteral("MIinfoBANKfile")); });
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].extra, QString());
    // A failing table is said in a message box.
    EXPECT_TRUE(gridsOpenedBy([&] { w->chooseMenuItem(QStringLiteral("MIdoubleUseIBAN")); }).empty());
    // The exception's text arrives unchanged, as the one message of the whole test.
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("database is locked")});

    delete w;
    // The details producer refers to the local counter made, so it must leave the registry before
    // this test returns.
    for (const char* name :
         {tables::names::kDetails, tables::names::kBenford, tables::names::kInfo, tables::names::kDoubleIban})
        tables::remove(QString::fromLatin1(name));
}

}  // namespace
