// SPDX-License-Identifier: GPL-3.0-or-later
// The smart filter window and its value picker, with the task window and the
// text input dialog answered by the test.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include "analysis/FilterFixture.h"
#include "analysis/FilterQuery.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "support/TestSupport.h"
#include "ui/Filter.h"
#include "ui/MainWindowAccess.h"
#include "ui/Poller.h"
#include "ui/QVDtextInputWindow.h"
#include "ui/Taalkeuze.h"
#include "ui/TestDialogs.h"
#include "ui/WindowFilterSelWaarde.h"
#include "ui/WindowSTATUSgeneral.h"

using namespace qmtest;

namespace {

// Works the filter window and its value picker through their widgets, with a plain widget in the
// place of the main window. Queries either run for real through the task window or are answered by
// a function in Filter::hooks(), and Poller answers modal dialogs from inside their event loop. A
// finished run or a cancel closes the filter window, so the tests flush deferred deletions before
// they check Filter::current() or open it again. What one opening leaves for the next is kept in
// static members of CAMTMT940 and DECLenFUNCT, and TearDown puts the process-wide hooks and
// dialogs back.
QStringList rows(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// Reads one column of a list from top to bottom; the first column unless another is asked for.
QStringList rows(const QTreeWidget* l, int col = 0)
{
    QStringList out;
    for (int i = 0; i < l->topLevelItemCount(); ++i)
        out << l->topLevelItem(i)->text(col);
    return out;
}

QStringList items(const QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Deferred deletions are carried out by an event loop; outside a running one, handling ordinary
// events leaves them pending. This sends them directly, for every object that waits.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class FilterWindowTest : public ::testing::Test {
protected:
    AppDataDir dir;
    TestDialogs dialogs;
    // Gives the filter window a known rectangle to centre itself on, without the cost of the real
    // main window.
    QWidget mainWindow;
    // Counts the queries that reach a hook, so a test can tell that none or just one was started.
    int runs = 0;

    void SetUp() override
    {
        platform::ui::setDialogs(&dialogs);
        // Runs without a hook go through the task window.
        WindowSTATUSgeneral::setTimerPeriod(10);
        mainWindow.setGeometry(100, 50, 1000, 700);
        mainwindow::access().widget = &mainWindow;
        // Each text used by these windows is set to its own number, "T212" for number 212, so a
        // caption in a check shows which text it was taken from.
        for (int n :
             {151, 152, 155, 178, 180, 181, 182, 183, 184, 185, 205, 206, 207, 208, 209, 211, 212, 213, 214, 215})
            DECLenFUNCT::sTeksten[n] = QStringLiteral("T%1").arg(n);
        writeTransactions(CAMTMT940::dataDatabasePath(), threeTransactions());
    }
    void TearDown() override
    {
        // A test that failed halfway can leave its window open. It is closed and deleted first,
        // while the dialogs, hooks and main window access it may use are still in place; these are
        // reset afterwards.
        if (Filter* f = Filter::current())
            f->close();
        flushDeletes();
        Filter::hooks() = {};
        WindowSTATUSgeneral::setTimerPeriod(500);
        platform::ui::setDialogs(nullptr);
        mainwindow::access() = {};
    }
    Filter* open()
    {
        Filter* f = Filter::instance();
        f->show();
        return f;
    }
    // Accepts null. The ASSERT ends this helper and not the calling test.
    void closeAndFlush(Filter* f)
    {
        if (f)
            f->close();
        flushDeletes();
        ASSERT_EQ(Filter::current(), nullptr);
    }
    // Index 0 is the empty entry, 1 is Transactions and 2 is Balansen.
    void chooseTable(Filter* f, int index) { f->POPMtabel()->setCurrentIndex(index); }
    void addRow(Filter* f, const QString& field, const QString& op, const QString& value)
    {
        f->POPMveld()->setCurrentText(field);
        // Setting the text does not by itself select an entry in an editable box, so the index is
        // set as well. A field that is not listed gives -1, which is no choice.
        f->POPMveld()->setCurrentIndex(f->POPMveld()->findText(field));
        f->POPMbewerking()->setCurrentIndex(f->POPMbewerking()->findText(op));
        f->TFfilterwaarde()->setText(value);
        f->PBtoevoegen()->click();
    }
};

TEST_F(FilterWindowTest, FirstOpeningShowsTheLayoutStateWithLanguageCaptions)
{
    Filter* f = open();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Quillmark Analyser - Filter"));
    EXPECT_EQ(f->size(), QSize(920, 602));
    // Both numbers follow from the main window's rectangle given in SetUp.
    EXPECT_EQ(f->pos().x(), 140);  // 100 + (1000 - 920) / 2
    EXPECT_EQ(f->pos().y(), 99);   // 50 + (700 - 602) / 2
    EXPECT_EQ(f->PPFilterDraai()->currentIndex(), 0);
    EXPECT_TRUE(f->RBfilter()->isChecked());
    EXPECT_EQ(f->POPMbewerking()->currentText(), QStringLiteral("gelijk aan"));
    EXPECT_EQ(items(f->POPMbewerking()), analysis::kOperators);
    EXPECT_EQ(f->PMdraaiBEWERKING()->currentText(), QStringLiteral("Som"));
    EXPECT_EQ(items(f->POPMtabel()),
              (QStringList{QString(), QStringLiteral("Transactions"), QStringLiteral("Balansen")}));
    EXPECT_EQ(f->POPMtabel()->currentIndex(), 0);
    EXPECT_EQ(f->ListBveldenAAN()->count(), 0);
    EXPECT_EQ(f->POPMveld()->count(), 0);
    EXPECT_EQ(f->LBfilter()->topLevelItemCount(), 0);
    EXPECT_EQ(f->LBfilter()->headerItem()->text(0), QStringLiteral("T212"));
    EXPECT_EQ(f->LBfilter()->headerItem()->text(1), QStringLiteral("T215"));
    EXPECT_EQ(f->LBfilter()->headerItem()->text(2), QStringLiteral("T214"));
    EXPECT_TRUE(f->LBfilter()->isColumnHidden(3));
    EXPECT_EQ(f->LBveld()->text(), QStringLiteral("T212:"));
    EXPECT_EQ(f->LBfilters()->text(), QStringLiteral("T155:"));
    EXPECT_EQ(f->PBuitvoeren()->text(), QStringLiteral("T209"));
    EXPECT_EQ(f->RBdraaitabel()->text(), QStringLiteral("T152"));
    // Fixed in every language.
    EXPECT_EQ(f->LBsoort()->text(), QStringLiteral("Operator:"));
    EXPECT_EQ(f->PBremoveField()->text(), QStringLiteral(">>"));
    EXPECT_EQ(f->PBaddAll()->text(), QStringLiteral("<<<<"));

    // The two mode buttons exclude each other, and each brings up its own page of the stack: 0 for
    // the filter, 1 for the pivot.
    f->RBdraaitabel()->click();
    EXPECT_FALSE(f->RBfilter()->isChecked());
    EXPECT_EQ(f->PPFilterDraai()->currentIndex(), 1);
    f->RBfilter()->click();
    EXPECT_FALSE(f->RBdraaitabel()->isChecked());
    EXPECT_EQ(f->PPFilterDraai()->currentIndex(), 0);
}

TEST_F(FilterWindowTest, UnloadedTextsLeaveCaptionsEmpty)
{
    // The list keeps its full length and has empty entries, so looking up a text by its number
    // stays in range.
    DECLenFUNCT::sTeksten = QStringList(DECLenFUNCT::kTextCount);
    Filter* f = open();
    // The colon is added by the window, not by the text, and therefore remains when the text is
    // empty.
    EXPECT_EQ(f->LBveld()->text(), QStringLiteral(":"));
    EXPECT_EQ(f->LBfilters()->text(), QStringLiteral(":"));
    EXPECT_EQ(f->PBuitvoeren()->text(), QString());
    EXPECT_EQ(f->LBsoort()->text(), QStringLiteral("Operator:"));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Quillmark Analyser - Filter"));
}

TEST_F(FilterWindowTest, PlacementFallsBackTo50WhenNegative)
{
    // Centring would give x = 0 + (800 - 920) / 2 = -60 and y = 30 + (500 - 602) / 2 = -21. Both
    // are negative, so both become 50.
    mainWindow.setGeometry(0, 30, 800, 500);
    Filter* f = open();
    EXPECT_EQ(f->pos(), QPoint(50, 50));
}

TEST_F(FilterWindowTest, TableChoiceFillsTheFieldListsAndDropsTheRows)
{
    Filter* f = open();
    chooseTable(f, 1);
    EXPECT_EQ(f->sTabel, QStringLiteral("Transactions"));
    // The list of fields to show keeps the order of the table, while the four boxes below hold the
    // same 46 names sorted.
    const QStringList result = rows(f->ListBveldenAAN());
    ASSERT_EQ(result.size(), 46);
    EXPECT_EQ(result.mid(0, 3),
              (QStringList{QStringLiteral("MsgId"), QStringLiteral("CreDtTm"), QStringLiteral("Nm")}));
    for (QComboBox* c : {f->POPMveld(), f->PMdraaiCOL(), f->PMdraaiROW(), f->PMdraaiVALUE()}) {
        ASSERT_EQ(c->count(), 46);
        EXPECT_EQ(items(c).mid(0, 3),
                  (QStringList{QStringLiteral("AddtlNtryInf"), QStringLiteral("Amt"), QStringLiteral("AmtDtlsAmt")}));
        // Filling a box selects nothing; the user has to choose a field.
        EXPECT_EQ(c->currentIndex(), -1);
    }
    // The sorting ignores case: "nm" comes before "ntrycount". By character code the capital T
    // would come before the small m and turn the two around.
    EXPECT_LT(items(f->POPMveld()).indexOf(QStringLiteral("Nm")),
              items(f->POPMveld()).indexOf(QStringLiteral("NTRYcount")));

    // A condition names a field of the current table, so the row added here has to disappear when
    // the table changes.
    addRow(f, QStringLiteral("PartyNm"), QStringLiteral("bevat"), QStringLiteral("shop"));
    chooseTable(f, 2);
    EXPECT_EQ(f->LBfilter()->topLevelItemCount(), 0);
    EXPECT_EQ(rows(f->ListBveldenAAN()), (QStringList{"StmtIBAN", "Tp", "Amt", "Ccy", "CdtDbtInd", "Dt", "StmtId",
                                                      "StmtElctrncSeqNb", "FileName"}));
    EXPECT_EQ(items(f->POPMveld()), (QStringList{"Amt", "Ccy", "CdtDbtInd", "Dt", "FileName", "StmtElctrncSeqNb",
                                                 "StmtIBAN", "StmtId", "Tp"}));

    chooseTable(f, 0);
    EXPECT_EQ(f->sTabel, QString());
    EXPECT_EQ(f->ListBveldenAAN()->count(), 0);
    EXPECT_EQ(f->POPMveld()->count(), 0);
    EXPECT_EQ(f->PMdraaiVALUE()->count(), 0);
}

TEST_F(FilterWindowTest, WithoutDatabaseTheTableChoiceChangesNothing)
{
    // The file is removed before the window opens, so the window finds no database from the start.
    QFile::remove(CAMTMT940::dataDatabasePath());
    Filter* f = open();
    // A name other than the one about to be chosen is planted here; finding it unchanged shows
    // that the choice stopped before it touched anything.
    f->sTabel = QStringLiteral("Balansen");
    chooseTable(f, 1);
    EXPECT_EQ(f->sTabel, QStringLiteral("Balansen"));
    EXPECT_EQ(f->ListBveldenAAN()->count(), 0);
}

TEST_F(FilterWindowTest, FieldChooserMoves)
{
    Filter* f = open();
    struct Case {
        const char* what;
        std::function<void(Filter*)> press;
        QStringList aanBefore, selectedAan, uitBefore, selectedUit;
        QStringList aanAfter, uitAfter;
    };
    const QStringList abcd = {"A", "B", "C", "D"};
    // Moved names are appended to the target in the order of the source list, not in the order of
    // selection: Z and X are selected in that order but arrive as X, Z. For the same reason,
    // moving everything over and back puts X, which was there first, in front of A to D.
    const std::vector<Case> cases = {
        {">> the selected",
         [](Filter* w) { w->PBremoveField()->click(); },
         abcd,
         {"B", "D"},
         {"X"},
         {},
         {"A", "C"},
         {"X", "B", "D"}},
        {">> nothing selected", [](Filter* w) { w->PBremoveField()->click(); }, abcd, {}, {"X"}, {}, abcd, {"X"}},
        {"<< the selected",
         [](Filter* w) { w->PBaddField()->click(); },
         {"A"},
         {},
         {"X", "Y", "Z"},
         {"Z", "X"},
         {"A", "X", "Z"},
         {"Y"}},
        {"<< nothing selected", [](Filter* w) { w->PBaddField()->click(); }, {"A"}, {}, {"X"}, {}, {"A"}, {"X"}},
        {">>>> empty source", [](Filter* w) { w->PBremoveall()->click(); }, {}, {}, {"X"}, {}, {}, {"X"}},
        {">>>> then <<<<",
         [](Filter* w) {
             w->PBremoveall()->click();
             w->PBaddAll()->click();
         },
         abcd,
         {},
         {"X"},
         {},
         {"X", "A", "B", "C", "D"},
         {}},
        {"a name the target holds is added again",
         [](Filter* w) { w->PBaddField()->click(); },
         {"A"},
         {},
         {"A"},
         {"A"},
         {"A", "A"},
         {}},
    };
    // One window serves all cases. Clearing both lists also drops the selection left by the case
    // before.
    for (const Case& c : cases) {
        f->ListBveldenAAN()->clear();
        f->ListBveldenUIT()->clear();
        f->ListBveldenAAN()->addItems(c.aanBefore);
        f->ListBveldenUIT()->addItems(c.uitBefore);
        // first() needs a match, so each selected name must be among the names just added.
        for (const QString& s : c.selectedAan)
            f->ListBveldenAAN()->findItems(s, Qt::MatchExactly).first()->setSelected(true);
        for (const QString& s : c.selectedUit)
            f->ListBveldenUIT()->findItems(s, Qt::MatchExactly).first()->setSelected(true);
        c.press(f);
        EXPECT_EQ(rows(f->ListBveldenAAN()), c.aanAfter) << c.what;
        EXPECT_EQ(rows(f->ListBveldenUIT()), c.uitAfter) << c.what;
    }
}

TEST_F(FilterWindowTest, FilterRowsAreAddedEditedAndRemoved)
{
    Filter* f = open();
    chooseTable(f, 1);
    // Nothing has been chosen or typed yet, and the button still adds a row, with an empty field
    // name.
    f->PBtoevoegen()->click();
    ASSERT_EQ(f->LBfilter()->topLevelItemCount(), 1);
    EXPECT_EQ(f->LBfilter()->topLevelItem(0)->text(0), QString());
    f->LBfilter()->clear();

    addRow(f, QStringLiteral("PartyNm"), QStringLiteral("bevat"), QStringLiteral("shop"));
    // The value stays in its field after adding, so a second click adds the same condition again;
    // equal rows are allowed.
    f->PBtoevoegen()->click();
    EXPECT_EQ(rows(f->LBfilter(), 0), (QStringList{"PartyNm", "PartyNm"}));
    EXPECT_EQ(rows(f->LBfilter(), 1), (QStringList{"bevat", "bevat"}));
    EXPECT_EQ(rows(f->LBfilter(), 2), (QStringList{"shop", "shop"}));
    EXPECT_EQ(f->TFfilterwaarde()->text(), QStringLiteral("shop"));

    QString answer;
    QStringList prompts;
    // Takes the place of the text input dialog. The prompt comes in through sSHARE and the start
    // value through sVALUE; the answer goes back through sSHARE, so the prompt has to be noted
    // before it is overwritten.
    Filter::hooks().textInput = [&] {
        prompts << DECLenFUNCT::sSHARE + QLatin1Char('/') + DECLenFUNCT::sVALUE;
        DECLenFUNCT::sSHARE = answer;
    };
    QTreeWidgetItem* first = f->LBfilter()->topLevelItem(0);
    answer = QStringLiteral("winkel");
    f->LBfilter_DoubleClick(first);
    EXPECT_EQ(prompts, QStringList{QStringLiteral("Pas filter waarde aan/shop")});
    EXPECT_EQ(first->text(2), QStringLiteral("winkel"));
    answer.clear();  // cancel, or OK on an emptied field
    f->LBfilter_DoubleClick(first);
    EXPECT_EQ(first->text(2), QStringLiteral("winkel"));
    // For a row without a value the double click does not ask for one, so no new prompt may
    // appear.
    first->setText(2, QString());
    prompts.clear();
    f->LBfilter_DoubleClick(first);
    EXPECT_TRUE(prompts.isEmpty());

    // Without a selected row the button removes nothing.
    f->PBremove()->click();
    EXPECT_EQ(f->LBfilter()->topLevelItemCount(), 2);
    f->LBfilter()->topLevelItem(1)->setSelected(true);
    f->PBremove()->click();
    // The second row was removed; the one left is the first, whose value was emptied above.
    EXPECT_EQ(rows(f->LBfilter(), 2), QStringList{QString()});
}

TEST_F(FilterWindowTest, PickerFillsTheValueFieldWithChosenValues)
{
    Filter* f = open();
    chooseTable(f, 1);
    // Text typed by hand, to show later that a choice from the picker replaces it.
    f->TFfilterwaarde()->setText(QStringLiteral("typed"));

    // No field chosen: the picker does not open.
    int opened = 0;
    {
        // This poll has a block of its own so that it has ended before the next one starts;
        // otherwise both would answer the picker. It cancels a picker that opens against
        // expectation, because the click would not return while it is open.
        Poller none([&] {
            if (auto* p = qobject_cast<WindowFilterSelWaarde*>(QApplication::activeModalWidget())) {
                ++opened;
                p->PBannuleren()->click();
            }
        });
        f->PBselWaarde()->click();
        EXPECT_EQ(opened, 0);
    }

    f->POPMveld()->setCurrentIndex(f->POPMveld()->findText(QStringLiteral("CdtDbtInd")));
    QStringList listed;
    bool pick = true;
    Poller picker([&] {
        auto* p = qobject_cast<WindowFilterSelWaarde*>(QApplication::activeModalWidget());
        if (!p)
            return;
        // Each branch closes the picker in the same tick, so every opening is counted once.
        ++opened;
        listed = rows(p->LBuniekwaarde());
        if (!pick) {
            p->PBannuleren()->click();
            return;
        }
        // Index 0 is used twice on purpose: once CRDT has moved to the chosen values, DBIT is the
        // topmost row.
        p->LBuniekwaarde()->topLevelItem(0)->setSelected(true);
        p->PBremoveField()->click();
        p->LBuniekwaarde()->topLevelItem(0)->setSelected(true);
        p->PBremoveField()->click();
        p->PBok()->click();
    });
    f->PBselWaarde()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(listed, (QStringList{"CRDT", "DBIT"}));
    EXPECT_EQ(f->TFfilterwaarde()->text(), QStringLiteral("CRDT|DBIT"));

    // On cancel the field keeps the value it had before.
    pick = false;
    f->PBselWaarde()->click();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(f->TFfilterwaarde()->text(), QStringLiteral("CRDT|DBIT"));
}

TEST_F(FilterWindowTest, PickerListsAtMost30000ValuesAscending)
{
    std::vector<Tx> many;
    // The names are stored from P30004 down to P00000, so an ascending list has to come from
    // sorting and not from the order of storing. The number is padded to five digits, which makes
    // the order of the texts that of the numbers. The limit then cuts off P30000 to P30004.
    for (int i = 0; i < 30005; ++i)
        many.push_back({i, QStringLiteral("P%1").arg(30004 - i, 5, 10, QLatin1Char('0')), 1, QStringLiteral("CRDT"),
                        QStringLiteral("2024-01-01"), QString()});
    QFile::remove(CAMTMT940::dataDatabasePath());
    writeTransactions(CAMTMT940::dataDatabasePath(), many);
    Filter* f = open();
    chooseTable(f, 1);
    f->POPMveld()->setCurrentIndex(f->POPMveld()->findText(QStringLiteral("PartyNm")));
    // The picker is used without being run as a modal dialog, so no poll is needed to reach it.
    WindowFilterSelWaarde* p = WindowFilterSelWaarde::instance();
    ASSERT_EQ(p->LBuniekwaarde()->topLevelItemCount(), analysis::kMaxPickerValues);
    EXPECT_EQ(p->LBuniekwaarde()->topLevelItem(0)->text(0), QStringLiteral("P00000"));
    EXPECT_EQ(p->LBuniekwaarde()->topLevelItem(29999)->text(0), QStringLiteral("P29999"));
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Untitled"));
    EXPECT_EQ(p->PBok()->text(), QStringLiteral("T208"));
    EXPECT_EQ(p->LBuniekwaarde()->headerItem()->text(0), QStringLiteral("T212"));
    p->close();
}

TEST_F(FilterWindowTest, PickerOkAndMovesFollowTheListOrder)
{
    Filter* f = open();
    chooseTable(f, 1);
    f->POPMveld()->setCurrentIndex(f->POPMveld()->findText(QStringLiteral("PartyNm")));
    struct Case {
        const char* what;
        std::function<void(WindowFilterSelWaarde*)> act;
        QString result;
    };
    // Adds the rows with exactly this text to the selection and leaves those already selected as
    // they are.
    auto select = [](QTreeWidget* l, const QString& v) {
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            if (l->topLevelItem(i)->text(0) == v)
                l->topLevelItem(i)->setSelected(true);
    };
    // With nothing moved to the chosen values, OK takes the topmost selected row, whatever the
    // order of selection: Shop is selected first, but O'Brien stands above it. With values moved,
    // they are joined in the order in which they were moved.
    const std::vector<Case> cases = {
        {"nothing chosen, nothing selected", [](auto*) {}, QString()},
        {"nothing chosen, two selected: the topmost",
         [&](auto* p) {
             select(p->LBuniekwaarde(), QStringLiteral("Shop"));
             select(p->LBuniekwaarde(), QStringLiteral("O'Brien"));
         },
         QStringLiteral("O'Brien")},
        {"moved back goes to the end",
         [&](auto* p) {
             select(p->LBuniekwaarde(), QStringLiteral("O'Brien"));
             p->PBremoveField()->click();
             select(p->LBfilter(), QStringLiteral("O'Brien"));
             p->PBaddField()->click();
             EXPECT_EQ(rows(p->LBuniekwaarde()), (QStringList{"Shop", "O'Brien"}));
             // The row that came back may still be selected; clearing first makes sure that Shop
             // moves alone.
             p->LBuniekwaarde()->clearSelection();
             select(p->LBuniekwaarde(), QStringLiteral("Shop"));
             p->PBremoveField()->click();
             select(p->LBuniekwaarde(), QStringLiteral("O'Brien"));
             p->PBremoveField()->click();
         },
         QStringLiteral("Shop|O'Brien")},
    };
    for (const Case& c : cases) {
        // Cleared so that the result of the case before cannot pass for this one.
        f->sFilter.clear();
        WindowFilterSelWaarde* p = WindowFilterSelWaarde::instance();
        EXPECT_EQ(rows(p->LBuniekwaarde()), (QStringList{"O'Brien", "Shop"})) << c.what;
        c.act(p);
        p->PBok()->click();
        // The closed picker has to be gone before the next round, so that instance() builds a new
        // one with the full list.
        flushDeletes();
        EXPECT_EQ(f->sFilter, c.result) << c.what;
    }
}

// Each caption shows whole in every language, at one width whatever the language.
TEST_F(FilterWindowTest, CaptionsFitEveryLanguage)
{
    // The loop fills the shared texts from the language database, so the test's own numbered texts
    // are kept here and put back at the end.
    const QStringList kept = DECLenFUNCT::sTeksten;
    std::map<QString, int> widths;
    for (const char* code : texts::kLanguages) {
        // The texts are loaded before the window opens, since its captions are set from them at
        // that point. Each language gets a new window.
        ASSERT_TRUE(texts::loadTexts(texts::languageDbPath(), QLatin1String(code)));
        Filter* f = open();
        for (QWidget* c : f->findChildren<QWidget*>()) {
            // Limits the check to labels and buttons with an object name. The name is also the key
            // under which the widths of different languages are compared, so a nameless widget
            // could not be told apart.
            if ((!qobject_cast<QLabel*>(c) && !qobject_cast<QAbstractButton*>(c)) || c->objectName().isEmpty())
                continue;
            const std::string name = c->objectName().toStdString();
            EXPECT_LE(c->sizeHint().width(), c->width()) << code << " " << name;
            // A caption can lie inside a page of the stack, so its corner is first translated to
            // the coordinates of the window.
            EXPECT_TRUE(f->rect().contains(QRect(c->mapTo(f, QPoint(0, 0)), c->size()))) << code << " " << name;
            // emplace stores a width just the first time a name comes up. In later languages it
            // leaves the stored one alone and returns it, and that is what the width is compared
            // with.
            const auto [known, added] = widths.emplace(c->objectName(), c->width());
            if (!added) {
                EXPECT_EQ(known->second, c->width()) << code << " " << name;
            }
        }
        closeAndFlush(f);
    }
    DECLenFUNCT::sTeksten = kept;
}

// Keypad Enter in the dialog that edits a row's value confirms as Return does.
TEST_F(FilterWindowTest, KeypadEnterConfirmsTheValueOfARow)
{
    Filter* f = open();
    chooseTable(f, 1);
    addRow(f, QStringLiteral("PartyNm"), QStringLiteral("bevat"), QStringLiteral("shop"));
    QTreeWidget* list = f->LBfilter();
    // The rectangle of a row is given in the coordinates of the list's viewport, which is also
    // where the mouse events below have to be sent.
    const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
    bool answered = false;
    qmtest::Poller dialog([&answered] {
        auto* d = qobject_cast<QVDtextInputWindow*>(QApplication::activeModalWidget());
        // A dialog can already be the active modal one before it is shown; keys are sent once it
        // is visible.
        if (answered || !d || !d->isVisible())
            return;
        answered = true;
        d->TFinput()->setText(QStringLiteral("winkel"));
        // The keypad key has its own code, Key_Enter, and carries the keypad modifier; the main
        // Return key is Key_Return.
        QTest::keyClick(d->TFinput(), Qt::Key_Enter, Qt::KeypadModifier);
        if (d->isVisible())  // the key did not confirm: the row's value shows it
            d->close();
    });
    QTest::mouseMove(list->viewport(), at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // The call waits until the dialog is closed, so the poll above has to exist before it and
    // answers from within.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(answered);
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("winkel"));
}

TEST_F(FilterWindowTest, ReturnAndEscapePressNoButton)
{
    // Replaces the query, so a button pressed by mistake shows up in the counter without opening a
    // task window.
    Filter::hooks().runQuery = [&](const QString&) {
        ++runs;
        return analysis::QueryResult{};
    };
    Filter* f = open();
    chooseTable(f, 1);
    // The run button has the focus, which makes it the likeliest one to react to Return or Enter.
    f->PBuitvoeren()->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(f, key);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(f->isVisible());
    ASSERT_EQ(Filter::current(), f);

    // The picker needs a chosen field to list values for.
    f->POPMveld()->setCurrentIndex(f->POPMveld()->findText(QStringLiteral("PartyNm")));
    WindowFilterSelWaarde* p = WindowFilterSelWaarde::instance();
    p->show();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape})
        QTest::keyClick(p, key);
    EXPECT_TRUE(p->isVisible());
    p->close();
}

