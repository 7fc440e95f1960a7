// SPDX-License-Identifier: GPL-3.0-or-later
// The menu item "Smartfilter" end to end: the filter window, its query in the
// task window (run, cancel, failure) and the grid that shows the result.
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include "analysis/FilterFixture.h"
#include "store/CAMTMT940.h"
#include "ui/Filter.h"
#include "ui/GridFixture.h"
#include "ui/MainWindowFixture.h"
#include "ui/QVDtextInputWindow.h"
#include "ui/TestDialogs.h"
#include "ui/WindowSTATUSgeneral.h"

using namespace qmtest;

namespace {

// Chooses the menu item as a user would and follows the run to the grid or message it ends in.
// SmartFilterRunTest::run does the driving: the filter window is set up by the test and started,
// the task window is shown to the test, and the grids that opened are returned. Closed windows go
// away through deferred deletion, which this helper forces so that the next opening builds a new
// one. The table, conditions and mode chosen in one run are kept for the next, and the tests both
// use and check that.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A text that is not in the list gives index -1, which clears the choice without an error; a
// misspelt name shows up later as a wrong title or result.
void choose(QComboBox* c, const QString& text) { c->setCurrentIndex(c->findText(text)); }

void addRow(Filter* f, const QString& field, const QString& op, const QString& value)
{
    choose(f->POPMveld(), field);
    choose(f->POPMbewerking(), op);
    f->TFfilterwaarde()->setText(value);
    f->PBtoevoegen()->click();
}

// Replaces the fields to show directly, without the move buttons. Their order here is the order of
// the grid's columns.
void showFields(Filter* f, const QStringList& fields)
{
    f->ListBveldenAAN()->clear();
    f->ListBveldenAAN()->addItems(fields);
}

// Gives each condition as field, operator and value joined by a bar. A value may hold bars itself:
// "CRDT|X" makes "CdtDbtInd|ongelijk aan|CRDT|X".
QStringList rowValues(const QTreeWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->topLevelItemCount(); ++i)
        out << l->topLevelItem(i)->text(0) + QLatin1Char('|') + l->topLevelItem(i)->text(1) + QLatin1Char('|') +
                   l->topLevelItem(i)->text(2);
    return out;
}

class SmartFilterRunTest : public ::testing::Test {
protected:
    StartupEnv env;
    TestDialogs dialogs;
    DialogsScope scope{dialogs};
    // Deleted in TearDown, which runs before the members above are destroyed, so the window still
    // has its environment and dialogs while it goes.
    Hoofdscherm* main = nullptr;

    void SetUp() override
    {
        // The period is shared by all task windows. It is shortened before any of them opens, to
        // keep the runs quick, and put back in TearDown for the tests that follow.
        WindowSTATUSgeneral::setTimerPeriod(10);
        main = Hoofdscherm::instance();
        main->LBfilteractief->setText(QStringLiteral("Filter op : IBAN(s): NL01|"));
        writeTransactions(CAMTMT940::dataDatabasePath(), threeTransactions());
    }
    void TearDown() override
    {
        WindowSTATUSgeneral::setTimerPeriod(500);
        // Windows waiting for deferred deletion are removed while the main window still exists.
        flushDeletes();
        delete main;
    }

    /// Chooses the menu item, sets up the filter window with `setup` and runs
    /// it; `inTask` sees the task window while it is open. Returns the grids.
    std::vector<Seen> run(const std::function<void(Filter*)>& setup,
                          const std::function<void(WindowSTATUSgeneral*)>& inTask = {})
    {
        // The callback below can see the same window several times while it is open. The flags let
        // the setup and the task hook run once each.
        bool started = false, taskSeen = false;
        auto seen = gridsOpenedBy([&] { EXPECT_TRUE(main->chooseMenuItem(QStringLiteral("MIsmartfilter"))); },
                                  [&](QWidget* w) {
                                      if (auto* f = qobject_cast<Filter*>(w); f && !started) {
                                          started = true;
                                          setup(f);
                                          // Pressed from the event loop, not from inside this poll.
                                          QTimer::singleShot(0, f->PBuitvoeren(), &QPushButton::click);
                                      } else if (auto* t = qobject_cast<WindowSTATUSgeneral*>(w); t && !taskSeen) {
                                          taskSeen = true;
                                          if (inTask)
                                              inTask(t);
                                      }
                                      return true;
                                  });
        // A test that expects no grid would also pass if the filter window had not opened at all;
        // this check rules that out.
        EXPECT_TRUE(started);
        // Filter::current() may still point at the closed window until its deferred deletion has
        // been carried out.
        flushDeletes();
        EXPECT_EQ(Filter::current(), nullptr);
        return seen;
    }
};

