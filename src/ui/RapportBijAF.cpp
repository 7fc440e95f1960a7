// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RapportBijAF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

namespace {

// Charts the credits and debits of twelve months as two column series. Opening reads the list of
// years and the totals of the last one in a single pass; a later choice in PMjaar reads the totals
// alone. Both ways hand a Reading, or an error, to drawReading, which records the failure and lets
// draw show either the columns or a message. Signals of PMjaar are blocked while the code fills
// it, so that only a change of year by other means starts a read.
QString text(int number) { return DECLenFUNCT::sTeksten.value(number); }

const QString kDataLabelMask = QStringLiteral("#.0");

// The order is kept: element 0 belongs to the month named by text 221, element 11 to that of text
// 232.
QList<double> values(const std::array<double, 12>& months) { return QList<double>(months.begin(), months.end()); }

}  // namespace

RapportBijAF::RapportBijAF(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RapportBijAF"));
    ChartView1 = new platform::ui::ChartView(this);
    ChartView1->setObjectName(QStringLiteral("ChartView1"));
    LBomschr = new QLabel(QStringLiteral("Dit rapport toont Af en Bij per maand:"), this);
    LBomschr->setObjectName(QStringLiteral("LBomschr"));
    LBwaarde = new QLabel(this);
    LBwaarde->setObjectName(QStringLiteral("LBwaarde"));
    LBwaarde->setTextFormat(Qt::PlainText);
    LBwaarde->setMinimumWidth(100);
    PMjaar = new QComboBox(this);
    PMjaar->setObjectName(QStringLiteral("PMjaar"));
    PMjaar->setMinimumWidth(113);
    Chk_DataLabel = new QCheckBox(QStringLiteral("Toon Labels"), this);
    Chk_DataLabel->setObjectName(QStringLiteral("Chk_DataLabel"));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 12, 12, 6);
    header->addWidget(LBomschr);
    header->addStretch(1);
    header->addWidget(Chk_DataLabel);
    header->addWidget(LBwaarde);
    header->addWidget(PMjaar);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(ChartView1, 1);

    connect(ChartView1, &platform::ui::ChartView::closestDataPointChanged, this,
            &RapportBijAF::ChartView1_ClosestDataPointChanged);
    connect(PMjaar, &QComboBox::currentIndexChanged, this, [this] { PMjaar_Change(); });
    connect(Chk_DataLabel, &QCheckBox::clicked, this, [this] { Chk_DataLabel_Action(); });
    // These calls come last because they fill the controls made above. PMjaar is already connected
    // by then, which is why ChartView1_Open blocks its signals.
    Event_Open();
    ChartView1_Open();
}

void RapportBijAF::Event_Open()
{
    LBomschr->setText(text(219));
    Chk_DataLabel->setText(text(220));
}

void RapportBijAF::ChartView1_Open()
{
    ChartView1->setFollowValues(true);
    {
        // Clearing a filled box moves its index to -1, which would otherwise run PMjaar_Change and
        // start a read for an empty year.
        const QSignalBlocker quiet(PMjaar);
        PMjaar->clear();
    }
    // The filter and the check for the database are taken here and captured by value, so the
    // reading lambda itself uses no widget and no member of the panel.
    const QString filter = DECLenFUNCT::sGetFilter(1);
    const bool database = !DECLenFUNCT::fappDATA.isEmpty() && QFileInfo::exists(CAMTMT940::dataDatabasePath());
    work_.start(
        this,
        [filter, database] {
            Reading reading;
            reading.years = analysis::chartYears(filter);
            // Without years the totals are asked for with an empty year, as constLast() needs a
            // list that is not empty. Otherwise it is the year that the box will select below, so
            // box and chart agree.
            if (database)
                reading.totals = analysis::monthlyTotals(reading.years.isEmpty() ? QString()
                                                                                 : reading.years.constLast());
            return reading;
        },
        [this](std::optional<Reading> reading, const QString& error) {
            // After a failure the box stays empty. The signals are blocked because the totals of
            // the selected year came with this same reading; a change of index would read them
            // again.
            if (reading) {
                const QSignalBlocker quiet(PMjaar);
                PMjaar->addItems(reading->years);
                // With the years 2019, 2020 and 2021 the index is 3 - 1 = 2, the last one. An
                // empty list gives -1, no selection.
                PMjaar->setCurrentIndex(static_cast<int>(reading->years.size()) - 1);
            }
            drawReading(std::move(reading), error);
        });
}

void RapportBijAF::PMjaar_Change() { SHOWSbijenadPM(); }

void RapportBijAF::SHOWSbijenadPM()
{
    // Leaves the chart and failure_ as they are when there is no database to read.
    if (DECLenFUNCT::fappDATA.isEmpty() || !QFileInfo::exists(CAMTMT940::dataDatabasePath()))
        return;
    const QString year = PMjaar->currentText();
    work_.start(
        this,
        [year] {
            // The years stay empty here, and this path does not refill PMjaar, so the user's
            // choice stands.
            Reading reading;
            reading.totals = analysis::monthlyTotals(year);
            return reading;
        },
        [this](std::optional<Reading> reading, const QString& error) { drawReading(std::move(reading), error); });
}

void RapportBijAF::drawReading(std::optional<Reading> reading, const QString& error)
{
    // A read that failed is said with its cause, never drawn as a year without rows.
    failure_ = reading ? QString() : error;
    // failure_ has to be set before this call, since draw() picks its message by it. After a
    // failure the default totals merely fill the argument.
    draw(reading ? reading->totals : analysis::MonthTotals());
}

void RapportBijAF::draw(const analysis::MonthTotals& totals)
{
    QStringList months;
    for (int number = 221; number <= 232; ++number)
        months << text(number);
    platform::ui::ChartView* chart = ChartView1;
    chart->init();
    chart->setType(platform::ui::ChartView::Type::Column);
    // A failure goes before an empty year: text 238 with the cause for the first, text 236 for the
    // second. This exit lies before setFreeze(true), so it leaves no freeze behind.
    if (!failure_.isEmpty() || totals.rows == 0) {
        chart->setMessage(failure_.isEmpty() ? text(236) : text(238) + QLatin1Char(' ') + failure_);
        chart->redisplay();
        return;
    }
    chart->setFreeze(true);
    chart->setCategories(months);
    chart->setValueGridColor(QColor(0xEA, 0xEA, 0xEA));
    // The labels follow the box, also after a change of year.
    chart->setDataLabel(Chk_DataLabel->isChecked() ? kDataLabelMask : QString());
    chart->addSerie({text(233), QColor(0x00, 0xFF, 0x00), values(totals.credits), 0, 1});
    chart->addSerie({text(234), QColor(0xFF, 0x00, 0x00), values(totals.debits), 0, 1});
    chart->setTransparency(10);
    chart->redisplay();
    chart->setFreeze(false);
    chart->startAnimation(800);
}

void RapportBijAF::Chk_DataLabel_Action()
{
    // Just the label mask changes; the series stay in the chart and nothing is read again.
    ChartView1->setDataLabel(Chk_DataLabel->isChecked() ? kDataLabelMask : QString());
    ChartView1->redisplay();
}

void RapportBijAF::ChartView1_ClosestDataPointChanged(bool has, const platform::ui::ChartDataPoint& point)
{
    // With no point near the pointer the last value stays on show.
    if (has)
        LBwaarde->setText(platform::ui::formatMask(point.value, QStringLiteral("#,00")));
}
