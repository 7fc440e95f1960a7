// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "MainWindowFixture.h"
#include "platform/TempFiles.h"
#include "ui/MainMenuBar.h"
#include "ui/MainWindowAccess.h"
#include "ui/TestDialogs.h"

using qmtest::StartupEnv;

namespace {

// The fixed captions: the same in every language.
const std::vector<std::pair<const char*, const char*>> kFixedRadios = {
    {"RBexportExcel", "Excel"},
    {"RBexportHTML", "HTML view"},
    {"RBexportCAMT", "CAMT053"},
    {"RBexportMT940", "MT940"},
    {"RBexportOFX", "Open Financial Exchange (OFX)"}};
// Bank names, looked up as menu items through captionOf after a click on the language button. A
// translation given to one of these items would fail there.
const std::vector<std::pair<const char*, const char*>> kFixedItems = {
    {"MICAMT053B01", "ING Bank (NL)"}, {"MICAMT053B02", "ABN AMRO Bank (NL)"}, {"MICAMT053B03", "Rabobank (NL)"}};

// The cast is unchecked, so the window must already have a MainMenuBar installed. On a window
// without one, QMainWindow::menuBar() creates a plain QMenuBar and the pointer would be wrong.
MainMenuBar* bar(const Hoofdscherm& w) { return static_cast<MainMenuBar*>(w.menuBar()); }

// The caption a menu, item or control of the main window shows now.
QString captionOf(const Hoofdscherm& w, const char* target)
{
    const QString name = QString::fromLatin1(target);
    // The target's kind isn't known from the table, so the lookups run in turn: menu, item,
    // button, label. The first that knows the name decides which property is read, as a menu has a
    // title where the others have a text.
    if (QMenu* m = bar(w)->menu(name))
        return m->title();
    if (QAction* a = bar(w)->item(name))
        return a->text();
    // QAbstractButton is the common base of push buttons and radio buttons, so one lookup serves
    // both.
    if (auto* b = w.findChild<QAbstractButton*>(name))
        return b->text();
    if (auto* l = w.findChild<QLabel*>(name))
        return l->text();
    // Records a failure without ending the test, so a loop over the caption table goes on to its
    // next entry. The failure is needed because the null string returned below equals an empty
    // expected text and could pass unnoticed.
    ADD_FAILURE() << "no target " << target;
    return QString();
}

// Text `id` of `code` straight from the built Language.db.
QString languageText(int id, const char* code)
{
    platform::Database db(texts::languageDbPath(), platform::Database::Mode::ReadOnly);
    // A column name cannot be bound as a parameter, so the language code goes into the SQL text
    // itself: with "DE" the query reads SELECT DE FROM language WHERE ID = ?. The code must
    // therefore be the name of a column in that table.
    platform::Statement st = db.prepare(QStringLiteral("SELECT %1 FROM language WHERE ID = ?").arg(code));
    st.bind(1, static_cast<std::int64_t>(id));
    // An id without a row gives a null string, which compares equal to an empty text.
    return st.step() ? st.text(0) : QString();
}

std::vector<texts::Caption> tableOne()
{
    // Joins the menu captions and the window captions into one list, so that a test can check both
    // with a single loop. An entry carries the target's object name, its Dutch wording and the id
    // of its text.
    std::vector<texts::Caption> all(texts::kMenuCaptions.begin(), texts::kMenuCaptions.end());
    all.insert(all.end(), texts::kWindowCaptions.begin(), texts::kWindowCaptions.end());
    return all;
}

QStringList checkedDialects(const Hoofdscherm& w)
{
    // Collects names in menu order rather than returning a single one. Comparing the result with a
    // one-element list then catches both no check mark and two at once.
    QStringList on;
    for (QAction* a : {w.MICAMT053B01(), w.MICAMT053B02(), w.MICAMT053B03()})
        if (a->isChecked())
            on << a->objectName();
    return on;
}

}  // namespace

// Looks at a window that has only been constructed, without startWindow, so what it finds comes
// from the layout and not from settings or the language database.
TEST(MainWindow, DesignedStateBeforeTheStartUp)
{
    // Declared before the window, so it is destroyed after it and the environment outlasts the
    // window that uses it.
    StartupEnv env;
    Hoofdscherm w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quillmark Analyser"));
    EXPECT_TRUE(w.RBexportExcel->isChecked());
    EXPECT_EQ(w.selectedExportCode(), QStringLiteral("95"));
    EXPECT_EQ(qmtest::flagOf(w.BBtaal), QStringLiteral("Netherlands_flat"));
    EXPECT_EQ(w.LBcurrentFile->text(), QStringLiteral("geen bankbestand geopend"));
    EXPECT_TRUE(w.LBfilteractief->text().isEmpty());
    EXPECT_FALSE(w.TimerUpdate->isActive());
    EXPECT_EQ(w.ThreadUpdate, nullptr);
    // The expected texts are the Dutch ones in the caption table, which must stay equal to the
    // wording in the layout.
    for (const texts::Caption& c : tableOne())
        EXPECT_EQ(captionOf(w, c.target), QString::fromUtf8(c.dutch)) << c.target;
    EXPECT_TRUE(checkedDialects(w).isEmpty());
    EXPECT_EQ(mainwindow::access().widget.data(), &w);
    // Moves the choice away from Excel, so the code must change from 95 to 11. That shows access()
    // answers from the radio buttons as they stand now and not from the state at construction.
    w.RBexportOFX->setChecked(true);
    EXPECT_EQ(mainwindow::access().selectedExportCode(), QStringLiteral("11"));
}

