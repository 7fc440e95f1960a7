// SPDX-License-Identifier: GPL-3.0-or-later
// Every save dialog of the windows, answered with one of the program's own
// databases: the refusal is shown and nothing is written.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "analysis/ChartFixture.h"
#include "store/OwnFiles.h"
#include "support/Tables.h"
#include "ui/BANKWindowGraphic.h"
#include "ui/GridFixture.h"
#include "ui/MainMenuBar.h"
#include "ui/MainWindowFixture.h"
#include "ui/Poller.h"
#include "ui/TestDialogs.h"
#include "ui/WindowError.h"

using namespace qmtest;

namespace {

// Clicks the export and save buttons with an answer prepared for the save dialog, and checks that
// the click left nothing behind. The tests build target paths that reach a database directly,
// under another spelling, by a symbolic or hard link, or under the name of a side file such as
// "-wal". Each target goes to expectRefused with the click to perform; it records the state,
// clicks and compares. A helper that adds a file to the application data folder, as savedDatabase
// does, has to run before expectRefused takes its listing, so the tests build their targets first.
class SavingOverTheDatabases : public ::testing::Test {
protected:
    // Members are built in the order declared and destroyed in reverse. The environment and the
    // dialog answers must therefore stand above the window: startWindow() runs while they are in
    // force, and the window is gone before they are.
    StartupEnv env;
    TestDialogs dialogs;
    DialogsScope scope{dialogs};
    std::unique_ptr<Hoofdscherm> main = startWindow();
    QTemporaryDir elsewhere;

    void SetUp() override
    {
        writeChartData({{"NL01", "1", "2023-03-02", 1234.56, "CRDT"}, {"NL01", "1", "2023-03-03", 40.00, "DBIT"}});
        // The window was already built as a member when the data was written above, so it is told
        // here to look at the file again.
        main->updateFileOpen();
        main->show();
        // windowHandle() is null until the native window exists, hence the test before
        // isExposed(). Waiting here keeps the mouse clicks of the tests from arriving before the
        // window is on screen.
        handleEventsUntil([this] { return main->windowHandle() && main->windowHandle()->isExposed(); });
    }

