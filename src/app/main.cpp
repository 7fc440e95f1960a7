// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include "ui/Hoofdscherm.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark Analyser"));
    // The main window runs the start-up as it is created.
    Hoofdscherm* window = Hoofdscherm::instance();
    window->show();
    return app.exec();
}