TEST_F(SmartFilterRunTest, EveryRunOpensItsGridUnderItsTitle)
{
    EXPECT_TRUE(main->MIsmartfilter()->isEnabled());
    // The cells are listed row after row: with three headings, six cells are two rows.
    struct Case {
        const char* what;
        std::function<void(Filter*)> setup;
        QString title;
        QStringList heads, cells;
    };
    const QString prefix = QStringLiteral("Details - Filter op tabel: Transactions ");
    // The cases depend on their order. The table is chosen in the first one and kept for the
    // others, which have to clear the kept conditions: without that, the DBIT condition of the
    // first case would go on narrowing the later results.
    const std::vector<Case> cases = {
        {"filter",
         [](Filter* f) {
             choose(f->POPMtabel(), QStringLiteral("Transactions"));
             showFields(f, {"BookgDt", "Amt", "PartyNm"});
             addRow(f, QStringLiteral("CdtDbtInd"), QStringLiteral("gelijk aan"), QStringLiteral("DBIT"));
         },
         prefix + QStringLiteral("[CdtDbtInd|gelijk aan|{DBIT}] "),
         {"BookgDt", "Amt", "PartyNm"},
         {"2024-01-02", "20.0", "Shop", "2024-01-03", "5.0", "O'Brien"}},
        {"one cell",
         [](Filter* f) {
             showFields(f, {"PartyNm"});
             f->LBfilter()->clear();
             // The lower-case "sho" finds "Shop": this operator matches part of the text and
             // ignores case here.
             addRow(f, QStringLiteral("PartyNm"), QStringLiteral("bevat"), QStringLiteral("sho"));
         },
         prefix + QStringLiteral("[PartyNm|bevat|{sho}] "),
         {"PartyNm"},
         {"Shop"}},
        {"headings only",
         [](Filter* f) {
             showFields(f, {"PartyNm", "Amt"});
             f->LBfilter()->clear();
             // No party has this name. A result without rows still opens a grid, with its
             // headings.
             addRow(f, QStringLiteral("PartyNm"), QStringLiteral("gelijk aan"), QStringLiteral("Niemand"));
         },
         prefix + QStringLiteral("[PartyNm|gelijk aan|{Niemand}] "),
         {"PartyNm", "Amt"},
         {}},
        {"pivot",
         [](Filter* f) {
             f->LBfilter()->clear();
             f->RBdraaitabel()->click();
             // Columns come from CdtDbtInd, rows from PartyNm, and the cells are sums of Amt. Shop
             // has a debit of 20.0 and no credit, and the empty combination shows as "0", not
             // "0.0".
             choose(f->PMdraaiCOL(), QStringLiteral("CdtDbtInd"));
             choose(f->PMdraaiROW(), QStringLiteral("PartyNm"));
             choose(f->PMdraaiVALUE(), QStringLiteral("Amt"));
             choose(f->PMdraaiBEWERKING(), QStringLiteral("Som"));
         },
         QStringLiteral("Details - Draaitabel op tabel: Transactions|CdtDbtInd|PartyNm|Amt|Som"),
         {"PartyNm", "CRDT", "DBIT"},
         {"O'Brien", "10.0", "5.0", "Shop", "0", "20.0"}},
    };
    for (const Case& c : cases) {
        const auto seen = run(c.setup);
        // This has to stop the test, because the lines below read the first grid.
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0].title, c.title) << c.what;
        EXPECT_EQ(seen[0].heads, c.heads) << c.what;
        EXPECT_EQ(seen[0].cells, c.cells) << c.what;
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SmartFilterRunTest, FailingQueryClosesTheTaskWindowAndSaysWhy)
{
    const auto seen = run([](Filter* f) {
        choose(f->POPMtabel(), QStringLiteral("Transactions"));
        // The value with a single quote also has to reach the conditions unharmed; the failure
        // itself comes from removing all fields to show.
        addRow(f, QStringLiteral("PartyNm"), QStringLiteral("bevat"), QStringLiteral("O'"));
        f->PBremoveall()->click();
    });
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("Er zijn geen velden gekozen om te tonen.")});
    // A task window left open after the failure would still be the active modal window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(DECLenFUNCT::Dshare->colcount, 0);

    // The rows are kept for the next opening.
    Filter* f = Filter::instance();
    EXPECT_EQ(rowValues(f->LBfilter()), QStringList{QStringLiteral("PartyNm|bevat|O'")});
    f->close();
}

