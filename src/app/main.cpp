// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include "analysis/FilterQuery.h"
#include "ui/Hoofdscherm.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark Analyser"));
    // The tables are known before the menu binds its items to them.
    analysis::addAllTables();
    // The main window runs the start-up as it is created.
    Hoofdscherm* window = Hoofdscherm::instance();
    window->show();
    return app.exec();
}
