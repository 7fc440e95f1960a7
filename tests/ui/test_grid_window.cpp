// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "store/TableRegistry.h"
#include "ui/GridFixture.h"
#include "ui/MainWindowFixture.h"
#include "ui/QVDtextInputWindow.h"

using namespace qmtest;

namespace {

// Opens details grids on small tables made in memory and checks what they show, copy, filter, sum,
// store and open in turn. Tests reach the window through its own handlers, such as
// LBdetails_ContextualMenuAction, and gridsOpenedBy gathers the grids that an action opens. The
// windows read static fields of DECLenFUNCT and the default locale, so a test that changes them
// affects the tests after it unless the values are put back. SetUp gives each test a Dutch locale
// and the database of its own env.
class GridTest : public ::testing::Test {
protected:
    StartupEnv env;
    void SetUp() override
    {
        // Expected texts such as "-1.234,50" depend on this default: point for thousands, comma
        // for decimals. It holds for the whole process, which is why TearDown sets the C locale
        // again.
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
        // Windows reach their stored settings through these static fields, so they must point at
        // this test's database before the first grid is opened.
        DECLenFUNCT::DBfolderALG = env.mainDb();
        DECLenFUNCT::sALGkey = QString::fromLatin1(buildconfig::kSettingsKey);
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Gives the cells "0" to rows - 1 as one flat list. In a grid of one column each cell is a row, so
// numbers(3) makes three rows and numbers(0) an empty table.
QStringList numbers(int rows)
{
    QStringList cells;
    for (int r = 0; r < rows; ++r)
        cells << QString::number(r);
    return cells;
}

TEST_F(GridTest, PagesOfThirtyThousandRows)
{
    // The text is the whole counter: rows loaded so far, then rows in the table. With 30001 rows
    // only the first 30000 are in the model, hence "30000 / 30001". The empty table's text starts
    // with a blank, and the comparison is exact.
    struct Case {
        int rows;
        const char* first;
    };
    for (const Case c :
         {Case{30000, "30000 / 30000"}, Case{30001, "30000 / 30001"}, Case{0, " 0 / 0"}, Case{1, "1 / 1"}}) {
        std::unique_ptr<QVDWindowDetails> g(openGrid(grid({{"N", 5}}, numbers(c.rows))));
        EXPECT_EQ(g->LBnrShows()->text(), QString::fromLatin1(c.first)) << c.rows;
        EXPECT_EQ(g->LBdetails()->model()->rowCount(), std::min(c.rows, 30000)) << c.rows;
        EXPECT_EQ(g->LBdetails()->model()->columnCount(), 1);
        EXPECT_EQ(g->LBdetails()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("N"));
    }
    // The last row comes once the top row is more than 20000 rows down, not at 20000.
    std::unique_ptr<QVDWindowDetails> g(openGrid(grid({{"N", 5}}, numbers(30001))));
    // The tester follows the model's signals from here on, so it has to exist before scrolling
    // adds rows. In Warning mode it logs an inconsistency and does not stop the run.
    QAbstractItemModelTester tester(g->LBdetails()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // The scroll bar gets its range only when the shown table is laid out, and setValue clips to
    // that range. Without showing the window and handling events, 20000 would not be reached.
    g->show();
    QApplication::processEvents();
    QScrollBar* bar = g->LBdetails()->verticalScrollBar();
    bar->setValue(20000);
    EXPECT_EQ(g->LBnrShows()->text(), QStringLiteral("30000 / 30001"));
    // One row further than the step before, and the remaining row is added: 30001 is now both the
    // loaded and the total count.
    bar->setValue(20001);
    EXPECT_EQ(g->LBnrShows()->text(), QStringLiteral("30001 / 30001"));
    EXPECT_EQ(g->LBdetails()->model()->rowCount(), 30001);
    // Scrolling back to the top drops nothing; rows once loaded stay in the model.
    bar->setValue(0);
    EXPECT_EQ(g->LBdetails()->model()->rowCount(), 30001);
}

TEST_F(GridTest, NumbersShownInTheLocale)
{
    // Cells are given row by row, so 14 cells over four columns make three full rows and a last
    // one with two cells. Its two absent cells must read as empty text.
    std::unique_ptr<QVDWindowDetails> g(openGrid(grid({{"Bedrag", 2}, {"Aantal", 5}, {"Datum", 3}, {"Tekst", 1}},
                                                      {"-1234.5", "1234567", "2024-01-31", "1234.5",  //
                                                       "abc", "7.6", "", "",                          //
                                                       "", "12,50", "x", "<b>y</b>",                  //
                                                       "0.001", "-0.4"})));
    // Columns of kind 2 show two decimals and those of kind 5 none: "7.6" becomes "8", "0.001"
    // becomes "0,00", and "-0.4" becomes "0" without a minus sign. Text that is no number with a
    // decimal point, such as "abc" or "12,50", is shown as it stands, and so is "1234.5" in the
    // text column.
    const char* expected[][4] = {{"-1.234,50", "1.234.567", "2024-01-31", "1234.5"},
                                 {"abc", "8", "", ""},
                                 {"", "12,50", "x", "<b>y</b>"},
                                 {"0,00", "0", "", ""}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(g->cellText(r, c), QString::fromUtf8(expected[r][c])) << r << "," << c;
    // Alignment is asked from the model for row 0, so it is the column's kind that is compared
    // here: the number columns stand right, the date column left.
    const auto align = [&](int c) {
        return g->LBdetails()->model()->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    };
    EXPECT_TRUE(align(0) & Qt::AlignRight);
    EXPECT_TRUE(align(1) & Qt::AlignRight);
    EXPECT_TRUE(align(2) & Qt::AlignLeft);
    // A grid opened after the change follows the new default, so the same cell now has a comma for
    // thousands and a point for decimals. TearDown undoes this change too.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    std::unique_ptr<QVDWindowDetails> en(openGrid(grid({{"Bedrag", 2}}, {"-1234.5"})));
    EXPECT_EQ(en->cellText(0, 0), QStringLiteral("-1,234.50"));
}

TEST_F(GridTest, DrillDownColumnsAreTinted)
{
    // An invalid colour means no tint. The head "partyiban" is tinted although it is written in
    // lower case here, while BookgDt stays plain in a table that is not the weekday one.
    std::unique_ptr<QVDWindowDetails> list(openGrid(grid({{"BookgDt", 3}, {"partyiban", 4}}, {"2024-01-01", "NL01"})));
    EXPECT_FALSE(list->LBdetails_CellBackgroundPaint(0, 0).isValid());
    EXPECT_EQ(list->LBdetails_CellBackgroundPaint(0, 1), QColor(240, 251, 254));
    EXPECT_FALSE(list->LBdetails_CellBackgroundPaint(1, 1).isValid());  // below the last row
    // Beside a first column Weekdag both date columns hold counts that can be opened, so here
    // BookgDt and ValDt are tinted and the weekday itself is not.
    std::unique_ptr<QVDWindowDetails> week(openGrid(grid({{"Weekdag", 1}, {"BookgDt", 5}, {"ValDt", 5}},
                                                         {"0 Zondag", "3", "4"})));
    EXPECT_EQ(week->LBdetails_CellBackgroundPaint(0, 1), QColor(240, 251, 254));
    EXPECT_EQ(week->LBdetails_CellBackgroundPaint(0, 2), QColor(240, 251, 254));
    EXPECT_FALSE(week->LBdetails_CellBackgroundPaint(0, 0).isValid());
}

TEST_F(GridTest, ExtraTextShownOnce)
{
    // The extra text is handed over through a static field, which must be set before the window is
    // opened; the next grid to open takes it.
    DECLenFUNCT::sExtraInfo = QStringLiteral("<b>verdict</b>");
    std::unique_ptr<QVDWindowDetails> g(openGrid(grid({{"A", 1}}, {"x"})));
    EXPECT_FALSE(g->RoundRecEXTRA()->isHidden());
    EXPECT_EQ(g->LBextra()->text(), QStringLiteral("<b>verdict</b>"));
    // Plain text format makes the tags appear as typed instead of turning the word bold.
    EXPECT_EQ(g->LBextra()->textFormat(), Qt::PlainText);
    EXPECT_EQ(g->LBdetails()->height(), 225);
    EXPECT_EQ(g->windowTitle(), QStringLiteral("Details - T"));
    // The field was not set again, so a second grid proves that the first one used the text up.
    // Without the extra panel the list is 306 high instead of 225.
    std::unique_ptr<QVDWindowDetails> next(openGrid(grid({{"A", 1}}, {"x"})));
    EXPECT_TRUE(next->RoundRecEXTRA()->isHidden());
    EXPECT_EQ(next->LBdetails()->height(), 306);
}

// The captions show whole in every language; the counter's caption keeps its centre.
TEST_F(GridTest, CaptionsShowWholeInEveryLanguage)
{
    // loadTexts writes into this list shared by the whole process, so a copy is kept to put back
    // at the end.
    const QStringList kept = DECLenFUNCT::sTeksten;
    for (const char* code : texts::kLanguages) {
        ASSERT_TRUE(texts::loadTexts(texts::languageDbPath(), QLatin1String(code)));
        std::unique_ptr<QVDWindowDetails> g(openGrid(grid({{"A", 1}}, {"x"})));
        // A caption fits when the width its widget asks for is no more than the width it has. The
        // name and the language code in the message tell which one is too narrow.
        for (QWidget* c : std::initializer_list<QWidget*>{g->LBshowed(), g->PBok(), g->PBopslaanODS()})
            EXPECT_LE(c->sizeHint().width(), c->width()) << code << " " << c->objectName().toStdString();
        // Its design place is 294 to 446.
        EXPECT_NEAR(g->LBshowed()->x() + g->LBshowed()->width() / 2.0, 370, 1) << code;
    }
    DECLenFUNCT::sTeksten = kept;
}

TEST_F(GridTest, SizeStoredOnEveryResize)
{
    struct Case {
        Settings stored;
        QSize opens;
    };
    // The stored size counts only when both values are there and usable. If one is absent, "0" or
    // not a number, the other is ignored as well and the window opens at 754 by 400, never at a
    // mix such as 754 by 500.
    const Case cases[] = {
        {{{"WDETwidth", "900"}, {"WDETheight", "500"}}, {900, 500}},
        {{{"WDETwidth", "900"}}, {754, 400}},
        {{{"WDETwidth", "0"}, {"WDETheight", "500"}}, {754, 400}},
        {{{"WDETwidth", "breed"}, {"WDETheight", "500"}}, {754, 400}},
    };
    for (const Case& c : cases) {
        // Starting without a database keeps a case from seeing the one before. Otherwise the
        // second case, which stores only a width, would still find the height of 500 from the
        // first.
        QFile::remove(env.mainDb());
        env.writeSettings(c.stored);
        std::unique_ptr<QVDWindowDetails> g(openGrid(grid({{"A", 1}}, {"x"})));
        EXPECT_EQ(g->size(), c.opens);
    }
    // Held by a plain pointer, unlike the other grids in this test, because the test itself closes
    // the window through PBok_Action. After that call g is not used again.
    QVDWindowDetails* g = openGrid(grid({{"A", 5}}, {"1"}));
    g->show();
    for (const QSize size : {QSize(800, 450), QSize(810, 460)}) {
        g->resize(size);
        // Events posted to the window are delivered at once here, so the settings can be read
        // without running an event loop.
        QCoreApplication::sendPostedEvents(g);
        EXPECT_EQ(env.setting(QStringLiteral("WDETwidth")), QStringList{QString::number(size.width())});
        EXPECT_EQ(env.setting(QStringLiteral("WDETheight")), QStringList{QString::number(size.height())});
    }
    // A grid opened from this one, while it is still open, takes the size just given.
    const auto seen = gridsOpenedBy([&] { g->LBdetails_ContextualMenuAction(QStringLiteral("Som kolommen")); });
    // An ASSERT ends the test here when no grid was opened; with an EXPECT the next line would
    // read past the end of an empty list.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].size, QSize(810, 460));
    // A resize just before closing is stored too.
    g->resize(820, 470);
    // No events are delivered between these two sizes and the closing, so the close itself has to
    // leave the last size, 830 by 480, in the settings.
    g->resize(830, 480);
    g->PBok_Action();
    EXPECT_EQ(env.setting(QStringLiteral("WDETwidth")), QStringList{QStringLiteral("830")});
    EXPECT_EQ(env.setting(QStringLiteral("WDETheight")), QStringList{QStringLiteral("480")});
}

// A number column is as wide as its widest number shown, the sums' column too;
// the type's width is the least it has.
TEST_F(GridTest, NumbersShowWhole)
{
    // Both numbers are short, so the columns keep their least width of 100.
    std::unique_ptr<QVDWindowDetails> small(openGrid(grid({{"Bedrag", 2}, {"Aantal", 5}}, {"-12.5", "7"})));
    EXPECT_EQ(small->LBdetails()->columnWidth(0), 100);
    EXPECT_EQ(small->LBdetails()->columnWidth(1), 100);
    // Two rows of three cells, with the widest number of each number column in a different row. A
    // width taken from the first row alone would cut off "-98765432109876".
    std::unique_ptr<QVDWindowDetails> large(openGrid(grid({{"Bedrag", 2}, {"Aantal", 5}, {"Tekst", 1}},
                                                          {"-1234567890123.45", "12345678901234", "x", "1",
                                                           "-98765432109876", "y"})));
    EXPECT_TRUE(numbersFit(*large));
    EXPECT_GT(large->LBdetails()->columnWidth(0), 100);
    EXPECT_EQ(large->LBdetails()->columnWidth(2), 250);
    // The sums come as pairs of column name and total, so cell 1 is the total of Bedrag:
    // -1234567890123.45 + 1 = -1234567890122.45. The cell itself holds a decimal point; only the
    // display follows the locale.
    const auto sums = gridsOpenedBy([&] { large->sumCols(); });
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_EQ(sums[0].cells.at(1), QStringLiteral("-1234567890122.45"));
    EXPECT_TRUE(sums[0].numbersFit);

    // A wider number on a later page widens the column when its page comes.
    QStringList cells = numbers(30001);
    // The wide number is in row 30000, counted from 0, which is just outside the first page. That
    // is why the column may still be 100 wide when the grid opens.
    cells.last() = QStringLiteral("-123456789012345");
    std::unique_ptr<QVDWindowDetails> paged(openGrid(grid({{"N", 5}}, cells)));
    EXPECT_EQ(paged->LBdetails()->columnWidth(0), 100);
    paged->show();
    QApplication::processEvents();
    // Going past row 20000 loads the last row, and the column must be measured again at that
    // moment.
    paged->LBdetails()->verticalScrollBar()->setValue(20001);
    EXPECT_EQ(paged->LBdetails()->model()->rowCount(), 30001);
    EXPECT_TRUE(numbersFit(*paged));
}

TEST_F(GridTest, ClipboardCopies)
{
    // The second row has an empty amount, which shows that a copy keeps the place of an empty
    // cell.
    std::unique_ptr<QVDWindowDetails> g(openGrid(grid({{"Naam", 1}, {"Bedrag", 2}, {"Code", 4}},
                                                      {"Café", "1234.5", "c",  //
                                                       "b", "", "z"})));
    QClipboard* clip = QGuiApplication::clipboard();
    struct Case {
        int row, col;
        const char* item;
        QString expected;
    };
    // Copies take the amounts as shown, "1.234,50" and not "1234.5". One row ends with a tab after
    // its last cell, and an empty cell leaves two tabs together. The copy of all rows starts with
    // the heads, ends each line with CR LF and has no tab at the end. In copies of rows "é" is
    // expected as two blanks, while the copy of a single cell keeps it.
    const Case cases[] = {
        {0, 0, "Regel naar klembord", QStringLiteral("Caf  \t1.234,50\tc\t")},
        {1, 2, "Regel naar klembord", QStringLiteral("b\t\tz\t")},
        {0, 0, "Cel naar klembord", QStringLiteral("Café")},
        {0, 1, "Cel naar klembord", QStringLiteral("1.234,50")},
        {0, 0, "Alle regels naar klembord", QStringLiteral("Naam\tBedrag\tCode\r\nCaf  \t1.234,50\tc\r\nb\t\tz\r\n")},
    };
    for (const Case& c : cases) {
        // A known text goes in first, so an action that copies nothing cannot pass on what the
        // previous case left behind.
        clip->setText(QStringLiteral("before"));
        // The menu actions work on the cell clicked last, so the click has to come before the
        // action.
        g->LBdetails_CellClick(c.row, c.col);
        g->LBdetails_ContextualMenuAction(QString::fromLatin1(c.item));
        EXPECT_EQ(clip->text(), c.expected) << c.item << " " << c.row;
    }
    // With no rows there is nothing to copy, and all three actions must leave the clipboard as it
    // was, without even writing the heads.
    std::unique_ptr<QVDWindowDetails> empty(openGrid(grid({{"Naam", 1}}, {})));
    clip->setText(QStringLiteral("kept"));
    for (const char* item : {"Alle regels naar klembord", "Regel naar klembord", "Cel naar klembord"})
        empty->LBdetails_ContextualMenuAction(QString::fromLatin1(item));
    EXPECT_EQ(clip->text(), QStringLiteral("kept"));
    QMenu menu;
    g->LBdetails_ConstructContextualMenu(menu);
    QStringList items;
    for (QAction* a : menu.actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Alle regels naar klembord", "Regel naar klembord", "Cel naar klembord", "-",
                                  "QuickFilter", "Zoek", "Som kolommen"}));
}

// Types the answer into the input dialog and confirms it, or cancels for "".
std::function<bool(QWidget*)> typeAnswer(const QString& answer, QString* prompt = nullptr)
{
    // The answer is captured by value because the function returned here runs after typeAnswer has
    // ended. The prompt is only a pointer, so the caller's string must live until the dialog has
    // been answered. A widget other than the input window gives false and is left alone.
    return [answer, prompt](QWidget* w) {
        auto* d = qobject_cast<QVDtextInputWindow*>(w);
        if (!d)
            return false;
        // Read before the button is clicked, since the click ends the dialog.
        if (prompt)
            *prompt = d->LBdialoog()->text();
        d->TFinput()->setText(answer);
        (answer.isEmpty() ? d->PBannuleren() : d->PBok())->click();
        return true;
    };
}

TEST_F(GridTest, QuickFilterAndSearch)
{
    // Five rows of two cells. "abc  " and "abcd" are there to tell a match on the whole cell from
    // one on a part, and the final "ing" is in the amount column.
    std::unique_ptr<QVDWindowDetails> g(openGrid(
        grid({{"Naam", 1}, {"Bedrag", 2}}, {"ABC", "12.50", "abc  ", "1", "abcd", "2", "ING Bank", "3", "x", "ing"})));
    struct Case {
        const char* item;
        int column;
        QString answer;
        QString prompt;
        QString title;
        QStringList cells;
    };
    // QuickFilter compares the whole cell of the clicked column, ignoring case and outer blanks: "
    // abc " finds "ABC" and "abc  " but not "abcd". It compares text, so "12.5" does not find
    // "12.50", and a grid without rows still opens. Zoek looks for a part of any cell in any
    // column. Titles repeat the answer with its blanks.
    const Case cases[] = {
        {"QuickFilter",
         0,
         QStringLiteral("  abc "),
         QStringLiteral("Geef filter voor veld Naam:"),
         QStringLiteral("Details - Quickfilter op kolom Naam met waarde   abc "),
         {"ABC", "12.50", "abc  ", "1"}},
        {"QuickFilter",
         1,
         QStringLiteral("12.5"),
         QStringLiteral("Geef filter voor veld Bedrag:"),
         QStringLiteral("Details - Quickfilter op kolom Bedrag met waarde 12.5"),
         {}},
        // The last cell of the table is searched too; a row is taken once.
        {"Zoek",
         0,
         QStringLiteral("ing"),
         QStringLiteral("Geef zoekterm op :"),
         QStringLiteral("Details - Zoek op ing"),
         {"ING Bank", "3", "x", "ing"}},
        {"Zoek",
         0,
         QStringLiteral("12.50"),
         QStringLiteral("Geef zoekterm op :"),
         QStringLiteral("Details - Zoek op 12.50"),
         {"ABC", "12.50"}},
    };
    for (const Case& c : cases) {
        QString prompt;
        // The clicked column decides where QuickFilter looks and which name its prompt shows.
        g->LBdetails_CellClick(0, c.column);
        const auto seen = gridsOpenedBy([&] { g->LBdetails_ContextualMenuAction(QString::fromLatin1(c.item)); },
                                        typeAnswer(c.answer, &prompt));
        EXPECT_EQ(prompt, c.prompt);
        ASSERT_EQ(seen.size(), 1u) << c.item;
        EXPECT_EQ(seen[0].title, c.title);
        EXPECT_EQ(seen[0].heads, (QStringList{"Naam", "Bedrag"}));
        EXPECT_EQ(seen[0].cells, c.cells) << c.item << " " << c.answer.toStdString();
    }
    // Cancelled: nothing opens.
    EXPECT_TRUE(gridsOpenedBy([&] { g->LBdetails_ContextualMenuAction(QStringLiteral("Zoek")); }, typeAnswer(QString()))
                    .empty());
}

TEST_F(GridTest, ColumnSumsOverEveryRow)
{
    QStringList cells;
    // More rows than the 30000 of the first page, so a sum over only the loaded rows would come
    // out too low.
    for (int r = 0; r < 40000; ++r)
        cells << QStringLiteral("t") << QStringLiteral("1.25") << QStringLiteral("2024-01-01") << QStringLiteral("2");
    cells << QStringLiteral("t") << QStringLiteral("-10.5") << QStringLiteral("x") << QStringLiteral("12,50");
    cells << QStringLiteral("partial") << QStringLiteral("4");  // a last row of two cells
    std::unique_ptr<QVDWindowDetails> g(openGrid(grid({{"Tekst", 1}, {"Bedrag", 2}, {"Datum", 3}, {"Aantal", 5}},
                                                      cells)));
    const auto seen = gridsOpenedBy([&] { g->LBdetails_ContextualMenuAction(QStringLiteral("Som kolommen")); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, QStringLiteral("Details - Som velden"));
    EXPECT_EQ(seen[0].heads, (QStringList{"Veld", "Som"}));
    // Bedrag: 40000 x 1.25 = 50000, minus 10.5, plus 4 from the short last row, is 49993.50.
    // Aantal: 40000 x 2 = 80000.00, as "12,50" is no number and adds nothing. Text and date
    // columns get no row.
    EXPECT_EQ(seen[0].cells, (QStringList{"Bedrag", "49993.50", "Aantal", "80000.00"}));
    // Without any rows a number column still gets its line, with a sum of 0.00, so the grid of
    // sums has one row.
    std::unique_ptr<QVDWindowDetails> none(openGrid(grid({{"Tekst", 1}, {"Bedrag", 2}}, {})));
    const auto zero = gridsOpenedBy([&] { none->sumCols(); });
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0].cells, (QStringList{"Bedrag", "0.00"}));
    EXPECT_EQ(zero[0].counter, QStringLiteral("1 / 1"));
}

TEST_F(GridTest, DrillDownRoutes)
{
    std::vector<QStringList> calls;
    for (const char* name :
         {tables::names::kIban, tables::names::kWeekdayRows, tables::names::kDigitAmounts, tables::names::kAmount})
        tables::add(QString::fromLatin1(name), QString(), [&calls, name](const QStringList& args) {
            calls.push_back(QStringList{QString::fromLatin1(name)} + args);
            return tables::Table{grid({{"A", 1}}, {"r"}), QStringLiteral("Van ") + args.join(u','), QString()};
        });
    // The second row has no account and no amount, for the cases where a column that can be opened
    // has nothing to look up.
    std::unique_ptr<QVDWindowDetails> list(openGrid(grid({{"BookgDt", 3}, {"PartyIBAN", 4}, {"amnt", 2}},
                                                         {"2024-01-01", "NL01", "12.5", "2024-01-02", "", ""})));
    std::unique_ptr<QVDWindowDetails> week(openGrid(grid({{"Weekdag", 1}, {"BookgDt", 5}, {"ValDt", 5}},
                                                         {"3 Woensdag", "4", "5"})));
    std::unique_ptr<QVDWindowDetails> benford(openGrid(grid({{"Getal", 5}, {"Freq. IST", 5}}, {"7", "10"})));
    struct Case {
        QVDWindowDetails* g;
        int row, col;
        QStringList call;  // empty: nothing opens
    };
    // The weekday route passes the digit that starts "3 Woensdag" and the head of the clicked
    // column, giving "3" and "ValDt". In the digit table only the first column opens something.
    const Case cases[] = {
        {list.get(), 0, 1, {"party", "NL01"}},
        {list.get(), 1, 1, {}},
        {list.get(), 0, 0, {}},  // a date column outside the weekday table
        {list.get(), 0, 2, {"amount", "12.5"}},
        {list.get(), 1, 2, {}},
        {week.get(), 0, 2, {"weekdaytx", "3", "ValDt"}},
        {week.get(), 0, 0, {}},
        {benford.get(), 0, 0, {"digit", "7"}},
        {benford.get(), 0, 1, {}},
        {list.get(), 5, 0, {}},  // below the rows
    };
    for (const Case& c : cases) {
        calls.clear();
        const auto seen = gridsOpenedBy([&] { c.g->LBdetails_DoubleClick(c.row, c.col); });
        // Both are checked: no table was asked for and no window appeared.
        if (c.call.isEmpty()) {
            EXPECT_TRUE(calls.empty()) << c.row << "," << c.col;
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], c.call);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].title, QStringLiteral("Details - Van ") + c.call.mid(1).join(u','));
    }
    // The registered functions hold a reference to the local calls, so they must be gone before
    // this test returns.
    for (const char* name :
         {tables::names::kIban, tables::names::kWeekdayRows, tables::names::kDigitAmounts, tables::names::kAmount})
        tables::remove(QString::fromLatin1(name));
}

