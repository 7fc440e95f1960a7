// SPDX-License-Identifier: GPL-3.0-or-later
// The table writer of a grid's spreadsheet copy, as the task window drives it:
// it sets the table and the target, calls one writing operation and reads the
// row count for its progress display.
#pragma once

#include <atomic>
#include <cstdint>

#include <QString>

#include "store/Dataset.h"

class ODSwrite {
public:
    virtual ~ODSwrite() = default;

    DatasetPtr datasetIN;
    QString fODSfileOUT;
    /// Set by the caller to stop a write at its next row.
    std::atomic<bool> cancel{false};

    /// Table rows written so far.
    std::int64_t rowCount() const { return iRowCount.load(std::memory_order_relaxed); }

    /// Writes datasetIN as XLSX to fODSfileOUT, split into numbered files every
    /// DECLenFUNCT::ISplitSET rows; whole or not at all. Throws on a failure
    /// (the writer's message) and platform::Cancelled on a cancel.
    virtual void XLSXcreate();

protected:
    std::atomic<std::int64_t> iRowCount{0};
};
