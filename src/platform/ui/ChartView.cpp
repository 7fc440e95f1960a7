// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ChartView.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsEllipseItem>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QValueAxis>

#include "platform/WriteFailure.h"

namespace platform::ui {

// Formats numbers by a mask and shows series as columns or areas with Qt Charts, on screen and as
// a picture. Data is first stored in members; redisplay and startAnimation then go through
// rebuild, which replaces the whole chart by a new one from buildChart. While the view is frozen
// they only set dirty_, and the unfreeze redraws. Mouse events of the viewport pass through
// eventFilter to pointAt, and a change of nearest point moves the mark and is signalled. writePng
// saves an image through a ReplacingFile.
QString formatMask(double value, const QString& mask, const QLocale* locale)
{
    // The mask's own sign is dropped; the minus is decided from the value at the end.
    QString m = mask;
    if (m.startsWith(QLatin1Char('-')))
        m.remove(0, 1);
    const qsizetype dot = m.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? m : m.left(dot);
    const QString fraction = dot < 0 ? QString() : m.mid(dot + 1);
    // "0" stands for a digit that is always shown and "#" for one shown when needed. With
    // "#,##0.0#" there are 2 decimals, 1 of them fixed, and at least 1 whole digit: 1234.5 becomes
    // "1234.50", loses one trailing zero and ends as "1,234.5" without a locale.
    const int decimals = static_cast<int>(fraction.count(QLatin1Char('0')) + fraction.count(QLatin1Char('#')));
    const int fixedDecimals = static_cast<int>(fraction.count(QLatin1Char('0')));
    const int minDigits = static_cast<int>(whole.count(QLatin1Char('0')));

    QString digits = QString::number(std::abs(value), 'f', decimals);  // always "." here
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    QString fracPart = digits.section(QLatin1Char('.'), 1, 1);
    while (fracPart.size() > fixedDecimals && fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    // Removes the "0" that number() writes before the point, so the mask alone decides on it: 0.5
    // gives ".50" with "#.00" and "0.50" with "0.00".
    intPart.remove(QRegularExpression(QStringLiteral("^0+")));
    while (intPart.size() < minDigits)
        intPart.prepend(QLatin1Char('0'));
    const QString groupMark = locale ? locale->groupSeparator() : QStringLiteral(",");
    const QString decimalMark = locale ? locale->decimalPoint() : QStringLiteral(".");
    // Marks go in from the right, so the positions still to come do not shift: 1234567 becomes
    // "1234,567" at 4 and then "1,234,567" at 1.
    if (whole.contains(QLatin1Char(',')))
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, groupMark);
    QString text = intPart;
    if (!fracPart.isEmpty())
        text += decimalMark + fracPart;
    // Tested on the rounded digits, so that -0.04 with the mask "0.0" prints "0.0" and not "-0.0".
    const bool zero = QString(digits).remove(QLatin1Char('0')).remove(QLatin1Char('.')).isEmpty();
    if (value < 0 && !zero)
        text.prepend(QLatin1Char('-'));
    return text;
}

namespace {

QColor withTransparency(QColor colour, int percent)
{
    // The percentage is how much shows through: 30 gives an alpha of 0.7, and values outside 0 to
    // 100 are clamped.
    colour.setAlphaF(static_cast<float>(std::clamp(100 - percent, 0, 100)) / 100.0f);
    return colour;
}

// The value labels, placed when painted, so that they follow the plot's layout.
class DataLabels : public QGraphicsItem {
public:
    struct Serie {
        QAbstractSeries* series;
        double offset;  // of the serie's column within its category
        QList<double> values;
    };
    DataLabels(QChart* chart, QString mask, QList<Serie> series)
        : QGraphicsItem(chart),
          chart_(chart),
          mask_(std::move(mask)),
          series_(std::move(series))
    {
        // Above the series, but below the pointer's mark at 20.
        setZValue(10);
    }
    // The item stays at its parent's origin, so chart coordinates, as mapToPosition returns them,
    // can be painted without conversion.
    QRectF boundingRect() const override { return chart_->rect(); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        QFont font = painter->font();
        font.setPixelSize(12);
        painter->setFont(font);
        painter->setPen(Qt::black);
        const QFontMetricsF metrics(font);
        for (const Serie& s : series_) {
            for (qsizetype i = 0; i < s.values.size(); ++i) {
                // A category's centre lies at its index on the x axis; offset shifts from there to
                // the serie's own column.
                const QPointF at = chart_->mapToPosition(QPointF(static_cast<double>(i) + s.offset, s.values.at(i)),
                                                         s.series);
                const QString text = formatMask(s.values.at(i), mask_);
                const double w = metrics.horizontalAdvance(text);
                // Centred on the point, with the baseline 4 pixels above it.
                painter->drawText(QPointF(at.x() - w / 2, at.y() - 4), text);
            }
        }
    }

private:
    QChart* chart_;
    QString mask_;
    QList<Serie> series_;
};

}  // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QChartView(this);
    view_->setRenderHint(QPainter::Antialiasing);
    // Without tracking, move events arrive only while a button is pressed.
    view_->setMouseTracking(true);
    view_->viewport()->setMouseTracking(true);
    // A graphics view gets its mouse events on the viewport, so the filter has to sit there.
    view_->viewport()->installEventFilter(this);
    layout->addWidget(view_);
    // Gives the view its first chart and mark, which other methods reach through view_ and mark_.
    rebuild(false, 0);
}