TEST_F(FilterWindowTest, FilterRunHandsOverTheResultTitleAndState)
{
    DECLenFUNCT::Dshare = std::make_shared<Dataset>();
    Filter* f = open();
    chooseTable(f, 1);
    f->ListBveldenAAN()->clear();
    f->ListBveldenAAN()->addItems({"BookgDt", "Amt", "PartyNm"});
    addRow(f, QStringLiteral("CdtDbtInd"), QStringLiteral("gelijk aan"), QStringLiteral("DBIT"));
    // The two conditions must both hold. DBIT leaves a booking of Shop and one of O'Brien, and the
    // quote followed by a small b is found in O'Brien alone, which leaves one row.
    addRow(f, QStringLiteral("PartyNm"), QStringLiteral("bevat"), QStringLiteral("'b"));
    f->PBuitvoeren()->click();
    flushDeletes();
    EXPECT_EQ(Filter::current(), nullptr);
    EXPECT_EQ(DECLenFUNCT::iTaskprogressBar.load(), 1);
    ASSERT_TRUE(DECLenFUNCT::Dshare);
    EXPECT_EQ(DECLenFUNCT::Dshare->colcount, 3);
    ASSERT_EQ(DECLenFUNCT::Dshare->rowcount, 1);
    // Rows and columns count from 1, so this is the booking date in the first row.
    EXPECT_EQ(DECLenFUNCT::Dshare->GetCell(1, 1), QStringLiteral("2024-01-03"));
    // Every condition in the title is followed by a space, the last one too.
    EXPECT_EQ(DECLenFUNCT::sWindowName,
              QStringLiteral("Filter op tabel: Transactions [CdtDbtInd|gelijk aan|{DBIT}] [PartyNm|bevat|{'b}] "));
    EXPECT_EQ(CAMTMT940::filterveldenAAN, (QStringList{"BookgDt", "Amt", "PartyNm"}));
    EXPECT_FALSE(CAMTMT940::filterDRAAIaan);
    // Column, row and value field have no choice, hence -1; the calculation stands on its first
    // entry, index 0.
    EXPECT_EQ(CAMTMT940::filterDRAAIproperties, (std::vector<std::int64_t>{-1, -1, -1, 0}));

    // The next opening: the table and rows again, every field back in the result list.
    f = open();
    EXPECT_EQ(f->POPMtabel()->currentIndex(), 1);
    EXPECT_EQ(f->ListBveldenAAN()->count(), 46);
    EXPECT_EQ(f->ListBveldenUIT()->count(), 0);
    EXPECT_EQ(rows(f->LBfilter(), 2), (QStringList{"DBIT", "'b"}));
    EXPECT_TRUE(f->RBfilter()->isChecked());
}

