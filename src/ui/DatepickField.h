// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

/// A date as yyyy-mm-dd in a white box with a calendar icon; a click opens the
/// calendar just below it and takes the picked day. The host sets and reads sDatum.
class DatepickField : public QWidget {
    Q_OBJECT
public:
    explicit DatepickField(QWidget* parent = nullptr);

    /// The date shown, yyyy-mm-dd; empty until set or first painted.
    QString sDatum;

    /// Puts today's date in sDatum when it holds no calendar date yyyy-mm-dd, as the
    /// first painting does; the host calls it before it reads the date.
    void ensureDate();

    void Event_Paint(QPainter& g);
    bool Event_MouseDown(int x, int y);
    void Event_MouseUp(int x, int y);

    /// The calendar icon, drawn on first use and kept for the rest of the run.
    static const QImage& icon();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
