// SPDX-License-Identifier: GPL-3.0-or-later
// The saved databases window behind the main window's swap button, and the
// whole-database export and import of the menu "Bestand".
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include "MainWindowFixture.h"
#include "driver/DatabaseSwap.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/StatementSchema.h"
#include "ui/Poller.h"
#include "ui/SWAPwindow.h"
#include "ui/TestDialogs.h"

using namespace qmtest;

namespace {

/// A statement database at path with the given accounts as its IBAN fact.
void makeDatabase(const QString& path, const QString& accounts)
{
    // The tables must exist before the loop below can insert, so CreateDatabase comes first and
    // the second connection is opened on the finished file.
    CAMTMT940class c;
    c.fDatabase = path;
    c.CreateDatabase();
    platform::Database db(path);
    // Stores two text facts as rows of Generiek. The "3" is only a stored fact: no transaction
    // rows are written to go with it.
    for (const auto& [k, v] :
         {std::pair{QStringLiteral("IBAN"), accounts}, std::pair{QStringLiteral("transactions"), QStringLiteral("3")}})
        db.prepare(QStringLiteral("INSERT INTO Generiek (veld, info) VALUES (?, ?)")).bind(1, k).bind(2, v).run();
}

QStringList listed(const SWAPwindow* w)
{
    // Turns each row into one string of three columns joined by a bar. The account text can hold "
    // | " itself, so a result is meant to be compared whole or by its beginning, not split again.
    QStringList rows;
    for (int i = 0; i < w->LBswapFiles->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = w->LBswapFiles->topLevelItem(i);
        rows << item->text(0) + QLatin1Char('|') + item->text(1) + QLatin1Char('|') + item->text(2);
    }
    return rows;
}

// The row has to be listed already: topLevelItem gives null for an index past the end, and then no
// row becomes current.
void select(SWAPwindow* w, int row) { w->LBswapFiles->setCurrentItem(w->LBswapFiles->topLevelItem(row)); }

class SwapWindowTest : public ::testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse. The main window therefore
    // starts with the environment and the dialog answers in place, and is gone before either of
    // them is.
    StartupEnv env;
    TestDialogs answers;
    DialogsScope scope{answers};
    std::unique_ptr<Hoofdscherm> w = startWindow();

    /// Presses the swap button and runs act inside the window's modal loop.
    void withSwapWindow(const std::function<void(SWAPwindow*)>& act)
    {
        // The action is set up before the click, because the click does not return until the modal
        // window has closed.
        WhenShown<SWAPwindow> run([&act](SWAPwindow* s) {
            // act may close the window and so lead to its deletion. The QPointer then turns null,
            // where the plain pointer s would dangle in the check after it.
            QPointer<SWAPwindow> window(s);
            act(s);
            // A failed assertion must not leave the modal window waiting.
            if (window && window->isVisible())
                window->close();
        });
        w->PBswap->click();
        // Without this check a click that opened no window would skip every expectation inside act
        // unnoticed.
        EXPECT_TRUE(run.done());
        // No event loop is running here to carry out a pending deleteLater, so those deletions are
        // delivered by hand, for all objects. Only then can existing() be null and the next call
        // start with a new window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(SWAPwindow::existing(), nullptr);
    }
};