TEST_F(FilterWindowTest, PivotRunAndCancelKeepWhatTheyShould)
{
    DECLenFUNCT::Dshare = std::make_shared<Dataset>();
    Filter* f = open();
    chooseTable(f, 1);
    f->RBdraaitabel()->click();
    f->PMdraaiCOL()->setCurrentIndex(f->PMdraaiCOL()->findText(QStringLiteral("CdtDbtInd")));
    f->PMdraaiROW()->setCurrentIndex(f->PMdraaiROW()->findText(QStringLiteral("PartyNm")));
    f->PMdraaiVALUE()->setCurrentIndex(f->PMdraaiVALUE()->findText(QStringLiteral("Amt")));
    f->PMdraaiBEWERKING()->setCurrentIndex(f->PMdraaiBEWERKING()->findText(QStringLiteral("Aantal")));
    addRow(f, QStringLiteral("StmtId"), QStringLiteral("ongelijk aan"), QStringLiteral("9"));
    // The indexes are read before the run, because the window and its boxes are gone afterwards.
    // The last number is the place of "Aantal" among the calculations.
    const std::vector<std::int64_t> chosen = {f->PMdraaiCOL()->currentIndex(), f->PMdraaiROW()->currentIndex(),
                                              f->PMdraaiVALUE()->currentIndex(), 1};
    f->PBuitvoeren()->click();
    flushDeletes();
    EXPECT_EQ(DECLenFUNCT::sWindowName,
              QStringLiteral("Draaitabel op tabel: Transactions|CdtDbtInd|PartyNm|Amt|Aantal"));
    ASSERT_TRUE(DECLenFUNCT::Dshare);
    // One column for the party name and one for each of the values CRDT and DBIT; the two rows are
    // the two parties.
    EXPECT_EQ(DECLenFUNCT::Dshare->colcount, 3);
    EXPECT_EQ(DECLenFUNCT::Dshare->rowcount, 2);
    EXPECT_TRUE(CAMTMT940::filterDRAAIaan);
    EXPECT_EQ(CAMTMT940::filterDRAAIproperties, chosen);

    // Change mode, pivot choices, rows; cancel in the task window.
    Filter::hooks().runQuery = [&](const QString&) {
        ++runs;
        return analysis::QueryResult{analysis::QueryResult::Status::Cancelled, nullptr, QString()};
    };
    // The pointer is kept so that the check after the run can compare identity. A cancelled run
    // must leave this very dataset in place, not another empty one.
    auto empty = std::make_shared<Dataset>();
    DECLenFUNCT::Dshare = empty;
    f = open();
    EXPECT_TRUE(f->RBdraaitabel()->isChecked());
    EXPECT_EQ(f->PPFilterDraai()->currentIndex(), 1);
    EXPECT_EQ(f->PMdraaiCOL()->currentText(), QStringLiteral("CdtDbtInd"));
    EXPECT_EQ(f->PMdraaiROW()->currentText(), QStringLiteral("PartyNm"));
    EXPECT_EQ(f->PMdraaiVALUE()->currentText(), QStringLiteral("Amt"));
    EXPECT_EQ(f->PMdraaiBEWERKING()->currentText(), QStringLiteral("Aantal"));
    EXPECT_EQ(rows(f->LBfilter(), 1), QStringList{QStringLiteral("ongelijk aan")});
    f->PMdraaiBEWERKING()->setCurrentIndex(0);
    addRow(f, QStringLiteral("Amt"), QStringLiteral("groter dan"), QStringLiteral("1"));
    f->PBuitvoeren()->click();
    flushDeletes();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(DECLenFUNCT::Dshare, empty);
    // The title and the choices of the run are stored before its outcome is known, so "Som" is
    // kept although the run was cancelled.
    EXPECT_EQ(DECLenFUNCT::sWindowName, QStringLiteral("Draaitabel op tabel: Transactions|CdtDbtInd|PartyNm|Amt|Som"));

    // After the cancel button: the table and rows as at closing, mode and pivot of the last run.
    f = open();
    EXPECT_EQ(rows(f->LBfilter(), 0), (QStringList{"StmtId", "Amt"}));
    EXPECT_EQ(f->PMdraaiBEWERKING()->currentText(), QStringLiteral("Som"));
    f->RBfilter()->click();
    // The mode and this calculation are changed and then left through the cancel button, which
    // does not store them; the next opening must show "Som" and the pivot again.
    f->PMdraaiBEWERKING()->setCurrentIndex(4);
    f->ListBveldenAAN()->setCurrentRow(0);
    f->PBremoveField()->click();
    chooseTable(f, 2);
    addRow(f, QStringLiteral("Tp"), QStringLiteral("gelijk aan"), QStringLiteral("CLBD"));
    f->PBannuleren()->click();
    flushDeletes();
    // The cancel button of the filter window acts differently from a cancel in the task window: it
    // puts a new, empty dataset in place of the old one.
    EXPECT_NE(DECLenFUNCT::Dshare, empty);
    EXPECT_EQ(DECLenFUNCT::Dshare->sData.size(), 0);

    f = open();
    EXPECT_EQ(f->POPMtabel()->currentIndex(), 2);
    EXPECT_EQ(rows(f->LBfilter(), 0), QStringList{QStringLiteral("Tp")});
    // All nine fields of Balansen are back; moving a field away is not remembered.
    EXPECT_EQ(f->ListBveldenAAN()->count(), 9);
    EXPECT_TRUE(f->RBdraaitabel()->isChecked());
    EXPECT_EQ(f->PMdraaiBEWERKING()->currentText(), QStringLiteral("Som"));
    // The stored column index points into the other table's fields without failing.
    EXPECT_GE(f->PMdraaiCOL()->currentIndex(), -1);
}

