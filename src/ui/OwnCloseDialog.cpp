// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/OwnCloseDialog.h"

#include <QCloseEvent>

OwnCloseDialog::OwnCloseDialog(QWidget* parent, const char* name, const QString& title, QSize size) : QDialog(parent)
{
    // The dialog deletes itself on closing, so a pointer kept longer must be a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(title);
    // Movable, without close, minimise or zoom button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(size);
}

void OwnCloseDialog::closeWith(int result)
{
    // Set before done(), because closeEvent() ignores every close request while this is false,
    // leaving the dialog open.
    closing_ = true;
    done(result);
}

void OwnCloseDialog::closeEvent(QCloseEvent* event)
{
    if (closing_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// Escape lands here.
void OwnCloseDialog::reject() {}