TEST_F(SwapWindowTest, AddThenChooseBringsTheSavedDatabaseBack)
{
    makeDatabase(env.dataDb(), QStringLiteral("NL01AAAA | NL02BBBB"));
    // The raw bytes are kept, so the comparison at the end covers the whole file and not just the
    // facts in it.
    const QByteArray saved = readFile(env.dataDb());
    withSwapWindow([&](SWAPwindow* s) {
        EXPECT_EQ(s->TFnaam->text(), QStringLiteral("NL01AAAA | NL02BBBB"));
        EXPECT_EQ(s->LBswapFiles->headerItem()->text(0), QStringLiteral("ID"));
        EXPECT_EQ(s->LBswapFiles->headerItem()->text(1), QStringLiteral("IBAN"));
        s->PBaddSWAP->click();
        // The ID is made of the first four characters of the name, in capitals and without spaces,
        // and a two-digit number: "NL01" and "01" give NL0101. In the same way "kapot" gives
        // KAPO01 further on.
        EXPECT_EQ(listed(s), QStringList{QStringLiteral("NL0101|NL01AAAA | NL02BBBB|/")});
        EXPECT_TRUE(s->isVisible());

        // Meanwhile another import took the place of the working database.
        QFile::remove(env.dataDb());
        // The earlier file is removed first, so this builds a separate database instead of adding
        // facts to the old one. Its different account makes the later swap visible in both the
        // bytes and the label.
        makeDatabase(env.dataDb(), QStringLiteral("NL03CCCC"));
        // Choosing without a selection does nothing.
        s->PBchooseSWAP->click();
        EXPECT_TRUE(s->isVisible());
        select(s, 0);
        s->PBchooseSWAP->click();
    });
    EXPECT_EQ(readFile(env.dataDb()), saved);
    // The label may hold more than the accounts, so only their presence in the text is checked.
    EXPECT_NE(w->LBcurrentFile->text().indexOf(QStringLiteral("NL01AAAA | NL02BBBB")), -1)
        << w->LBcurrentFile->text().toStdString();
    EXPECT_TRUE(answers.messages.isEmpty());

    // The chosen copy stays listed; the name offered is the chosen database's.
    withSwapWindow([&](SWAPwindow* s) {
        // This is a second window, so the row it lists was kept outside the first one.
        EXPECT_EQ(listed(s).size(), 1);
        EXPECT_EQ(s->TFnaam->text(), QStringLiteral("NL01AAAA | NL02BBBB"));
        s->PBannuleren->click();
    });
}

TEST_F(SwapWindowTest, AMissingCopyIsSaidAndDeleteEmptiesTheList)
{
    makeDatabase(env.dataDb(), QStringLiteral("NL01AAAA"));
    const QByteArray working = readFile(env.dataDb());
    // Both names shorten to KAS2, so the number tells them apart: KAS201 for 2023 and KAS202 for
    // 2024. The copies are added directly, without the window.
    ASSERT_TRUE(dbswap::addCopy(QStringLiteral("Kas 2023")).done);
    ASSERT_TRUE(dbswap::addCopy(QStringLiteral("Kas 2024")).done);
    // Only the file goes. Its entry is still listed when the window opens, which is why two rows
    // are expected there.
    QFile::remove(QDir(env.appData()).filePath(QStringLiteral("KAS201.swap")));
    withSwapWindow([&](SWAPwindow* s) {
        // A failing ASSERT returns from this lambda only. withSwapWindow then closes the window,
        // and the rest of the test still runs.
        ASSERT_EQ(listed(s).size(), 2);
        select(s, 0);
        s->PBchooseSWAP->click();
        // Choosing the entry without a file gives the message, keeps the window open and drops
        // that entry, which takes the list from two rows to one.
        EXPECT_EQ(answers.messages, QStringList{QLatin1String(dbswap::kCopyGone)});
        EXPECT_TRUE(s->isVisible());
        ASSERT_EQ(listed(s).size(), 1);
        // The comparison ends at the second bar, leaving the third column out.
        EXPECT_TRUE(listed(s).at(0).startsWith(QLatin1String("KAS202|Kas 2024|")));

        select(s, 0);
        s->PBdeleteSWAP->click();
        EXPECT_TRUE(listed(s).isEmpty());
        EXPECT_TRUE(s->LBswapFiles->selectedItems().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(QDir(env.appData()).filePath(QStringLiteral("KAS202.swap"))));
        // With an empty list neither button has anything to work on. The message count stays at
        // the one from the missing copy, so both presses are silent.
        s->PBdeleteSWAP->click();
        s->PBchooseSWAP->click();
        EXPECT_EQ(answers.messages.size(), 1);
        s->close();
    });
    EXPECT_EQ(readFile(env.dataDb()), working);
}

TEST_F(SwapWindowTest, ADamagedCopyIsRefusedAndTheWindowStays)
{
    makeDatabase(env.dataDb(), QStringLiteral("NL01AAAA"));
    const QByteArray working = readFile(env.dataDb());
    ASSERT_TRUE(dbswap::addCopy(QStringLiteral("kapot")).done);
    const QString copy = QDir(env.appData()).filePath(QStringLiteral("KAPO01.swap"));
    // Half of a real database keeps its opening bytes, so refusing it takes more than a look at
    // the start of the file.
    writeFile(copy, working.left(working.size() / 2));
    withSwapWindow([&](SWAPwindow* s) {
        select(s, 0);
        s->PBchooseSWAP->click();
        EXPECT_TRUE(s->isVisible());
        ASSERT_EQ(answers.messages.size(), 1);
        EXPECT_NE(answers.messages[0].indexOf(QStringLiteral("is beschadigd")), -1) << answers.messages[0];
        // Unlike a missing copy, a damaged one keeps its place in the list.
        EXPECT_EQ(listed(s).size(), 1);
        s->PBannuleren->click();
    });
    EXPECT_EQ(readFile(env.dataDb()), working);
}

