// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <QChart>
#include <QChartView>

#include "analysis/ChartFixture.h"
#include "analysis/ChartSeries.h"
#include "platform/ui/ChartView.h"
#include "store/DECLenFUNCT.h"
#include "support/TestSupport.h"
#include "ui/BANKWindowGraphic.h"
#include "ui/Hoofdscherm.h"
#include "ui/MainMenuBar.h"
#include "ui/MainWindowFixture.h"
#include "ui/Poller.h"
#include "ui/RapportBijAF.h"
#include "ui/RapportSaldoVerloop.h"
#include "ui/Taalkeuze.h"
#include "ui/TestDialogs.h"

using platform::ui::ChartView;
using qmtest::ChartRow;

namespace {

// Lets the window's series arrive from their thread.
void settle(const BANKWindowGraphic& w)
{
    // Events are handled at least once, even when the window is not busy, so updates already
    // queued are also delivered. The loop has no time limit of its own.
    do
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    while (w.busy());
}

// Two years, so that there is a choice to make. March 2023 has both a credit and a much smaller
// debit, and November 2023 has a debit of the other account.
const std::vector<ChartRow> kRows = {
    {"NL01", "1", "2022-05-02", 10.00, "CRDT"},
    {"NL01", "1", "2023-03-02", 1234.56, "CRDT"},
    {"NL01", "1", "2023-03-03", 40.00, "DBIT"},
    {"NL02", "2", "2023-11-30", 7.00, "DBIT"},
};

// Gives each test its own data folder, the Dutch texts and an open settings store. The folder is a
// member, so it exists before SetUp opens the store.
class ChartWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(texts::loadTexts(texts::languageDbPath(), QStringLiteral("NL")));
        DECLenFUNCT::sALGkey = QStringLiteral("test-key");
        ASSERT_TRUE(DECLenFUNCT::openSettingsStore().opened);
    }
    // Empties the texts but keeps the list at its full length, so that access by index stays
    // within range for tests that follow.
    void TearDown() override { DECLenFUNCT::sTeksten = QStringList(DECLenFUNCT::kTextCount, QString()); }

    // Mode "1" shows the balance over time and mode "3" the monthly credits and debits. The mode
    // and title travel through globals, which must be set before the window is constructed.
    // Returns once the window is exposed and its series have arrived, so that tests can rely on
    // both layout and data.
    static std::unique_ptr<BANKWindowGraphic> open(const char* mode, const QString& filterLine = QString())
    {
        DECLenFUNCT::sInstruct = QLatin1String(mode);
        DECLenFUNCT::sWindowName = DECLenFUNCT::sTeksten.value(QLatin1String(mode) == QLatin1String("1") ? 58 : 59);
        auto w = std::make_unique<BANKWindowGraphic>(nullptr, filterLine);
        w->show();
        qmtest::handleEventsUntil([&] { return w->windowHandle() && w->windowHandle()->isExposed(); });
        settle(*w);
        return w;
    }

    qmtest::AppDataDir dir_;
};

// Sees the mouse moves that reach a widget.
class MoveWatch : public QObject {
public:
    // Install it before the move is made, or the move can pass unseen. The position starts at (0,
    // 0), so a wait for exactly that point would end at once.
    explicit MoveWatch(QWidget* w) { w->installEventFilter(this); }
    QPoint last;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove)
            last = static_cast<QMouseEvent*>(event)->position().toPoint();
        // False passes the event on, so the chart still reacts to the move.
        return false;
    }
};

// Moves the mouse, as a user does, to a point given in the chart's own coordinates,
// and waits for the move to arrive (on a real X server it comes from the server).
void mouseTo(ChartView* view, QPointF inChart)
{
    auto* shown = view->findChild<QChartView*>();
    ASSERT_TRUE(shown);
    // Chart coordinates go through the scene to the viewport's whole pixels. The move is therefore
    // sent to the viewport and compared with the same rounded point.
    const QPoint at = shown->mapFromScene(view->chart()->mapToScene(inChart));
    MoveWatch watch(shown->viewport());
    QTest::mouseMove(shown->viewport(), at);
    qmtest::handleEventsUntil([&] { return watch.last == at; });
}

