// SPDX-License-Identifier: GPL-3.0-or-later
// Lines of an MT940 file: split from the raw bytes as they stream in, made
// ASCII, and kept only as long as the reader can still look at them.
#pragma once

#include <cstdint>
#include <deque>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "import/ReaderSupport.h"

class QIODevice;

namespace mt940 {

/// Splits a byte stream into lines. A line ends at LF, CR LF or a lone CR; a
/// line end at the very end of the stream does not start an empty last line.
class LineSplitter {
public:
    explicit LineSplitter(QIODevice& in);
    /// The next line without its line end, valid until the next call; false at the end.
    /// Throws std::runtime_error when the device reports a read error.
    bool next(QByteArrayView& line);

private:
    bool fill();
    QIODevice& in_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    qsizetype end_ = 0;
    bool eof_ = false;
    bool first_ = true;
};

using readers::toAsciiLine;

/// The lines of a file by index, read forward on demand. Lines before the
/// reader's current index are let go, so memory does not grow with the file.
class LineWindow {
public:
    /// count: the number of lines the file holds (counted by a first pass).
    LineWindow(LineSplitter& splitter, qsizetype count);
    qsizetype count() const { return count_; }
    /// Line i; throws std::out_of_range for an index past the last line.
    const QString& at(qsizetype i);
    /// Lets go of the lines before index i.
    void release(qsizetype i);

private:
    LineSplitter& splitter_;
    qsizetype count_;
    qsizetype base_ = 0;
    std::deque<QString> lines_;
};

/// The number of lines of a file, for the loading phase. Calls
/// platform::checkpoint() as it goes.
qsizetype countLines(LineSplitter& splitter);

}  // namespace mt940