ChartView::~ChartView() = default;

QChart* ChartView::chart() const { return view_->chart(); }

void ChartView::init()
{
    // Clears the data but not the chart on screen, which stays until the next rebuild. The type,
    // the data label mask and the frozen and follow states are kept.
    categories_.clear();
    labeler_ = nullptr;
    series_.clear();
    message_.clear();
    gridColour_ = QColor();
}

void ChartView::setFreeze(bool frozen)
{
    frozen_ = frozen;
    // However many redraws were asked for while frozen, one rebuild makes up for them, and an
    // animation asked for meanwhile is shown without movement.
    if (!frozen_ && dirty_)
        rebuild(false, 0);
}

void ChartView::setTransparency(int percent)
{
    // Reaches only the series present now, and shows at the next rebuild.
    for (ChartSerie& s : series_)
        s.transparency = percent;
}

void ChartView::setFollowValues(bool on)
{
    follow_ = on;
    if (!on)
        pointerLeft();
}

void ChartView::redisplay()
{
    if (frozen_) {
        dirty_ = true;
        return;
    }
    rebuild(false, 0);
}

void ChartView::startAnimation(int milliseconds)
{
    if (frozen_) {
        dirty_ = true;
        return;
    }
    rebuild(true, milliseconds);
}

// One label for each 70 pixels and never fewer than two: 699 pixels give 9, 700 give 10.
int ChartView::labelRoom(int width) { return std::max(2, width / 70); }

