// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "analysis/ChartSeries.h"
#include "platform/ui/ChartView.h"
#include "ui/AsideWork.h"

class QCheckBox;
class QComboBox;
class QLabel;

/// The chart window's panel of the credits and debits per month of a chosen
/// year, with value labels on demand and a read-out of the column under the pointer.
class RapportBijAF : public QWidget {
    Q_OBJECT
public:
    explicit RapportBijAF(QWidget* parent = nullptr);

    platform::ui::ChartView* ChartView1 = nullptr;
    QLabel* LBomschr = nullptr;
    QLabel* LBwaarde = nullptr;
    QComboBox* PMjaar = nullptr;
    QCheckBox* Chk_DataLabel = nullptr;

    /// Lists the years under the main filter, chooses the last and draws it.
    void ChartView1_Open();
    void ChartView1_ClosestDataPointChanged(bool has, const platform::ui::ChartDataPoint& point);
    void PMjaar_Change();
    void Chk_DataLabel_Action();
    void Event_Open();
    /// Draws the chart of the year chosen in PMjaar, its totals read aside.
    void SHOWSbijenadPM();
    /// True while the years or totals are being read.
    bool busy() const { return work_.busy(); }
    /// Why the chart on show could not be read (the database's own words); empty when it was.
    const QString& readFailure() const { return failure_; }

private:
    struct Reading {
        QStringList years;
        analysis::MonthTotals totals;
    };
    void drawReading(std::optional<Reading> reading, const QString& error);
    void draw(const analysis::MonthTotals& totals);
    AsideWork<Reading> work_;
    QString failure_;
};
