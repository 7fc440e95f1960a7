// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowError.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextEdit>

#include "store/CAMTMT940.h"
#include "ui/MainWindowAccess.h"

QPointer<WindowError> WindowError::instance_;

// Only builds the window. The report is read at the first show, so CAMTMT940::sERROR must be
// complete by then, not when this is called.
WindowError* WindowError::instance()
{
    if (!instance_)
        instance_ = new WindowError(mainwindow::access().widget.data());
    return instance_;
}

WindowError::WindowError(QWidget* parent) : QDialog(parent)
{
    // Deletion on close also clears instance_, so a later report gets a new window with opened_
    // false and fresh text.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Foutmelding"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(472, 298);

    TFerror_ = new QTextEdit(this);
    TFerror_->setObjectName(QStringLiteral("TFerror"));
    TFerror_->setGeometry(20, 20, 432, 188);
    TFerror_->setReadOnly(true);
    // A report quotes lines of the user's files: plain text, never markup.
    TFerror_->setAcceptRichText(false);
    TFerror_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TFerror_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TFerror_->setLineWrapMode(QTextEdit::WidgetWidth);

    PBok_ = new QPushButton(QStringLiteral("OK"), this);
    PBok_->setObjectName(QStringLiteral("PBok"));
    PBok_->setGeometry(297, 236, 130, 34);
    // With auto-default off on both buttons, the dialog has no default button for Return to press.
    PBok_->setAutoDefault(false);

    PBklembord_ = new QPushButton(QStringLiteral("Naar klembord"), this);
    PBklembord_->setObjectName(QStringLiteral("PBklembord"));
    PBklembord_->setGeometry(45, 236, 130, 34);
    PBklembord_->setAutoDefault(false);

    setTabOrder(TFerror_, PBok_);
    setTabOrder(PBok_, PBklembord_);
    connect(PBok_, &QPushButton::clicked, this, &WindowError::PBok_Action);
    connect(PBklembord_, &QPushButton::clicked, this, &WindowError::PBklembord_Action);
}

void WindowError::showEvent(QShowEvent* event)
{
    // A window can receive more than one show event, for instance when it is restored. The flag
    // keeps the place the user gave it and the text already loaded.
    if (!opened_) {
        opened_ = true;
        Event_Open();
    }
    QDialog::showEvent(event);
}

// The window has no cancel button: Escape does not close the report unread. The close box
// and OK still close it.
void WindowError::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

void WindowError::Event_Open()
{
    const QRect main = mainwindow::geometry();
    // Without a main window to centre on, the placing is left to the platform. Otherwise, a main
    // window at x 100 and 1000 wide gives 100 + (1000 - 472) / 2 = 364.
    if (!main.isNull()) {
        // Cut toward zero; a negative place is used as it comes out.
        const int left = static_cast<int>(main.x() + (main.width() - width()) / 2.0);
        const int top = static_cast<int>(main.y() + (main.height() - height()) / 2.0);
        move(left, top);
    }
    // A copy taken once: text added to sERROR afterwards does not appear in an open window.
    TFerror_->setPlainText(CAMTMT940::sERROR.get());
}

void WindowError::PBok_Action() { close(); }

void WindowError::PBklembord_Action()
{
    // Copies the whole report, whatever is selected, and leaves the window open. The mode names
    // the ordinary clipboard, not the X11 mouse selection.
    QGuiApplication::clipboard()->setText(TFerror_->toPlainText(), QClipboard::Clipboard);
}