// Every control lies whole inside the window, at the design size and larger.
TEST_F(ChartWindow, ControlsStayInsideWhenResized)
{
    qmtest::writeChartData(kRows);
    for (const char* mode : {"1", "3"}) {
        auto w = open(mode);
        // The design size comes back at the end, so that shrinking is tried as well as growing.
        for (const QSize size : {QSize(754, 400), QSize(900, 500), QSize(1600, 1000), QSize(754, 400)}) {
            w->resize(size);
            QApplication::processEvents();
            const QRect inside = w->rect();
            for (QWidget* c : w->findChildren<QWidget*>()) {
                // Hidden widgets and those without an object name are not counted as controls.
                if (!c->isVisible() || c->objectName().isEmpty())
                    continue;
                // A child's own position is relative to its parent; mapTo gives it in window
                // coordinates, also for controls nested in a panel.
                const QRect at(c->mapTo(w.get(), QPoint(0, 0)), c->size());
                EXPECT_TRUE(inside.contains(at))
                    << mode << " " << c->objectName().toStdString() << " at " << size.width() << "x" << size.height();
            }
        }
        // The window is still open here, so the stored size must be up to date without waiting for
        // it to close.
        EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("WDETwidth")), QStringLiteral("754"));
        EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("WDETheight")), QStringLiteral("400"));
    }
}