TEST_F(SwapWindowTest, WithoutAWorkingDatabaseNothingIsAdded)
{
    withSwapWindow([&](SWAPwindow* s) {
        // No database was made in this test, so the name field holds this text instead of
        // accounts. Pressing the add button must not take it as the name of a copy.
        EXPECT_EQ(s->TFnaam->text(), QStringLiteral("geen auditfile geopend"));
        s->PBaddSWAP->click();
        EXPECT_TRUE(listed(s).isEmpty());
        EXPECT_TRUE(answers.messages.isEmpty());
        s->PBannuleren->click();
    });
}

TEST_F(SwapWindowTest, ExportThenImportGivesTheSameBytes)
{
    makeDatabase(env.dataDb(), QStringLiteral("NL01AAAA"));
    const QByteArray original = readFile(env.dataDb());
    const QString folder = QDir(env.homePath()).filePath(QStringLiteral("uit"));
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(QStringLiteral("jaar.QMK"));
    // The target exists beforehand, so the export has to replace its whole content. A leftover of
    // the old text would break the byte comparison.
    writeFile(target, "an older export");
    answers.saveAnswer = target;
    ASSERT_TRUE(w->chooseMenuItem(QStringLiteral("MexportDatabase")));
    EXPECT_EQ(readFile(target), original);
    EXPECT_EQ(env.setting(QStringLiteral("SaveFolder")), QStringList{QDir::toNativeSeparators(folder)});
    // The target is the only file listed, so the export leaves no visible helper file beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("jaar.QMK")});

    QFile::remove(env.dataDb());
    makeDatabase(env.dataDb(), QStringLiteral("NL09ANDER"));
    // Puts the other database in the label first. The check for NL01AAAA after the import then
    // shows that the import itself renewed the label.
    w->updateFileOpen();
    answers.openAnswer = QStringList{target};
    ASSERT_TRUE(w->chooseMenuItem(QStringLiteral("MimportDatabase")));
    EXPECT_EQ(readFile(env.dataDb()), original);
    EXPECT_EQ(env.setting(QStringLiteral("OpenFolder")), QStringList{QDir::toNativeSeparators(folder)});
    EXPECT_NE(w->LBcurrentFile->text().indexOf(QStringLiteral("NL01AAAA")), -1);
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(QLatin1Char('\n'));
}

TEST_F(SwapWindowTest, ExportOntoItselfOrWithoutDatabaseWritesNothing)
{
    answers.saveAnswer = QDir(env.homePath()).filePath(QStringLiteral("leeg.QMK"));
    ASSERT_TRUE(w->chooseMenuItem(QStringLiteral("MexportDatabase")));
    EXPECT_FALSE(QFileInfo::exists(answers.saveAnswer));
    // The folder is not remembered either, although the dialog did return a file name.
    EXPECT_TRUE(env.setting(QStringLiteral("SaveFolder")).isEmpty());

    makeDatabase(env.dataDb(), QStringLiteral("NL01AAAA"));
    const QByteArray original = readFile(env.dataDb());
    answers.saveAnswer = env.dataDb();
    ASSERT_TRUE(w->chooseMenuItem(QStringLiteral("MexportDatabase")));
    EXPECT_EQ(readFile(env.dataDb()), original);
    // The messages were not cleared after the first export, so a total of one also shows that
    // exporting without a database says nothing.
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_NE(answers.messages[0].indexOf(QStringLiteral("hoort bij de databases van het programma zelf")), -1);
    EXPECT_TRUE(qmtest::markedFiles(env.appData()).isEmpty());
}

