// SPDX-License-Identifier: GPL-3.0-or-later
// The XLSX copy of a grid's table: one sheet "Mutaties", a bold heading row,
// then a row a table row with each cell typed by its column.
#pragma once

#include <atomic>
#include <cstdint>

#include <QString>
#include <QStringList>

#include "store/Dataset.h"

namespace tablexport {

/// Writes one Dataset to a target file, split into numbered files of at most
/// `split` data rows. Every file is built beside its target under a temporary
/// name and the files are put in place together only once all are whole: a
/// cancel or a failure leaves no file and the earlier files of those names as
/// they were.
class XlsxTableWriter {
public:
    XlsxTableWriter(DatasetPtr table, QString target) : table_(std::move(table)), target_(std::move(target)) {}

    /// Data rows a file at most (the program's ISplitSET); below 1 means no split.
    void setSplit(std::int64_t rows) { split_ = rows; }
    /// Stops the write at its next row when the flag turns true (besides the
    /// calling thread's own cancel point).
    void setCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }
    /// Data rows written so far; another thread may read it while write() runs.
    const std::atomic<std::int64_t>& rowCount() const { return *rows_; }
    /// Counts the rows in a counter of the caller's instead.
    void setRowCounter(std::atomic<std::int64_t>* counter) { rows_ = counter ? counter : &ownRows_; }
    /// Holds true while a file is packaged (seconds for a large sheet, with
    /// every row already counted), so that a progress display can say so.
    void setPackagingFlag(std::atomic<bool>* flag) { packaging_ = flag; }

    /// Writes the files and returns their paths. Throws platform::Cancelled on a
    /// cancel and std::exception (the writer's message) on a failure.
    QStringList write();
    /// After write(): the notice naming the texts that were longer than a cell
    /// holds and were cut; empty when none was.
    QString notice() const { return notice_; }

    /// The files a table of so many rows is written to: the target itself, or
    /// when it holds `split` rows or more, the numbered files NAME_001.XLSX … beside it.
    static QStringList fileNames(const QString& target, std::int64_t rows, std::int64_t split);

private:
    DatasetPtr table_;
    QString target_;
    std::int64_t split_ = 500000;
    const std::atomic<bool>* cancel_ = nullptr;
    std::atomic<std::int64_t> ownRows_{0};
    std::atomic<std::int64_t>* rows_ = &ownRows_;
    std::atomic<bool>* packaging_ = nullptr;
    QString notice_;
};

}  // namespace tablexport
