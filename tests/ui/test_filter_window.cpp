// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "../export/FilterFixture.h"
#include "MainWindowFixture.h"
#include "Poller.h"
#include "ui/DatePickerModule.h"
#include "ui/DatepickField.h"
#include "ui/MainWindowAccess.h"
#include "ui/WindowDatepick.h"
#include "ui/WindowFilter.h"

using qmtest::StartupEnv;

namespace {

// Read once when the program starts, and used as the expected value for a date field that holds no
// valid date.
const QString kToday = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

// Module globals back to their start and no main window to centre over.
struct FilterEnv {
    FilterEnv()
    {
        DECLenFUNCT::resetGlobals();
        DatePickerModule::resetGlobals();
        // With no main window known, the filter window has nothing to centre over and no filter
        // line to update.
        mainwindow::access().widget = nullptr;
    }
    ~FilterEnv()
    {
        // A window left open by a failed check is cancelled rather than confirmed, so closing it
        // stores no filter.
        if (WindowFilter* w = WindowFilter::existing())
            w->PBannuleren_Action();
        // The window is deleted before the globals go back to their start, so nothing it does
        // while closing can alter them afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DECLenFUNCT::resetGlobals();
        DatePickerModule::resetGlobals();
        mainwindow::access().widget = nullptr;
    }
};

// The window fills its list, date box and fields from the globals when it opens, so a test sets
// those first. After OK or Annuleren the old pointer is dead, and this has to be called again for
// a new one.
WindowFilter* openFilter()
{
    WindowFilter* w = WindowFilter::instance();
    w->show();
    return w;
}

// Presses a button of the window and lets it go.
void press(QPushButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
    // OK and Annuleren only schedule the deletion. Sending it here means existing() is null
    // afterwards, and the caller must no longer use its window pointer or the button.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Rebuilds each row in the form of sFILTERoptionsIBAN, "1|" or "0|" followed by the account with
// its blanks, so that the two lists can be compared directly.
QStringList ticksShown(const WindowFilter* w)
{
    QStringList rows;
    for (int i = 0; i < w->LBiban->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = w->LBiban->topLevelItem(i);
        rows << QLatin1String(item->checkState(0) == Qt::Checked ? "1|" : "0|") + item->text(1);
    }
    return rows;
}

// Clicks the check cell (column 0) of a row the way the user does.
void clickCheckCell(WindowFilter* w, int row, int column = 0)
{
    QTreeWidgetItem* item = w->LBiban->topLevelItem(row);
    const QRect cell = w->LBiban->visualItemRect(item);
    // x comes from the header and y from the row, as the click goes to the viewport. Six pixels
    // into column 0 hits the check box; in column 1 it hits the account text, which must not
    // change the tick.
    const int x = w->LBiban->header()->sectionViewportPosition(column) + 6;
    QTest::mouseClick(w->LBiban->viewport(), Qt::LeftButton, {}, QPoint(x, cell.center().y()));
}

// The release position inside the cell of `day` on the open calendar.
QPoint dayCell(const WindowDatepick* w, int day)
{
    // The position is worked out with the calendar's own functions and its present iStartDay, so
    // the month has to be chosen before this is called.
    const int pitch = DatePickerModule::columnPitch(w->CanvasDate->width());
    // dayPosition gives the left end of the day's baseline, and the shift moves the point inside
    // the cell: (15, 55) for 4 March 2024 becomes (18, 52).
    return DatePickerModule::dayPosition(day, static_cast<int>(w->iStartDay), pitch) + QPoint(3, -3);
}

// Opens the field's calendar, moves it to the month and releases on the day.
void pickInCalendar(DatepickField* field, QDate date)
{
    // The watcher is made before the field is clicked, because done() is asked as soon as the
    // click returns.
    qmtest::WhenShown<WindowDatepick> calendar([&](WindowDatepick* w) {
        w->PMjaar->setCurrentIndex(date.year() - DatePickerModule::kFirstYear);
        w->PMmaand->setCurrentIndex(date.month() - 1);
        // Both pop-ups are set by now; a cell worked out earlier would belong to the month the
        // calendar opened on.
        const QPoint at = dayCell(w, date.day());
        QTest::mousePress(w->CanvasDate, Qt::LeftButton, {}, at);
        QTest::mouseRelease(w->CanvasDate, Qt::LeftButton, {}, at);
    });
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(calendar.done());
}

}  // namespace

TEST(FilterWindow, TicksSomeNoneAndAll)
{
    // The main filter is the account part, a "|" and the date part. The account part is empty when
    // all or none are ticked, as neither narrows anything. Unticking row 1 of A, B and C gives IN
    // ('A','C'): the blanks around the ids are dropped in the filter but kept in the stored
    // options, and a quote within an id is doubled.
    const struct {
        const char* name;
        QStringList options;
        std::vector<std::pair<int, int>> clicks;  // row, column
        const char* mainFilter;
        QStringList optionsAfter;
    } cases[] = {
        {"all ticked", {"1|A ", "1| B ", "1| C"}, {}, "|", {"1|A ", "1| B ", "1| C"}},
        {"one unticked", {"1|A ", "1| B ", "1| C"}, {{1, 0}}, "StmtIBAN IN ('A','C')|", {"1|A ", "0| B ", "1| C"}},
        {"none ticked", {"1|A ", "1| B ", "1| C"}, {{0, 0}, {1, 0}, {2, 0}}, "|", {"0|A ", "0| B ", "0| C"}},
        {"ticked twice", {"1|A ", "1| B ", "1| C"}, {{0, 0}, {0, 0}}, "|", {"1|A ", "1| B ", "1| C"}},
        {"account text clicked", {"1|A ", "1| B ", "1| C"}, {{0, 1}, {2, 1}}, "|", {"1|A ", "1| B ", "1| C"}},
        {"stored ticks", {"0|A ", "1| B ", "0| C"}, {}, "StmtIBAN IN ('B')|", {"0|A ", "1| B ", "0| C"}},
        {"one ticked back", {"0|A ", "1| B ", "0| C"}, {{2, 0}}, "StmtIBAN IN ('B','C')|", {"0|A ", "1| B ", "1| C"}},
        {"a quote in an account", {"1|O'Brien", "0|X"}, {}, "StmtIBAN IN ('O''Brien')|", {"1|O'Brien", "0|X"}},
        {"a comma in an account", {"1|A,B", "0|C"}, {}, "StmtIBAN IN ('A,B')|", {"1|A,B", "0|C"}},
        {"no accounts", {}, {}, "|", {}},
    };
    for (const auto& c : cases) {
        // Made anew in each round, so the ticks and filter of one case do not carry over into the
        // next.
        FilterEnv env;
        DECLenFUNCT::sFILTERoptionsIBAN = c.options;
        WindowFilter* w = openFilter();
        EXPECT_EQ(ticksShown(w), c.options) << c.name;  // ids shown with their blanks
        for (const auto& [row, column] : c.clicks)
            clickCheckCell(w, row, column);
        press(w->PBok);
        EXPECT_EQ(WindowFilter::existing(), nullptr) << c.name;
        EXPECT_EQ(DECLenFUNCT::sMainFilter.get(), QString::fromUtf8(c.mainFilter)) << c.name;
        EXPECT_EQ(DECLenFUNCT::sFILTERoptionsIBAN, c.optionsAfter) << c.name;
        // The date box was never ticked, so the stored choice is "false" with two empty dates,
        // whatever happened to the accounts.
        EXPECT_EQ(DECLenFUNCT::sFilteroptionDATE, QStringLiteral("false||")) << c.name;
    }
}

TEST(FilterWindow, HeadingsNeverReorder)
{
    FilterEnv env;
    // C, A, B is neither rising nor falling, so sorting in either direction would show up as a
    // changed order.
    DECLenFUNCT::sFILTERoptionsIBAN = QStringList{"1|C", "1|A", "1|B"};
    WindowFilter* w = openFilter();
    const QStringList before = ticksShown(w);
    for (int column : {0, 1}) {
        // Five pixels past the start of a section lies on the heading itself, where a click would
        // sort a list that allows it.
        const int x = w->LBiban->header()->sectionViewportPosition(column) + 5;
        QTest::mouseClick(w->LBiban->header()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    }
    EXPECT_EQ(ticksShown(w), before);
    EXPECT_EQ(w->LBiban->headerItem()->text(0), QStringLiteral("C"));
    EXPECT_EQ(w->LBiban->headerItem()->text(1), QStringLiteral("BankAccount"));
}

TEST(FilterWindow, PeriodsInOrder)
{
    // A null `datePart` marks the cases whose outcome depends on today and is worked out in the
    // loop. 2100 is no leap year, so "2100-02-29" is no date and today takes its place.
    const struct {
        const char* name;
        const char* start;
        const char* end;
        const char* datePart;
        const char* choice;
    } cases[] = {
        {"in order", "2023-01-01", "2024-12-31", "(BookgDt BETWEEN '2023-01-01' AND '2024-12-31')",
         "true|2023-01-01|2024-12-31"},
        {"reversed", "2024-12-31", "2023-01-01", "(BookgDt BETWEEN '2023-01-01' AND '2024-12-31')",
         "true|2023-01-01|2024-12-31"},
        {"one day", "2024-02-29", "2024-02-29", "(BookgDt BETWEEN '2024-02-29' AND '2024-02-29')",
         "true|2024-02-29|2024-02-29"},
        {"no period known", "", "", nullptr, nullptr},  // today to today
        {"a field holding no date", "2100-02-29", "2024-01-01", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        FilterEnv env;
        DECLenFUNCT::sFILTERoptionsIBAN = QStringList{"1|A", "1|B"};
        WindowFilter* w = openFilter();
        EXPECT_FALSE(w->DatepickFieldStart->isEnabled());
        w->CBdatum->click();
        EXPECT_TRUE(w->DatepickFieldStart->isEnabled());
        EXPECT_TRUE(w->DatepickFieldEind->isEnabled());
        // The texts are put in directly, without the calendar, which is the only way here to give
        // a field an empty text or an impossible date.
        w->DatepickFieldStart->sDatum = QString::fromLatin1(c.start);
        w->DatepickFieldEind->sDatum = QString::fromLatin1(c.end);
        press(w->PBok);
        // fromUtf8 turns a null pointer into a null string, so the cases without fixed texts can
        // pass through here and are filled in below.
        QString datePart = QString::fromUtf8(c.datePart), choice = QString::fromUtf8(c.choice);
        if (!c.datePart) {
            const QString start = kToday;  // neither field holds a date of its own
            const QString end = QString::fromLatin1(c.end).isEmpty() ? kToday : QString::fromLatin1(c.end);
            // Dates written as yyyy-MM-dd sort as text in the same order as in time, so qMin and
            // qMax on the strings find the earlier and the later day.
            const QString low = qMin(start, end), high = qMax(start, end);
            datePart = QStringLiteral("(BookgDt BETWEEN '%1' AND '%2')").arg(low, high);
            choice = QStringLiteral("true|%1|%2").arg(low, high);
        }
        // Both accounts are still ticked, so nothing stands before the "|" and the filter is the
        // date part alone.
        EXPECT_EQ(DECLenFUNCT::sMainFilter.get(), QStringLiteral("|") + datePart) << c.name;
        EXPECT_EQ(DECLenFUNCT::sFilteroptionDATE, choice) << c.name;
        // Splitting "true|2023-01-01|2024-12-31" at the bars puts the earlier date at index 1 and
        // the later at index 2; the separate globals must hold the same pair.
        EXPECT_EQ(DECLenFUNCT::sStartDATE, choice.split(QLatin1Char('|')).at(1)) << c.name;
        EXPECT_EQ(DECLenFUNCT::sEndDATE, choice.split(QLatin1Char('|')).at(2)) << c.name;

        // The next opening shows the stored period, earlier date first.
        w = openFilter();
        EXPECT_TRUE(w->CBdatum->isChecked()) << c.name;
        EXPECT_TRUE(w->DatepickFieldStart->isEnabled()) << c.name;
        EXPECT_EQ(w->DatepickFieldStart->sDatum, DECLenFUNCT::sStartDATE) << c.name;
        EXPECT_EQ(w->DatepickFieldEind->sDatum, DECLenFUNCT::sEndDATE) << c.name;
    }
}

TEST(FilterWindow, DateBoxUntickedKeepsTheBounds)
{
    FilterEnv env;
    // The choice and the two bounds are stored separately, so all three are set to look like a
    // period confirmed earlier.
    DECLenFUNCT::sFilteroptionDATE = QStringLiteral("true|2023-02-01|2023-03-01");
    DECLenFUNCT::sStartDATE = QStringLiteral("2023-02-01");
    DECLenFUNCT::sEndDATE = QStringLiteral("2023-03-01");
    WindowFilter* w = openFilter();
    ASSERT_TRUE(w->CBdatum->isChecked());
    w->CBdatum->click();
    EXPECT_FALSE(w->DatepickFieldEind->isEnabled());
    press(w->PBok);
    EXPECT_EQ(DECLenFUNCT::sMainFilter.get(), QStringLiteral("|"));
    // Unticking empties the dates in the stored choice, while sStartDATE and sEndDATE keep theirs.
    // The next window fills its fields from those two, though they stay disabled.
    EXPECT_EQ(DECLenFUNCT::sFilteroptionDATE, QStringLiteral("false||"));
    EXPECT_EQ(DECLenFUNCT::sStartDATE, QStringLiteral("2023-02-01"));

    w = openFilter();
    EXPECT_FALSE(w->CBdatum->isChecked());
    EXPECT_FALSE(w->DatepickFieldStart->isEnabled());
    EXPECT_EQ(w->DatepickFieldStart->sDatum, QStringLiteral("2023-02-01"));
    EXPECT_EQ(w->DatepickFieldEind->sDatum, QStringLiteral("2023-03-01"));
}

// Annuleren keeps nothing of what was changed, the ticks included.
TEST(FilterWindow, CancelAfterChangesKeepsEverything)
{
    StartupEnv startup;
    auto main = qmtest::startWindow();
    // Options, filter and filter line are set to agree with each other, with B left out, so a
    // change to any one of them can be seen after the cancel.
    DECLenFUNCT::sFILTERoptionsIBAN = QStringList{"1|A", "0|B", "1|C"};
    DECLenFUNCT::sMainFilter = QStringLiteral("StmtIBAN IN ('A','C')|");
    main->LBfilteractief->setText(QStringLiteral("Filter op : IBAN(s): StmtIBAN IN ('A','C')|"));
    WindowFilter* w = openFilter();
    // Ticks B, and the next click unticks C. Had these been stored, the filter would name A and B
    // instead of A and C.
    clickCheckCell(w, 1);
    clickCheckCell(w, 2);
    w->CBdatum->click();
    w->DatepickFieldStart->sDatum = QStringLiteral("2024-01-01");
    w->DatepickFieldEind->sDatum = QStringLiteral("2024-02-01");
    press(w->PBannuleren);
    EXPECT_EQ(WindowFilter::existing(), nullptr);
    EXPECT_EQ(DECLenFUNCT::sMainFilter.get(), QStringLiteral("StmtIBAN IN ('A','C')|"));
    EXPECT_EQ(DECLenFUNCT::sFILTERoptionsIBAN, (QStringList{"1|A", "0|B", "1|C"}));
    EXPECT_EQ(DECLenFUNCT::sFilteroptionDATE, QStringLiteral("false||"));
    EXPECT_EQ(main->LBfilteractief->text(), QStringLiteral("Filter op : IBAN(s): StmtIBAN IN ('A','C')|"));

    // A new window builds its list from the stored options, so this shows that the cancelled ticks
    // did not stay behind anywhere.
    w = openFilter();
    EXPECT_EQ(ticksShown(w), (QStringList{"1|A", "0|B", "1|C"}));
    EXPECT_FALSE(w->CBdatum->isChecked());
    press(w->PBannuleren);
}

// No close box: Escape, Return and a close request leave the window open.
TEST(FilterWindow, EscapeReturnAndCloseDoNothing)
{
    FilterEnv env;
    DECLenFUNCT::sFILTERoptionsIBAN = QStringList{"1|A", "1|B"};
    // OK could never produce this text, so finding it unchanged at the end proves that no key or
    // close request confirmed the window.
    DECLenFUNCT::sMainFilter = QStringLiteral("before");
    WindowFilter* w = openFilter();
    QPointer<WindowFilter> guard(w);
    // A change is left pending, so the keys are tried on a window that has something to store.
    clickCheckCell(w, 0);
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(w, static_cast<Qt::Key>(key));
        // A deletion scheduled by the key would otherwise go unnoticed until later; sending it now
        // makes the check on `guard` count for this key.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(guard.isNull());
        EXPECT_TRUE(w->isVisible());
    }
    w->close();
    // close() is a request that the window may refuse. Sending the deferred deletions shows that
    // it was neither hidden nor scheduled for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(DECLenFUNCT::sMainFilter.get(), QStringLiteral("before"));
}

TEST(FilterWindow, CentredOverTheMainWindowAndNeverOffTheTopLeft)
{
    // Main window (its frame), and whether the centred place is cut to 0 on each axis.
    const struct {
        QRect main;
        bool leftCut, topCut;
    } cases[] = {
        {{100, 50, 740, 560}, false, false},
        {{0, 0, 100, 100}, true, true},
        {{300, 0, 100, 100}, false, true},  // -263 from 300, truncated toward zero
        {{0, 200, 100, 100}, true, false},
    };
    for (const auto& c : cases) {
        FilterEnv env;
        QWidget main;
        main.setGeometry(c.main);
        main.show();
        // The main window has to be known before instance() is called, as the position is read
        // below without the filter window ever being shown.
        mainwindow::access().widget = &main;
        // The window system may add a border or shift the window, so the expected place is worked
        // out from the real frame and not from the numbers in the table.
        const QRect frame = main.frameGeometry();
        WindowFilter* w = WindowFilter::instance();
        // Dividing by 2.0 keeps the half pixel until the sum is complete, and the cast then drops
        // it toward zero.
        const int left = static_cast<int>(frame.x() + (frame.width() - 626) / 2.0);
        const int top = static_cast<int>(frame.y() + (frame.height() - 328) / 2.0);
        // Confirms that the real frame still gives the situation the case is meant for, before the
        // place itself is checked.
        EXPECT_EQ(left < 0, c.leftCut);
        EXPECT_EQ(top < 0, c.topCut);
        EXPECT_EQ(w->pos(), QPoint(c.leftCut ? 0 : left, c.topCut ? 0 : top)) << c.main.x() << "," << c.main.y();
        w->PBannuleren_Action();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(FilterWindow, TextsOfTheChosenLanguage)
{
    FilterEnv env;
    // No texts are loaded after the reset, so this first window shows its built-in Dutch ones.
    WindowFilter* w = openFilter();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Filter"));
    EXPECT_EQ(w->LBfilterIBAN->text(), QStringLiteral("Geselecteerde rekeningen:"));
    EXPECT_EQ(w->PBannuleren->text(), QStringLiteral("Annuleren"));
    press(w->PBannuleren);

    // The numbers are places in sTeksten. Text 156 is stored without a colon, and the window adds
    // it to the label.
    const std::pair<int, const char*> english[] = {{155, "Filter"},      {156, "Selected accounts"},
                                                   {157, "date filter"}, {158, "Start date"},
                                                   {159, "End date"},    {207, "Cancel"},
                                                   {208, "OK"}};
    for (const auto& [n, text] : english)
        DECLenFUNCT::sTeksten[n] = QString::fromLatin1(text);
    // The first window has been closed, so this one is built after the texts were filled in.
    w = openFilter();
    EXPECT_EQ(w->LBfilterIBAN->text(), QStringLiteral("Selected accounts:"));
    EXPECT_EQ(w->CBdatum->text(), QStringLiteral("date filter"));
    EXPECT_EQ(w->LBstartdd->text(), QStringLiteral("Start date"));
    EXPECT_EQ(w->LBeinddd->text(), QStringLiteral("End date"));
    EXPECT_EQ(w->PBannuleren->text(), QStringLiteral("Cancel"));
}

// The whole road: the filter button, ticks and dates picked in the calendar, OK,
// the filter line, and exports that hold exactly the chosen accounts and days.
TEST(FilterWindow, ThroughTheMainWindowToTheExports)
{
    StartupEnv startup;
    auto main = qmtest::startWindow();
    filtertest::makeThreeAccounts();
    // Reads the accounts of the database into the filter options; the filter window would have no
    // rows to show without it.
    main->updateFileOpen();
    ASSERT_EQ(DECLenFUNCT::sFILTERoptionsIBAN.size(), 3);
    EXPECT_EQ(main->LBfilteractief->text(), QString());

    // All work on the filter window is done from this callback, which has to be in place before
    // the button is clicked: done() is asked right after the click.
    qmtest::WhenShown<WindowFilter> filter([&](WindowFilter* w) {
        EXPECT_EQ(ticksShown(w), (QStringList{"1|" + filtertest::kAccountA + " ", "1| " + filtertest::kAccountB + " ",
                                              "1| " + filtertest::kAccountC}));
        // Period bounds of the import until a period is chosen.
        EXPECT_EQ(w->DatepickFieldStart->sDatum, QStringLiteral("2023-01-15"));
        // Row 1 is account B. Unticking it leaves A and C for the filter and for both exports.
        clickCheckCell(w, 1);
        QTest::mouseClick(w->CBdatum, Qt::LeftButton, {}, QPoint(5, 10));
        // A reversed period: the window puts it in order.
        pickInCalendar(w->DatepickFieldStart, QDate(2024, 2, 29));
        pickInCalendar(w->DatepickFieldEind, QDate(2023, 7, 1));
        // Clicked directly and not through press(), which would send the deletion of the window
        // while this callback is still running.
        QTest::mouseClick(w->PBok, Qt::LeftButton);
    });
    QTest::mouseClick(main->BevelBfilter, Qt::LeftButton);
    ASSERT_TRUE(filter.done());
    EXPECT_EQ(WindowFilter::existing(), nullptr);

    const QString accounts = "StmtIBAN IN ('" + filtertest::kAccountA + "','" + filtertest::kAccountC + "')";
    EXPECT_EQ(DECLenFUNCT::sMainFilter.get(), accounts + "|(BookgDt BETWEEN '2023-07-01' AND '2024-02-29')");
    EXPECT_EQ(main->LBfilteractief->text(),
              "Filter op : IBAN(s): " + accounts + "| DatumFilter : 2023-07-01' tussen '2024-02-29'");
    // The same choice in another form: the account ids alone, without quotes and joined by a bar.
    EXPECT_EQ(DECLenFUNCT::sGetFilter(2), filtertest::kAccountA + "|" + filtertest::kAccountC);

    const filtertest::Rows expected = filtertest::expectedRows({filtertest::kAccountA, filtertest::kAccountC},
                                                               QStringLiteral("2023-07-01"),
                                                               QStringLiteral("2024-02-29"));
    // Guards the comparisons below: if the expected list were empty, an export without any rows
    // would pass as correct.
    ASSERT_EQ(expected.size(), 8u);
    const QString camt = QDir(startup.appData()).filePath(QStringLiteral("out.XML"));
    // fBankFiles names the file that is written, so it is set again before each export. Both go
    // into the data folder of this test's own environment.
    CAMTMT940::fBankFiles = QStringList{camt};
    CAMTMT940class().WriteCAMT053(1);
    // The file is read back into rows, so the two formats can be held against the same expected
    // list.
    EXPECT_EQ(filtertest::camtRows(camt), expected);
    const QString xlsx = QDir(startup.appData()).filePath(QStringLiteral("out.XLSX"));
    CAMTMT940::fBankFiles = QStringList{xlsx};
    CAMTMT940class().WriteExcel();
    EXPECT_EQ(filtertest::xlsxRows(xlsx), expected);
    // The exports report trouble through sERROR, so it has to be empty as well as the rows being
    // right.
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
}

// A new database without the filtered accounts: the filter stays, and its line says
// which accounts the open database does not hold.
TEST(FilterWindow, TheFilterLineNamesAccountsTheNewDatabaseLacks)
{
    StartupEnv startup;
    auto main = qmtest::startWindow();
    filtertest::makeThreeAccounts();
    main->updateFileOpen();
    DECLenFUNCT::sMainFilter = "StmtIBAN IN ('" + filtertest::kAccountA + "','" + filtertest::kAccountC + "')|";
    // Kept as the line without a note; each case below must give exactly this text followed by its
    // own note.
    const QString line = DECLenFUNCT::sFilterLabel();
    WindowFilter::showFilterLine(main->LBfilteractief);
    EXPECT_EQ(main->LBfilteractief->text(), line);

    // The filter names A and C. A database with only B lacks both, one with B and C lacks A, and
    // one with C and A lacks none, whatever their order, so no note is added.
    const struct {
        QString accounts;  // the IBAN fact of the new database
        QString note;
    } cases[] = {
        {filtertest::kAccountB,
         " - niet in de geopende database: " + filtertest::kAccountA + ", " + filtertest::kAccountC},
        {filtertest::kAccountB + " | " + filtertest::kAccountC,
         " - niet in de geopende database: " + filtertest::kAccountA},
        {filtertest::kAccountC + " | " + filtertest::kAccountA, ""},
    };
    for (const auto& c : cases) {
        // Changing this one fact stands for opening another database; updateFileOpen then compares
        // its accounts with those in the filter.
        CAMTMT940::SetBANKalgemeen(QStringLiteral("IBAN"), c.accounts);
        main->updateFileOpen();
        // The note is added to the plain line and not to the previous text, so notes from earlier
        // rounds do not pile up.
        EXPECT_EQ(main->LBfilteractief->text(), line + c.note) << c.accounts;
        EXPECT_EQ(DECLenFUNCT::sMainFilter.get(),
                  "StmtIBAN IN ('" + filtertest::kAccountA + "','" + filtertest::kAccountC + "')|");
    }

    // A filter of dates only names no account: its line is left as it is.
    DECLenFUNCT::sMainFilter = QStringLiteral("|(BookgDt BETWEEN '2023-01-01' AND '2023-12-31')");
    main->LBfilteractief->setText(QStringLiteral("as it was"));
    main->updateFileOpen();
    EXPECT_EQ(main->LBfilteractief->text(), QStringLiteral("as it was"));
}

// With no statement data: an empty list, and OK leaves no filter and an empty line.
TEST(FilterWindow, NoStatementData)
{
    StartupEnv startup;
    auto main = qmtest::startWindow();
    // An old text is put in first, so an empty line at the end shows that OK cleared it.
    main->LBfilteractief->setText(QStringLiteral("old"));
    WindowFilter* w = openFilter();
    EXPECT_EQ(w->LBiban->topLevelItemCount(), 0);
    press(w->PBok);
    // With no rows nothing is ticked, which gives the same result as no restriction: both parts
    // empty around the bar.
    EXPECT_EQ(DECLenFUNCT::sMainFilter.get(), QStringLiteral("|"));
    EXPECT_EQ(DECLenFUNCT::sFilteroptionDATE, QStringLiteral("false||"));
    EXPECT_EQ(main->LBfilteractief->text(), QString());
}
