// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/mt940/Mt940Lines.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <QIODevice>

#include "platform/Concurrency.h"

namespace mt940 {

namespace {
constexpr qsizetype kChunk = 1 << 16;

}  // namespace

LineSplitter::LineSplitter(QIODevice& in) : in_(in) { buf_.resize(kChunk); }

bool LineSplitter::fill()
{
    if (eof_)
        return false;
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.constData() + pos_, static_cast<size_t>(end_ - pos_));
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == buf_.size())
        buf_.resize(buf_.size() * 2);  // a line longer than the buffer
    const qint64 got = in_.read(buf_.data() + end_, buf_.size() - end_);
    if (got < 0)
        throw std::runtime_error("read error");
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool LineSplitter::next(QByteArrayView& line)
{
    if (first_) {
        first_ = false;
        while (end_ - pos_ < 3 && fill()) {
        }
        if (end_ - pos_ >= 3 && std::memcmp(buf_.constData() + pos_, "\xEF\xBB\xBF", 3) == 0)
            pos_ += 3;  // a UTF-8 byte-order mark is no part of the first line
    }
    qsizetype offset = 0;  // how far from pos_ the line end was looked for already
    for (;;) {
        const char* base = buf_.constData();
        qsizetype j = pos_ + offset;
        // The first CR or LF from j on; memchr over short windows, so that a
        // file with CR line ends is not searched to the end for every LF.
        while (j < end_) {
            const qsizetype window = std::min<qsizetype>(end_ - j, 512);
            const auto* lf = static_cast<const char*>(std::memchr(base + j, '\n', static_cast<size_t>(window)));
            const qsizetype span = lf ? lf - (base + j) : window;
            if (const auto* cr = static_cast<const char*>(std::memchr(base + j, '\r', static_cast<size_t>(span)))) {
                j = cr - base;
                break;
            }
            j += span;
            if (lf)
                break;
        }
        offset = j - pos_;
        if (j < end_) {
            // A CR as the last byte read: the next byte decides between CR and CR LF.
            if (base[j] == '\r' && j + 1 == end_ && fill())
                continue;
            base = buf_.constData();
            j = pos_ + offset;
            line = QByteArrayView(base + pos_, offset);
            qsizetype after = j + 1;
            if (base[j] == '\r' && after < end_ && base[after] == '\n')
                ++after;
            pos_ = after;
            return true;
        }
        if (!fill()) {
            if (pos_ < end_) {
                line = QByteArrayView(buf_.constData() + pos_, end_ - pos_);
                pos_ = end_;
                return true;
            }
            return false;
        }
    }
}

LineWindow::LineWindow(LineSplitter& splitter, qsizetype count) : splitter_(splitter), count_(count) {}

const QString& LineWindow::at(qsizetype i)
{
    if (i < base_)
        throw std::logic_error("line already released");
    if (i >= count_)
        throw std::out_of_range("line past the end of the file");
    while (base_ + static_cast<qsizetype>(lines_.size()) <= i) {
        QByteArrayView raw;
        if (!splitter_.next(raw))
            throw std::out_of_range("line past the end of the file");
        lines_.push_back(toAsciiLine(raw));
    }
    return lines_[static_cast<std::size_t>(i - base_)];
}

void LineWindow::release(qsizetype i)
{
    while (base_ < i && !lines_.empty()) {
        lines_.pop_front();
        ++base_;
    }
}

qsizetype countLines(LineSplitter& splitter)
{
    qsizetype n = 0;
    QByteArrayView line;
    while (splitter.next(line)) {
        ++n;
        platform::checkpoint();
    }
    return n;
}

}  // namespace mt940