TEST(MainWindow, FixedSizeWithoutZoomButton)
{
    StartupEnv env;
    Hoofdscherm w;
    EXPECT_EQ(w.centralWidget()->size(), QSize(740, 516));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // The interval is in milliseconds, so the timer fires once a second, and it repeats because it
    // is not single-shot. Construction leaves it stopped; the start-up tests expect it running.
    EXPECT_EQ(w.TimerUpdate->interval(), 1000);
    EXPECT_FALSE(w.TimerUpdate->isSingleShot());
}

TEST(MainWindow, ControlsStandWhereTheLayoutPutsThem)
{
    StartupEnv env;
    Hoofdscherm w;
    // rect() starts at 0,0, the same coordinates in which the direct children give their geometry.
    // With a content size of 740 by 516 the band checked below is expected at y 488, 28 high.
    const QRect content = w.centralWidget()->rect();
    // The status band closes the window off along its whole bottom edge.
    EXPECT_EQ(w.RectangleBodem->geometry(), QRect(0, content.height() - 28, content.width(), 28));
    // Every control lies within the window, and none covers another, apart from
    // the labels that stand on their own panel.
    const std::set<std::pair<QString, QString>> onPanel = {
        {QStringLiteral("LBbodem"), QStringLiteral("RectangleBodem")},
        {QStringLiteral("LBcurrentFile"), QStringLiteral("RRecHuidigeQVD")},
        {QStringLiteral("LBfilteractief"), QStringLiteral("RRecHuidigeQVD")}};
    // Direct children only, because a nested widget gives its geometry relative to its own parent
    // and could not be compared with the others.
    const QList<QWidget*> controls = w.centralWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // With an empty list the loops below would check nothing and still pass.
    ASSERT_FALSE(controls.isEmpty());
    for (const QWidget* a : controls) {
        EXPECT_TRUE(content.contains(a->geometry())) << a->objectName();
        for (const QWidget* b : controls) {
            // The double loop meets a pair in both orders, so the allowed pairs are looked up both
            // ways round. A control is not compared with itself, as it would intersect.
            if (a == b || onPanel.count({a->objectName(), b->objectName()}) ||
                onPanel.count({b->objectName(), a->objectName()}))
                continue;
            EXPECT_FALSE(a->geometry().intersects(b->geometry())) << a->objectName() << " covers " << b->objectName();
        }
    }
    // An allowed overlap must be a full one: the label may not stick out over the edge of its
    // panel.
    for (const auto& [label, panel] : onPanel) {
        const auto* l = w.centralWidget()->findChild<QWidget*>(label);
        const auto* p = w.centralWidget()->findChild<QWidget*>(panel);
        EXPECT_TRUE(p->geometry().contains(l->geometry())) << label;
    }
    // The export choices stand in one column under their heading, in the order of the menu.
    int below = w.LBexportopties->geometry().bottom();
    // Starts from the heading's bottom edge and moves down with each button. QRect::bottom() is
    // the last row inside the rectangle, so something at y 10 with height 20 ends at 29 and the
    // next may start at 30.
    for (const QRadioButton* r : {w.RBexportExcel, w.RBexportHTML, w.RBexportCAMT, w.RBexportMT940, w.RBexportOFX}) {
        EXPECT_EQ(r->x(), w.LBexportopties->x()) << r->objectName();
        EXPECT_GT(r->y(), below) << r->objectName();
        below = r->geometry().bottom();
    }
}

