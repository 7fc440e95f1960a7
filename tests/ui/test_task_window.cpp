// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "export/XlsxDump.h"
#include "platform/Database.h"
#include "support/AtYieldPoints.h"
#include "ui/GridFixture.h"
#include "ui/MainWindowFixture.h"
#include "ui/Poller.h"
#include "ui/Taalkeuze.h"
#include "ui/TestDialogs.h"
#include "ui/WindowSTATUSgeneral.h"

using namespace qmtest;

namespace {

class TaskWindowTest : public ::testing::Test {
protected:
    StartupEnv env;
    TestDialogs dialogs;
    void SetUp() override
    {
        // The window and the dialogs are reached through static state, so each test sets it here
        // and TearDown puts it back for the next one.
        platform::ui::setDialogs(&dialogs);
        // A far shorter period than the 500 restored afterwards, so the window renews its texts
        // quickly and the tests that poll it do not have to wait long.
        WindowSTATUSgeneral::setTimerPeriod(10);
        DECLenFUNCT::DBfolderALG = env.mainDb();
        DECLenFUNCT::sALGkey = QString::fromLatin1(buildconfig::kSettingsKey);
        env.writeSettings({});
    }
    void TearDown() override
    {
        // The dialogs object is a member of this fixture and dies after TearDown, so the pointer
        // to it has to be withdrawn first.
        platform::ui::setDialogs(nullptr);
        WindowSTATUSgeneral::setTimerPeriod(500);
        // The functions stored here capture locals of a test or the fixture by reference or
        // pointer, and must not outlive them.
        WindowSTATUSgeneral::query() = nullptr;
    }
    static void runTask(int task)
    {
        // The task number is set before the window is obtained and run. exec() returns when the
        // window is finished, so callers can check the results directly afterwards. The QPointer
        // allows for the window being deleted meanwhile.
        DECLenFUNCT::iTaskprogressBar = task;
        QPointer<WindowSTATUSgeneral> w = WindowSTATUSgeneral::instance();
        w->exec();
    }
};

TEST_F(TaskWindowTest, QueryResultReplacesTheSharedTable)
{
    const DatasetPtr before = grid({{"A", 1}}, {"oud"});
    DECLenFUNCT::Dshare = before;
    WindowSTATUSgeneral::query() = [](query::Progress& p) {
        p.total = 2;
        p.phase = 2;
        p.count = 2;
        return grid({{"A", 1}}, {"x", "y"});
    };
    runTask(1);
    // Compares pointers: the shared table must be another object, not the old one with new
    // content.
    ASSERT_NE(DECLenFUNCT::Dshare, before);
    EXPECT_EQ(DECLenFUNCT::Dshare->sData.toStringList(), (QStringList{"x", "y"}));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(TaskWindowTest, FailingQueryIsShownAndKeepsTheTable)
{
    const DatasetPtr before = grid({{"A", 1}}, {"oud"});
    DECLenFUNCT::Dshare = before;
    // A statement the database refuses, through the query helper the engine uses.
    WindowSTATUSgeneral::query() = [this](query::Progress& p) {
        platform::Database db(env.dataDb(), platform::Database::Mode::ReadWriteCreate);
        return query::selectInto(db, QStringLiteral("SELECT * FROM Nergens"), query::filterColumnType, &p);
    };
    runTask(1);
    // A failed query must not put an empty or partial result in place of the table.
    EXPECT_EQ(DECLenFUNCT::Dshare, before);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains(QStringLiteral("no such table: Nergens")))
        << dialogs.messages[0].toStdString();
}

TEST_F(TaskWindowTest, CancelStopsTheQueryAndWaitsForIt)
{
    const DatasetPtr before = grid({{"A", 1}}, {"oud"});
    DECLenFUNCT::Dshare = before;
    // Atomic because the query sets it on its own thread while the test reads it on the main
    // thread.
    std::atomic<bool> stopped{false};
    WindowSTATUSgeneral::query() = [&stopped](query::Progress& p) {
        p.total = 340;
        p.count = 120;
        p.phase = 2;
        try {
            // The loop has no end of its own. Only a cancel, which makes checkpoint() throw, gets
            // out of it, so runTask returning at all depends on the button.
            for (;;) {
                platform::checkpoint();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } catch (const platform::Cancelled&) {
            // Records that the cancel arrived and throws it on, so the task still ends as
            // cancelled and not with a result.
            stopped = true;
            throw;
        }
        // Never reached, but it gives the lambda its DatasetPtr return type; without a return
        // statement that would be void.
        return DatasetPtr();
    };
    QStringList shown;
    Poller poll([&] {
        // The poll can run before the window is up or while something else is modal. The cast then
        // gives null and that round is skipped.
        auto* w = qobject_cast<WindowSTATUSgeneral*>(QApplication::activeModalWidget());
        if (!w)
            return;
        shown << w->LBstatus()->text();
        if (w->LBstatus()->text() == QLatin1String("120 / 340")) {
            // 120 of 340 is 35.29 percent, shown as the whole number 35.
            EXPECT_EQ(w->ProgressBaruitv()->value(), 35);
            EXPECT_EQ(w->LBtaskDESC()->text(), QStringLiteral("Bezig met ophalen data uit database"));
            w->PushButton1()->click();
        }
    });
    runTask(1);
    // Read straight after runTask. If the window closed without waiting for the query, this could
    // still be false.
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(DECLenFUNCT::Dshare, before);
    EXPECT_TRUE(shown.contains(QStringLiteral("120 / 340")));
    // A cancel is the user's own choice and is not reported as an error.
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// Gives the cells of n rows as one flat list, row after row, with two cells each: the row number
// from 0 and a fixed date. It fits grids of exactly two columns.
QStringList rows(int n)
{
    QStringList cells;
    for (int r = 0; r < n; ++r)
        cells << QString::number(r) << QStringLiteral("2024-01-02");
    return cells;
}

TEST_F(TaskWindowTest, GridSaveWritesTheWholeTable)
{
    QTemporaryDir out;
    dialogs.saveAnswer = out.filePath(QStringLiteral("copy.xlsx"));
    std::unique_ptr<QVDWindowDetails> g(openGrid(grid({{"N", 5}, {"D", 3}}, rows(30001))));
    QStringList descs;
    // The save blocks until it is done, so the descriptions have to be collected by polling while
    // its window is up.
    Poller poll([&] {
        if (auto* w = qobject_cast<WindowSTATUSgeneral*>(QApplication::activeModalWidget()))
            descs << w->LBtaskDESC()->text();
    });
    g->PBopslaanODS_Action();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("Opslaan als XLSX/Excel"));
    EXPECT_EQ(dialogs.calls[0].prompt, QStringLiteral("Opslaan als XLSX/Excel"));
    EXPECT_EQ(dialogs.calls[0].suggested, QStringLiteral("ExportDetails.xlsx"));
    EXPECT_EQ(dialogs.calls[0].type.extensions, QStringList{QStringLiteral("xlsx")});
    EXPECT_TRUE(descs.contains(QStringLiteral("Bezig met exporteren naar ODS/Excel")));
    EXPECT_TRUE(QFile::exists(dialogs.saveAnswer));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // Every row, not only the page loaded into the list.
    if (haveOpenpyxl()) {
        const QJsonObject cells = dumpXlsx(dialogs.saveAnswer)[QStringLiteral("cells")][QStringLiteral("Mutaties")]
                                      .toObject();
        // The header takes sheet row 1, so value 0 is in row 2 and the last of the 30001 rows,
        // value 30000, is in row 30002.
        EXPECT_EQ(cells[QStringLiteral("A30002")][QStringLiteral("v")].toInt(), 30000);
        // The date has to arrive as a date cell, not as text.
        EXPECT_EQ(cells[QStringLiteral("B30002")][QStringLiteral("t")].toString(), QStringLiteral("d"));
    }
    EXPECT_EQ(env.setting(QStringLiteral("SaveFolder")), QStringList{QDir::toNativeSeparators(out.path())});
    // The next save dialog starts there.
    dialogs.saveAnswer.clear();
    // With the answer cleared nothing is saved. The dialog call is still recorded, and the folder
    // it was given is what counts here.
    g->PBopslaanODS_Action();
    EXPECT_EQ(dialogs.calls.back().folder, out.path());
}

// After its last row a workbook is still packaged (seconds for a large table):
// the window shows that as a phase of its own, with a busy bar instead of 100 %.
// The worker is held at the packaging's first yield point until the window has shown it.
TEST_F(TaskWindowTest, CopyShowsThePackagingAsAPhaseOfItsOwn)
{
    ASSERT_TRUE(texts::loadTexts(QStringLiteral(QM_BIN_DIR "/Language.db"), QStringLiteral("NL")));
    QTemporaryDir out;
    dialogs.saveAnswer = out.filePath(QStringLiteral("copy.xlsx"));
    std::unique_ptr<QVDWindowDetails> g(openGrid(grid({{"N", 5}, {"D", 3}}, rows(2000))));
    // The two flags run in opposite directions: the poll on the main thread hands the writer to
    // the worker, and shown tells the worker that the window has been sampled.
    std::atomic<ODSwrite*> writer{nullptr};
    std::atomic<bool> shown{false};
    const std::thread::id mainThread = std::this_thread::get_id();
    AtYieldPoints atWorker([&](platform::CancelToken&) {
        // The main thread must never be held here. It runs the poll that sets both flags, so the
        // worker would wait for something that could not happen.
        if (std::this_thread::get_id() == mainThread)
            return;
        // The worker can reach a yield point before the poll has seen the writer. It waits for the
        // pointer first, since packaging() cannot be asked without it.
        holdUntil([&] { return writer.load() != nullptr; });
        if (ODSwrite* w = writer.load(); w && w->packaging())
            holdUntil([&] { return shown.load(); });
    });
    QStringList phases;
    QString counter;
    // These start values are the opposite of what is expected below, so a packaging phase that was
    // never sampled fails the test.
    int barMaximum = -1;
    bool inPlaceMeanwhile = true;
    Poller poll([&] {
        auto* w = qobject_cast<WindowSTATUSgeneral*>(QApplication::activeModalWidget());
        if (!w || !w->ods)
            return;
        writer = w->ods.get();
        const QString phase = w->LBtaskDESC()->text();
        // Successive polls that see the same text add it once, which leaves the order of the
        // phases.
        if (phases.isEmpty() || phases.back() != phase)
            phases << phase;
        if (phase == QLatin1String("Bezig met inpakken van de werkmap") && !shown) {
            counter = w->LBstatus()->text();
            barMaximum = w->ProgressBaruitv()->maximum();
            // Sampled before shown is set, because that lets the worker go on. The finished file
            // could be in place a moment later.
            inPlaceMeanwhile = QFile::exists(dialogs.saveAnswer);
            shown = true;
        }
    });
    g->show();
    // Goes through the real button instead of calling the action, and comes back only after the
    // export window has closed.
    QTest::mouseClick(g->PBopslaanODS(), Qt::LeftButton);

    EXPECT_TRUE(shown.load());
    // The rows first, then the packaging.
    EXPECT_EQ(phases.mid(0, 2), (QStringList{QStringLiteral("Bezig met exporteren naar ODS/Excel"),
                                             QStringLiteral("Bezig met inpakken van de werkmap")}));
    EXPECT_EQ(counter, QStringLiteral("2000 / 2000"));
    EXPECT_EQ(barMaximum, 0);  // busy: packaging has no measure of its own
    EXPECT_FALSE(inPlaceMeanwhile);
    EXPECT_TRUE(QFile::exists(dialogs.saveAnswer));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(TaskWindowTest, FailedOrCancelledCopyLeavesTheEarlierFile)
{
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("copy.xlsx"));
    writeFile(target, "earlier");
    // Enough rows for the export to be still busy when the poll presses cancel.
    std::unique_ptr<QVDWindowDetails> g(openGrid(grid({{"N", 5}, {"D", 3}}, rows(400000))));
    dialogs.saveAnswer = target;
    std::int64_t seenRows = 0;
    Poller poll([&] {
        auto* w = qobject_cast<WindowSTATUSgeneral*>(QApplication::activeModalWidget());
        // Waits until more than 1000 rows are counted, so the cancel falls in the middle of the
        // writing and not before it.
        if (w && w->ods && w->ods->rowCount() > 1000) {
            seenRows = w->ods->rowCount();
            w->PushButton1()->click();
        }
    });
    g->PBopslaanODS_Action();
    // Stays 0 if the cancel was never pressed. The checks on the earlier file would then say
    // nothing about cancelling.
    EXPECT_GT(seenRows, 0);
    EXPECT_EQ(readFile(target), QByteArray("earlier"));
    // Hidden files are listed too, so a partly written file under a dotted name would also be
    // noticed.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("copy.xlsx")});
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // The folder "missing" is never made, so this save cannot create its file. One message in
    // total also confirms that the cancel before it gave none.
    dialogs.saveAnswer = out.filePath(QStringLiteral("missing/copy.xlsx"));
    std::unique_ptr<QVDWindowDetails> small(openGrid(grid({{"N", 5}}, {"1"})));
    small->PBopslaanODS_Action();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Fout bij het schrijven van ") + dialogs.saveAnswer))
        << dialogs.messages[0].toStdString();
}

}  // namespace
