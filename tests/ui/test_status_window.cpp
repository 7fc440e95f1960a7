// SPDX-License-Identifier: GPL-3.0-or-later
// The road of an import and an export through the open and save dialogs, the
// status window and the error window, with the dialogs answered by the test.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "driver/TestBank.h"
#include "platform/AppPaths.h"
#include "platform/ui/Dialogs.h"
#include "store/CAMTMT940.h"
#include "support/TestSupport.h"
#include "ui/BankDialogs.h"
#include "ui/MainWindowAccess.h"
#include "ui/Poller.h"
#include "ui/StatusBANK.h"
#include "ui/Taalkeuze.h"
#include "ui/TestDialogs.h"
#include "ui/WindowError.h"

using namespace qmtest;

namespace {

// The windows and CAMTMT940 work with global state, so this fixture sets up the dialogs, the
// timing and the main window before each test and puts them back after it. OpenBank and SaveBank
// block in a modal window; the tests therefore look and click from a Poller, which runs on the
// event loop of that window.
class StatusWindowTest : public ::testing::Test {
protected:
    AppDataDir dir;
    TestBankHooks hooks;
    TestDialogs dialogs;
    QWidget mainWindow;

    void SetUp() override
    {
        platform::ui::setDialogs(&dialogs);
        // The window refreshes every 20 ms instead of every 1500, so short phases are seen and the
        // tests stay quick. The empty wait below takes away the pause before closing.
        StatusBANK::setTimerPeriod(20);
        StatusBANK::setWait([](std::int64_t) {});
        mainWindow.setGeometry(100, 50, 741, 516);
        mainwindow::access().widget = &mainWindow;
        mainwindow::access().selectedExportCode = [] { return QStringLiteral("20"); };
    }
    void TearDown() override
    {
        // The dialogs pointer refers to a member of this fixture and has to be withdrawn before
        // that member is destroyed. The same goes for the main window pointer in access().
        platform::ui::setDialogs(nullptr);
        StatusBANK::setTimerPeriod(1500);
        StatusBANK::setWait(nullptr);
        mainwindow::access() = {};
    }
    // The body is a small script for the test bank. The first line picks the reader: 10 is stored
    // as CAMT and 20 as MT940. Lines with semicolons are transactions, and words such as SLOW,
    // LINGER, ERROR and THROW steer how the reader behaves.
    QString bank(const QString& name, const QByteArray& body) const
    {
        writeFile(dir.file(QStringLiteral("in/") + name), body);
        return dir.file(QStringLiteral("in/") + name);
    }
    // Returns the bytes of the database as it stands before the run. Tests compare the file with
    // them afterwards, so even a change that leaves the facts alike would be noticed.
    QByteArray makePreviousDatabase() const
    {
        CAMTMT940class c;
        c.fDatabase = CAMTMT940::dataDatabasePath();
        c.CreateDatabase();
        CAMTMT940::SetBANKalgemeen(QStringLiteral("FILE000"), QStringLiteral("oud.sta|MT940|7"));
        return readFile(CAMTMT940::dataDatabasePath());
    }
};

// Gives null when no modal window is open or when it is one of another class, so the result also
// serves as the question whether the status window is in front.
StatusBANK* statusWindow() { return qobject_cast<StatusBANK*>(QApplication::activeModalWidget()); }

// The Dutch caption of the phase after reading. Tests that wait for it load the Dutch texts first,
// since in another language the comparison would not match.
const QString kLastStretch = QStringLiteral("Indexen aanmaken en database controleren");

WindowError* errorWindow() { return qobject_cast<WindowError*>(QApplication::activeModalWidget()); }

TEST_F(StatusWindowTest, OpenImportsTwoFilesAndClosesItselfAfterKlaar)
{
    // The files are offered as b.xml and then a.sta, but they have to be read and stored in order
    // of name, so a.sta becomes FILE000. SLOW stretches the reading so that the poller gets to see
    // the phases.
    const QString a = bank(QStringLiteral("b.xml"), "TESTBANK 10\nSLOW 150\nNL02;7;CRDT;2024-02-01\n");
    const QString b = bank(QStringLiteral("a.sta"), "TESTBANK 20\nSLOW 150\nNL01;5;DBIT;2024-01-01\n");
    dialogs.openAnswer = {a, b};

    // The poller meets the same text many times. Sets keep each one once, while lastPhase is
    // overwritten at every tick and ends as the last text shown.
    std::set<QString> phases, fileCounters;
    QString lastPhase;
    bool errorShown = false;
    Poller watch([&] {
        if (errorWindow())
            errorShown = true;
        if (StatusBANK* w = statusWindow()) {
            phases.insert(w->LBstatinfo()->text());
            fileCounters.insert(w->LBfileStatus()->text());
            lastPhase = w->LBstatinfo()->text();
            EXPECT_GE(w->PB()->value(), 0);
            EXPECT_LE(w->PB()->value(), 100);
        }
    });
    DECLenFUNCT::OpenBank();

    // An assertion that stops the test, because the lines below index the first call.
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, "Selecteer een of meerdere bankbestanden");
    EXPECT_EQ(dialogs.calls[0].folder, platform::documentsFolder());
    EXPECT_EQ(dialogs.calls[0].type.name, "bankbestanden");
    EXPECT_TRUE(phases.count("Analyseren en omzetten regels"));
    EXPECT_TRUE(phases.count("Lezen van bankmutaties"));
    EXPECT_EQ(lastPhase, "Klaar");
    EXPECT_TRUE(fileCounters.count("1 / 2"));
    EXPECT_TRUE(fileCounters.count("2 / 2"));
    EXPECT_FALSE(errorShown);
    EXPECT_EQ(StatusBANK::lastRun().outcome, driver::Outcome::Done);
    EXPECT_EQ(filesRead(), (QStringList{"a.sta", "b.xml"}));
    const auto f = facts(CAMTMT940::dataDatabasePath());
    EXPECT_EQ(f.value("FILE000"), "a.sta|MT940|1");
    EXPECT_EQ(f.value("FILE001"), "b.xml|CAMT|1");
    // The accounts of both files are joined in the order of reading: NL01 from a.sta first, then
    // NL02 from b.xml.
    EXPECT_EQ(f.value("IBAN"), "NL01 | NL02");
    EXPECT_EQ(f.value("transactions"), "2");
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), "");
}