TEST_F(ChartWindow, OpensAtTheStoredSizeOnTheScreen)
{
    qmtest::writeChartData(kRows);
    struct Case {
        const char* width;
        const char* height;
        QSize expected;
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Never larger than the screen (the offscreen one is small), never below the design size.
    auto fit = [&screen](QSize s) { return s.boundedTo(screen.size()).expandedTo(QSize(754, 400)); };
    // A fraction is cut, so "1024.9" counts as 1024. An unusable width, "0" or "abc", also
    // discards the valid height of 700, and the whole design size is used.
    for (const Case& c : {Case{"1000", "700", fit(QSize(1000, 700))}, Case{"1024.9", "768", fit(QSize(1024, 768))},
                          Case{"0", "700", QSize(754, 400)}, Case{"abc", "700", QSize(754, 400)},
                          Case{"30000", "20000", fit(QSize(30000, 20000))}}) {
        DECLenFUNCT::SetALGEMEEN(QStringLiteral("WDETwidth"), QLatin1String(c.width));
        DECLenFUNCT::SetALGEMEEN(QStringLiteral("WDETheight"), QLatin1String(c.height));
        DECLenFUNCT::sInstruct = QStringLiteral("3");
        // The window is not shown: its size and place must be settled by the constructor.
        BANKWindowGraphic w(nullptr, QString());
        EXPECT_EQ(w.size(), c.expected) << c.width << "x" << c.height;
        // Only the left and top edges are checked, since the design size may be larger than the
        // screen.
        EXPECT_GE(w.x(), screen.left());
        EXPECT_GE(w.y(), screen.top());
    }
}

TEST_F(ChartWindow, TitleAndPanelFollowTheMode)
{
    qmtest::writeChartData(kRows);
    auto w = open("1", QStringLiteral("Filter op : IBAN(s): NL01|"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Grafisch verloop - Filter op : IBAN(s): NL01|"));
    // A window creates just the panel of its mode and leaves the other pointer null; the PNG test
    // below tells the modes apart by this.
    EXPECT_TRUE(w->Rapport03);
    EXPECT_FALSE(w->Rapport01);
    EXPECT_EQ(w->Rapport03->LBuitleg->text(), QStringLiteral("Verloop saldo over tijd:"));
    // The new window is built before the assignment destroys the old one, so both exist for a
    // moment.
    w = open("3", QStringLiteral("Filter op : IBAN(s): NL01|"));
    // The same filter line is passed in, but the monthly window leaves it out of its title.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Grafisch bij / af per maand"));
    EXPECT_TRUE(w->Rapport01);
    EXPECT_FALSE(w->Rapport03);
    EXPECT_EQ(w->PBopslaanPNG->text(), QStringLiteral("Opslaan als PNG"));
}

TEST_F(ChartWindow, YearsSortedLastChosenAndItsTotalsDrawn)
{
    qmtest::writeChartData(kRows);
    auto w = open("3");
    RapportBijAF* panel = w->Rapport01;
    ASSERT_EQ(panel->PMjaar->count(), 2);
    EXPECT_EQ(panel->PMjaar->itemText(0), QStringLiteral("2022"));
    EXPECT_EQ(panel->PMjaar->currentText(), QStringLiteral("2023"));
    const ChartView* chart = panel->ChartView1;
    ASSERT_EQ(chart->series().size(), 2);
    EXPECT_EQ(chart->categories().size(), 12);
    EXPECT_EQ(chart->categories().at(2), QStringLiteral("maart"));
    // Series 0 holds the credits and series 1 the debits, as positive amounts, with months counted
    // from 0. March is index 2 with 1234.56 and 40.00; November is index 10 with 7.00 from the
    // second account.
    EXPECT_DOUBLE_EQ(chart->series().at(0).values.at(2), 1234.56);
    EXPECT_DOUBLE_EQ(chart->series().at(1).values.at(2), 40.00);
    EXPECT_DOUBLE_EQ(chart->series().at(1).values.at(10), 7.00);
    EXPECT_EQ(chart->series().at(0).title, QStringLiteral("Bij"));
    panel->PMjaar->setCurrentIndex(0);
    // A change of year starts a read on another thread, so the values may be checked only after it
    // has settled.
    settle(*w);
    EXPECT_DOUBLE_EQ(chart->series().at(0).values.at(4), 10.00);
    // March 2022 has no rows. A zero here, with still two series, shows that the new year replaced
    // the old values and was not added to them.
    EXPECT_DOUBLE_EQ(chart->series().at(0).values.at(2), 0);
    EXPECT_EQ(chart->series().size(), 2);
}

TEST_F(ChartWindow, DataLabelsFollowTheBoxAfterAChangeOfYear)
{
    qmtest::writeChartData(kRows);
    auto w = open("3");
    RapportBijAF* panel = w->Rapport01;
    EXPECT_TRUE(panel->ChartView1->dataLabel().isEmpty());
    panel->Chk_DataLabel->click();
    EXPECT_EQ(panel->ChartView1->dataLabel(), QStringLiteral("#.0"));
    // New series are drawn for the other year; the label mask must survive that without another
    // click.
    panel->PMjaar->setCurrentIndex(0);
    settle(*w);
    EXPECT_EQ(panel->ChartView1->dataLabel(), QStringLiteral("#.0"));
    panel->Chk_DataLabel->click();
    EXPECT_TRUE(panel->ChartView1->dataLabel().isEmpty());
}

// The hover reports a column once, and its value in the read-out.
TEST_F(ChartWindow, HoverReportsOnlyAChangeOfPoint)
{
    qmtest::writeChartData(kRows);
    auto w = open("3");
    RapportBijAF* panel = w->Rapport01;
    ChartView* chart = panel->ChartView1;
    QSignalSpy spy(chart, &ChartView::closestDataPointChanged);
    const QRectF plot = chart->chart()->plotArea();
    // Twelve months share the width equally, so March covers 2 to 3 units from the left edge. The
    // points at 2.3 and 2.6 units lie in the same column and must give one signal between them.
    const double unit = plot.width() / 12;
    const QPointF march(plot.left() + 2.3 * unit, plot.bottom() - 2);
    mouseTo(chart, march);
    ASSERT_EQ(spy.count(), 1);
    mouseTo(chart, march + QPointF(0.3 * unit, 0));
    EXPECT_EQ(spy.count(), 1);
    // The credits column of March is far taller than its debits: point high up.
    mouseTo(chart, QPointF(plot.left() + 2.5 * unit, plot.top() + 2));
    // The month is the same but the nearest column is now the credits, which counts as a change of
    // point.
    ASSERT_EQ(spy.count(), 2);
    // The amount 1234.56 is shown rounded to whole units.
    EXPECT_EQ(panel->LBwaarde->text(), QStringLiteral("1,235"));
    mouseTo(chart, QPointF(plot.right() + 10, plot.center().y()));
    ASSERT_EQ(spy.count(), 3);
    // Leaving the plot is reported with false as the first argument, while the read-out keeps its
    // last value.
    EXPECT_FALSE(spy.at(2).at(0).toBool());
    EXPECT_EQ(panel->LBwaarde->text(), QStringLiteral("1,235"));
}

TEST_F(ChartWindow, BalanceReadOutNamesTheDay)
{
    // The second list gives the opening balance of 100. The credit of 10 makes it 110, which holds
    // through the second of March, a day without rows, and the debit of 5 leaves 105 on the third.
    qmtest::writeChartData({{"NL01", "1", "2023-03-01", 10.00, "CRDT"}, {"NL01", "1", "2023-03-03", 5.00, "DBIT"}},
                           {{"NL01", "1", "2023-03-01", 100.00, "CRDT"}});
    ASSERT_TRUE(DECLenFUNCT::setMainFilter({QStringLiteral("NL01")}, QString(), QString()));
    auto w = open("1");
    RapportSaldoVerloop* panel = w->Rapport03;
    ChartView* chart = panel->ChartView1;
    ASSERT_EQ(chart->categories().size(), 5);
    const QRectF plot = chart->chart()->plotArea();
    const QLocale locale;
    struct Case {
        double x;  // 0 the plot's left edge, 1 its right one
        const char* day;
        double balance;
    };
    for (const Case c : {Case{0.99, "2023-03-03", 105}, Case{0.01, "2023-03-01", 100}, Case{0.5, "2023-03-02", 110}}) {
        mouseTo(chart, QPointF(plot.left() + c.x * plot.width(), plot.center().y()));
        // The expected amount is formatted with the default locale, so the check holds whichever
        // separators that locale uses.
        EXPECT_EQ(panel->LBwaarde->text(),
                  QStringLiteral("Saldo op ") + QLatin1String(c.day) + QStringLiteral(" is : ") +
                      platform::ui::formatMask(c.balance, QStringLiteral("-###,###,##0.00"), &locale));
    }
}

TEST_F(ChartWindow, NothingToShowIsSaid)
{
    const QString nothing = DECLenFUNCT::sTeksten.value(236);
    ASSERT_FALSE(nothing.isEmpty());
    qmtest::TestDialogs dialogs;  // no message box may wait for a click
    qmtest::DialogsScope scope(dialogs);
    for (const char* data : {"no database", "no tables", "no rows"}) {
        // Start each round without a file, so that nothing is left of the round before.
        QFile::remove(CAMTMT940::dataDatabasePath());
        // The database object is a temporary and is gone at the end of the statement, before the
        // window reads the file.
        if (data == std::string("no tables"))
            platform::Database(CAMTMT940::dataDatabasePath(), platform::Database::Mode::ReadWriteCreate)
                .exec(QStringLiteral("CREATE TABLE Other (a TEXT)"));
        if (data == std::string("no rows"))
            qmtest::writeChartData({});
        for (const char* mode : {"1", "3"}) {
            auto w = open(mode);
            const ChartView* chart = w->chartOnShow();
            EXPECT_EQ(chart->message(), nothing) << mode << " " << data;
            EXPECT_TRUE(chart->categories().isEmpty());
            EXPECT_EQ(chart->chart()->title(), nothing);
        }
    }
    // A year without rows says so; a year with rows draws its columns again.
    qmtest::writeChartData(kRows);
    auto w = open("3");
    QComboBox* years = w->Rapport01->PMjaar;
    // The list holds only years that have rows, so an empty year has to be added by hand.
    years->addItem(QStringLiteral("2019"));
    years->setCurrentIndex(years->count() - 1);
    settle(*w);
    EXPECT_EQ(w->chartOnShow()->message(), nothing);
    years->setCurrentIndex(years->findText(QStringLiteral("2023")));
    settle(*w);
    EXPECT_TRUE(w->chartOnShow()->message().isEmpty());
    EXPECT_EQ(w->chartOnShow()->series().size(), 2);
}

// A read that fails is said in the chart with the database's cause, and nothing
// waits for a click; a later read that succeeds draws again.
TEST_F(ChartWindow, AFailedReadIsSaidWithItsCause)
{
    const QString failed = DECLenFUNCT::sTeksten.value(238);
    ASSERT_FALSE(failed.isEmpty());
    const QString cause = QStringLiteral("database disk image is malformed");
    qmtest::TestDialogs dialogs;
    qmtest::DialogsScope scope(dialogs);
    const struct {
        const char* what;
        const char* mode;
        bool atOpen;  // the page is damaged before the window opens, else before another year is chosen
    } cases[] = {
        {"balance", "1", true},
        {"monthly", "3", true},
        {"monthly, another year", "3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(CAMTMT940::dataDatabasePath());
        qmtest::writeChartData(kRows);
        // Keeps the bytes of the undamaged file, so that the last case can put them back while its
        // window stays open.
        const QByteArray sound = qmtest::readFile(CAMTMT940::dataDatabasePath());
        if (c.atOpen)
            qmtest::damageRootPage("Transactions");
        auto w = open(c.mode);
        if (!c.atOpen) {
            // The first read must have succeeded, or the failure checked below could stem from the
            // opening and not from the change of year.
            ASSERT_TRUE(w->readFailure().isEmpty());
            qmtest::damageRootPage("Transactions");
            QTest::keyClick(w->Rapport01->PMjaar, Qt::Key_Up);  // the year before
            settle(*w);
        }
        const ChartView* chart = w->chartOnShow();
        EXPECT_EQ(w->readFailure(), cause);
        EXPECT_EQ(chart->message(), failed + QLatin1Char(' ') + cause);
        EXPECT_EQ(chart->chart()->title(), chart->message());
        EXPECT_TRUE(chart->series().isEmpty());
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(' ').toStdString();
        // Damage before opening is fully checked at this point; recovery is tried only in the case
        // whose window began with good data.
        if (c.atOpen)
            continue;
        qmtest::writeFile(CAMTMT940::dataDatabasePath(), sound);
        // Going back to the later year starts a new read, which must clear both the stored failure
        // and the message in the chart.
        QTest::keyClick(w->Rapport01->PMjaar, Qt::Key_Down);
        settle(*w);
        EXPECT_TRUE(w->readFailure().isEmpty());
        EXPECT_TRUE(chart->message().isEmpty());
        EXPECT_EQ(chart->series().size(), 2);
    }
}

TEST_F(ChartWindow, PngHasTheChartsSizeAndAFailedWriteIsSaid)
{
    qmtest::writeChartData(kRows);
    qmtest::TestDialogs dialogs;
    qmtest::DialogsScope scope(dialogs);
    for (const char* mode : {"1", "3"}) {
        auto w = open(mode);
        // Larger than the design width of 754, so a picture wider than 900 shows that the chart's
        // present size is used.
        w->resize(1000, 600);
        if (w->Rapport01)
            w->Rapport01->Chk_DataLabel->click();  // the picture carries the labels too
        QApplication::processEvents();
        dialogs.saveAnswer = QDir(dir_.path()).filePath(QStringLiteral("chart.png"));
        w->PBopslaanPNG_Action();
        ASSERT_FALSE(dialogs.calls.empty());
        EXPECT_EQ(dialogs.calls.back().suggested, QLatin1String(mode) == QLatin1String("1")
                                                      ? QStringLiteral("Grafiek.png")
                                                      : QStringLiteral("AfBij.png"));
        EXPECT_EQ(dialogs.calls.back().title, QStringLiteral("Opslaan als PNG afbeelding"));
        EXPECT_EQ(dialogs.calls.back().type.name, QStringLiteral("PNG/Picture"));
        EXPECT_EQ(dialogs.calls.back().type.extensions, QStringList{QStringLiteral("png")});
        const QImage picture(dialogs.saveAnswer);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), w->chartOnShow()->size());
        EXPECT_GT(picture.width(), 900);
        // A successful save also stores the folder of the chosen file, written with the platform's
        // own separators.
        EXPECT_EQ(DECLenFUNCT::sGetALGEMEEN(QStringLiteral("SaveFolder")), QDir::toNativeSeparators(dir_.path()));
        EXPECT_TRUE(dialogs.messages.isEmpty());

        // The folder "missing" does not exist, so the write fails. Text 237 opens the message, and
        // what follows it is left unchecked.
        dialogs.saveAnswer = QDir(dir_.path()).filePath(QStringLiteral("missing/chart.png"));
        w->PBopslaanPNG_Action();
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_TRUE(dialogs.messages.at(0).startsWith(DECLenFUNCT::sTeksten.value(237)));
        // The next mode again expects no message after its good save and exactly one after its
        // failed save.
        dialogs.messages.clear();
    }
}

// Each chart item opens its chart window, modal, under its own title.
TEST(ChartMenu, ItemsOpenTheirChartWindow)
{
    qmtest::StartupEnv env;
    auto w = qmtest::startWindow();
    qmtest::writeChartData(kRows, {{"NL01", "1", "2022-05-01", 100.00, "CRDT"}});
    // The data was written after the main window started, so the window is refreshed before the
    // items are tried.
    w->updateFileOpen();
    struct Case {
        const char* item;
        const char* mode;
        const char* title;
    };
    for (const Case& c :
         {Case{"MIGrapverloop", "1", "Grafisch verloop"}, Case{"MIGrapBijAf", "3", "Grafisch bij / af per maand"}}) {
        QAction* item = static_cast<MainMenuBar*>(w->menuBar())->item(QLatin1String(c.item));
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isEnabled());
        QString title, type, readOut;
        // Choosing the item does not return until the modal window closes, so the work inside it
        // is queued beforehand and runs in the modal loop. If no chart window comes up, the
        // strings stay empty and the comparisons below fail.
        QTimer::singleShot(0, [&] {
            if (auto* chart = qobject_cast<BANKWindowGraphic*>(QApplication::activeModalWidget())) {
                settle(*chart);
                title = chart->windowTitle();
                type = chart->sType;
                // The pointer crosses the chart on its way to the buttons.
                ChartView* view = chart->chartOnShow();
                const QRectF plot = view->chart()->plotArea();
                for (double x : {0.1, 0.5, 0.9})
                    mouseTo(view, QPointF(plot.left() + x * plot.width(), plot.center().y()));
                QTest::mouseMove(chart->PBok);
                // Read after the pointer has left the plot and before the click: the last value
                // must still be there, and the window may be gone afterwards.
                readOut = chart->findChild<QLabel*>(QStringLiteral("LBwaarde"))->text();
                // This click closes the window and so lets chooseMenuItem return.
                chart->PBok->click();
            }
        });
        EXPECT_TRUE(w->chooseMenuItem(QLatin1String(c.item)));
        EXPECT_EQ(type, QLatin1String(c.mode));
        EXPECT_EQ(title, QLatin1String(c.title));
        EXPECT_FALSE(readOut.isEmpty()) << c.item;
    }
}

TEST(NumberMask, Cases)
{
    struct Case {
        double value;
        const char* mask;
        const char* expected;
    };
    // "#,00" groups thousands and pads to two digits, so 5 becomes 05; "#.0" keeps one decimal and
    // does not group. The sign is decided after rounding: -0.5 stays -0.50, but -0.001 rounds to
    // 0.00 and loses its minus. No locale is passed here, and the separators are a comma and a
    // point.
    for (const Case& c : {Case{1234.56, "#,00", "1,235"}, Case{5, "#,00", "05"}, Case{1234.56, "#.0", "1234.6"},
                          Case{1234567.5, "-###,###,##0.00", "1,234,567.50"}, Case{-0.5, "-###,###,##0.00", "-0.50"},
                          Case{0, "-###,###,##0.00", "0.00"}, Case{-0.001, "-###,###,##0.00", "0.00"},
                          Case{1000000.01, "-###,###,##0.00", "1,000,000.01"}})
        EXPECT_EQ(platform::ui::formatMask(c.value, QLatin1String(c.mask)), QLatin1String(c.expected)) << c.mask;
}

}  // namespace
