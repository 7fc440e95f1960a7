// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

/// A modal dialog without a close box, released when it closes. Escape and close
/// requests do nothing: it closes only through its own closeWith().
class OwnCloseDialog : public QDialog {
    Q_OBJECT
protected:
    OwnCloseDialog(QWidget* parent, const char* name, const QString& title, QSize size);

    void closeWith(int result);
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool closing_ = false;
};
