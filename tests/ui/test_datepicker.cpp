// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "Poller.h"
#include "store/DECLenFUNCT.h"
#include "support/TestSupport.h"
#include "ui/DatePickerModule.h"
#include "ui/DatepickField.h"
#include "ui/WindowDatepick.h"

namespace dp = DatePickerModule;

namespace {

// A fresh calendar on `date`, shown without its own loop so the test can act on it.
WindowDatepick* openCalendar(const QDate& date, const char* language = "NL")
{
    // The globals are set before instance() is called, so the calendar starts from them whether it
    // reads them while being built or while being shown.
    DECLenFUNCT::sTaal = QString::fromLatin1(language);
    // DPdate carries the date both ways: the calendar opens on it, and a picked day is written
    // back to it. Escape leaves it as it was.
    dp::DPdate = date;
    dp::DPiXtop = 40;
    dp::DPiYtop = 30;
    WindowDatepick* w = WindowDatepick::instance();
    w->show();
    return w;
}

void showMonth(WindowDatepick* w, int year, int month)
{
    // Rows count from the first year in the list, so 2024 becomes 2024 - 1980 = row 44, and March
    // becomes row 2. The calendar follows its pop-ups at once, which lets the tests read iStartDay
    // and iDagenMaand straight after this call.
    w->PMjaar->setCurrentIndex(year - dp::kFirstYear);
    w->PMmaand->setCurrentIndex(month - 1);
}

// The mouse moves there first, as a user's does.
void releaseOnCanvas(WindowDatepick* w, QPoint at)
{
    QTest::mouseMove(w->CanvasDate, at);
    QTest::mousePress(w->CanvasDate, Qt::LeftButton, {}, at);
    // A release on a day closes the calendar, but the object lives on until the posted
    // DeferredDelete events are sent.
    QTest::mouseRelease(w->CanvasDate, Qt::LeftButton, {}, at);
}

// Closes a calendar left open by a failed expectation.
struct CalendarCleanup {
    ~CalendarCleanup()
    {
        // existing() gives null when no calendar is open; instance() here would create one just to
        // close it.
        if (WindowDatepick* w = WindowDatepick::existing()) {
            w->Event_KeyDown(Qt::Key_Escape);
            // No event loop runs at this point, so the deferred deletion has to be sent by hand.
            // The window is then gone before the globals are reset below.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        dp::resetGlobals();
        DECLenFUNCT::sTaal.clear();
    }
};

// The items of a pop-up menu.
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

}  // namespace

// Each round opens a new calendar in one language and compares all twelve names in order. An empty
// code and the lower-case "fr" both give the Dutch names, so the language code is matched with
// regard to case.
TEST(Calendar, MonthNamesInFourLanguagesAndOneSetOfHeads)
{
    CalendarCleanup cleanup;
    const std::pair<const char*, QStringList> cases[] = {
        {"NL",
         {"Januari", "Februari", "Maart", "April", "Mei", "Juni", "Juli", "Augustus", "September", "Oktober",
          "November", "December"}},
        {"EN",
         {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
          "December"}},
        {"DE",
         {"Januar", "Februar", QString::fromUtf8("März"), "April", "Mai", "Juni", "Juli", "August", "September",
          "Oktober", "November", "Dezember"}},
        {"FR",
         {"Janvier", QString::fromUtf8("Février"), "Mars", "Avril", "Mai", "Juin", "Juillet", QString::fromUtf8("Août"),
          "Septembre", "Octobre", "Novembre", QString::fromUtf8("Décembre")}},
        {"",
         {"Januari", "Februari", "Maart", "April", "Mei", "Juni", "Juli", "Augustus", "September", "Oktober",
          "November", "December"}},
        {"fr",
         {"Januari", "Februari", "Maart", "April", "Mei", "Juni", "Juli", "Augustus", "September", "Oktober",
          "November", "December"}},
    };
    for (const auto& [language, names] : cases) {
        WindowDatepick* w = openCalendar(QDate(2024, 3, 15), language);
        EXPECT_EQ(itemsOf(w->PMmaand), names) << language;
        EXPECT_EQ(w->PMmaand->currentIndex(), 2) << language;
        w->Event_KeyDown(Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The next round needs a new window, so the old one must really be gone and not merely
        // hidden.
        EXPECT_EQ(WindowDatepick::existing(), nullptr);
    }
    // The heads depend on no argument and stay Dutch, Monday first. That order is also the one in
    // which iStartDay counts, with Monday as 0.
    EXPECT_EQ(dp::weekdayHeads(), (QStringList{"Ma", "Di", "Wo", "Do", "Vr", "Za", "Zo"}));
}

TEST(Calendar, YearsFrom1980To2100)
{
    CalendarCleanup cleanup;
    // The row is the year less 1980, held within the list: 2024 gives 44, 1975 gives 0 instead of
    // -5, and 2150 gives 120 instead of 170.
    const std::pair<QDate, int> cases[] = {{QDate(2024, 3, 4), 44},
                                           {QDate(1980, 1, 1), 0},
                                           {QDate(2100, 12, 31), 120},
                                           {QDate(1975, 6, 1), 0},     // before the list: its first year
                                           {QDate(2150, 6, 1), 120}};  // after it: its last year
    for (const auto& [date, row] : cases) {
        WindowDatepick* w = openCalendar(date);
        // From 1980 up to and including 2100 makes 2100 - 1980 + 1 = 121 rows. The test stops here
        // if the count differs, because row 120 is read below.
        ASSERT_EQ(w->PMjaar->count(), 121);
        EXPECT_EQ(w->PMjaar->itemText(0), QStringLiteral("1980"));
        EXPECT_EQ(w->PMjaar->itemText(120), QStringLiteral("2100"));
        EXPECT_EQ(w->PMjaar->currentIndex(), row) << date.toString().toStdString();
        w->Event_KeyDown(Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(Calendar, MonthLengthsAndFirstWeekdays)
{
    CalendarCleanup cleanup;
    // `start` is the weekday of the 1st with Monday as 0, and `lastBaseline` is the y of the last
    // day. Rows are 20 apart from 35 on, so y = 35 + 20 * ((start + days - 1) / 7) in whole
    // numbers. September 2024: (6 + 30 - 1) / 7 = 5, giving 135; February 2100: (0 + 28 - 1) / 7 =
    // 3, giving 95.
    const struct {
        int year, month, days, start, lastBaseline;
    } cases[] = {
        {2000, 2, 29, 1, 115},  // divisible by 400: a leap year
        {2100, 2, 28, 0, 95},   // divisible by 100 only: not; starts on a Monday, exactly four rows
        {2024, 2, 29, 3, 115}, {2023, 2, 28, 2, 115}, {2024, 1, 31, 0, 115},  // starts on a Monday
        {2024, 9, 30, 6, 135},                                                // starts on a Sunday: six rows
        {2024, 3, 31, 4, 115},
    };
    WindowDatepick* w = openCalendar(QDate(2024, 3, 4));
    const int pitch = dp::columnPitch(w->CanvasDate->width());
    EXPECT_EQ(pitch, 35);
    for (const auto& c : cases) {
        // One window serves all the months, so this also checks that the derived values are worked
        // out again on each change of the pop-ups.
        showMonth(w, c.year, c.month);
        EXPECT_EQ(w->iDagenMaand, c.days) << c.year << "-" << c.month;
        EXPECT_EQ(w->iStartDay, c.start) << c.year << "-" << c.month;
        EXPECT_EQ(w->CURdate, QDate(c.year, c.month, 1));
        // The 1st is in the top row in every month, and only its column moves: a Sunday start
        // gives x = 15 + 35 * 6 = 225.
        EXPECT_EQ(dp::dayPosition(1, c.start, pitch), QPoint(15 + 35 * c.start, 35));
        EXPECT_EQ(dp::dayPosition(c.days, c.start, pitch).y(), c.lastBaseline) << c.year << "-" << c.month;
        EXPECT_EQ(dp::daysInMonth(c.year, c.month), c.days);
    }
    // The grid paints without trouble in every month shape.
    EXPECT_FALSE(w->CanvasDate->grab().isNull());
}

TEST(Calendar, AReleaseOnADayPicksIt)
{
    CalendarCleanup cleanup;
    WindowDatepick* w = openCalendar(QDate(2024, 3, 15));
    // A QPointer turns null when its object is destroyed, so it can be asked about the window
    // after the deletion, which the plain pointer `w` cannot.
    QPointer<WindowDatepick> guard(w);
    // "04" of March 2024 stands at x 15 on baseline 55.
    releaseOnCanvas(w, QPoint(20, 50));
    // The 1st is a Friday, so the 4th is the first Monday: column 0 of the second row. The date is
    // checked before the deletion is sent, as the pick is stored by the release itself.
    EXPECT_EQ(dp::DPdate, QDate(2024, 3, 4));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(Calendar, AReleaseOutsideTheDaysPicksNothing)
{
    CalendarCleanup cleanup;
    // March 2024 has start 4, so the first four cells of its top row are empty, and its last
    // baseline is 115. The last three points lie outside the widget and still reach it as mouse
    // events.
    const std::pair<const char*, QPoint> cases[] = {
        {"weekday heading", {20, 10}},     {"empty cell before the 1st", {20, 30}}, {"strip left of Monday", {5, 50}},
        {"below the last row", {20, 140}}, {"left of the canvas", {-30, 50}},       {"right of the canvas", {300, 50}},
        {"above the canvas", {20, -20}},
    };
    WindowDatepick* w = openCalendar(QDate(2024, 3, 15));
    QPointer<WindowDatepick> guard(w);
    for (const auto& [name, at] : cases) {
        releaseOnCanvas(w, at);
        EXPECT_EQ(dp::DPdate, QDate(2024, 3, 15)) << name;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Going on with a deleted window would crash the next round, so this check ends the test
        // where the others only report.
        ASSERT_FALSE(guard.isNull()) << name;
        EXPECT_TRUE(w->isVisible()) << name;
    }
    const QSize canvas(258, 142);
    EXPECT_EQ(dp::dayAt(5, 50, canvas, 4, 31), 0);  // would be the Sunday of the row above
    // x 15 is the left edge of the Monday column and already counts as part of it: row 1, column 0
    // holds day 1 * 7 + 0 - 4 + 1 = 4.
    EXPECT_EQ(dp::dayAt(15, 50, canvas, 4, 31), 4);
    // The 31st is in row 4, column 6, and x 257 is the last pixel of a canvas 258 wide, so the
    // Sunday column runs on to the right edge.
    EXPECT_EQ(dp::dayAt(257, 115, canvas, 4, 31), 31);
}

TEST(Calendar, EscapeAfterChangesLeavesTheDate)
{
    CalendarCleanup cleanup;
    WindowDatepick* w = openCalendar(QDate(2024, 3, 15));
    QPointer<WindowDatepick> guard(w);
    // Browsing to another month changes what is shown but not DPdate, so the later check fails if
    // a change of the pop-ups counts as a pick.
    showMonth(w, 2000, 2);
    QTest::keyClick(w, Qt::Key_A);
    EXPECT_FALSE(guard.isNull());
    // From the month pop-up, where the focus is, Escape reaches the window.
    QTest::keyClick(w->PMmaand, Qt::Key_Escape);
    EXPECT_EQ(dp::DPdate, QDate(2024, 3, 15));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(Calendar, PlacedBelowTheFieldAndAlwaysOnTheScreen)
{
    // The screen is passed in as a plain rectangle, so the expected places do not depend on the
    // display the tests run on.
    const QRect screen(0, 0, 800, 600);
    const QSize cal = dp::kCalendarSize;
    // The calendar is 298 wide and 206 high, and keeps one pixel from the field. Below the second
    // field, y = 270 + 27 + 1 = 298, and 298 + 206 still fits in 600. The third would end at 528 +
    // 206 = 734, so it goes above, at 500 - 206 - 1 = 293.
    const std::pair<QRect, QPoint> cases[] = {
        {{744, 270, 160, 27}, {800 - 298, 298}},      // right edge: moved left
        {{100, 270, 160, 27}, {100, 298}},            // room below: just under the field
        {{100, 500, 160, 27}, {100, 500 - 206 - 1}},  // bottom edge: above the field
        {{-50, -40, 160, 27}, {0, 0}},                // off the top left
        {{100, 590, 160, 27}, {100, 590 - 206 - 1}},
    };
    for (const auto& [field, place] : cases)
        EXPECT_EQ(dp::calendarPlace(field, cal, screen), place) << field.x() << "," << field.y();
    // A screen smaller than the calendar: its top left corner.
    EXPECT_EQ(dp::calendarPlace({10, 10, 160, 27}, cal, QRect(0, 0, 200, 100)), QPoint(0, 0));
}

// The field: today when empty, the calendar below it, the pick taken back.
class FieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.setFixedSize(626, 328);
        // The host is the parent and so deletes the field; the fixture only keeps a plain pointer
        // to it.
        field = new DatepickField(&host);
        field->setGeometry(444, 70, 160, 27);
        host.move(0, 40);
        host.show();
        // The tests turn field positions into screen positions, so the host has to be on the
        // screen first. If this fails, the test body is not run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    void TearDown() override { dp::resetGlobals(); }

    // Clicks the field; `act` runs on the open calendar.
    // `releaseAt` in field coordinates; the field holds the mouse from its press on.
    void clickWithCalendar(const std::function<void(WindowDatepick*)>& act, QPoint releaseAt = QPoint(10, 10))
    {
        // The watcher has to exist before the click: done() is asked directly after the release
        // with no waiting in between, so the calendar must be handled while the click is still
        // being processed.
        qmtest::WhenShown<WindowDatepick> calendar([&](WindowDatepick* w) {
            // The place is noted before `act` runs, because `act` closes the calendar.
            calendarPlace = w->pos();
            act(w);
        });
        QTest::mouseMove(field, QPoint(10, 10));
        QTest::mousePress(field, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(field, Qt::LeftButton, {}, releaseAt);
        EXPECT_TRUE(calendar.done());
    }

    QWidget host;
    DatepickField* field = nullptr;
    QPoint calendarPlace;
};

TEST_F(FieldTest, EmptyShowsTodayAtTheFirstPainting)
{
    // grab() paints the field, and it is the painting that fills an empty sDatum with today.
    EXPECT_FALSE(field->grab().isNull());
    EXPECT_EQ(field->sDatum, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // Something that is no date is replaced the same way.
    field->sDatum = QStringLiteral("2023-02-29");
    // 2023 is no leap year, so its 29 February is not a valid date. The text stays until the next
    // painting replaces it.
    field->grab();
    EXPECT_EQ(field->sDatum, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

TEST_F(FieldTest, APickComesBackAndEscapeKeepsTheDate)
{
    field->sDatum = QStringLiteral("2024-03-20");
    clickWithCalendar([](WindowDatepick* w) {
        EXPECT_EQ(w->PMmaand->currentIndex(), 2);
        releaseOnCanvas(w, QPoint(20, 50));
    });
    EXPECT_EQ(field->sDatum, QStringLiteral("2024-03-04"));
    const QPoint global = field->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(dp::DPiXtop, global.x());
    // The calendar's top is the field's top plus its height of 27 and one pixel of space, in
    // screen coordinates.
    EXPECT_EQ(dp::DPiYtop, global.y() + 27 + 1);
    EXPECT_EQ(calendarPlace, QPoint(global.x(), global.y() + 28));

    // The second calendar is moved far from the stored month before Escape, so a date taken over
    // from the pop-ups would show up below.
    clickWithCalendar([](WindowDatepick* w) {
        showMonth(w, 2100, 2);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(field->sDatum, QStringLiteral("2024-03-04"));

    // A release away from the field still counts as a click.
    clickWithCalendar([](WindowDatepick* w) { QTest::keyClick(w, Qt::Key_Escape); }, QPoint(-300, 150));
}

TEST_F(FieldTest, NearTheScreenEdgeTheCalendarStaysOnTheScreen)
{
    // The field ends at 444 + 160 = 604 and 70 + 27 = 97 within the host. The move below uses
    // these sums to leave about two pixels to the right and bottom edges, too little for a
    // calendar under the field.
    const QRect screen = field->screen()->availableGeometry();
    // The field's bottom right corner close to the screen's.
    host.move(screen.right() - 604 - 2, screen.bottom() - 97 - 2);
    // The window system may carry out the move later, and the field's screen position is needed
    // for both the click and the checks.
    QTest::qWait(20);
    field->sDatum = QStringLiteral("2024-03-20");
    clickWithCalendar([](WindowDatepick* w) { QTest::keyClick(w, Qt::Key_Escape); });
    const QRect shown(calendarPlace, dp::kCalendarSize);
    EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y();
    const QRect fieldOnScreen(field->mapToGlobal(QPoint(0, 0)), field->size());
    EXPECT_FALSE(shown.intersects(fieldOnScreen));  // above it, not over it
}

TEST_F(FieldTest, ADisabledFieldOpensNoCalendar)
{
    field->sDatum = QStringLiteral("2024-03-20");
    field->setEnabled(false);
    bool opened = false;
    // Should a calendar open after all, the poller notes it and closes it, so the test fails at
    // its check instead of being left with an open window.
    qmtest::Poller poll([&] {
        if (WindowDatepick* w = WindowDatepick::existing()) {
            opened = true;
            w->Event_KeyDown(Qt::Key_Escape);
        }
    });
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(10, 10));
    // The poller needs a running event loop to get its turn; without this wait `opened` could stay
    // false merely because nobody looked.
    QTest::qWait(30);
    EXPECT_FALSE(opened);
    EXPECT_EQ(field->sDatum, QStringLiteral("2024-03-20"));
}