QChart* ChartView::buildChart(bool animate, int milliseconds, int width) const
{
    // The chart has no owner yet: rebuild hands it to the view, exportAsPicture to its own scene.
    // Members are only read here, so a picture can be made without disturbing the screen.
    auto* chart = new QChart;
    chart->setMargins(QMargins(20, 20, 20, 20));
    chart->setBackgroundRoundness(0);
    chart->setBackgroundPen(QPen(QColor(130, 135, 144), 1));
    chart->setBackgroundBrush(Qt::white);
    const bool empty = categories_.isEmpty() || series_.isEmpty();
    // A message takes precedence over data. The chart returned here has no series, which is what
    // pointAt and placeMark test before they map a position.
    if (!message_.isEmpty() || empty) {
        chart->setTitle(message_);
        chart->legend()->hide();
        return chart;
    }
    if (animate) {
        chart->setAnimationOptions(QChart::SeriesAnimations);
        chart->setAnimationDuration(milliseconds);
        chart->setAnimationEasingCurve(QEasingCurve::OutBounce);
    }
    auto* y = new QValueAxis;
    y->setGridLineVisible(gridColour_.isValid());
    if (gridColour_.isValid())
        y->setGridLineColor(gridColour_);
    y->setLabelFormat(QStringLiteral("%.0f"));
    // Both limits start at 0, so the zero line is always in range: values from 5 to 9 give 0 to 9,
    // and -8 to -3 give -8 to 0.
    double low = 0;
    double high = 0;
    for (const ChartSerie& s : series_)
        for (double v : s.values) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    // Happens when no value differs from 0; the axis then runs from 0 to 1 instead of having no
    // height.
    if (high <= low)
        high = low + 1;
    QList<DataLabels::Serie> labelled;
    if (type_ == Type::Column) {
        auto* bars = new QBarSeries;
        for (const ChartSerie& s : series_) {
            auto* set = new QBarSet(s.title);
            set->setColor(withTransparency(s.fillColor, s.transparency));
            set->setBorderColor(withTransparency(s.fillColor, s.transparency));
            for (double v : s.values)
                *set << v;
            bars->append(set);
        }
        chart->addSeries(bars);
        auto* x = new QBarCategoryAxis;
        x->append(categories_);
        x->setGridLineVisible(false);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        // A series can be attached only to an axis of the chart it is in, so addSeries and addAxis
        // come first.
        bars->attachAxis(x);
        bars->attachAxis(y);
        // The columns of a category share barWidth, centred on its index. With a bar width of 0.5
        // and two series each gets 0.25, and the offsets are -0.125 and 0.125.
        const double width = bars->barWidth() / static_cast<double>(series_.size());
        for (qsizetype k = 0; k < series_.size(); ++k)
            labelled.append({bars, -bars->barWidth() / 2 + (static_cast<double>(k) + 0.5) * width,
                             series_.at(k).values});
    } else {
        auto* x = new QCategoryAxis;
        x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        // The first label covers the stretch from the start value to its own value. With a start
        // of 0, a label at index 0 would cover nothing.
        x->setStartValue(-1);
        x->setGridLineVisible(false);
        // The axis wants each label once; a zero-width space a label keeps repeated names apart.
        QString unique;
        // labeler_ chooses which indexes get a label within the given room. They must rise,
        // because the axis ignores a label whose value is not beyond the previous one.
        for (const auto& [index, text] : labeler_ ? labeler_(labelRoom(width)) : QList<QPair<int, QString>>()) {
            x->append(text + unique, index);
            unique += QChar(0x200B);
        }
        // A single category would give a range from 0 to 0, so the end is at least 1; twelve
        // categories give 0 to 11.
        x->setRange(0, std::max<double>(1, static_cast<double>(categories_.size() - 1)));
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        for (const ChartSerie& s : series_) {
            auto* upper = new QLineSeries;
            QList<QPointF> points;
            points.reserve(s.values.size());
            for (qsizetype i = 0; i < s.values.size(); ++i)
                points.append(QPointF(static_cast<double>(i), s.values.at(i)));
            upper->replace(points);
            auto* area = new QAreaSeries(upper);
            // The area does not take ownership of its upper line, so the parent link is what frees
            // the line with it.
            upper->setParent(area);
            area->setName(s.title);
            area->setColor(withTransparency(s.fillColor, s.transparency));
            area->setBorderColor(s.fillColor);
            QPen pen(s.fillColor);
            pen.setWidth(s.lineWeight);
            area->setPen(pen);
            chart->addSeries(area);
            area->attachAxis(x);
            area->attachAxis(y);
            // Area points lie on the index itself, so the labels need no shift.
            labelled.append({area, 0, s.values});
        }
    }
    // applyNiceNumbers rounds the range that is already set, so the order matters.
    y->setRange(low, high);
    y->applyNiceNumbers();
    // The chart is the item's parent and deletes it. labelled holds pointers to series of this
    // same chart, so both go together.
    if (!dataLabel_.isEmpty())
        new DataLabels(chart, dataLabel_, labelled);
    return chart;
}

