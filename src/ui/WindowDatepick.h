// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include <QDate>
#include <QPointer>

#include "ui/OwnCloseDialog.h"

class QComboBox;
class QPainter;

/// The month calendar that a date field opens below itself. It reads the date
/// and its place from DatePickerModule when it is created; a release on a day
/// hands that day back in DatePickerModule::DPdate and closes it, Escape closes
/// it and leaves the date as it was.
class WindowDatepick : public OwnCloseDialog {
    Q_OBJECT
public:
    /// The open calendar, or a new one (its open handler run) when none is open.
    static WindowDatepick* instance();
    /// The open calendar without creating one.
    static WindowDatepick* existing();

    QComboBox* PMmaand = nullptr;
    QWidget* CanvasDate = nullptr;
    QComboBox* PMjaar = nullptr;

    QDate CURdate;               ///< the first of the month on display; its day after a pick
    std::int64_t iStartDay = 0;  ///< weekday of the first, Monday 0
    std::int64_t iDagenMaand = 0;

    void PMmaand_Change();
    void PMjaar_Change();
    void CanvasDate_Paint(QPainter& g);
    void CanvasDate_MouseUp(double x, double y);
    bool Event_KeyDown(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit WindowDatepick(QWidget* parent);
    void Event_Open();
    /// CURdate, iStartDay and iDagenMaand of the selected month and year.
    void takeMonth();

    static QPointer<WindowDatepick> instance_;
};
