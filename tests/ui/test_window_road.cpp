// SPDX-License-Identifier: GPL-3.0-or-later
// The whole road through the real main window: its start-up in a fresh
// application-data folder, "Open" with two MT940 statements, the status window,
// the status line and the facts of the import, then "Exporteren" as camt.053;
// and the folders and the export choice that the two dialogs remember.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "MainWindowFixture.h"
#include "driver/TestBank.h"
#include "driver/ThreadQVD.h"
#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "ui/MainWindowAccess.h"
#include "ui/Poller.h"
#include "ui/StatusBANK.h"
#include "ui/Taalkeuze.h"
#include "ui/TestDialogs.h"
#include "ui/WindowError.h"

using namespace qmtest;

namespace {

StatusBANK* statusWindow() { return qobject_cast<StatusBANK*>(QApplication::activeModalWidget()); }
WindowError* errorWindow() { return qobject_cast<WindowError*>(QApplication::activeModalWidget()); }

/// What the status window showed, one entry each time its phase text or file changed.
struct Shown {
    QString phase, counter, file;
};

/// How far the status window has got, counted on the main thread and read by the reader's thread.
std::atomic<int> startsShown{0};
std::atomic<bool> lastStretchShown{false};

// The real MT940 reader, held back before each file until the status window
// has shown that file's start, and the last stretch held until the window has
// shown it: small files are read faster than the window's timer ticks, and the
// test must see every phase.
class PacedConverter : public CAMTMT940class {
public:
    void ReadMT940() override
    {
        const int file = static_cast<int>(CAMTMT940::iBANKfileCurrent.load());
        holdUntil([file] {
            platform::checkpoint();  // a cancel ends the hold
            return startsShown.load() >= file;
        });
        CAMTMT940class::ReadMT940();
    }
};

class PacedReader {
public:
    PacedReader() : saved_(driver::defaultHooks())
    {
        startsShown = 0;
        lastStretchShown = false;
        driver::defaultHooks().makeConverter = [] { return std::make_unique<PacedConverter>(); };
        driver::defaultHooks().totalsRead = [] {
            holdUntil([] {
                platform::checkpoint();
                return lastStretchShown.load();
            });
        };
    }
    ~PacedReader() { driver::defaultHooks() = saved_; }

private:
    driver::RunHooks saved_;
};

QString mt940(const char* name) { return testData(QStringLiteral("import/data/mt940/") + QLatin1String(name)); }

class WindowRoad : public ::testing::Test {
protected:
    StartupEnv env;
    TestDialogs dialogs;
    DialogsScope scope{dialogs};
    std::unique_ptr<Hoofdscherm> w;

    void SetUp() override
    {
        StatusBANK::setTimerPeriod(20);
        StatusBANK::setWait([](std::int64_t) {});
        w = startWindow();
    }
    void TearDown() override
    {
        w.reset();
        StatusBANK::setTimerPeriod(1500);
        StatusBANK::setWait(nullptr);
        mainwindow::access() = {};
    }

    /// Presses "Open" with the files chosen; answers an error window, should one open.
    std::vector<Shown> open(const QStringList& files, QString* report = nullptr)
    {
        dialogs.openAnswer = files;
        std::vector<Shown> shown;
        Poller watch([&] {
            if (WindowError* e = errorWindow()) {
                if (report)
                    *report = e->TFerror()->toPlainText();
                e->PBok()->click();
            }
            StatusBANK* s = statusWindow();
            if (!s)
                return;
            EXPECT_GE(s->PB()->value(), 0);
            EXPECT_LE(s->PB()->value(), 100);
            const Shown now{s->LBstatinfo()->text(), s->LBvantot()->text(), s->LBfileStatus()->text()};
            if (shown.empty() || shown.back().phase != now.phase || shown.back().file != now.file) {
                shown.push_back(now);
                if (now.phase == QLatin1String("Start inlezen bankbestand"))
                    ++startsShown;
                else if (now.phase == texts::tekst(270))
                    lastStretchShown = true;
            }
        });
        QTest::mouseClick(w->PBopen, Qt::LeftButton);
        return shown;
    }

