// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QVDtextInputWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "store/DECLenFUNCT.h"
#include "ui/DialogControls.h"

// Asks the user for one line of text through two globals. The constructor builds the controls, and
// Event_Open moves the prompt out of sSHARE and the starting text out of sVALUE, so both must be
// set before instance() creates the dialog. A confirmation writes the field's text back to sSHARE;
// a cancel leaves it empty. Keys in the field pass through eventFilter, which confirms on the
// release of Return or Enter.
QPointer<QVDtextInputWindow> QVDtextInputWindow::instance_;

QVDtextInputWindow* QVDtextInputWindow::instance()
{
    // WA_DeleteOnClose deletes the dialog and the QPointer then turns null, so the next use builds
    // a new one that reads the globals afresh. The parent is the active modal window where there
    // is one, so that the box lies above the grid that asks.
    if (!instance_)
        instance_ = new QVDtextInputWindow(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                             : QApplication::activeWindow());
    return instance_;
}

QVDtextInputWindow::QVDtextInputWindow(QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Input dialoog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(365, 150);

    PBok_ = new QPushButton(QStringLiteral("OK"), this);
    PBok_->setObjectName(QStringLiteral("PBok"));
    PBok_->setGeometry(46, 116, 96, 22);
    PBannuleren_ = new QPushButton(QStringLiteral("Annuleren"), this);
    PBannuleren_->setObjectName(QStringLiteral("PBannuleren"));
    PBannuleren_->setGeometry(240, 116, 93, 22);
    // Neither button answers a key: Return belongs to the field.
    for (QPushButton* b : {PBok_, PBannuleren_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    LBdialoog_ = new QLabel(QStringLiteral("Geef waarde voor"), this);
    LBdialoog_->setObjectName(QStringLiteral("LBdialoog"));
    LBdialoog_->setGeometry(20, 20, 325, 43);
    LBdialoog_->setWordWrap(true);
    LBdialoog_->setTextFormat(Qt::PlainText);
    LBdialoog_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TFinput_ = new QLineEdit(this);
    TFinput_->setObjectName(QStringLiteral("TFinput"));
    TFinput_->setGeometry(20, 74, 325, 22);
    TFinput_->installEventFilter(this);
    setTabOrder(PBok_, PBannuleren_);
    setTabOrder(PBannuleren_, TFinput_);

    connect(PBok_, &QPushButton::clicked, this, &QVDtextInputWindow::PBok_Action);
    connect(PBannuleren_, &QPushButton::clicked, this, &QVDtextInputWindow::PBannuleren_Action);
    Event_Open();
}

void QVDtextInputWindow::Event_Open()
{
    PBannuleren_->setText(DECLenFUNCT::sTeksten.value(207));
    PBok_->setText(DECLenFUNCT::sTeksten.value(208));
    LBdialoog_->setText(DECLenFUNCT::sSHARE);
    // Cleared once the prompt is on show; otherwise a cancel would hand the prompt back as the
    // answer.
    DECLenFUNCT::sSHARE.clear();
    TFinput_->setText(DECLenFUNCT::sVALUE);
    DECLenFUNCT::sVALUE.clear();
    TFinput_->setFocus();
}

void QVDtextInputWindow::PBok_Action()
{
    // An empty field confirmed here gives the same "" as a cancel, so sSHARE alone does not tell
    // the two apart.
    DECLenFUNCT::sSHARE = TFinput_->text();
    accept();
}

// The close box ends here too: the answer stays the "" that Event_Open left.
void QVDtextInputWindow::PBannuleren_Action() { reject(); }

namespace {
// The keypad's Enter confirms as Return does.
bool confirms(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
}  // namespace

void QVDtextInputWindow::TFinput_KeyUp(int key)
{
    if (confirms(key))
        PBok_Action();
}

bool QVDtextInputWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TFinput_ && event->type() == QEvent::KeyRelease)
        TFinput_KeyUp(static_cast<QKeyEvent*>(event)->key());
    // Return is confirmed on its release; its press must not reach the dialog.
    if (watched == TFinput_ && event->type() == QEvent::KeyPress && confirms(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

void QVDtextInputWindow::keyPressEvent(QKeyEvent* event)
{
    // QDialog itself would reject on Escape, so it gets just the keys that the helper has not
    // taken.
    if (!dialogcontrols::swallowReturnAndEscape(event))
        QDialog::keyPressEvent(event);
}
