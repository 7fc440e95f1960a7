// SPDX-License-Identifier: GPL-3.0-or-later
// Our chart control over Qt Charts: column and area charts of category
// series, value labels in a number mask, a report of the data point nearest to
// the pointer, an entry animation, freezing while it is filled, and the chart
// drawn afresh into a picture.
#pragma once

#include <functional>

#include <QColor>
#include <QImage>
#include <QList>
#include <QLocale>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "platform/OutputTarget.h"

class QChart;
class QChartView;
class QGraphicsEllipseItem;

namespace platform::ui {

/// A value in a number mask: "-" a minus sign before negative values only, "0" a
/// digit always shown, "#" one shown when significant, "," grouping by threes,
/// "." the decimal mark followed by the decimals. Without a locale the marks are
/// "," and "."; with one, the locale's.
QString formatMask(double value, const QString& mask, const QLocale* locale = nullptr);

/// The point of a chart under the pointer.
struct ChartDataPoint {
    QString label;  // the category's label as it was given
    double value = 0;
    int serie = -1;
    int index = -1;  // the category, from 0
    bool operator==(const ChartDataPoint& o) const { return serie == o.serie && index == o.index && label == o.label; }
};

struct ChartSerie {
    QString title;
    QColor fillColor;
    QList<double> values;  // one a category
    int transparency = 0;  // per cent: 0 opaque, 100 invisible
    int lineWeight = 1;
};

class ChartView : public QWidget {
    Q_OBJECT
public:
    enum class Type { Column = 100, Area = 300 };

    explicit ChartView(QWidget* parent = nullptr);
    ~ChartView() override;

    /// Empties categories, series, axis labels and the message; keeps the type,
    /// the data label and the value following.
    void init();
    void setType(Type type) { type_ = type; }
    Type type() const { return type_; }
    /// While frozen the chart draws nothing; a redisplay asked meanwhile waits for the thaw.
    void setFreeze(bool frozen);
    bool frozen() const { return frozen_; }

    void setCategories(const QStringList& labels) { categories_ = labels; }
    const QStringList& categories() const { return categories_; }
    /// The labels drawn under an area chart, at category indexes; the chart asks
    /// for at most as many as its width holds, again when a resize changes that.
    using AxisLabeler = std::function<QList<QPair<int, QString>>(int most)>;
    void setCategoryAxisLabels(AxisLabeler labeler) { labeler_ = std::move(labeler); }
    void addSerie(const ChartSerie& serie) { series_ << serie; }
    const QList<ChartSerie>& series() const { return series_; }
    /// Every series' transparency, in per cent.
    void setTransparency(int percent);
    /// Horizontal grid lines of the value axis in this colour (invalid: none).
    void setValueGridColor(const QColor& colour) { gridColour_ = colour; }
    /// Value labels on every point in the mask; an empty mask: none.
    void setDataLabel(const QString& mask) { dataLabel_ = mask; }
    const QString& dataLabel() const { return dataLabel_; }
    /// Shown in place of a chart, for a chart with nothing to show.
    void setMessage(const QString& text) { message_ = text; }
    const QString& message() const { return message_; }

    /// Reports the nearest point through closestDataPointChanged.
    void setFollowValues(bool on);
    bool followValues() const { return follow_; }

    /// Draws the chart anew (once thawed).
    void redisplay();
    /// Draws the chart anew with the series growing from zero.
    void startAnimation(int milliseconds = 800);

    /// The chart drawn anew at the control's size, as it is configured, without
    /// the hover mark and never a frame of an animation. Nothing on screen changes.
    QImage exportAsPicture() const;

    /// What a pointer at this position of the control points at: false outside the plot's width.
    bool pointAt(QPointF position, ChartDataPoint* point) const;
    /// The pointer moved to a position of the control (the mouse handler and tests).
    void pointerMoved(QPointF position);
    /// The pointer left the control: the point is forgotten without a report.
    void pointerLeft();
    /// The chart on screen, for tests.
    QChart* chart() const;

signals:
    /// The point under the pointer changed; `has` false when it moved out of the plot's width.
    void closestDataPointChanged(bool has, const platform::ui::ChartDataPoint& point);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QChart* buildChart(bool animate, int milliseconds, int width) const;
    static int labelRoom(int width);
    void rebuild(bool animate, int milliseconds);
    void placeMark();

    Type type_ = Type::Column;
    bool frozen_ = false;
    bool dirty_ = false;
    bool follow_ = false;
    QStringList categories_;
    AxisLabeler labeler_;
    int labelRoom_ = 0;  // the label count the chart on screen was built for
    QList<ChartSerie> series_;
    QColor gridColour_;
    QString dataLabel_;
    QString message_;
    QChartView* view_ = nullptr;
    QGraphicsEllipseItem* mark_ = nullptr;  // the point under the pointer, on screen only
    bool hasPoint_ = false;
    ChartDataPoint point_;
};

/// Writes the picture as PNG to the target, whole or not at all; false with the reason when it fails.
bool writePng(const QImage& picture, OutputTarget target, QString* error);

}  // namespace platform::ui
