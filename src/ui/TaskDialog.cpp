// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TaskDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

// Guards a dialog with closing_: closeEvent and reject refuse until it is set, so closeSelf sets
// it before calling done, while the first showEvent starts the task through Event_Open.
void TaskDialog::closeSelf()
{
    closing_ = true;
    done(QDialog::Accepted);
}

void TaskDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!opened_) {
        opened_ = true;
        Event_Open();
    }
}

void TaskDialog::keyPressEvent(QKeyEvent* event)
{
    // Swallowed here, since QDialog would turn Escape into reject.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TaskDialog::closeEvent(QCloseEvent* event)
{
    if (closing_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TaskDialog::reject()
{
    if (closing_)
        QDialog::reject();
}