// The mouse crosses the cells as a user's does; a click remembers the cell and a
// double-click on a counter-account drills down.
TEST_F(GridTest, MouseOverTheCellsClickAndDoubleClick)
{
    QStringList calls;
    // Only the account table is registered, and its arguments are added to one flat list; a second
    // request would make that list longer than the single value expected below.
    tables::add(QString::fromLatin1(tables::names::kIban), QString(), [&calls](const QStringList& args) {
        calls << args;
        return tables::Table{grid({{"A", 1}}, {"r"}), QStringLiteral("Van ") + args.join(u','), QString()};
    });
    std::unique_ptr<QVDWindowDetails> g(openGrid(grid({{"Naam", 1}, {"Bedrag", 2}, {"PartyIBAN", 4}},
                                                      {"a", "1.5", "NL01", "b", "-2", "NL02"})));
    g->show();
    QTableView* list = g->LBdetails();
    // Gives the middle of a cell in viewport coordinates, which is why the mouse events go to the
    // viewport and not to the table. The grid must be shown first for the cells to have their
    // place.
    const auto at = [list](int row, int column) {
        return list->visualRect(list->model()->index(row, column)).center();
    };
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            QTest::mouseMove(list->viewport(), at(r, c));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at(1, 1));
    EXPECT_EQ(g->iRowClick, 1);
    EXPECT_EQ(g->iColClick, 1);
    // A user's double-click is preceded by a single click, so both are sent. Exactly one request
    // for NL02 means that the single click opened nothing.
    const auto seen = gridsOpenedBy([&] {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at(1, 2));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at(1, 2));
    });
    EXPECT_EQ(calls, QStringList{QStringLiteral("NL02")});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, QStringLiteral("Details - Van NL02"));
    tables::remove(QString::fromLatin1(tables::names::kIban));
}