void ChartView::rebuild(bool animate, int milliseconds)
{
    dirty_ = false;
    // Reset without a signal: the next move over a point reports it again, even if it is the same
    // one.
    hasPoint_ = false;
    QChart* old = view_->chart();
    // The mark is a child of the old chart and goes with it, so the pointer is dropped before the
    // chart is replaced.
    mark_ = nullptr;
    labelRoom_ = labelRoom(width());
    view_->setChart(buildChart(animate, milliseconds, width()));
    // setChart hands the previous chart back to the caller. deleteLater waits for the event loop,
    // so code of the old chart that is still running can finish.
    if (old)
        old->deleteLater();
    // Drawn around its own origin, so that setPos puts its centre on the data point.
    mark_ = new QGraphicsEllipseItem(-5, -5, 10, 10, view_->chart());
    mark_->setPen(QPen(Qt::black, 2));
    mark_->setZValue(20);
    mark_->hide();
}

QImage ChartView::exportAsPicture() const
{
    const QSize size = this->size();
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QGraphicsScene scene;
    // Built without animation, because a single render would catch the series in mid-movement. The
    // pointer's mark is not in the picture, as only rebuild adds it.
    QChart* chart = buildChart(false, 0, size.width());
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    // Layout normally waits for the event loop, which does not run between here and the render, so
    // it is forced now.
    if (chart->layout())
        chart->layout()->activate();
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), size), scene.sceneRect());
    // The painter must let go of the image before it is returned.
    painter.end();
    return picture;
}

bool ChartView::pointAt(QPointF position, ChartDataPoint* point) const
{
    QChart* chart = view_->chart();
    if (!chart || series_.isEmpty() || categories_.isEmpty() || chart->series().isEmpty())
        return false;
    // The scene is mapped from the viewport's coordinates, not the view's, which include its frame.
    const QPointF inChart = chart->mapFromScene(view_->mapToScene(view_->viewport()->mapFrom(this,
                                                                                             position.toPoint())));
    const QRectF plot = chart->plotArea();
    // Only the horizontal position has to lie in the plot; a pointer above or below it still finds
    // a point.
    if (plot.width() <= 0 || inChart.x() < plot.left() || inChart.x() > plot.right())
        return false;
    const auto n = categories_.size();
    const double dx = inChart.x() - plot.left();
    qsizetype index = 0;
    // Columns divide the plot into n equal bands, while area points run from edge to edge with n -
    // 1 gaps, so there the nearest is taken. With 4 categories on 400 pixels, 90 pixels in is
    // column 0 (90 / 100) but area point 1 (90 / 133.3, rounded).
    if (type_ == Type::Column)
        index = static_cast<qsizetype>(std::floor(dx / (plot.width() / static_cast<double>(n))));
    else if (n > 1)
        index = static_cast<qsizetype>(std::lround(dx / (plot.width() / static_cast<double>(n - 1))));
    // At the exact right edge the column formula gives n.
    index = std::clamp<qsizetype>(index, 0, n - 1);
    int best = -1;
    double distance = std::numeric_limits<double>::max();
    for (qsizetype k = 0; k < series_.size(); ++k) {
        const QList<double>& values = series_.at(k).values;
        // A serie may have fewer values than there are categories; it then takes no part here.
        if (index >= values.size())
            continue;
        // All columns belong to one QBarSeries, while each area is a series of its own in the
        // order of series_.
        QAbstractSeries* s = chart->series().at(type_ == Type::Column ? 0 : k);
        const double y = chart->mapToPosition(QPointF(static_cast<double>(index), values.at(index)), s).y();
        // The comparison is strict, so of two series at the same distance the earlier one wins.
        if (std::abs(y - inChart.y()) < distance) {
            distance = std::abs(y - inChart.y());
            best = static_cast<int>(k);
        }
    }
    // No serie has a value at this index; point is left as it was.
    if (best < 0)
        return false;
    point->label = categories_.at(index);
    point->value = series_.at(best).values.at(index);
    point->serie = best;
    point->index = static_cast<int>(index);
    return true;
}