TEST_F(SmartFilterRunTest, CancelInTheTaskWindowShowsNothingAndKeepsTheState)
{
    // Enough rows that a pivot of 255 value columns is still running when the
    // cancel comes; the window's first look at the worker comes later still.
    std::vector<Tx> many;
    // There are 300 different StmtId values, more than the 255 value columns, and 997 party names.
    // As 997 and 300 share no factor, no pair of the two repeats within 60000 rows, so the pivot
    // gets no cell with two amounts to merge.
    for (int i = 0; i < 60000; ++i)
        many.push_back({i, QStringLiteral("P%1").arg(i % 997), 1.5, QStringLiteral("DBIT"),
                        QStringLiteral("2024-01-01"), QString::number(i % 300)});
    // SetUp has already filled this database with three transactions; the file is removed so that
    // the big set starts from nothing.
    QFile::remove(CAMTMT940::dataDatabasePath());
    writeTransactions(CAMTMT940::dataDatabasePath(), many);
    WindowSTATUSgeneral::setTimerPeriod(300);

    // The value -1 means that the task hook did not run. The check below for at least 1 therefore
    // proves both that the task window was seen and that the work had begun when cancel was
    // pressed.
    std::int64_t phaseAtCancel = -1;
    const auto seen = run(
        [](Filter* f) {
            choose(f->POPMtabel(), QStringLiteral("Transactions"));
            // Every row is a DBIT, so a condition against CRDT takes none away and the full load
            // stays.
            addRow(f, QStringLiteral("CdtDbtInd"), QStringLiteral("ongelijk aan"), QStringLiteral("CRDT|X"));
            f->RBdraaitabel()->click();
            choose(f->PMdraaiCOL(), QStringLiteral("StmtId"));
            choose(f->PMdraaiROW(), QStringLiteral("PartyNm"));
            choose(f->PMdraaiVALUE(), QStringLiteral("Amt"));
            choose(f->PMdraaiBEWERKING(), QStringLiteral("Gemiddeld"));
        },
        [&](WindowSTATUSgeneral* t) {
            phaseAtCancel = t->iUITVfase.load();
            t->PushButton1()->click();
        });
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(DECLenFUNCT::Dshare->colcount, 0);
    // The title is set for the run even though it was cancelled; it is the dataset that stays
    // empty.
    EXPECT_EQ(DECLenFUNCT::sWindowName,
              QStringLiteral("Draaitabel op tabel: Transactions|StmtId|PartyNm|Amt|Gemiddeld"));
    EXPECT_GE(phaseAtCancel, 1);

    // The next opening: table, rows, mode and pivot choices as they were.
    Filter* f = Filter::instance();
    EXPECT_EQ(f->POPMtabel()->currentText(), QStringLiteral("Transactions"));
    EXPECT_EQ(rowValues(f->LBfilter()), QStringList{QStringLiteral("CdtDbtInd|ongelijk aan|CRDT|X")});
    EXPECT_TRUE(f->RBdraaitabel()->isChecked());
    EXPECT_EQ(f->PMdraaiCOL()->currentText(), QStringLiteral("StmtId"));
    EXPECT_EQ(f->PMdraaiBEWERKING()->currentText(), QStringLiteral("Gemiddeld"));
    f->close();
}

TEST_F(SmartFilterRunTest, ValueEditGoesThroughTheTextInputDialog)
{
    Filter* f = Filter::instance();
    f->show();
    choose(f->POPMtabel(), QStringLiteral("Transactions"));
    addRow(f, QStringLiteral("PartyNm"), QStringLiteral("bevat"), QStringLiteral("shop"));
    QString prompt, start;
    bool answered = false;
    QTimer poll;
    // LBfilter_DoubleClick below waits in the modal dialog, so the answer has to come from a timer
    // that fires inside the dialog's event loop. The flag keeps a later tick from answering twice.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QVDtextInputWindow*>(QApplication::activeModalWidget());
        if (!d || answered)
            return;
        answered = true;
        prompt = d->LBdialoog()->text();
        start = d->TFinput()->text();
        d->TFinput()->setText(QStringLiteral("winkel"));
        d->PBok()->click();
    });
    poll.start(3);
    // This returns once the dialog is closed, so the prompt, the start value and the row can be
    // checked right after it.
    f->LBfilter_DoubleClick(f->LBfilter()->topLevelItem(0));
    EXPECT_EQ(prompt, QStringLiteral("Pas filter waarde aan"));
    EXPECT_EQ(start, QStringLiteral("shop"));
    EXPECT_EQ(f->LBfilter()->topLevelItem(0)->text(2), QStringLiteral("winkel"));
    f->close();
}

}  // namespace
