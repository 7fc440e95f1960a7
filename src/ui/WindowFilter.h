// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QStringList>

#include "ui/OwnCloseDialog.h"

class DatepickField;
class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

/// The account and period filter: tick accounts, choose a booking-date period,
/// and OK makes that the main filter in force and writes the main window's
/// filter line. The window works on a copy of the ticks: Annuleren keeps nothing.
class WindowFilter : public OwnCloseDialog {
    Q_OBJECT
public:
    /// The open window, or a new one (its open handler run) when none is open.
    static WindowFilter* instance();
    /// The open window without creating one.
    static WindowFilter* existing();

    // Controls, in the order they are created (also the tab order).
    QPushButton* PBok = nullptr;
    QPushButton* PBannuleren = nullptr;
    DatepickField* DatepickFieldStart = nullptr;
    QTreeWidget* LBiban = nullptr;
    QLabel* LBfilterIBAN = nullptr;
    QCheckBox* CBdatum = nullptr;
    QLabel* LBstartdd = nullptr;
    DatepickField* DatepickFieldEind = nullptr;
    QLabel* LBeinddd = nullptr;

    void PBok_Action();
    void PBannuleren_Action();
    /// A click in a cell: column 0 flips the account's tick. Returns false.
    bool LBiban_CellClick(int row, int column, int x, int y);
    /// A click in a heading: the list is never sorted. Returns true.
    bool LBiban_SortColumn(int column);
    void CBdatum_Action();

    /// The account entries as ticked in this window ("1|" or "0|" and the account).
    const QStringList& options() const { return options_; }

    /// The main window's filter line for the filter in force, with a note of the
    /// accounts it names that the open statement database does not hold.
    static QString filterLine();
    /// Puts filterLine() on the label.
    static void showFilterLine(QLabel* label);

private:
    explicit WindowFilter(QWidget* parent);
    void Event_Open();
    void FilterUpdate();

    QStringList options_;
    static QPointer<WindowFilter> instance_;
};
