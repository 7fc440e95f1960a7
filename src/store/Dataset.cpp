// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Dataset.h"

#include <cmath>
#include <stdexcept>

#include "platform/Concurrency.h"

namespace {
// A started row counts from half full, because the quotient is rounded. With 4 columns, 9 cells
// give floor(2.25 + 0.5) = 2 rows and 10 cells give floor(2.5 + 0.5) = 3. Without columns the
// answer is 0, which also avoids the division by zero.
std::int64_t roundedRows(std::int64_t cells, std::int64_t cols)
{
    if (cols <= 0)
        return 0;
    return static_cast<std::int64_t>(std::floor(static_cast<double>(cells) / static_cast<double>(cols) + 0.5));
}

// Tests the 64-bit index before narrowing it, so a value too large for qsizetype throws instead of
// wrapping into range.
qsizetype checkedIndex(std::int64_t index, qsizetype size, const char* what)
{
    if (index < 0 || index >= size)
        throw std::out_of_range(what);
    return static_cast<qsizetype>(index);
}
}  // namespace

void Dataset::clear()
{
    sData.clear();
    sHead.clear();
    stype.clear();
    colcount = 0;
    rowcount = 0;
}

// Cells already in sData stay where they are, but a larger colcount changes their row and column:
// index 2 is cell (2, 1) with two columns and (1, 3) with three. So add all heads before the first
// cell.
void Dataset::AddHead(const QString& head, std::int64_t type)
{
    sHead.append(head);
    stype.push_back(type);
    ++colcount;
}

void Dataset::AddCell(const QString& value, std::int64_t row, std::int64_t col)
{
    if (colcount <= 0 || row < 1 || col < 1)
        throw std::out_of_range("Dataset::AddCell outside the table");
    const std::int64_t k = (row - 1) * colcount + col - 1;
    // Here size() <= k, so resize() can only grow the list, filling skipped cells with empty
    // texts. With 3 columns and 2 cells, writing (2, 2) gives k = 4: two empty texts are added and
    // the value becomes the fifth cell.
    if (sData.size() <= k) {
        sData.resize(static_cast<qsizetype>(k));
        sData.append(value);
    } else {
        sData.set(static_cast<qsizetype>(k), value);
    }
    updateRowcount();
}

QString Dataset::GetCell(std::int64_t row, std::int64_t col) const
{
    // A partly filled last row is never read past its last cell.
    if (row < 1 || col < 1 || col > colcount)
        throw std::out_of_range("Dataset::GetCell outside the table");
    // The size check alone would not catch a column that is too high: with 3 columns, (1, 4) gives
    // index 3, the first cell of row 2.
    return sData.at(checkedIndex((row - 1) * colcount + col - 1, sData.size(), "Dataset::GetCell outside the table"));
}

std::int64_t Dataset::GetType(std::int64_t col) const
{
    return stype.at(static_cast<std::size_t>(checkedIndex(col - 1, static_cast<qsizetype>(stype.size()),
                                                          "Dataset::GetType outside the table")));
}

QString Dataset::GetHead(std::int64_t col) const
{
    return sHead.at(checkedIndex(col - 1, sHead.size(), "Dataset::GetHead outside the table"));
}

std::int64_t Dataset::SearchRow(const QString& value, std::int64_t col) const
{
    if (col < 1 || col > colcount)
        return -1;
    for (std::int64_t r = 1; r <= rowcount; ++r) {
        platform::checkpoint();
        const std::int64_t k = (r - 1) * colcount + col - 1;
        // The rounded rowcount can include a row that lacks this column: 5 cells in 3 columns make
        // 2 rows, and (2, 3) is index 5. Later rows lie further on still, so the search can end
        // here.
        if (k >= sData.size())
            break;
        if (sData.at(static_cast<qsizetype>(k)).compare(value, Qt::CaseInsensitive) == 0)
            return r;
    }
    return -1;
}

// Add 1 to a found position before passing it to GetHead, GetType or GetCell, which count columns
// from 1.
std::int64_t Dataset::SearchCol(const QString& head) const
{
    for (qsizetype i = 0; i < sHead.size(); ++i) {
        if (sHead.at(i).compare(head, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString Dataset::cellAt(std::int64_t index) const
{
    return index >= 0 && index < sData.size() ? sData.at(static_cast<qsizetype>(index)) : QString();
}

void Dataset::updateRowcount() { rowcount = roundedRows(sData.size(), colcount); }