    // Makes a symbolic link in the temporary folder and returns its path. symlink() does not need
    // its target to exist, so this also serves for names such as "data.sqlite-wal" that may not be
    // there. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    QString link(const char* name, const QString& to) const
    {
        const QString path = elsewhere.filePath(QLatin1String(name));
        EXPECT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path).constData()), 0);
        return path;
    }
    // Makes a second name for the same file. Unlike link(), this needs an existing target on the
    // same file system. The result has no link to follow: its path says nothing about the
    // database, and just the identity of the file shows the match.
    QString hardLink(const char* name, const QString& to) const
    {
        const QString path = elsewhere.filePath(QLatin1String(name));
        EXPECT_EQ(::link(QFile::encodeName(to).constData(), QFile::encodeName(path).constData()), 0);
        return path;
    }
    /// A name in a linked folder whose relative link leads, as the system follows
    /// it, to the file to; the path as written would fold its ".." elsewhere.
    QString throughLinkedFolder(const char* name, const QString& to) const
    {
        // For the name "uit.xml" and the target data.sqlite: "deep/data" links to the database's
        // folder, "evil/q" links to "deep/w/z", and "deep/w/z/uit.xml" holds
        // "../../data/data.sqlite". Opened as "evil/q/uit.xml", the system climbs from "deep/w/z"
        // to "deep" and finds the database. Folding the text instead gives "data/data.sqlite"
        // directly under the maze, which does not exist.
        const QDir maze(elsewhere.filePath(QLatin1String(name) + QStringLiteral(".maze")));
        EXPECT_TRUE(QDir().mkpath(maze.filePath("deep/w/z")) && QDir().mkpath(maze.filePath("evil")));
        EXPECT_TRUE(QFile::link(QFileInfo(to).absolutePath(), maze.filePath("deep/data")));
        EXPECT_TRUE(QFile::link(maze.filePath("deep/w/z"), maze.filePath("evil/q")));
        const QByteArray relative = "../../data/" + QFile::encodeName(QFileInfo(to).fileName());
        // The link text is stored as given and stays relative; the system resolves it from the
        // real folder that holds the link, not from the path used to get there.
        EXPECT_EQ(::symlink(relative.constData(),
                            QFile::encodeName(maze.filePath("deep/w/z/") + QLatin1String(name)).constData()),
                  0);
        return maze.filePath("evil/q/") + QLatin1String(name);
    }
    /// A saved database of the swap window.
    QString savedDatabase() const
    {
        const QString saved = QDir(env.appData()).filePath(QStringLiteral("KAS01.swap"));
        // A test may ask for this file more than once. QFile::copy fails when the destination
        // exists, so the copy is made on the first call and reused afterwards.
        if (!QFileInfo::exists(saved)) {
            EXPECT_TRUE(QFile::copy(env.dataDb(), saved));
        }
        return saved;
    }
    QStringList appDataEntries() const
    {
        // Hidden and System widen the listing to dot files and broken links, so a leftover
        // temporary file would show up too. Sorting by name makes two listings comparable with a
        // plain equality.
        return QDir(env.appData())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    /// Answers the save dialog with target, lets click do what the user does,
    /// and checks that only the refusal came of it.
    void expectRefused(const QString& target, const std::function<void()>& click)
    {
        // The targets of a test share the checks below; the trace adds the path in question to a
        // failure message.
        SCOPED_TRACE(target.toStdString());
        const QByteArray data = readFile(env.dataDb());
        const QStringList entries = appDataEntries();
        dialogs.saveAnswer = target;
        dialogs.messages.clear();
        // The list of calls grows over the whole test, so its size is remembered and compared with
        // one more. The messages are cleared instead, since they are compared as a whole list.
        const std::size_t asked = dialogs.calls.size();
        QStringList opened;
        // A run that was not refused would open its window; it is noted and let go.
        Poller watch([&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || (!opened.isEmpty() && opened.constLast() == modal->metaObject()->className()))
                return;
            opened << QString::fromLatin1(modal->metaObject()->className());
            if (auto* error = qobject_cast<WindowError*>(modal))
                error->PBok()->click();
        });
        click();
        EXPECT_EQ(dialogs.calls.size(), asked + 1);
        // The refusal names the path as the user chose it, not the database it leads to.
        EXPECT_EQ(dialogs.messages, QStringList{QString::fromUtf8(ownfiles::kRefusal).arg(target)});
        EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(' ')).toStdString();
        // Writing through a symbolic or hard link would change the database itself, while the
        // link's own path would look the same, so the bytes of the database are compared.
        EXPECT_EQ(readFile(env.dataDb()), data);
        EXPECT_EQ(appDataEntries(), entries);
    }
};

TEST_F(SavingOverTheDatabases, ExportButtonRefusesThem)
{
    const QString data = env.dataDb();
    // Each row pairs a format button with a target. The MT940 path climbs out of the folder and
    // back in: for a folder "/x/app" it reads "/x/app/../app//data.sqlite", which differs as text
    // from the database's path but names the same file. All links and the saved copy are made
    // while this array is built, before the first listing is taken.
    const struct {
        QRadioButton* format;
        QString target;
    } cases[] = {
        {main->RBexportCAMT, data},
        {main->RBexportOFX, data},
        {main->RBexportMT940,
         QDir(env.appData())
             .filePath(QStringLiteral("../") + QDir(env.appData()).dirName() + QStringLiteral("//data.sqlite"))},
        {main->RBexportExcel, hardLink("kopie.xlsx", data)},
        {main->RBexportHTML, link("rapport.htm", data)},
        {main->RBexportCAMT, link("journaal.xml", data + QStringLiteral("-wal"))},
        {main->RBexportMT940, env.mainDb()},
        {main->RBexportCAMT, throughLinkedFolder("uit.xml", data)},
        {main->RBexportHTML, savedDatabase()},
        {main->RBexportOFX, link("kas.ofx", savedDatabase())},
    };
    for (const auto& c : cases) {
        // On its circle: the button is wider than its label, and only the two take a click.
        QTest::mouseClick(c.format, Qt::LeftButton, {}, QPoint(8, c.format->height() / 2));
        // If the click missed, the export would run under the format of the case before, and the
        // row would test something else.
        ASSERT_TRUE(c.format->isChecked());
        expectRefused(c.target, [this] { QTest::mouseClick(main->PBexport, Qt::LeftButton); });
    }
}

