// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "store/CellList.h"

/// The in-memory table that analyses and queries produce, the grid shows and the
/// table export writes. Every cell is text; rows and columns count from 1.
/// Type codes: 1 text, 2 amount, 3 date, 4 code, 5 whole number.
class Dataset {
public:
    virtual ~Dataset() = default;

    std::int64_t colcount = 0;
    std::int64_t rowcount = 0;
    /// All cells row by row: cell (r, c) is element (r-1) * colcount + (c-1).
    /// A last row may be only partly filled; its missing cells read as empty.
    CellList sData;

    virtual void clear();
    virtual void AddHead(const QString& head, std::int64_t type);
    virtual void AddCell(const QString& value, std::int64_t row, std::int64_t col);
    /// Throws std::out_of_range for a cell outside the table.
    virtual QString GetCell(std::int64_t row, std::int64_t col) const;
    virtual std::int64_t GetType(std::int64_t col) const;
    virtual QString GetHead(std::int64_t col) const;
    /// First row whose cell in the column equals the value (case-insensitive), or -1.
    virtual std::int64_t SearchRow(const QString& value, std::int64_t col) const;
    /// Position counted from 0 of the head (case-insensitive), or -1.
    virtual std::int64_t SearchCol(const QString& head) const;

    /// After appending cells to sData in bulk: the row count from the cell count.
    void updateRowcount();
    /// The cell at an index of sData, or an empty text past its end (a partly
    /// filled last row).
    QString cellAt(std::int64_t index) const;

private:
    QStringList sHead;
    std::vector<std::int64_t> stype;
};

using DatasetPtr = std::shared_ptr<Dataset>;