    /// Presses "Exporteren" with the target given; the report of an error window, if one opened.
    QString exportTo(const QString& target)
    {
        dialogs.saveAnswer = target;
        QString report;
        Poller watch([&] {
            if (WindowError* e = errorWindow()) {
                report = e->TFerror()->toPlainText();
                e->PBok()->click();
            }
        });
        QTest::mouseClick(w->PBexport, Qt::LeftButton);
        return report;
    }
};

TEST_F(WindowRoad, OpenImportsTwoMT940StatementsAndShowsThemInTheStatusLine)
{
    PacedReader paced;
    // Chosen out of name order: the worker reads them sorted.
    const std::vector<Shown> shown = open({mt940("rabobank_next_file.sta"), mt940("ing_statements.sta")});

    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, "Selecteer een of meerdere bankbestanden");
    EXPECT_EQ(StatusBANK::lastRun().outcome, driver::Outcome::Done);
    EXPECT_EQ(statusWindow(), nullptr);  // closed itself after "Klaar"
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // Each file's start, the last stretch, then "Klaar" with the last file's full
    // count; the lines in between are only seen when a tick falls inside a reader.
    std::vector<Shown> phases;
    for (const Shown& s : shown) {
        if (s.phase != QLatin1String(" ") && s.phase != QLatin1String("Analyseren en omzetten regels"))
            phases.push_back(s);
    }
    const Shown expected[] = {
        {"Start inlezen bankbestand", "0 / 0", "1 / 2"},
        {"Start inlezen bankbestand", "0 / 0", "2 / 2"},
        {"Indexen aanmaken en database controleren", QString(), "2 / 2"},  // its steps, wherever it was
        {"Klaar", "8 / 8", "2 / 2"},
    };
    ASSERT_EQ(phases.size(), std::size(expected));
    for (size_t i = 0; i < phases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(phases[i].phase, expected[i].phase);
        if (!expected[i].counter.isNull()) {
            EXPECT_EQ(phases[i].counter, expected[i].counter);
        }
        EXPECT_EQ(phases[i].file, expected[i].file);
    }

    const QString accounts = QStringLiteral("NL12BANK0123456789 | NL34BANK0987654321 | NL50RABO0123456789");
    const QString line = texts::tekst(150) + " IBAN: " + accounts + " (4)";
    EXPECT_FALSE(texts::tekst(150).isEmpty());
    // A line too long for the label is cut off; its tooltip then holds all of it.
    const QString whole = w->LBcurrentFile->toolTip().isEmpty() ? w->LBcurrentFile->text()
                                                                : qmtest::tooltipAsShown(w->LBcurrentFile->toolTip());
    EXPECT_EQ(whole, line);

    const struct {
        const char* veld;
        const char* info;
    } facts[] = {
        {"FILE000", "ing_statements.sta|MT940|3"},
        {"FILE001", "rabobank_next_file.sta|MT940|1"},
        {"FileCount", "2"},
        {"IBAN", "NL12BANK0123456789 | NL34BANK0987654321 | NL50RABO0123456789"},
        {"transactions", "4"},
        {"Type", "B"},
        {"Progversion", "1.3"},
        {"transactionsCdt", "2"},
        {"transactionsDbt", "2"},
        {"TOTamtCdt", "125.50"},
        {"TOTamtDbt", "22.00"},
        {"StartDate", "2014-01-02"},
        {"EndDate", "2014-02-24"},
    };
    const auto stored = qmtest::facts(env.dataDb());
    QStringList expectedVelden;
    for (const auto& f : facts) {
        EXPECT_EQ(stored.value(QLatin1String(f.veld)), QString::fromUtf8(f.info)) << f.veld;
        expectedVelden << QLatin1String(f.veld);
    }
    expectedVelden.sort();
    EXPECT_EQ(stored.keys(), expectedVelden);
}

