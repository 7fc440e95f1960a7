// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QStandardPaths>
#ifdef QM_GUI_TESTS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

// Runs the GoogleTest suite under a Qt application object, a QApplication when QM_GUI_TESTS is
// defined, and returns its result as the exit code.
int main(int argc, char** argv)
{
    // Never touch the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
#ifdef QM_GUI_TESTS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