TEST_F(StatusWindowTest, CancelledOpenDialogOpensNoWindow)
{
    // Set to a value that an import would replace. Finding it unchanged shows that a cancelled
    // open dialog returns before the action is chosen.
    CAMTMT940::sBANKactie = QStringLiteral("WRITE");
    bool windowSeen = false;
    Poller watch([&] { windowSeen = windowSeen || statusWindow(); });
    DECLenFUNCT::OpenBank();
    EXPECT_FALSE(windowSeen);
    EXPECT_TRUE(CAMTMT940::fBankFiles.isEmpty());
    EXPECT_EQ(CAMTMT940::sBANKactie.get(), "WRITE");
}

TEST_F(StatusWindowTest, UnrecognisedFirstFileShowsTheMessageAndKeepsTheDatabase)
{
    const QByteArray before = makePreviousDatabase();
    // The second file is a good one. It must stay unread as well, because an unrecognised first
    // file ends the whole run.
    dialogs.openAnswer = {bank(QStringLiteral("a.txt"), "boodschappenlijst\n"),
                          bank(QStringLiteral("b.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n")};
    DECLenFUNCT::OpenBank();
    EXPECT_EQ(dialogs.messages, QStringList{"Bestand werd niet herkend als een bankbestand!"});
    EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
    EXPECT_TRUE(filesRead().isEmpty());
}

TEST_F(StatusWindowTest, CancelDuringALargeImportReturnsAndKeepsTheDatabase)
{
    const QByteArray before = makePreviousDatabase();
    // The transaction stands before SLOW, so the counter reaches 1 and the reader is then held up
    // for long. The cancel thus falls in the middle of a file with one transaction already
    // counted.
    dialogs.openAnswer = {bank(QStringLiteral("groot.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\nSLOW 600000\n")};
    bool errorShown = false;
    Poller watch([&] {
        errorShown = errorShown || errorWindow();
        StatusBANK* w = statusWindow();
        if (w && CAMTMT940::iBANKcurrent.load() >= 1)
            w->PBannuleren()->click();
    });
    DECLenFUNCT::OpenBank();
    EXPECT_EQ(StatusBANK::lastRun().outcome, driver::Outcome::Cancelled);
    EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
    // The pattern also matches names that merely begin with data.sqlite, so a half-built database
    // or a journal left beside the real one would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList({"data.sqlite*"}, QDir::Files), QStringList{"data.sqlite"});
    EXPECT_FALSE(errorShown);
    // A cancel during reading closes without a message, unlike one in the last stretch, which is
    // confirmed to the user.
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// The stretch after the readers (indexes, facts, checks) has its own text and
// bar, held here until the window has shown it; "Klaar" comes only once the new
// data.sqlite is in place.
TEST_F(StatusWindowTest, KlaarComesOnlyOnceTheNewDatabaseIsInPlace)
{
    ASSERT_TRUE(texts::loadTexts(QStringLiteral(QM_BIN_DIR "/Language.db"), QStringLiteral("NL")));
    const QByteArray before = makePreviousDatabase();
    dialogs.openAnswer = {
        bank(QStringLiteral("a.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\nNL02;2;DBIT;2024-01-02\n")};
    // Atomic because the timer slot sets it on the window's thread while the worker waits for it
    // in the hook.
    std::atomic<bool> stretchShown{false};
    driver::defaultHooks().totalsRead = [&] { holdUntil([&] { return stretchShown.load(); }); };
    struct Shown {
        QString phase, counter;
        int bar;
        bool replaced;
    };
    std::vector<Shown> ticks;
    StatusBANK* w = StatusBANK::instance();
    // After each tick of the window's own timer, so that every display it makes is seen.
    QObject::connect(w->QVDtimer(), &QTimer::timeout, w, [&, w] {
        // One record for each timer tick. The file counts as replaced as soon as its bytes differ
        // from those of the previous database.
        ticks.push_back({w->LBstatinfo()->text(), w->LBvantot()->text(), w->PB()->value(),
                         readFile(CAMTMT940::dataDatabasePath()) != before});
        if (ticks.back().phase == kLastStretch)
            stretchShown = true;
    });
    DECLenFUNCT::OpenBank();

    EXPECT_EQ(StatusBANK::lastRun().outcome, driver::Outcome::Done);
    EXPECT_TRUE(stretchShown.load());
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.back().phase, "Klaar");
    bool firstOfStretch = true;
    // Only two phases are judged: "Klaar" and the last stretch. Ticks from earlier phases pass
    // through without a check.
    for (const Shown& t : ticks) {
        SCOPED_TRACE((t.phase + QStringLiteral(" ") + t.counter).toStdString());
        if (t.phase == QLatin1String("Klaar")) {
            EXPECT_TRUE(t.replaced);
            // This counter is about transactions, not files: the single file holds two of them.
            EXPECT_EQ(t.counter, "2 / 2");
            EXPECT_EQ(t.bar, 100);
        } else if (t.phase == kLastStretch) {
            // The worker is held until this first one; later ones may come after the rename.
            if (firstOfStretch) {
                EXPECT_FALSE(t.replaced);
            }
            firstOfStretch = false;
            // A full bar is reserved for "Klaar". During the stretch the bar has to stay below
            // 100, or the window would look finished before the new file is in place.
            EXPECT_LT(t.bar, 100);
        }
    }
    EXPECT_EQ(facts(CAMTMT940::dataDatabasePath()).value("transactions"), "2");
}

// A cancel while the new database is indexed and checked is a cancel like any
// other, and the window says so: every file had been read.
TEST_F(StatusWindowTest, CancelInTheLastStretchKeepsTheDatabaseAndSaysSo)
{
    ASSERT_TRUE(texts::loadTexts(QStringLiteral(QM_BIN_DIR "/Language.db"), QStringLiteral("NL")));
    const QByteArray before = makePreviousDatabase();
    dialogs.openAnswer = {bank(QStringLiteral("a.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n")};
    // The hook reads this pointer while the worker runs. It is filled before OpenBank starts, and
    // the hook checks it for null before asking about the cancel.
    std::atomic<driver::Worker*> worker{nullptr};
    // The stretch goes on only once the user has pressed "Annuleren".
    driver::defaultHooks().totalsRead = [&] {
        holdUntil([&] { return worker.load() && worker.load()->cancelRequested(); });
    };
    worker = &StatusBANK::instance()->ThreadQVD();
    bool pressed = false;
    bool errorShown = false;
    Poller watch([&] {
        errorShown = errorShown || errorWindow();
        StatusBANK* w = statusWindow();
        // The worker is held until the cancel arrives, so the phase stays visible long enough to
        // be met here. The flag limits the test to one click, as the window goes on ticking
        // afterwards.
        if (!pressed && w && w->LBstatinfo()->text() == kLastStretch) {
            pressed = true;
            QTest::mouseClick(w->PBannuleren(), Qt::LeftButton);
        }
    });
    DECLenFUNCT::OpenBank();

    EXPECT_TRUE(pressed);
    EXPECT_EQ(StatusBANK::lastRun().outcome, driver::Outcome::Cancelled);
    EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
    EXPECT_EQ(QDir(dir.path()).entryList({"data.sqlite*"}, QDir::Files), QStringList{"data.sqlite"});
    EXPECT_FALSE(errorShown);
    // Exactly one message is expected. Without it the user might think the import had succeeded,
    // since all files had been read by then.
    EXPECT_EQ(dialogs.messages, QStringList{"De import is geannuleerd; de database is niet gewijzigd."});
}

TEST_F(StatusWindowTest, WindowGoesOnWhileACancelledWorkerWindsDown)
{
    const QByteArray before = makePreviousDatabase();
    // LINGER keeps the reader busy after the cancel until lingerGate is opened. The transaction
    // before it lets the first poller know that reading has begun.
    dialogs.openAnswer = {bank(QStringLiteral("a.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\nLINGER\n")};
    bool pressed = false;
    bool timerFiredMeanwhile = false;
    Poller press([&] {
        StatusBANK* w = statusWindow();
        if (!pressed && w && CAMTMT940::iBANKcurrent.load() >= 1) {
            pressed = true;
            w->PBannuleren()->click();
        }
    });
    // Another timer: it only fires during the wait if the wait runs the event loop.
    Poller release([&] {
        if (pressed && statusWindow() && !TestBankConverter::lingerGate()) {
            // Nothing else in this test opens the gate. If waiting for the worker stopped the
            // event loop, this timer would not fire and the flag would stay false.
            timerFiredMeanwhile = true;
            TestBankConverter::lingerGate() = true;
        }
    });
    DECLenFUNCT::OpenBank();
    EXPECT_TRUE(timerFiredMeanwhile);
    EXPECT_EQ(StatusBANK::lastRun().outcome, driver::Outcome::Cancelled);
    EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
    EXPECT_EQ(QDir(dir.path()).entryList({"data.sqlite*"}, QDir::Files), QStringList{"data.sqlite"});
}

TEST_F(StatusWindowTest, ThePauseBeforeClosingKeepsTheWindowGoing)
{
    StatusBANK::setWait(nullptr);  // the real pause of a second
    dialogs.openAnswer = {bank(QStringLiteral("a.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n")};
    int ticksDuringPause = 0;
    Poller watch([&] {
        // "Klaar" together with an empty status marks the time between the end of the job and the
        // closing of the window. A tick counted here proves that timers still run during that
        // pause.
        StatusBANK* w = statusWindow();
        if (w && w->isVisible() && w->LBstatinfo()->text() == QLatin1String("Klaar") &&
            CAMTMT940::sBANKstatus.get().isEmpty())
            ++ticksDuringPause;
    });
    DECLenFUNCT::OpenBank();
    EXPECT_EQ(StatusBANK::lastRun().outcome, driver::Outcome::Done);
    EXPECT_GT(ticksDuringPause, 0);
}

TEST_F(StatusWindowTest, EscapeAndCloseAreIgnoredAndReturnCancels)
{
    // There are no transactions to count here, so the poller goes by the status "TRAN" to know
    // that reading is under way.
    dialogs.openAnswer = {bank(QStringLiteral("groot.sta"), "TESTBANK 20\nSLOW 600000\n")};
    int step = 0;
    bool stayedOpen = false;
    Poller watch([&] {
        StatusBANK* w = statusWindow();
        if (!w || CAMTMT940::sBANKstatus.get() != QLatin1String("TRAN"))
            return;
        // The keys are spread over ticks. The first tick sends Escape and a close request, and the
        // next one looks whether the window is still there, after the event loop has had its turn.
        if (step == 0) {
            QTest::keyClick(w, Qt::Key_Escape);
            w->close();
            step = 1;
        } else if (step == 1) {
            stayedOpen = w->isVisible();
            // Moved on before the key is sent, so a tick that comes while Return is being handled
            // does not press it a second time.
            step = 2;
            QTest::keyClick(w, Qt::Key_Return);
        }
    });
    DECLenFUNCT::OpenBank();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(StatusBANK::lastRun().outcome, driver::Outcome::Cancelled);
}

TEST_F(StatusWindowTest, ErrorReportIsShownOnceAndCopiedToTheClipboard)
{
    dialogs.openAnswer = {
        bank(QStringLiteral("a.sta"), "TESTBANK 20\nERROR <b>onleesbaar</b>\nNL01;1;CRDT;2024-01-01\n")};
    std::set<WindowError*> shown;
    QString text, clipboard;
    Poller watch([&] {
        WindowError* w = errorWindow();
        if (!w || shown.count(w))
            return;
        // The window is noted before its buttons are clicked, so a later tick that still finds it
        // in front does not handle it again.
        shown.insert(w);
        text = w->TFerror()->toPlainText();
        w->PBklembord()->click();
        clipboard = QGuiApplication::clipboard()->text();
        w->PBok()->click();
    });
    DECLenFUNCT::OpenBank();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(text, "a.sta regel 2: <b>onleesbaar</b>\n");
    EXPECT_EQ(clipboard, text);
    // Showing the report also empties it. Otherwise the clean run below would present the old
    // errors once more.
    EXPECT_TRUE(CAMTMT940::sERROR.isEmpty());

    // The next run without errors opens no error window.
    dialogs.openAnswer = {bank(QStringLiteral("b.sta"), "TESTBANK 20\nNL01;1;CRDT;2024-01-01\n")};
    DECLenFUNCT::OpenBank();
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(StatusWindowTest, UnrecognisedLaterFileShowsTheMessageAndKeepsTheEarlierReport)
{
    // The first file is good apart from one error line, the second is no bank file. The run then
    // keeps what was read from the first: its transaction is stored and FileCount is 1.
    dialogs.openAnswer = {bank(QStringLiteral("a.sta"), "TESTBANK 20\nERROR vreemd\nNL01;1;CRDT;2024-01-01\n"),
                          bank(QStringLiteral("b.txt"), "geen bank\n")};
    bool errorShown = false;
    QString fileCounter;
    // What the window shows during the two seconds before it closes.
    StatusBANK::setWait([&](std::int64_t) { fileCounter = StatusBANK::instance()->LBfileStatus()->text(); });
    Poller watch([&] {
        if (WindowError* e = errorWindow()) {
            errorShown = true;
            e->PBok()->click();
        }
    });
    DECLenFUNCT::OpenBank();
    EXPECT_EQ(dialogs.messages, QStringList{"Bestand werd niet herkend als een bankbestand!"});
    EXPECT_FALSE(errorShown);
    // The error window is skipped in favour of the message, but the report of the first file stays
    // in sERROR, where it can still be read.
    EXPECT_EQ(CAMTMT940::sERROR.get(), "a.sta regel 2: vreemd\n");
    EXPECT_EQ(fileCounter, "2 / 2");
    const auto f = facts(CAMTMT940::dataDatabasePath());
    EXPECT_EQ(f.value("FILE000"), "a.sta|MT940|1");
    EXPECT_EQ(f.value("FileCount"), "1");
}

TEST_F(StatusWindowTest, ErrorWindowCentresOverTheMainWindowEvenOffScreen)
{
    // With the error window at 472 by 298, the first rectangle gives 100 + 269 / 2 = 234 and 50 +
    // 218 / 2 = 159. The second is smaller than the window: 10 - 172 / 2 = -76 and 10 - 97 / 2 =
    // -38, where 97 / 2 is cut to 48.
    for (const QRect& main : {QRect(100, 50, 741, 516), QRect(10, 10, 300, 201)}) {
        mainWindow.setGeometry(main);
        const QRect g = mainwindow::geometry();
        // Halves cut toward zero, also below zero.
        const QPoint expected(g.x() + (g.width() - 472) / 2, g.y() + (g.height() - 298) / 2);
        CAMTMT940::sERROR = QStringLiteral("regel 1: fout");
        QPoint seen;
        Poller watch([&] {
            if (WindowError* e = errorWindow()) {
                // The position is read before OK closes the window, while it is still on screen.
                seen = e->pos();
                e->PBok()->click();
            }
        });
        WindowError::instance()->exec();
        if (expected.x() >= 0) {
            EXPECT_EQ(seen, expected);
        } else {
            // Left partly off screen, as far as the window system allows.
            EXPECT_LT(seen.x(), 0);
            EXPECT_LT(seen.y(), 0);
        }
    }
}

// No button is the cancel button: Escape leaves the report open, OK closes it.
TEST_F(StatusWindowTest, EscapeDoesNotCloseTheErrorReport)
{
    CAMTMT940::sERROR = QStringLiteral("regel 1: fout");
    // Counts the ticks on which the report was in front, not the keys. The first tick sends Escape
    // twice, to the window and to the text field, because the field can take the key before the
    // window does.
    int escapes = 0;
    bool openAfterEscape = false;
    Poller watch([&] {
        WindowError* e = errorWindow();
        if (!e)
            return;
        if (escapes++ == 0) {
            QTest::keyClick(e, Qt::Key_Escape);
            QTest::keyClick(e->TFerror(), Qt::Key_Escape);
            return;
        }
        // Reached on the second tick. Had Escape closed the report, there would be no such tick
        // and the flag would stay false.
        openAfterEscape = e->isVisible();
        e->PBok()->click();
    });
    WindowError::instance()->exec();
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(escapes, 2);
}

TEST_F(StatusWindowTest, ReaderFailureClosesTheWindowAndShowsTheReport)
{
    const QByteArray before = makePreviousDatabase();
    // The exception is raised inside the reader, on the worker's side. It must end as text in the
    // error window, with the status window closed and the old database untouched.
    dialogs.openAnswer = {bank(QStringLiteral("a.sta"), "TESTBANK 30\nTHROW\n")};
    QString text;
    Poller watch([&] {
        if (WindowError* w = errorWindow()) {
            text = w->TFerror()->toPlainText();
            w->PBok()->click();
        }
    });
    DECLenFUNCT::OpenBank();
    // Only part of the text is compared, so the report may say more around the message of the
    // exception.
    EXPECT_TRUE(text.contains("kapotte regel")) << text.toStdString();
    EXPECT_EQ(readFile(CAMTMT940::dataDatabasePath()), before);
}

TEST_F(StatusWindowTest, CentresOverTheMainWindow)
{
    // Both cases have the same size and top; only the left edge differs, 100 against 0. An x of 0
    // belongs to the case that is not centred over the main window.
    struct Case {
        std::int64_t x, y, w, h;
        bool centred;
        int left, top;
    } cases[] = {{100, 50, 741, 516, true, 234, 198}, {0, 50, 741, 516, false, 0, 0}};
    for (const Case& c : cases) {
        // The status window takes its place from these four globals and not from the main window
        // widget, so they have to be filled before exec.
        CAMTMT940::iBANKSCRxtop = c.x;
        CAMTMT940::iBANKSCRytop = c.y;
        CAMTMT940::iBANKSCRwidth = c.w;
        CAMTMT940::iBANKSCRheight = c.h;
        // No job: the worker ends at once and the window closes.
        CAMTMT940::sBANKactie = QString();
        // A position that the first case does not expect, so that case fails if the window was not
        // seen at all.
        QPoint seen(-1, -1);
        Poller watch([&] {
            if (StatusBANK* w = statusWindow())
                seen = w->pos();
        });
        StatusBANK::instance()->exec();
        if (c.centred) {
            EXPECT_EQ(seen, QPoint(c.left, c.top));
        } else {
            EXPECT_NE(seen, QPoint(234, 198));
        }
    }
}

TEST_F(StatusWindowTest, CaptionsShowWhole)
{
    CAMTMT940::sBANKactie = QString();
    QStringList cut;
    Poller watch([&] {
        // A label narrower than its size hint cuts off its caption. The names are gathered once
        // each, so a failure lists the labels concerned and not every tick.
        if (StatusBANK* w = statusWindow())
            for (const QLabel* l : w->findChildren<QLabel*>())
                if (l->width() < l->sizeHint().width() && !cut.contains(l->objectName()))
                    cut << l->objectName();
    });
    StatusBANK::instance()->exec();
    EXPECT_TRUE(cut.isEmpty()) << cut.join(' ').toStdString();
}

TEST_F(StatusWindowTest, SaveRunsTheChosenWriter)
{
    // Code 96 appears twice because it is the one that opens a browser: with something to export
    // the page is opened, and with nothing it is not, and the error window explains why.
    struct Case {
        const char* code;
        const char* suggested;
        const char* typeName;
        const char* extension;
        bool nothing;
        bool browserOpened;
    } cases[] = {
        {"20", "output.TXT", "TEXT/MT940", "txt", false, false},
        {"96", "output.HTM", "HTM/Webpage", "htm", false, true},
        {"96", "output.HTM", "HTM/Webpage", "htm", true, false},
        {"95", "output.XLSX", "XLSX/Excel", "xlsx", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.nothing ? " nothing" : ""));
        const QString code = QString::fromLatin1(c.code);
        // The code is captured by value, because the function stays in the global access object
        // after this turn of the loop has ended.
        mainwindow::access().selectedExportCode = [code] { return code; };
        TestBankConverter::nothingToExport() = c.nothing;
        // The object is overwritten in place. Its address does not change, so the pointer given to
        // setDialogs stays valid while the recorded calls and answers start afresh.
        dialogs = TestDialogs();
        dialogs.saveAnswer = dir.file(QStringLiteral("uit/") + c.suggested);
        QDir().mkpath(dir.file("uit"));
        // Both cases with code 96 write to the same name, so an output left by the first is
        // removed before the second runs.
        QFile::remove(dialogs.saveAnswer);
        QString report;
        std::set<QString> fileCounters;
        Poller watch([&] {
            if (WindowError* w = errorWindow()) {
                report = w->TFerror()->toPlainText();
                w->PBok()->click();
            }
            if (StatusBANK* w = statusWindow())
                fileCounters.insert(w->LBfileStatus()->text());
        });
        DECLenFUNCT::SaveBank();
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].title, "Opslaan als");
        EXPECT_EQ(dialogs.calls[0].prompt, "Opslaan als");
        EXPECT_EQ(dialogs.calls[0].suggested, c.suggested);
        EXPECT_EQ(dialogs.calls[0].type.name, c.typeName);
        EXPECT_EQ(dialogs.calls[0].type.extensions, QStringList{c.extension});
        EXPECT_EQ(CAMTMT940::sBANKtype.get(), code);
        EXPECT_EQ(CAMTMT940::fBankFiles, QStringList{dialogs.saveAnswer});
        EXPECT_EQ(dialogs.opened.size(), c.browserOpened ? 1u : 0u);
        if (c.browserOpened) {
            EXPECT_EQ(dialogs.opened[0], QUrl::fromLocalFile(dialogs.saveAnswer));
        }
        // The report stays empty unless an error window appeared, so this one line checks both the
        // text when there is nothing to export and the absence of a window otherwise.
        EXPECT_EQ(report, c.nothing ? QString::fromUtf8(CAMTMT940::kNothingToExport) : QString());
        // An export has no file counter.
        EXPECT_EQ(fileCounters, std::set<QString>{"0 / 0"});
    }
}

// Without a browser the user still learns where the report went.
TEST_F(StatusWindowTest, ReportWithoutABrowserSaysWhereItIs)
{
    mainwindow::access().selectedExportCode = [] { return QStringLiteral("96"); };
    dialogs.browserStarts = false;
    // The folder is created but not the file; the writer has to make that itself. The message
    // names the same path in the notation of the platform.
    dialogs.saveAnswer = dir.file(QStringLiteral("uit/output.HTM"));
    QDir().mkpath(dir.file("uit"));
    DECLenFUNCT::SaveBank();
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("Er kon geen browser worden gestart. Het rapport is opgeslagen als \"%1\".")
                              .arg(QDir::toNativeSeparators(dialogs.saveAnswer))});
}

TEST_F(StatusWindowTest, CancelledSaveDialogKeepsTheChoiceButRunsNothing)
{
    mainwindow::access().selectedExportCode = [] { return QStringLiteral("20"); };
    bool windowSeen = false;
    Poller watch([&] { windowSeen = windowSeen || statusWindow(); });
    DECLenFUNCT::SaveBank();
    EXPECT_FALSE(windowSeen);
    // Saving records the action and the type before it asks for a file name, so both remain after
    // a cancel. The cancelled open dialog, by contrast, leaves the action alone.
    EXPECT_EQ(CAMTMT940::sBANKactie.get(), "WRITE");
    EXPECT_EQ(CAMTMT940::sBANKtype.get(), "20");
    EXPECT_TRUE(CAMTMT940::fBankFiles.isEmpty());
}

TEST(FileTypes, ExtensionsAlsoMatchInUpperCase)
{
    const platform::ui::FileType t{QStringLiteral("bankbestanden"),
                                   {QStringLiteral("xml"), QStringLiteral("940"), QStringLiteral("mt940")}};
    // Each extension is followed by its upper-case form. "940" has no letters, so its two forms
    // are equal and it appears only once.
    EXPECT_EQ(platform::ui::nameFilter(t), "bankbestanden (*.xml *.XML *.940 *.mt940 *.MT940)");
}

}  // namespace

namespace {

// The same road with the real detection and readers, on two public MT940
// statements.
TEST(StatusWindowRoad, TwoMT940FixturesThroughOpen)
{
    const QString corpus = fixturesDir();
    if (corpus.isEmpty())
        GTEST_SKIP() << "no public fixtures";
    AppDataDir dir;
    const QStringList files{corpus + "/mt940/zilverline/rabobank.txt", corpus + "/mt940/zilverline/ing.txt"};
    // sGetTypeBank takes an index into this list, so it is filled by hand for the check and
    // emptied again before OpenBank fills it from the dialog.
    CAMTMT940::fBankFiles = files;
    for (qsizetype i = 0; i < files.size(); ++i)
        EXPECT_EQ(CAMTMT940::sGetTypeBank(i), "20") << files.at(i);
    CAMTMT940::fBankFiles.clear();

    TestDialogs dialogs;
    dialogs.openAnswer = files;
    // This test does not use the fixture, so it installs the dialogs and timing itself. They are
    // put back right after the run, before the local dialogs object is destroyed.
    platform::ui::setDialogs(&dialogs);
    StatusBANK::setTimerPeriod(20);
    StatusBANK::setWait([](std::int64_t) {});
    std::set<QString> fileCounters;
    QString lastPhase;
    Poller watch([&] {
        // An error report would keep the run waiting in its modal window, so it is clicked away.
        // This test does not judge its contents.
        if (WindowError* e = errorWindow())
            e->PBok()->click();
        if (StatusBANK* w = statusWindow()) {
            fileCounters.insert(w->LBfileStatus()->text());
            lastPhase = w->LBstatinfo()->text();
        }
    });
    DECLenFUNCT::OpenBank();
    platform::ui::setDialogs(nullptr);
    StatusBANK::setTimerPeriod(1500);
    StatusBANK::setWait(nullptr);

    const auto f = facts(CAMTMT940::dataDatabasePath());
    ASSERT_TRUE(f.contains("FileCount"));
    EXPECT_EQ(lastPhase, "Klaar");
    EXPECT_TRUE(fileCounters.count("2 / 2"));
    // The dialog offered rabobank.txt first, but ing.txt comes first by name. Only the start of
    // the value is compared, since the number of transactions depends on the statement.
    EXPECT_TRUE(f.value("FILE000").startsWith("ing.txt|MT940|")) << f.value("FILE000").toStdString();
    EXPECT_TRUE(f.value("FILE001").startsWith("rabobank.txt|MT940|")) << f.value("FILE001").toStdString();
    EXPECT_EQ(f.value("FileCount"), "2");
    EXPECT_EQ(f.value("Type"), "B");
    // The stored count is checked against the rows really present in the table instead of a fixed
    // number.
    EXPECT_EQ(f.value("transactions").toLongLong(), transactionRows(CAMTMT940::dataDatabasePath()).size());
}

}  // namespace
