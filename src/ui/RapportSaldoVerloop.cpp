// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RapportSaldoVerloop.h"

#include <algorithm>

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "store/DECLenFUNCT.h"

namespace {

// Draws the balance per day as an area chart. ChartView1_Open prepares and freezes the chart,
// takes the request from the filter and starts the read; its callback sets failure_ and calls
// draw, which fills in the series or a message and lifts the freeze. The chart asks dayLabels for
// its axis texts through a callback, giving the number of labels it has room for.
QString text(int number) { return DECLenFUNCT::sTeksten.value(number); }

// Every hundredth day carries a label, fewer where the chart has no room for
// them: the month's short name, and the year under it where the year differs
// from that of the label before.
QList<QPair<int, QString>> dayLabels(const QStringList& days, int most)
{
    QList<QPair<int, QString>> labels;
    // Both divisions round up. For 450 days and room for 3 labels, hundreds is 549 / 100 = 5 and
    // the step is 100 * (7 / 3) = 200, which labels days 0, 200 and 400. The room must be at least
    // 1, since it is a divisor.
    const qsizetype hundreds = (days.size() + 99) / 100;
    const qsizetype step = 100 * std::max<qsizetype>(1, (hundreds + most - 1) / most);
    // No real date has this year, so the first label also carries its year.
    int lastYear = 0;
    for (qsizetype i = 0; i < days.size(); i += step) {
        const QDate day = QDate::fromString(days.at(i), Qt::ISODate);
        // Month names are the texts 221 to 232: March, month 3, takes text 223 and keeps its first
        // three letters. The days must be ISO dates for this to work.
        QString label = text(220 + day.month()).left(3);
        if (day.year() != lastYear)
            label += QStringLiteral("<br>") + QString::number(day.year());
        lastYear = day.year();
        labels.append({static_cast<int>(i), label});
    }
    return labels;
}

}  // namespace

RapportSaldoVerloop::RapportSaldoVerloop(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RapportSaldoVerloop"));
    ChartView1 = new platform::ui::ChartView(this);
    ChartView1->setObjectName(QStringLiteral("ChartView1"));
    LBwaarde = new QLabel(this);
    LBwaarde->setObjectName(QStringLiteral("LBwaarde"));
    LBwaarde->setTextFormat(Qt::PlainText);
    LBwaarde->setMinimumWidth(368);
    LBuitleg = new QLabel(QStringLiteral("Verloop saldo over tijd:"), this);
    LBuitleg->setObjectName(QStringLiteral("LBuitleg"));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 15, 20, 12);
    header->addWidget(LBuitleg);
    header->addStretch(1);
    header->addWidget(LBwaarde);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(ChartView1, 1);

    connect(ChartView1, &platform::ui::ChartView::closestDataPointChanged, this,
            &RapportSaldoVerloop::ChartView1_ClosestDataPointChanged);
    Event_Open();
    // The read starts during construction, so busy() can be true as soon as the panel exists.
    ChartView1_Open();
}

void RapportSaldoVerloop::Event_Open() { LBuitleg->setText(text(217)); }

void RapportSaldoVerloop::ChartView1_Open()
{
    platform::ui::ChartView* chart = ChartView1;
    chart->init();
    chart->setFollowValues(true);
    chart->setType(platform::ui::ChartView::Type::Area);
    // The freeze outlasts this method: draw() lifts it when the read has ended. A new way out of
    // the callback must lift it too.
    chart->setFreeze(true);
    // Taken before the work starts and copied into it, so that a later change of the filter does
    // not alter a running read.
    const analysis::BalanceRequest request = analysis::balanceRequestFromFilter();
    work_.start(
        this, [request] { return analysis::balanceHistory(request); },
        [this](std::optional<analysis::ChartSeriesData> days, const QString& error) {
            // Said in the chart with its cause, so that nothing waits for a click.
            failure_ = days ? QString() : error;
            draw(days ? *days : analysis::ChartSeriesData());
        });
}

void RapportSaldoVerloop::draw(const analysis::ChartSeriesData& days)
{
    platform::ui::ChartView* chart = ChartView1;
    // Tested first because a failed read also arrives with an empty series, which would otherwise
    // be shown as a period without days.
    if (!failure_.isEmpty()) {
        chart->setMessage(text(238) + QLatin1Char(' ') + failure_);
    } else if (days.isEmpty()) {
        chart->setMessage(text(236));
    } else {
        chart->setCategories(days.labels);
        // The callback keeps its own copy of the labels, because the argument does not outlive the
        // read's callback while the chart may ask for labels later.
        chart->setCategoryAxisLabels([days = days.labels](int most) { return dayLabels(days, most); });
        chart->addSerie({text(216), QColor(0xFF, 0x26, 0x00), days.values, 50, 3});
        chart->setValueGridColor(QColor(0xEA, 0xEA, 0xEA));
    }
    chart->setDataLabel(QString());
    // Series, empty period and failure all pass here, so the freeze ends in each case before the
    // chart is shown again.
    chart->setFreeze(false);
    chart->redisplay();
}

void RapportSaldoVerloop::ChartView1_ClosestDataPointChanged(bool has, const platform::ui::ChartDataPoint& point)
{
    // Keeps the last read-out when no day is near the pointer.
    if (!has)
        return;
    const QLocale locale;
    LBwaarde->setText(text(218) + QLatin1Char(' ') + point.label + QStringLiteral(" is : ") +
                      platform::ui::formatMask(point.value, QStringLiteral("-###,###,##0.00"), &locale));
}