TEST_F(SwapWindowTest, ImportRefusesWhatIsNoStatementDatabase)
{
    makeDatabase(env.dataDb(), QStringLiteral("NL01AAAA"));
    w->updateFileOpen();
    const QByteArray original = readFile(env.dataDb());
    // Taken after updateFileOpen, so the label already describes the working database and a
    // refused import has to leave exactly this text.
    const QString line = w->LBcurrentFile->text();
    const QString file = QDir(env.homePath()).filePath(QStringLiteral("vreemd.QMK"));
    // Two kinds of refusal: plain text that is no database at all, and a real database cut off
    // halfway.
    for (const QByteArray& body : {QByteArray("geen database"), original.left(original.size() / 2)}) {
        writeFile(file, body);
        // Cleared in each round, so the count of one below belongs to this file alone.
        answers.messages.clear();
        answers.openAnswer = QStringList{file};
        ASSERT_TRUE(w->chooseMenuItem(QStringLiteral("MimportDatabase")));
        ASSERT_EQ(answers.messages.size(), 1);
        EXPECT_TRUE(answers.messages[0].startsWith(QStringLiteral("De database kan niet worden geïmporteerd")))
            << answers.messages[0];
        EXPECT_EQ(readFile(env.dataDb()), original);
        EXPECT_EQ(w->LBcurrentFile->text(), line);
    }
}

// A choice that is no regular file is said in one sentence before anything is read.
TEST_F(SwapWindowTest, ImportRefusesWhatIsNoRegularFile)
{
    makeDatabase(env.dataDb(), QStringLiteral("NL01AAAA"));
    w->updateFileOpen();
    const QByteArray original = readFile(env.dataDb());
    const QString folder = QDir(env.homePath()).filePath(QStringLiteral("map.QMK"));
    const QString link = QDir(env.homePath()).filePath(QStringLiteral("leeg.QMK"));
    QDir().mkpath(folder);
    // The link has an ordinary name but leads to a device. With the folder of the same extension
    // it shows that the name alone does not decide.
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(link).constData()), 0);
    for (const QString& file : {folder, link}) {
        answers.messages.clear();
        answers.openAnswer = QStringList{file};
        ASSERT_TRUE(w->chooseMenuItem(QStringLiteral("MimportDatabase")));
        EXPECT_EQ(answers.messages,
                  QStringList{QStringLiteral("De database kan niet worden geïmporteerd: het bestand is geen gewoon "
                                             "bestand. De huidige database is bewaard.")})
            << file;
        EXPECT_EQ(readFile(env.dataDb()), original);
        EXPECT_TRUE(qmtest::markedFiles(env.appData()).isEmpty());
    }
}

TEST_F(SwapWindowTest, AnImportedOlderDatabaseGainsTheNewColumns)
{
    const QString file = QDir(env.homePath()).filePath(QStringLiteral("oud.QMK"));
    {
        QStringList columns;
        for (const char* name : schema::kTransactionColumns)
            columns << QLatin1String(name);
        // Takes out the six names at indexes 39 to 44, which leaves a table narrower than the
        // current schema.
        columns.remove(39, 6);
        // The file does not exist yet, hence the mode that creates it. The enclosing block ends
        // this connection before the import reads the file.
        platform::Database db(file, platform::Database::Mode::ReadWriteCreate);
        db.exec(QString::fromLatin1(schema::kCreateTables[0]));
        // The separator puts a type after every name but the last, and the closing text supplies
        // that one: names a and b become "a TEXT, b TEXT)".
        db.exec(QStringLiteral("CREATE TABLE Transactions (") + columns.join(QStringLiteral(" TEXT, ")) +
                QStringLiteral(" TEXT)"));
        db.exec(QString::fromLatin1(schema::kCreateTables[2]));
        db.exec(QStringLiteral("INSERT INTO Generiek VALUES ('IBAN', 'NL77OUD')"));
    }
    answers.openAnswer = QStringList{file};
    ASSERT_TRUE(w->chooseMenuItem(QStringLiteral("MimportDatabase")));
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(QLatin1Char('\n'));
    // Opened read-only, so looking at the columns cannot itself change the table.
    platform::Database db(env.dataDb(), platform::Database::Mode::ReadOnly);
    const QStringList columns = db.columns(QStringLiteral("Transactions"));
    EXPECT_EQ(columns.size(), 46);
    EXPECT_EQ(columns.last(), QStringLiteral("PrtryAmtTp"));
    EXPECT_NE(w->LBcurrentFile->text().indexOf(QStringLiteral("NL77OUD")), -1);
}

}  // namespace
