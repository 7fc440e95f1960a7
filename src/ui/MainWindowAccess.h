// SPDX-License-Identifier: GPL-3.0-or-later
// What the driver's dialogs need of the main window, without depending on it:
// the main window fills this in when it opens, tests fill it in themselves.
#pragma once

#include <functional>

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace mainwindow {

struct Access {
    QPointer<QWidget> widget;                     ///< parent of the driver's dialogs
    std::function<QString()> selectedExportCode;  ///< "95", "96", "10", "20" or "11"
};

Access& access();

/// The main window's rectangle, or an empty one when there is none.
QRect geometry();

}  // namespace mainwindow