void ChartView::pointerMoved(QPointF position)
{
    if (!follow_)
        return;
    ChartDataPoint now;
    if (!pointAt(position, &now)) {
        // Leaving the points is signalled once, not with every further move.
        if (hasPoint_) {
            hasPoint_ = false;
            if (mark_)
                mark_->hide();
            emit closestDataPointChanged(false, ChartDataPoint());
        }
        return;
    }
    // Moves that stay nearest to the same point end here, so the signal marks a change and not a
    // movement.
    if (hasPoint_ && now == point_)
        return;
    hasPoint_ = true;
    point_ = now;
    placeMark();
    emit closestDataPointChanged(true, point_);
}

void ChartView::pointerLeft()
{
    // No signal is sent here, unlike in pointerMoved. With hasPoint_ cleared, the same point is
    // reported anew when the pointer returns.
    hasPoint_ = false;
    if (mark_)
        mark_->hide();
}

void ChartView::placeMark()
{
    QChart* chart = view_->chart();
    if (!mark_ || !chart || chart->series().isEmpty())
        return;
    double offset = 0;
    if (type_ == Type::Column) {
        // The same column centre as buildChart works out, with Qt's default bar width of 0.5
        // written out: serie 1 of 2 lies at -0.25 + 1.5 * 0.25 = 0.125. A different bar width
        // there has to be followed here.
        const double width = 0.5 / static_cast<double>(series_.size());
        offset = -0.25 + (point_.serie + 0.5) * width;
    }
    QAbstractSeries* s = chart->series().at(type_ == Type::Column ? 0 : point_.serie);
    mark_->setPos(chart->mapToPosition(QPointF(point_.index + offset, point_.value), s));
    mark_->show();
}

void ChartView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the number of labels depends on the width, so a resize from 710 to 760 pixels, both
    // with room for 10, keeps the chart and its mark.
    if (labeler_ && !frozen_ && labelRoom(width()) != labelRoom_)
        rebuild(false, 0);
}

bool ChartView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            // The viewport is a descendant of this control: its positions map up to it.
            pointerMoved(view_->viewport()->mapTo(this, move->position().toPoint()));
        } else if (event->type() == QEvent::Leave) {
            pointerLeft();
        }
    }
    // The events are only observed; passing them on lets the chart view handle them as well.
    return QWidget::eventFilter(watched, event);
}

bool writePng(const QImage& picture, OutputTarget target, QString* error)
{
    try {
        ReplacingFile file(std::move(target));
        // Cleared so that a number left by an earlier call is not blamed. If it is still 0 after a
        // failure, fileWriteCause goes by the device's own error.
        errno = 0;
        if (!picture.save(&file.device(), "PNG")) {
            *error = fileWriteCause(file.device(), errno);
            // Keeps a failed save from returning false with an empty text.
            if (error->isEmpty())
                *error = QStringLiteral("PNG");
            return false;
        }
        // What the device still buffers (all of a small picture) is written here,
        // where a failing write's cause is known.
        errno = 0;
        if (!file.device().flush()) {
            *error = fileWriteCause(file.device(), errno);
            return false;
        }
        // Reached only after the flush has succeeded. An OutputError thrown here becomes the error
        // text and false below.
        file.commit();
        return true;
    } catch (const OutputError& e) {
        *error = e.message();
        return false;
    }
}

}  // namespace platform::ui