TEST(MainWindow, TabOrderFollowsTheLayout)
{
    StartupEnv env;
    Hoofdscherm w;
    // The expected tab stops in sequence. It jumps between groups of controls, so it is not the
    // order in which the export choices stand on screen.
    const QWidget* order[] = {w.PBopen, w.PBexport,     w.RBexportExcel, w.RBexportCAMT, w.BBtaal,       w.PBdeleteDB,
                              w.PBswap, w.RBexportHTML, w.BevelBfilter,  w.RBexportOFX,  w.RBexportMT940};
    // The next widget that Tab can reach, passing over labels and panels.
    auto nextTabStop = [](const QWidget* w) {
        // Qt's focus chain is a ring that also holds widgets Tab cannot reach. The walk skips
        // those and stops when it is back at its starting widget, so it ends even if there is no
        // other tab stop.
        QWidget* next = w->nextInFocusChain();
        while (next != w && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        return next;
    };
    // Compares neighbours, starting with the second entry, so eleven stops give ten checks. The
    // step from the last back to the first is not among them.
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_EQ(nextTabStop(order[i - 1]), order[i]) << order[i]->objectName().toStdString();
}

TEST(MenuBar, MenusAndItemsInDisplayOrder)
{
    StartupEnv env;
    Hoofdscherm w;
    QStringList menus;
    // Each top-level action must open a menu, since its name is read from that menu. An entry
    // looks like "FileMenu=Bestand", which checks name, caption and order in one comparison.
    for (QAction* a : w.menuBar()->actions())
        menus << a->menu()->objectName() + QLatin1Char('=') + a->text();
    EXPECT_EQ(menus,
              (QStringList{"FileMenu=Bestand", "MIanalyse=Analyse", "MIinstellingen=Instellingen", "MIinfo=Info"}));
    // Lists a menu's entries by object name. A submenu is named by its QMenu and not by the action
    // that opens it, which is how MIsoortCAMT appears under MIinstellingen; a separator gets "|-"
    // appended, as in "MIstreep1|-".
    auto items = [](QMenu* m) {
        QStringList names;
        for (QAction* a : m->actions())
            names << (a->menu() ? a->menu()->objectName() : a->objectName()) + (a->isSeparator() ? "|-" : "");
        return names;
    };
    EXPECT_EQ(items(w.FileMenu()),
              (QStringList{"MexportDatabase", "MimportDatabase", "UntitledSeparator|-", "FileQuit"}));
    EXPECT_EQ(items(w.MIanalyse()),
              (QStringList{"MIinfoBANKfile", "MIsmartfilter", "MIstreep1|-", "MItoonTransactiesDetails",
                           "MItransPerPartyIBAN", "MIsaldoRek", "MIstreep3|-", "MIbenfordLaw", "MIdayofweek",
                           "MIdoubleUseIBAN", "MIstreep2|-", "MIGrapverloop", "MIGrapBijAf"}));
    EXPECT_EQ(items(w.MIinstellingen()), (QStringList{"MIsoortCAMT", "MIstreep7|-"}));
    EXPECT_EQ(items(w.MIsoortCAMT()), (QStringList{"MICAMT053B01", "MICAMT053B02", "MICAMT053B03"}));
    EXPECT_EQ(items(w.MIinfo()), (QStringList{"MIinfoshow"}));
    EXPECT_EQ(w.MIinfoshow()->text(), QStringLiteral("Info"));
    // Compared with the standard key rather than a written-out shortcut, because the key sequence
    // for quitting differs between platforms.
    EXPECT_EQ(w.FileQuit()->shortcut(), QKeySequence(QKeySequence::Quit));
    EXPECT_EQ(w.FileQuit()->menuRole(), QAction::QuitRole);
    // The same bar on every request while the window holds it.
    EXPECT_EQ(MainMenuBar::instance(), w.menuBar());
    EXPECT_EQ(w.MICAMT053B02()->parent(), w.MIsoortCAMT());
}

TEST(MenuBar, OnlyItemsWithAHandlerAct)
{
    StartupEnv env;
    Hoofdscherm w;
    for (QAction* a : {w.MIinfoshow(), w.FileQuit(), w.MICAMT053B01(), w.MICAMT053B02(), w.MICAMT053B03()})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    // MIsaldoRek stands for an item that has no handler yet: it is disabled, and choosing it by
    // name reports false.
    EXPECT_FALSE(w.MIsaldoRek()->isEnabled());
    EXPECT_FALSE(w.chooseMenuItem(QStringLiteral("MIsaldoRek")));
    bool called = false;
    // The lambda's assignment both notes the call and yields true as the handler's result.
    // Registering must also enable the item, because trigger() on a disabled QAction does nothing.
    w.registerMenuHandler(QStringLiteral("MIsaldoRek"), [&called] { return called = true; });
    EXPECT_TRUE(w.MIsaldoRek()->isEnabled());
    w.MIsaldoRek()->trigger();
    EXPECT_TRUE(called);
}

TEST(StartUp, FirstStartCreatesTheSettingsAndShowsDutch)
{
    StartupEnv env;
    // Confirms that this really is a first start: with the folder already there, the checks on its
    // creation below would prove nothing.
    ASSERT_FALSE(QFileInfo::exists(env.appData()));
    auto w = qmtest::startWindow();
    EXPECT_TRUE(QFileInfo(env.appData()).isDir());
    EXPECT_EQ(DECLenFUNCT::fappDATA, env.appData());
    EXPECT_EQ(DECLenFUNCT::DBfolderALG, env.mainDb());
    EXPECT_EQ(DECLenFUNCT::fSWAPfolder, env.appData());
    EXPECT_EQ(DECLenFUNCT::sProgvers, QStringLiteral("1.3"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quillmark Analyser 1.3"));
    EXPECT_EQ(DECLenFUNCT::sTaal, QStringLiteral("NL"));
    EXPECT_EQ(qmtest::flagOf(w->BBtaal), QStringLiteral("Netherlands_flat"));
    EXPECT_TRUE(w->RBexportExcel->isChecked());
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED, 1);
    EXPECT_EQ(checkedDialects(*w), QStringList{"MICAMT053B01"});
    EXPECT_FALSE(w->menuBar()->isHidden());
    EXPECT_EQ(w->LBcurrentFile->text(), languageText(104, "NL"));
    EXPECT_TRUE(w->TimerUpdate->isActive());

    // The settings file is encrypted with the build's key and holds both tables.
    platform::Database db(env.mainDb(), platform::Database::Mode::ReadOnly, QByteArray(buildconfig::kSettingsKey));
    EXPECT_EQ(db.tables(), (QStringList{"Algemeen", "Swap"}));
    // Opening the same file without a key must throw. The successful read above would not by
    // itself show that the file is encrypted.
    EXPECT_THROW(platform::Database(env.mainDb(), platform::Database::Mode::ReadOnly), platform::SqlError);
}

TEST(StartUp, FirstStartRecordsTheVersionOnly)
{
    StartupEnv env;
    auto w = qmtest::startWindow();
    EXPECT_EQ(env.setting(QStringLiteral("Progversion")), QStringList{"1.3"});
    // The defaults in use, such as Dutch and Excel, are not written back. These tags stay empty
    // until the user makes a choice.
    for (const char* tag : {"Taal", "LASTEXPORT", "CAMT053EXPORT"})
        EXPECT_TRUE(env.setting(QString::fromLatin1(tag)).isEmpty()) << tag;
}

TEST(StartUp, StoredLanguageIsRestored)
{
    // Only the exact codes count: an empty value, an unknown "XX", the combined "NL, EN" and the
    // lower-case "en" all end up as Dutch.
    const struct {
        const char* stored;
        const char* language;
        const char* flag;
    } cases[] = {
        {"NL", "NL", "Netherlands_flat"},     {"EN", "EN", "UnitedKingdom_flat"}, {"DE", "DE", "Germany_flat"},
        {"FR", "FR", "France_flat"},          {"", "NL", "Netherlands_flat"},     {"XX", "NL", "Netherlands_flat"},
        {"NL, EN", "NL", "Netherlands_flat"}, {"en", "NL", "Netherlands_flat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // A new environment per case, so that no settings file carries over. The window is
        // declared later and so is gone before its environment is.
        StartupEnv env;
        env.writeSettings({{"Progversion", "1.3"}, {"Taal", QString::fromLatin1(c.stored)}});
        auto w = qmtest::startWindow();
        EXPECT_EQ(DECLenFUNCT::sTaal, QString::fromLatin1(c.language));
        EXPECT_EQ(qmtest::flagOf(w->BBtaal), QString::fromLatin1(c.flag));
        EXPECT_EQ(w->PBexport->text(), languageText(100, c.language));
        EXPECT_EQ(w->FileMenu()->title(), languageText(1, c.language));
    }
}

TEST(StartUp, LastExportChoiceIsRestored)
{
    // The stored text must match a known code exactly. " 10" is not trimmed to 10, and like the
    // unknown "30" and the empty value it falls back to 95, the Excel choice.
    const struct {
        const char* stored;
        const char* code;
    } cases[] = {{"10", "10"}, {"11", "11"}, {"20", "20"}, {"95", "95"},
                 {"96", "96"}, {"30", "95"}, {"", "95"},   {" 10", "95"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        StartupEnv env;
        env.writeSettings({{"Progversion", "1.3"}, {"LASTEXPORT", QString::fromLatin1(c.stored)}});
        auto w = qmtest::startWindow();
        EXPECT_EQ(w->selectedExportCode(), QString::fromLatin1(c.code));
    }
}

TEST(StartUp, BankDialectIsRestored)
{
    // The stored value is matched as text and not as a number: "2" gives dialect 2, but "02" gives
    // the default 1, as do "99" and the empty value.
    const struct {
        const char* stored;
        int dialect;
        const char* checked;
    } cases[] = {{"1", 1, "MICAMT053B01"},  {"2", 2, "MICAMT053B02"}, {"3", 3, "MICAMT053B03"},
                 {"99", 1, "MICAMT053B01"}, {"", 1, "MICAMT053B01"},  {"02", 1, "MICAMT053B01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        StartupEnv env;
        env.writeSettings({{"Progversion", "1.3"}, {"CAMT053EXPORT", QString::fromLatin1(c.stored)}});
        auto w = qmtest::startWindow();
        EXPECT_EQ(DECLenFUNCT::iBankSELECTED, c.dialect);
        EXPECT_EQ(checkedDialects(*w), QStringList{QString::fromLatin1(c.checked)});
    }
}

TEST(StartUp, OlderVersionIsRecordedAsCurrent)
{
    // Whatever differs from the current version is replaced, whether it is older, newer like "2.0"
    // or no version at all like "abc".
    for (const char* stored : {"1.2", "1.0", "2.0", "abc"}) {
        SCOPED_TRACE(stored);
        StartupEnv env;
        env.writeSettings({{"Progversion", QString::fromLatin1(stored)}});
        auto w = qmtest::startWindow();
        EXPECT_EQ(env.setting(QStringLiteral("Progversion")), QStringList{"1.3"});
    }
}

TEST(StartUp, SettingsFileWithOnlyAlgemeenGetsSwap)
{
    StartupEnv env;
    // The data folder does not exist in a new environment, and the database below cannot be
    // created inside a missing folder.
    QDir().mkpath(env.appData());
    {
        // The inner block closes this connection before the start-up opens the same file.
        platform::Database db(env.mainDb(), platform::Database::Mode::ReadWriteCreate,
                              QByteArray(buildconfig::kSettingsKey));
        db.exec(QStringLiteral("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"));
        // This row shows that the existing table is kept: if start-up made Algemeen anew, the
        // language would come out as NL instead of DE.
        db.exec(QStringLiteral("INSERT INTO Algemeen VALUES ('Taal', 'DE')"));
    }
    auto w = qmtest::startWindow();
    platform::Database db(env.mainDb(), platform::Database::Mode::ReadOnly, QByteArray(buildconfig::kSettingsKey));
    EXPECT_EQ(db.tables(), (QStringList{"Algemeen", "Swap"}));
    EXPECT_EQ(DECLenFUNCT::sTaal, QStringLiteral("DE"));
}

// A settings file the key does not open, or one without a readable Algemeen:
// no message, Dutch texts and the ING dialect, and the rest of the start-up.
TEST(StartUp, UnreadableSettingsFallBackToDutchAndIng)
{
    struct Case {
        const char* name;
        std::function<void(const StartupEnv&)> prepare;
        bool setAside;  // the key cannot open the file: it is kept aside and a new one started
    };
    // Three ways to make the settings useless. In the first two the file as a whole does not open
    // with the build's key; in the third it opens, but reading Algemeen fails.
    const std::vector<Case> cases = {
        {"other key",
         [](const StartupEnv& env) {
             env.writeSettings({{"Taal", "FR"}}, "another key");
         },
         true},
        {"not a database",
         [](const StartupEnv& env) {
             QDir().mkpath(env.appData());
             qmtest::writeFile(env.mainDb(), QByteArray("this is no database at all, just text").repeated(50));
         },
         true},
        {"Algemeen is a view",
         [](const StartupEnv& env) {
             QDir().mkpath(env.appData());
             platform::Database db(env.mainDb(), platform::Database::Mode::ReadWriteCreate,
                                   QByteArray(buildconfig::kSettingsKey));
             db.exec(QStringLiteral("CREATE TABLE Swap (Code TEXT, IBAN TEXT, LastDT TEXT, Datum TEXT)"));
             // SQLite accepts a view on a table that does not exist and reports the error when the
             // view is read. The name Algemeen is thus present while a query on it fails.
             db.exec(QStringLiteral("CREATE VIEW Algemeen AS SELECT * FROM nowhere_at_all"));
         },
         false},
    };
    for (const auto& [name, prepare, setAside] : cases) {
        SCOPED_TRACE(name);
        StartupEnv env;
        prepare(env);
        // Taken before the start-up, so that the file's bytes can be compared afterwards, either
        // in the set-aside copy or in the original place.
        const QByteArray before = qmtest::readFile(env.mainDb());
        QString message;
        // The answer has to be arranged before the start-up, because a modal message box holds up
        // startWindow until it is closed.
        if (setAside)
            qmtest::answerNextMessageBox(QMessageBox::Ok, &message);
        auto w = qmtest::startWindow();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        if (setAside) {
            // The set-aside file keeps its full name with ".unreadable" added, and its content
            // must be unchanged. The message has to name that path in the platform's own notation.
            const QString kept = env.mainDb() + QStringLiteral(".unreadable");
            EXPECT_TRUE(message.contains(QDir::toNativeSeparators(kept))) << message.toStdString();
            EXPECT_EQ(qmtest::readFile(kept), before);
        } else {
            EXPECT_TRUE(message.isEmpty());
            // A file that does open with the key is left byte for byte as it was, so not even the
            // version is recorded in it.
            EXPECT_EQ(qmtest::readFile(env.mainDb()), before);
        }
        EXPECT_EQ(DECLenFUNCT::sTaal, QStringLiteral("NL"));
        EXPECT_EQ(w->PBexport->text(), languageText(100, "NL"));
        EXPECT_EQ(DECLenFUNCT::iBankSELECTED, 1);
        EXPECT_EQ(checkedDialects(*w), QStringList{"MICAMT053B01"});
        EXPECT_TRUE(w->RBexportExcel->isChecked());
        EXPECT_FALSE(w->menuBar()->isHidden());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Quillmark Analyser 1.3"));
        EXPECT_TRUE(w->TimerUpdate->isActive());
        EXPECT_EQ(w->LBcurrentFile->text(), languageText(104, "NL"));
        if (setAside) {
            // The new file keeps settings from now on, and the next start says nothing.
            DECLenFUNCT::SetALGEMEEN(QStringLiteral("Taal"), QStringLiteral("DE"));
            EXPECT_EQ(env.setting(QStringLiteral("Taal")), QStringList{"DE"});
            // Destroys the first window before the next start-up. Assigning directly would build
            // the second one while the first still existed.
            w.reset();
            w = qmtest::startWindow();
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_EQ(DECLenFUNCT::sTaal, QStringLiteral("DE"));
        }
    }
}

// The application-data folder cannot be made (a file stands in its place): the
// message, then the start-up goes on without settings.
TEST(StartUp, SettingsThatCannotBeCreatedAreReportedAndStartUpGoesOn)
{
    StartupEnv env;
    // Makes the parent folder only; the next line then puts a plain file at the very path where
    // the data folder belongs.
    QDir().mkpath(QFileInfo(env.appData()).absolutePath());
    qmtest::writeFile(env.appData(), "a file where the folder should be");
    QString message;
    qmtest::answerNextMessageBox(QMessageBox::Ok, &message);
    auto w = qmtest::startWindow();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Fout met aanmaken database. Fout : "))) << message.toStdString();
    // Longer than the fixed opening, so a cause must follow it.
    EXPECT_GT(message.size(), QStringLiteral("Fout met aanmaken database. Fout : ").size());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quillmark Analyser 1.3"));
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED, 1);
    // The captions come from the language database, which does not depend on the settings, so they
    // are still loaded.
    EXPECT_EQ(w->PBopen->text(), languageText(200, "NL"));
    EXPECT_FALSE(w->menuBar()->isHidden());
}

TEST(StartUp, WithoutLanguageDbTheLayoutCaptionsStay)
{
    StartupEnv env;
    // Points to a folder that does not exist, so the texts cannot be loaded. The captions must
    // then still be the Dutch ones from the layout, and the text list stays empty, as the check on
    // text 150 shows.
    texts::setLanguageDbPath(env.homePath() + QStringLiteral("/missing/Language.db"));
    auto w = qmtest::startWindow();
    for (const texts::Caption& c : tableOne())
        EXPECT_EQ(captionOf(*w, c.target), QString::fromUtf8(c.dutch)) << c.target;
    EXPECT_FALSE(w->menuBar()->isHidden());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quillmark Analyser 1.3"));
    EXPECT_TRUE(DECLenFUNCT::sTeksten.at(150).isEmpty());
}

TEST(LanguageButton, CyclesThroughTheFourLanguages)
{
    StartupEnv env;
    auto w = qmtest::startWindow();
    // A first start shows Dutch, so the first click leads to English. The fourth comes back to
    // Dutch, which also tests the step from the last language to the first.
    const struct {
        const char* language;
        const char* flag;
    } steps[] = {
        {"EN", "UnitedKingdom_flat"}, {"DE", "Germany_flat"}, {"FR", "France_flat"}, {"NL", "Netherlands_flat"}};
    const char* previous = "NL";
    for (const auto& s : steps) {
        SCOPED_TRACE(s.language);
        QTest::mouseClick(w->BBtaal, Qt::LeftButton);
        EXPECT_EQ(DECLenFUNCT::sTaal, QString::fromLatin1(s.language));
        EXPECT_EQ(qmtest::flagOf(w->BBtaal), QString::fromLatin1(s.flag));
        // The choice is stored at the click itself and not when the window closes. The one-element
        // list also rules out a second value under the same tag.
        EXPECT_EQ(env.setting(QStringLiteral("Taal")), QStringList{QString::fromLatin1(s.language)});
        EXPECT_FALSE(w->menuBar()->isHidden());
        for (const texts::Caption& c : tableOne()) {
            // The expected caption is read from the database by the entry's text id, independently
            // of what the window has loaded.
            const QString now = languageText(c.text, s.language);
            EXPECT_EQ(captionOf(*w, c.target), now) << c.target;
            // Where the two languages word it differently the caption has changed.
            if (now != languageText(c.text, previous)) {
                EXPECT_NE(captionOf(*w, c.target), languageText(c.text, previous)) << c.target;
            }
        }
        for (const auto& [name, text] : kFixedRadios)
            EXPECT_EQ(captionOf(*w, name), QString::fromLatin1(text)) << name;
        // Nothing is cut off: every caption of the window fits its control.
        for (QWidget* control : std::initializer_list<QWidget*>{w->PBopen, w->PBexport, w->PBdeleteDB, w->PBswap,
                                                                w->LBexportopties, w->RBexportOFX, w->RBexportHTML})
            EXPECT_LE(control->sizeHint().width(), control->width()) << control->objectName().toStdString();
        for (const auto& [name, text] : kFixedItems)
            EXPECT_EQ(captionOf(*w, name), QString::fromLatin1(text)) << name;
        for (QAction* sep : {w->UntitledSeparator(), w->MIstreep1(), w->MIstreep2(), w->MIstreep3(), w->MIstreep7()})
            EXPECT_TRUE(sep->isSeparator());
        // Carries this step's language over to the next one, where the check for changed captions
        // compares against it.
        previous = s.language;
    }
}

TEST(LanguageButton, EveryLanguageWordsTheMainCaptionsItsOwnWay)
{
    // Guards the text source: a caption of the main window that two languages
    // share by mistake would hide a missing translation.
    for (int id : {1, 2, 12, 14, 52, 53, 54, 56, 60, 100, 101, 102, 103, 104, 150}) {
        QStringList seen;
        for (const char* code : texts::kLanguages)
            seen << languageText(id, code);
        seen.removeDuplicates();
        // At least three different wordings are asked for, so among NL, EN, DE and FR one pair may
        // happen to agree, as related languages sometimes do.
        EXPECT_GE(seen.size(), 3) << "text " << id;
    }
}

TEST(DialectMenu, ChoosingADialectMovesTheCheckMark)
{
    StartupEnv env;
    auto w = qmtest::startWindow();
    // MICAMT053B02 is chosen twice in a row on purpose: triggering a checkable action that is
    // already checked could clear its mark, but the dialect must stay chosen.
    const struct {
        const char* item;
        int dialect;
    } steps[] = {{"MICAMT053B03", 3}, {"MICAMT053B02", 2}, {"MICAMT053B02", 2}, {"MICAMT053B01", 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.item);
        bar(*w)->item(QString::fromLatin1(s.item))->trigger();
        EXPECT_EQ(checkedDialects(*w), QStringList{QString::fromLatin1(s.item)});
        EXPECT_EQ(DECLenFUNCT::iBankSELECTED, s.dialect);
        EXPECT_EQ(env.setting(QStringLiteral("CAMT053EXPORT")), QStringList{QString::number(s.dialect)});
    }
}

TEST(DialectMenu, ChoiceSurvivesARestart)
{
    StartupEnv env;
    {
        auto w = qmtest::startWindow();
        w->MICAMT053B03()->trigger();
    }
    // The selection is a global that outlives the window. Overwriting it with 99 makes sure that
    // the 3 expected below was read back from the settings file.
    DECLenFUNCT::iBankSELECTED = 99;
    auto w = qmtest::startWindow();
    EXPECT_EQ(checkedDialects(*w), QStringList{"MICAMT053B03"});
    EXPECT_EQ(DECLenFUNCT::iBankSELECTED, 3);
}

TEST(DeleteButton, AsksFirstAndDeletesOnlyOnOk)
{
    StartupEnv env;
    auto w = qmtest::startWindow();
    // No database: no question at all.
    w->PBdeleteDB_Action();
    // A question here would have no answer arranged for it, so the action must return without
    // opening a box.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // An empty file is enough, since the action is tested on whether the file exists and not on
    // its content.
    qmtest::writeFile(env.dataDb(), "");
    QString question;
    qmtest::answerNextMessageBox(QMessageBox::Cancel, &question);
    w->PBdeleteDB_Action();
    EXPECT_EQ(question, QStringLiteral("Weet u zeker dat u de database wilt verwijderen ?"));
    EXPECT_TRUE(QFileInfo::exists(env.dataDb()));

    // A text that differs from the expected one, so the check at the end can pass only if the
    // deletion refreshes the status line.
    w->LBcurrentFile->setText(QStringLiteral("something else"));
    qmtest::answerNextMessageBox(QMessageBox::Ok);
    w->PBdeleteDB_Action();
    EXPECT_FALSE(QFileInfo::exists(env.dataDb()));
    // The settings live in a separate file, which must survive the deletion of the data.
    EXPECT_TRUE(QFileInfo::exists(env.mainDb()));
    EXPECT_EQ(w->LBcurrentFile->text(), languageText(104, "NL"));
}

TEST(OpenButton, RefreshesTheStatusLineAfterTheImport)
{
    StartupEnv env;
    auto w = qmtest::startWindow();
    w->LBcurrentFile->setText(QStringLiteral("stale"));
    qmtest::TestDialogs dialogs;  // the open dialog is cancelled
    // Declared after the dialogs it refers to, so it is destroyed before them.
    qmtest::DialogsScope scope(dialogs);
    QTest::mouseClick(w->PBopen, Qt::LeftButton);
    EXPECT_EQ(w->LBcurrentFile->text(), languageText(104, "NL"));
}

// A killed import's temporary database, a killed "Toevoegen"'s half-made copy
// or a killed table copy's content does not outlive the next start-up; the
// user's own files stay, however much their names look like those.
TEST(MainWindow, StartUpRemovesTheLeftoversOfKilledImports)
{
    StartupEnv env;
    QDir().mkpath(env.appData());
    const QDir folder(env.appData());
    const QString killedDb = qmtest::markedFile(env.appData(), QStringLiteral("sqlite"));
    // The journal has the database's full name plus "-journal", so it is a leftover that must go
    // together with that database.
    const QStringList killed{killedDb, killedDb + QStringLiteral("-journal"),
                             qmtest::markedFile(env.appData(), QStringLiteral("xml")),
                             qmtest::markedFile(env.appData(), QStringLiteral("tmp"))};
    // Near misses: names that share a beginning, an extension or a random-looking ending with the
    // program's own temporary files but lack the exact mark.
    const QStringList kept{folder.filePath("KAS201.swap"),        folder.filePath("KAS202.swap.w0rk1n"),
                           folder.filePath("data.sqlite.backup"), folder.filePath("data.sqlite.123456"),
                           folder.filePath("CODE.swap.ABCDEF"),   folder.filePath("content-backup.xml")};
    // Both groups get the same content, so the name is all that distinguishes a leftover from a
    // user's file.
    for (const QString& path : killed + kept)
        qmtest::writeFile(path, "oud");
    auto w = qmtest::startWindow();
    for (const QString& path : killed)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

namespace {

// Another run of the program, in a process of its own, in the middle of its
// work in a folder: it holds the folder as a run does and has written its
// marked files. It goes on until it is told to end, or until this process ends.
class RunInAnotherProcess {
public:
    using Files = std::vector<std::pair<QString, QByteArray>>;
    RunInAnotherProcess(const QString& folder, const Files& files) : folder_(folder)
    {
        // Prepared here: the child after the fork only writes what it is given.
        for (const auto& [path, bytes] : files)
            files_.emplace_back(QFile::encodeName(path), bytes);
    }
    // Also ends the child when a failed assertion leaves the test early; otherwise it would go on
    // holding the folder.
    ~RunInAnotherProcess() { end(); }
    // Not copyable: two objects would close the same descriptor and wait for the same child.
    RunInAnotherProcess(const RunInAnotherProcess&) = delete;
    RunInAnotherProcess& operator=(const RunInAnotherProcess&) = delete;

    /// Starts the run; true once it holds the folder and its files are written.
    bool start()
    {
        // Two pipes, one for each direction: over ready the child reports with a single byte that
        // it is set up, while told carries no data and gives its signal by being closed.
        int ready[2];
        int told[2];
        if (::pipe(ready) != 0)
            return false;
        if (::pipe(told) != 0) {
            ::close(ready[0]), ::close(ready[1]);
            return false;
        }
        pid_ = ::fork();
        // The child closes the ends it does not use. Its copy of told[1] matters most: left open,
        // it would keep the pipe alive and the child would wait for an end of file that cannot
        // come. work() does not return, so the child stays out of the parent's code below.
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(told[1]);
            work(ready[1], told[0]);
        }
        ::close(ready[1]);
        ::close(told[0]);
        endFd_ = told[1];
        char byte = 0;
        // Blocks until the byte arrives or the pipe closes. If the child exits early, read gives
        // 0, since the parent has already closed its own writing end; if fork failed, pid_ is -1
        // and read is skipped. Either way the result is false.
        const bool started = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return started;
    }

    /// Tells the run to end and waits for it; true when it ended well by itself.
    bool end()
    {
        // Closing the last writing end is the signal to stop. It must come before waitpid, or both
        // processes would wait for each other.
        if (endFd_ >= 0)
            ::close(endFd_);
        endFd_ = -1;
        if (pid_ <= 0)
            return false;
        int status = 0;
        // Clears pid_ before waiting, so that the destructor's call after an explicit end() finds
        // nothing left to do and returns false.
        const pid_t child = std::exchange(pid_, -1);
        // WIFEXITED excludes a child ended by a signal, and status 0 excludes the error exits in
        // work().
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    // Runs in the child alone. It leaves through _exit, which skips the exit handlers and static
    // destructors inherited from the test process.
    [[noreturn]] void work(int readyFd, int endFd) const
    {
        {
            // Holds the folder for as long as the inner block lasts. The block closes before the
            // final _exit, because _exit would not run this destructor.
            const platform::WritingInFolder writing(folder_);
            for (const auto& [path, bytes] : files_) {
                // O_EXCL makes the call fail if the path is already taken, so an existing file is
                // not overwritten. A failed open or a short write ends the child with status 1,
                // and start() then returns false.
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                if (fd < 0 || ::write(fd, bytes.constData(), bytes.size()) != bytes.size())
                    ::_exit(1);
                ::close(fd);
            }
            const char byte = 1;
            if (::write(readyFd, &byte, 1) != 1)
                ::_exit(1);
            // Told to end when the other end closes.
            for (char got;;) {
                // Returns 0 once the parent's end is closed, which also happens when the parent
                // process dies. An interrupted call is simply repeated; other errors end the child
                // with status 1.
                const ssize_t n = ::read(endFd, &got, 1);
                if (n == 0)
                    break;
                if (n < 0 && errno != EINTR)
                    ::_exit(1);
            }
        }
        ::_exit(0);
    }

    QString folder_;
    // Pairs of path and content, with the path already in the file system's encoding as open()
    // needs it.
    std::vector<std::pair<QByteArray, QByteArray>> files_;
    // Holds -1 when there is no child to wait for: before start(), after end(), or when fork
    // failed.
    pid_t pid_ = -1;
    // The writing end of the told pipe, kept open for as long as the child should go on; -1 when
    // there is none.
    int endFd_ = -1;
};

}  // namespace

// A start-up while another run of the program builds a database in the data
// folder leaves that run's files as they are; once the run has ended they are
// leftovers, and the next start-up removes them. The user's files with names
// like theirs stay throughout.
TEST(MainWindow, StartUpSparesTheFilesOfARunInAnotherProcess)
{
    StartupEnv env;
    QDir().mkpath(env.appData());
    const QDir folder(env.appData());
    const QString building = qmtest::markedFile(env.appData(), QStringLiteral("sqlite"));
    // The literal has 15 characters, so a length of 16 takes in its closing zero byte, as in the
    // header of a real SQLite file. With the 4080 filler bytes the file is 4096 bytes long.
    const RunInAnotherProcess::Files running{
        {building, QByteArray("SQLite format 3", 16) + QByteArray(4080, '\x01')},
        {building + QStringLiteral("-journal"), QByteArray(512, '\x02')},
        {qmtest::markedFile(env.appData(), QStringLiteral("tmp")), "half a workbook"}};
    // Names that resemble the marked files, down to a long hexadecimal part, without being ones
    // the program made.
    const QStringList users{"data.sqlite.backup",       "data.sqlite.Ab12Cd-journal",
                            ".quillmark-backup.sqlite", "KAS202.swap.w0rk1n",
                            "content-backup.xml",       ".T.xlsx.0123456789abcdef0123456789abcdef.tmp"};
    for (const QString& name : users)
        qmtest::writeFile(folder.filePath(name), "van de gebruiker");

    RunInAnotherProcess other(env.appData(), running);
    // The start-up below may begin only once the other run holds the folder and has written its
    // files; before that there would be nothing to spare.
    ASSERT_TRUE(other.start());
    {
        auto w = qmtest::startWindow();
        // The content is compared and not just the presence, so a file that was emptied or
        // rewritten would be noticed too.
        for (const auto& [path, bytes] : running)
            EXPECT_EQ(qmtest::readFile(path), bytes) << path.toStdString();
    }
    // Waits until the child is really gone, so its hold on the folder has ended before the second
    // start-up looks for leftovers.
    ASSERT_TRUE(other.end());

    auto w = qmtest::startWindow();
    // Searches the folder for whatever marked files remain, so a leftover outside the list above
    // would also fail and be named in the message.
    EXPECT_TRUE(qmtest::markedFiles(env.appData()).isEmpty()) << qmtest::markedFiles(env.appData()).join(' ');
    for (const QString& name : users)
        EXPECT_EQ(qmtest::readFile(folder.filePath(name)), QByteArray("van de gebruiker")) << name.toStdString();
}
