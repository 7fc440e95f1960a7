// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainWindowAccess.h"

namespace mainwindow {

// Built on first call, so the one shared record exists whichever caller comes first.
Access& access()
{
    static Access a;
    return a;
}

QRect geometry()
{
    const QWidget* w = access().widget.data();
    return w ? w->frameGeometry() : QRect();
}

}  // namespace mainwindow