TEST_F(GridTest, InputDialogButtonsAndKeys)
{
    struct Case {
        const char* how;
        QString typed;
        QString answer;
    };
    // Outer blanks in the answer are kept. Cancelling and closing both give an empty answer,
    // whatever was typed, so a caller cannot tell them from OK on an empty field.
    const Case cases[] = {
        {"ok", QStringLiteral("  met blanks "), QStringLiteral("  met blanks ")},
        {"ok", QString(), QString()},
        {"cancel", QStringLiteral("weg"), QString()},
        {"return", QStringLiteral("enter"), QStringLiteral("enter")},
        {"keypad enter", QStringLiteral("keypad"), QStringLiteral("keypad")},
        {"close", QStringLiteral("weg"), QString()},
    };
    for (const Case& c : cases) {
        // sSHARE works both ways: it brings the question in and carries the answer out. sVALUE
        // brings the start text. Both must be set before instance() is called, which empties them.
        DECLenFUNCT::sSHARE = QStringLiteral("Vraag");
        DECLenFUNCT::sVALUE = QStringLiteral("begin");
        // A QPointer turns null when the dialog is deleted, which the end of this loop checks; a
        // plain pointer would be left dangling.
        QPointer<QVDtextInputWindow> d = QVDtextInputWindow::instance();
        EXPECT_EQ(d->LBdialoog()->text(), QStringLiteral("Vraag"));
        EXPECT_EQ(d->TFinput()->text(), QStringLiteral("begin"));
        EXPECT_EQ(DECLenFUNCT::sSHARE, QString());
        EXPECT_EQ(DECLenFUNCT::sVALUE, QString());
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Input dialoog"));
        EXPECT_EQ(d->size(), QSize(365, 150));
        // exec() does not return until the dialog closes, so the typing is queued beforehand and
        // runs inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            d->TFinput()->setText(c.typed);
            // Escape never closes the dialog.
            QTest::keyClick(d->TFinput(), Qt::Key_Escape);
            // A failed ASSERT leaves only this lambda, not the test.
            ASSERT_TRUE(d->isVisible());
            const QString how = QString::fromLatin1(c.how);
            if (how == QLatin1String("ok"))
                d->PBok()->click();
            else if (how == QLatin1String("cancel"))
                d->PBannuleren()->click();
            else if (how == QLatin1String("return"))
                QTest::keyClick(d->TFinput(), Qt::Key_Return);
            else if (how == QLatin1String("keypad enter"))
                QTest::keyClick(d->TFinput(), Qt::Key_Enter, Qt::KeypadModifier);
            else
                d->close();
            // Keeps exec() from waiting forever when a key did not confirm. Closing gives an empty
            // answer, so the comparison after exec() then fails. The pointer is tested first
            // because the dialog may already be gone.
            if (d && d->isVisible())  // a key that did not confirm: the answer shows it
                d->close();
        });
        d->exec();
        EXPECT_EQ(DECLenFUNCT::sSHARE, c.answer) << c.how;
        // Deferred deletion normally waits for an event loop to take control again, and none runs
        // here, so those events are sent by hand before the pointer is checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(d.isNull());
    }
    // A caller that sets no start text gets an empty field.
    DECLenFUNCT::sSHARE.clear();
    // sVALUE was emptied by the last dialog of the loop and is not set again, so both fields must
    // start empty.
    QPointer<QVDtextInputWindow> d = QVDtextInputWindow::instance();
    EXPECT_EQ(d->TFinput()->text(), QString());
    EXPECT_EQ(d->LBdialoog()->text(), QString());
    // The dialog was never run or closed, so the test deletes it itself.
    delete d;
}

}  // namespace