TEST_F(WindowRoad, ExportAsCamt053WritesAValidFile)
{
    QString report;
    open({mt940("ing_statements.sta"), mt940("rabobank_next_file.sta")}, &report);
    ASSERT_EQ(StatusBANK::lastRun().outcome, driver::Outcome::Done);
    ASSERT_TRUE(report.isEmpty()) << report;

    w->RBexportCAMT->click();
    ASSERT_EQ(w->selectedExportCode(), "10");
    QDir().mkpath(env.homePath() + "/uit");
    const QString target = env.homePath() + "/uit/output.XML";
    dialogs.calls.clear();
    EXPECT_TRUE(exportTo(target).isEmpty());
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].suggested, "output.XML");
    EXPECT_EQ(dialogs.calls[0].type.name, "XML/CAMT053");
    EXPECT_EQ(StatusBANK::lastRun().outcome, driver::Outcome::Done);
    ASSERT_TRUE(QFileInfo(target).isFile());
    EXPECT_TRUE(readFile(target).contains("NL50RABO0123456789"));

    const QString xsd = schemasDir() + "/camt/camt.053.001.02.xsd";
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        QM_SKIP_WITHOUT_TOOL("xmllint is not installed");
    if (schemasDir().isEmpty() || !QFileInfo::exists(xsd))
        GTEST_SKIP() << "the camt.053.001.02 schema is not available";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(xmllint, {"--noout", "--nonet", "--schema", xsd, target});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
}

// The folder of the files last opened, the folder of the file last exported and
// the last export's format, as the settings accessor reads them back.
TEST_F(WindowRoad, DialogsRememberTheirFoldersAndTheLastExport)
{
    TestBankHooks hooks;
    auto bankIn = [this](const QString& folder) {
        const QString file = env.homePath() + "/" + folder + "/a.sta";
        writeFile(file, "TESTBANK 20\nNL01;5;DBIT;2024-01-01\n");
        return file;
    };
    auto setting = [](const char* tag) { return DECLenFUNCT::sGetALGEMEEN(QLatin1String(tag)); };
    auto native = [this](const QString& folder) { return QDir::toNativeSeparators(env.homePath() + "/" + folder); };
    const QString documents = platform::documentsFolder();

    struct Step {
        const char* what;
        std::function<void()> act;
        QString dialogFolder, openFolder, saveFolder, lastExport;
    };
    const Step steps[] = {
        {"open in bank1", [&] { open({bankIn("bank1")}); }, documents, native("bank1"), "", ""},
        {"open cancelled", [&] { open({}); }, env.homePath() + "/bank1", native("bank1"), "", ""},
        {"open in bank2", [&] { open({bankIn("bank2")}); }, env.homePath() + "/bank1", native("bank2"), "", ""},
        {"save as MT940 in uit1",
         [&] {
             w->RBexportMT940->setChecked(true);
             QDir().mkpath(env.homePath() + "/uit1");
             exportTo(env.homePath() + "/uit1/output.TXT");
         },
         documents, native("bank2"), native("uit1"), "20"},
        {"save as HTML cancelled",
         [&] {
             w->RBexportHTML->setChecked(true);
             exportTo(QString());
         },
         env.homePath() + "/uit1", native("bank2"), native("uit1"), "20"},
        {"save as Excel in uit2",
         [&] {
             w->RBexportExcel->setChecked(true);
             QDir().mkpath(env.homePath() + "/uit2");
             exportTo(env.homePath() + "/uit2/output.XLSX");
         },
         env.homePath() + "/uit1", native("bank2"), native("uit2"), "95"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        dialogs.calls.clear();
        s.act();
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].folder, s.dialogFolder);
        EXPECT_EQ(setting("OpenFolder"), s.openFolder);
        EXPECT_EQ(setting("SaveFolder"), s.saveFolder);
        EXPECT_EQ(setting("LASTEXPORT"), s.lastExport);
    }

    // The next start selects the last export's button.
    w.reset();
    w = startWindow();
    EXPECT_TRUE(w->RBexportExcel->isChecked());
    w->RBexportMT940->setChecked(true);
    QDir().mkpath(env.homePath() + "/uit3");
    exportTo(env.homePath() + "/uit3/output.TXT");
    w.reset();
    w = startWindow();
    EXPECT_TRUE(w->RBexportMT940->isChecked());
}

}  // namespace