TEST_F(FilterWindowTest, FailedQueryShowsTheMessageAndKeepsTheTable)
{
    // A failed run must not touch the dataset on show, so the pointer itself is compared
    // afterwards.
    auto before = std::make_shared<Dataset>();
    DECLenFUNCT::Dshare = before;
    Filter* f = open();
    chooseTable(f, 1);
    // Without any field to show the query cannot be made, which is the failure wanted here.
    f->PBremoveall()->click();
    f->PBuitvoeren()->click();
    flushDeletes();
    EXPECT_EQ(DECLenFUNCT::Dshare, before);
    // The messages pile up over the test: one after this run, two after the next.
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages.first().contains(QStringLiteral("velden")));
    EXPECT_EQ(DECLenFUNCT::sWindowName, QStringLiteral("Filter op tabel: Transactions "));

    f = open();
    addRow(f, QStringLiteral("Amt"), QStringLiteral("gelijk aan"), QStringLiteral("10"));
    // The box offers just the known operators, so an unknown one is written straight into the row.
    // The fields are all back after reopening, so this time the operator is what fails, and the
    // message quotes it.
    f->LBfilter()->topLevelItem(0)->setText(1, QStringLiteral("is"));
    f->PBuitvoeren()->click();
    flushDeletes();
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_TRUE(dialogs.messages.last().contains(QStringLiteral("\"is\"")));
}

}  // namespace
