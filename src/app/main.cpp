// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QMainWindow>

#include "BuildConfig.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark Analyser"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillmark Analyser"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
