// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

/// A modal window that runs one task and that only its own code closes: no key
/// and no close request of the window manager ends it. Its open step runs when
/// it is first shown.
class TaskDialog : public QDialog {
    Q_OBJECT
protected:
    explicit TaskDialog(QWidget* parent) : QDialog(parent) {}
    virtual void Event_Open() = 0;
    /// Closes the window for good.
    void closeSelf();

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    bool closing_ = false;

private:
    bool opened_ = false;
};
