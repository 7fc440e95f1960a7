// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the main window in each language, for a look by eye. Written only
// when QM_SCREENSHOT_DIR names a folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>

#include "MainWindowFixture.h"
#include "driver/DatabaseSwap.h"
#include "store/CAMTMT940class.h"
#include "ui/DatePickerModule.h"
#include "ui/MainMenuBar.h"
#include "ui/SWAPwindow.h"
#include "ui/WindowDatepick.h"
#include "ui/WindowFilter.h"
#include "ui/info.h"

// Puts the real windows into a presentable state, grabs them and saves the pictures as PNG files.
// Each test leaves before it creates anything when no folder is named. Otherwise it sets up its
// environment, fills in the data or shared state a window shows, opens the window, handles the
// pending events so that it is laid out and painted, and grabs it. Windows are closed through
// their own actions, the one opened last first. The folder has to exist already, since saving a
// picture does not create it.
TEST(Screenshots, MainWindowInEveryLanguage)
{
    const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set QM_SCREENSHOT_DIR to write the screenshots";
    qmtest::StartupEnv env;
    // SQLite creates a missing database file but not its folder.
    QDir().mkpath(env.appData());
    {
        // The inner block closes this connection before the main window starts and opens the
        // database itself.
        platform::Database db(env.dataDb(), platform::Database::Mode::ReadWriteCreate);
        db.exec(QStringLiteral("CREATE TABLE Generiek (veld TEXT, info TEXT)"));
        db.exec(
            QStringLiteral("INSERT INTO Generiek VALUES ('IBAN', 'NL91ABNA0417164300 | NL20INGB0001234567'),"
                           "('transactions', '1250')"));
    }
    auto w = qmtest::startWindow();
    // The label is written directly for the picture; no filter is applied to the data.
    w->LBfilteractief->setText(QStringLiteral("Filter op : DatumFilter : 2024-01-01 tot 2024-12-31"));
    w->show();
    // The loop does not set the language. It expects the window to start in the first one listed,
    // and BBtaal_Action at the end of each round moves on to the next, so the list must have the
    // same order as that switch.
    for (const char* code : texts::kLanguages) {
        EXPECT_EQ(DECLenFUNCT::sTaal, QString::fromLatin1(code));
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QDir(dir).filePath(QStringLiteral("main-%1.png").arg(code))));
        for (const char* menu : {"FileMenu", "MIanalyse", "MIinstellingen"}) {
            QMenu* m = static_cast<MainMenuBar*>(w->menuBar())->menu(QString::fromLatin1(menu));
            // popup() returns at once, where exec() would wait for a choice; the menu can
            // therefore be grabbed and hidden from here.
            m->popup(QPoint(0, 0));
            QApplication::processEvents();
            EXPECT_TRUE(m->grab().save(QDir(dir).filePath(QStringLiteral("menu-%1-%2.png").arg(code, menu))));
            m->hide();
        }
        info* box = info::instance();
        box->show();
        QApplication::processEvents();
        EXPECT_TRUE(box->grab().save(QDir(dir).filePath(QStringLiteral("info-%1.png").arg(code))));
        // The box is closed before the language changes, so the next round asks for it again under
        // the new language.
        box->OKknop_Action();
        QApplication::processEvents();
        w->BBtaal_Action();
    }
}

TEST(Screenshots, FilterWindowAndCalendar)
{
    const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set QM_SCREENSHOT_DIR to write the screenshots";
    qmtest::StartupEnv env;
    auto w = qmtest::startWindow();
    // The filter choices are placed in the shared state before the window is asked for, so that
    // they are there when it fills its fields.
    DECLenFUNCT::sFILTERoptionsIBAN = QStringList{"1|NL91ABNA0417164300 ", "0| NL20INGB0001234567"};
    DECLenFUNCT::sFilteroptionDATE = QStringLiteral("true|2024-01-01|2024-12-31");
    WindowFilter* filter = WindowFilter::instance();
    filter->show();
    QApplication::processEvents();
    EXPECT_TRUE(filter->grab().save(QDir(dir).filePath(QStringLiteral("filter.png"))));
    // The calendar's date is likewise set before the calendar is requested, which keeps the
    // picture the same whatever day it is made.
    DatePickerModule::DPdate = QDate(2024, 9, 12);
    WindowDatepick* calendar = WindowDatepick::instance();
    calendar->show();
    QApplication::processEvents();
    EXPECT_TRUE(calendar->grab().save(QDir(dir).filePath(QStringLiteral("calendar.png"))));
    // The calendar was opened over the filter window, so it is closed first.
    calendar->Event_KeyDown(Qt::Key_Escape);
    filter->PBannuleren_Action();
    QApplication::processEvents();
}

TEST(Screenshots, SavedDatabasesWindow)
{
    const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set QM_SCREENSHOT_DIR to write the screenshots";
    qmtest::StartupEnv env;
    auto w = qmtest::startWindow();
    {
        CAMTMT940class c;
        // The path has to be set before CreateDatabase uses it, and the tables must exist before
        // the values below are stored.
        c.fDatabase = env.dataDb();
        c.CreateDatabase();
        CAMTMT940::SetBANKalgemeen(QStringLiteral("IBAN"), QStringLiteral("NL91ABNA0417164300 | NL20INGB0001234567"));
        CAMTMT940::SetBANKalgemeen(QStringLiteral("StartDate"), QStringLiteral("2023-01-02"));
        CAMTMT940::SetBANKalgemeen(QStringLiteral("EndDate"), QStringLiteral("2023-12-29"));
    }
    // The copies are made after the database has its account and dates.
    dbswap::addCopy(QStringLiteral("Kas 2023"));
    dbswap::addCopy(QStringLiteral("Spaarrekening"));
    SWAPwindow* swap = SWAPwindow::instance();
    swap->show();
    QApplication::processEvents();
    EXPECT_TRUE(swap->grab().save(QDir(dir).filePath(QStringLiteral("swap.png"))));
    swap->PBannuleren_Action();
    QApplication::processEvents();
}
