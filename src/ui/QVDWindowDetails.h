// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include <QDialog>
#include <QLocale>

#include "store/Dataset.h"
#include "store/TableRegistry.h"

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class GridModel;

/// The grid window in which every table is shown: a paged list of the table
/// handed over in DECLenFUNCT::Dshare, a counter, an optional explanation, a
/// context menu with clipboard copies, quick filter, search and column sums,
/// drill-down by double-click and the XLSX copy. A new window for each use,
/// shown modally; grids opened from a grid lie modal above it.
class QVDWindowDetails : public QDialog {
    Q_OBJECT
public:
    /// Creates the window, which takes over the hand-off globals at once.
    explicit QVDWindowDetails(QWidget* parent = nullptr);
    ~QVDWindowDetails() override;

    /// Hands a table to a new grid window and shows it modally: Dshare, "1" as
    /// mode, the title and the explanation, as every producer does.
    static void showTable(const tables::Table& table, QWidget* parent);

    DatasetPtr DataSetAdd;
    std::int64_t iRowClick = 0;
    std::int64_t iColClick = 0;
    std::vector<std::int64_t> iHead;
    std::int64_t iRowBasicADD = 30000;
    std::int64_t iLastdata = 0;
    std::int64_t iRowShowCount = 0;
    std::int64_t iLastScrollpos = 0;

    QTableView* LBdetails() const { return LBdetails_; }
    QPushButton* PBok() const { return PBok_; }
    QPushButton* PBopslaanODS() const { return PBopslaanODS_; }
    QFrame* RoundRectangleShow() const { return RoundRectangleShow_; }
    QLabel* LBshowed() const { return LBshowed_; }
    QLabel* LBnrShows() const { return LBnrShows_; }
    QFrame* RoundRecEXTRA() const { return RoundRecEXTRA_; }
    QLabel* LBextra() const { return LBextra_; }

    void LBdetails_ConstructContextualMenu(QMenu& menu);
    void LBdetails_ContextualMenuAction(const QString& item);
    void LBdetails_DoubleClick(int row, int column);
    bool LBdetails_CellClick(int row, int column);
    /// The background of a cell of a drill-down column, or an invalid colour.
    QColor LBdetails_CellBackgroundPaint(int row, int column) const;
    void PBok_Action();
    void PBopslaanODS_Action();

    void Showdata();
    void addrows(std::int64_t n);
    void showTotalRow();
    void sumCols();
    void SearchINdataSet(const QString& term);
    void QuickFilterdataSet(const QString& value, std::int64_t column);

    /// A cell's text as the list shows it (row and column from 0).
    QString cellText(std::int64_t row, std::int64_t column) const;
    /// The list's scroll position: the index of its top visible row.
    int scrollPosition() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void Event_Open();
    void Event_Close();
    void placeControls();
    void scrolled(int position);
    void fitNumberColumns(std::int64_t fromRow, std::int64_t toRow);
    void storeSize();
    void copyToClipboard(const QString& text);
    QString askValue(const QString& prompt);
    void drillDown(const char* table, const QStringList& args);
    std::int64_t shownRows() const;

    QTableView* LBdetails_ = nullptr;
    GridModel* model_ = nullptr;
    QPushButton* PBok_ = nullptr;
    QPushButton* PBopslaanODS_ = nullptr;
    QFrame* RoundRectangleShow_ = nullptr;
    QLabel* LBshowed_ = nullptr;
    QLabel* LBnrShows_ = nullptr;
    QFrame* RoundRecEXTRA_ = nullptr;
    QLabel* LBextra_ = nullptr;
    QLocale locale_;
    bool closed_ = false;
    bool sizeToStore_ = false;
    int listHeight_ = 225;
    int showedWidth_ = 152;          // LBshowed at the design size
    std::vector<int> numberWidths_;  // the width each column's numbers need so far
};
