// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QDialog>
#include <QPointer>

#include "driver/DatabaseSwap.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

/// The saved working databases: named copies of data.sqlite beside it, listed
/// from main.sqlite's Swap table. A choice puts a copy in the place of data.sqlite.
class SWAPwindow : public QDialog {
    Q_OBJECT
public:
    /// The one window, created on first use; it is released when it closes.
    static SWAPwindow* instance();
    /// The window when it is open, without creating it.
    static SWAPwindow* existing();

    QTreeWidget* LBswapFiles;
    QPushButton* PBaddSWAP;
    QPushButton* PBchooseSWAP;
    QPushButton* PBdeleteSWAP;
    QLabel* LBnaam;
    QLineEdit* TFnaam;
    QPushButton* PBannuleren;

    void PBaddSWAP_Action();
    void PBchooseSWAP_Action();
    void PBdeleteSWAP_Action();
    void PBannuleren_Action();
    /// Reloads the list from the Swap table.
    void UpdateLBswapFiles();

protected:
    void showEvent(QShowEvent* event) override;

private:
    explicit SWAPwindow(QWidget* parent);
    void Event_Open();
    /// The code in the first cell of the selected row; empty when none is selected.
    QString selectedCode() const;
    /// Runs one action of the buttons, reloads the list and says what it has to say.
    void run(const std::function<dbswap::Outcome()>& action, bool closeWhenDone);

    bool opened_ = false;
    static QPointer<SWAPwindow> instance_;
};
