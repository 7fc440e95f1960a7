// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPointer>

class QPushButton;
class QTextEdit;

/// Shows once the error report that an import or export run collected in
/// CAMTMT940::sERROR, and copies it to the clipboard on request.
class WindowError : public QDialog {
    Q_OBJECT
public:
    /// The one window, created on first use; it is released when it closes.
    static WindowError* instance();

    QTextEdit* TFerror() const { return TFerror_; }
    QPushButton* PBok() const { return PBok_; }
    QPushButton* PBklembord() const { return PBklembord_; }

    void PBok_Action();
    void PBklembord_Action();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit WindowError(QWidget* parent);
    void Event_Open();

    QTextEdit* TFerror_ = nullptr;
    QPushButton* PBok_ = nullptr;
    QPushButton* PBklembord_ = nullptr;
    bool opened_ = false;
    static QPointer<WindowError> instance_;
};
