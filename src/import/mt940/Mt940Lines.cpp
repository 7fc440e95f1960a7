// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/mt940/Mt940Lines.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <QIODevice>
#include <QStringDecoder>

#include "platform/Concurrency.h"

namespace mt940 {

namespace {
constexpr qsizetype kChunk = 1 << 16;

// Windows-1252 at 0x80..0x9F; the undefined places map to U+FFFD.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

QString decode(QByteArrayView raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (!utf8.hasError())
        return text;
    text.resize(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const auto b = static_cast<unsigned char>(raw[i]);
        text[i] = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

// Letters and signs whose decomposition gives no ASCII letter.
const char* special(char32_t c)
{
    switch (c) {
    case 0x00DF: return "ss";
    case 0x00C6: return "AE";
    case 0x00E6: return "ae";
    case 0x0152: return "OE";
    case 0x0153: return "oe";
    case 0x00D8: return "O";
    case 0x00F8: return "o";
    case 0x0110: return "D";
    case 0x0111: return "d";
    case 0x00D0: return "D";
    case 0x00F0: return "d";
    case 0x0141: return "L";
    case 0x0142: return "l";
    case 0x00DE: return "TH";
    case 0x00FE: return "th";
    case 0x0131: return "i";
    case 0x20AC: return "EUR";
    case 0x00A3: return "GBP";
    case 0x00A0: return " ";
    case 0x00AB: case 0x00BB: case 0x201C: case 0x201D: case 0x201E: return "\"";
    case 0x2018: case 0x2019: case 0x201A: case 0x2039: case 0x203A: case 0x00B4: case 0x0060: return "'";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x00AD: return "-";
    case 0x2026: return "...";
    case 0x2022: case 0x00B7: return "*";
    case 0x00D7: return "x";
    case 0x00B0: return "o";
    case 0x00A7: return "S";
    case 0x00A9: return "(C)";
    case 0x00AE: return "(R)";
    case 0x2122: return "TM";
    default: return nullptr;
    }
}

void appendAscii(QString& out, char32_t c)
{
    if (const char* s = special(c)) {
        out += QLatin1String(s);
        return;
    }
    // Compatibility decomposition: the base letter of an accented one, the
    // parts of a ligature; the combining marks are left out.
    const QString parts = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    bool any = false;
    for (QChar p : parts) {
        if (p.unicode() < 0x80) {
            out += p;
            any = true;
        } else if (p.category() != QChar::Mark_NonSpacing) {
            break;
        }
    }
    if (!any)
        out += QLatin1Char('?');
}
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

QString toAsciiLine(QByteArrayView raw)
{
    // One pass without a branch per byte (the compiler vectorises it): most lines are ASCII.
    unsigned char any = 0;
    for (char b : raw)
        any |= static_cast<unsigned char>(b);
    if (any < 0x80)
        return QString::fromLatin1(raw.data(), raw.size());
    const QString text = decode(raw);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (c < 0x80)
            out += QChar(char16_t(c));
        else
            appendAscii(out, c);
    }
    return out;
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