TEST_F(SavingOverTheDatabases, DatabaseExportOfTheMenuRefusesThem)
{
    // The cast is not checked at run time; it relies on the main window having a MainMenuBar as
    // its menu bar.
    auto* bar = static_cast<MainMenuBar*>(main->menuBar());
    QMenu* file = bar->menu(QStringLiteral("FileMenu"));
    QAction* item = bar->item(QStringLiteral("MexportDatabase"));
    ASSERT_TRUE(file && item);
    // As a user does: the menu "Bestand" opened with a click on the bar, the item clicked in it.
    const auto chooseExport = [&] {
        // The geometry of an item can be used once its menu is laid out, so the menu is opened and
        // waited for first. The mouse is then moved onto the item, because a QMenu acts on the
        // item that is current under the pointer.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
        handleEventsUntil([file] { return file->isVisible(); });
        QTest::mouseMove(file, file->actionGeometry(item).center());
        QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(item).center());
    };
    // The name ending in "-journal" is that of SQLite's rollback journal beside the main database;
    // replacing it could harm the database although it is another file.
    for (const QString& target :
         {env.dataDb(), link("kopie.QMK", env.dataDb()), env.mainDb() + QStringLiteral("-journal"),
          throughLinkedFolder("kopie2.QMK", env.dataDb()), savedDatabase()})
        expectRefused(target, chooseExport);
}

TEST_F(SavingOverTheDatabases, GridCopyRefusesThem)
{
    // One grid window serves all targets: a refusal leaves it open, so the next click finds the
    // same button.
    std::unique_ptr<QVDWindowDetails> g(openGrid(grid({{"A", 1}}, {QStringLiteral("x")})));
    g->show();
    for (const QString& target : {env.dataDb(), hardLink("kopie.xlsx", env.dataDb()), env.mainDb(), savedDatabase(),
                                  throughLinkedFolder("kopie2.xlsx", env.mainDb())})
        expectRefused(target, [&g] { QTest::mouseClick(g->PBopslaanODS(), Qt::LeftButton); });
}

TEST_F(SavingOverTheDatabases, ChartPictureRefusesThem)
{
    DECLenFUNCT::sInstruct = QStringLiteral("1");
    BANKWindowGraphic chart(nullptr, QString());
    chart.show();
    handleEventsUntil([&] { return chart.windowHandle() && chart.windowHandle()->isExposed(); });
    // Events are handled at least once before busy() is asked, since work may start from the event
    // loop. Each pass takes at most about 20 milliseconds; the loop itself has no time limit.
    do
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    while (chart.busy());
    // Without a finished chart there would be no picture to save, and the checks below would say
    // nothing about the refusal.
    ASSERT_TRUE(chart.chartOnShow());
    for (const QString& target :
         {env.dataDb(), link("grafiek.png", env.dataDb()), link("later.png", env.dataDb() + QStringLiteral("-shm")),
          throughLinkedFolder("grafiek2.png", env.mainDb()), savedDatabase()})
        expectRefused(target, [&chart] { QTest::mouseClick(chart.PBopslaanPNG, Qt::LeftButton); });
}

}  // namespace
