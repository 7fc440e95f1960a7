// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class RapportBijAF;
class RapportSaldoVerloop;

namespace platform::ui {
class ChartView;
}

/// The chart window: the balance history (mode "1") or the credits and debits
/// per month (mode "3"), as DECLenFUNCT::sInstruct says when it opens, at the
/// size last given a grid or chart window; the chart can be saved as PNG.
class BANKWindowGraphic : public QDialog {
    Q_OBJECT
public:
    /// `filterLine` is the main window's description of the filter in force.
    BANKWindowGraphic(QWidget* parent, const QString& filterLine);

    /// Opens a new chart window modally and returns when it has closed.
    static void showModal(QWidget* parent, const QString& filterLine);

    QPushButton* PBok = nullptr;
    QPushButton* PBopslaanPNG = nullptr;
    QFrame* RoundRectangleShow = nullptr;
    QLabel* LBshowed = nullptr;
    QLabel* LBnrShows = nullptr;
    QFrame* RoundRecEXTRA = nullptr;
    QLabel* LBextra = nullptr;
    QStackedWidget* PagePanelStart = nullptr;

    QString sType;
    QPointer<RapportSaldoVerloop> Rapport03;
    QPointer<RapportBijAF> Rapport01;

    void PBok_Action();
    /// Asks for a file and saves the chart on show there as PNG; a failed write is said.
    void PBopslaanPNG_Action();
    /// True while the panel on show reads its series.
    bool busy() const;
    /// The chart on show, or null.
    platform::ui::ChartView* chartOnShow() const;
    /// Why the panel on show could not read its series; empty when it could.
    QString readFailure() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Event_Open(const QString& filterLine);
    bool opened_ = false;
};
