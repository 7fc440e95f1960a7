// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "analysis/ChartSeries.h"
#include "platform/ui/ChartView.h"
#include "ui/AsideWork.h"

class QLabel;

/// The chart window's panel of the daily balance history of the accounts and
/// period of the main filter, with a read-out of the day under the pointer.
class RapportSaldoVerloop : public QWidget {
    Q_OBJECT
public:
    explicit RapportSaldoVerloop(QWidget* parent = nullptr);

    platform::ui::ChartView* ChartView1 = nullptr;
    QLabel* LBwaarde = nullptr;
    QLabel* LBuitleg = nullptr;

    /// Reads the balance history aside and draws it; a failing database is said in the chart.
    void ChartView1_Open();
    /// True while the series is being read.
    bool busy() const { return work_.busy(); }
    /// Why the chart could not be read (the database's own words); empty when it was.
    const QString& readFailure() const { return failure_; }
    void ChartView1_ClosestDataPointChanged(bool has, const platform::ui::ChartDataPoint& point);
    void Event_Open();

private:
    void draw(const analysis::ChartSeriesData& days);
    AsideWork<analysis::ChartSeriesData> work_;
    QString failure_;
};
