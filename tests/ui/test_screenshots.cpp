// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the main window in each language, for a look by eye. Written only
// when QM_SCREENSHOT_DIR names a folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>

#include "MainWindowFixture.h"
#include "ui/MainMenuBar.h"
#include "ui/info.h"

TEST(Screenshots, MainWindowInEveryLanguage)
{
    const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set QM_SCREENSHOT_DIR to write the screenshots";
    qmtest::StartupEnv env;
    auto w = qmtest::startWindow();
    w->show();
    for (const char* code : texts::kLanguages) {
        DECLenFUNCT::sTaal = QString::fromLatin1(code);
        DECLenFUNCT::Taalkeuze();
        w->updateFileOpen();
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QDir(dir).filePath(QStringLiteral("main-%1.png").arg(code))));
        for (const char* menu : {"FileMenu", "MIanalyse", "MIinstellingen"}) {
            QMenu* m = static_cast<MainMenuBar*>(w->menuBar())->menu(QString::fromLatin1(menu));
            m->popup(QPoint(0, 0));
            QApplication::processEvents();
            EXPECT_TRUE(m->grab().save(QDir(dir).filePath(QStringLiteral("menu-%1-%2.png").arg(code, menu))));
            m->hide();
        }
        info* box = info::instance();
        box->show();
        QApplication::processEvents();
        EXPECT_TRUE(box->grab().save(QDir(dir).filePath(QStringLiteral("info-%1.png").arg(code))));
        box->OKknop_Action();
        QApplication::processEvents();
    }
}
