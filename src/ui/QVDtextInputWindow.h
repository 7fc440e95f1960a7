// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

/// The one-line input box. The caller puts the prompt in DECLenFUNCT::sSHARE
/// and the starting text in DECLenFUNCT::sVALUE before it first reaches the
/// dialog, shows it modally and reads the answer back from sSHARE ("" after a
/// cancel). Return, or the keypad's Enter, confirms from the keyboard; no key cancels.
class QVDtextInputWindow : public QDialog {
    Q_OBJECT
public:
    /// The one dialog, created (and its globals taken over) on first use.
    static QVDtextInputWindow* instance();

    QPushButton* PBok() const { return PBok_; }
    QPushButton* PBannuleren() const { return PBannuleren_; }
    QLabel* LBdialoog() const { return LBdialoog_; }
    QLineEdit* TFinput() const { return TFinput_; }

    void PBok_Action();
    void PBannuleren_Action();
    void TFinput_KeyUp(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit QVDtextInputWindow(QWidget* parent);
    void Event_Open();

    QPushButton* PBok_ = nullptr;
    QPushButton* PBannuleren_ = nullptr;
    QLabel* LBdialoog_ = nullptr;
    QLineEdit* TFinput_ = nullptr;
    static QPointer<QVDtextInputWindow> instance_;
};
