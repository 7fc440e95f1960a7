// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/ofx/OfxTokens.h"

#include <stdexcept>

#include <QIODevice>

#include "import/ReaderSupport.h"
#include "platform/Concurrency.h"

#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"

namespace ofx {

namespace {
struct Stamp {
    QString date;  // yyyy-mm-dd
    QString digits;
};

std::optional<Stamp> stamp(const QString& value)
{
    const QString t = value.trimmed();
    qsizetype n = 0;
    while (n < t.size() && n < 14 && t[n] >= u'0' && t[n] <= u'9')
        ++n;
    if (n < 8)
        return std::nullopt;
    const QString digits = t.left(n);
    const auto d = DECLenFUNCT::bankDate(digits.mid(0, 4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
    if (!d)
        return std::nullopt;
    return Stamp{*d, digits};
}
}  // namespace

namespace {
constexpr qsizetype kChunk = 1 << 16;
// A "<" without its ">" within this many characters on its line is text.
constexpr qsizetype kMaxName = 256;
// Raw bytes kept for a value: enough for kMaxText characters in any encoding.
constexpr qsizetype kMaxRaw = 4 * kMaxText;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

TagReader::TagReader(QIODevice& in) : in_(in) { buf_.resize(kChunk); }

bool TagReader::fill()
{
    const qint64 got = in_.read(buf_.data(), buf_.size());
    if (got < 0)
        throw std::runtime_error("read error");
    pos_ = 0;
    end_ = got;
    return got > 0;
}

inline int TagReader::get()
{
    if (pos_ == end_ && !fill())
        return -1;
    return static_cast<unsigned char>(buf_[pos_++]);
}

void TagReader::text(char c)
{
    if (!open_ || (raw_.isEmpty() && isBlank(c)))
        return;  // before the first tag, or blanks the trimming would drop
    if (raw_.size() < kMaxRaw)
        raw_.append(c);
    else if (!isBlank(c))
        dropped_ = true;
}

void TagReader::take(Token& token)
{
    token.tag = openTag_;
    token.line = openLine_;
    QString value = decodeEntities(readers::toAsciiLine(raw_).trimmed());
    token.cut = dropped_;
    if (value.size() > kMaxText) {
        value.truncate(kMaxText);
        token.cut = true;
    }
    token.value = value;
    raw_.clear();
    dropped_ = false;
    open_ = false;
}

bool TagReader::next(Token& token)
{
    if (!started_) {
        started_ = true;
        // A UTF-8 byte-order mark before the header is no part of it.
        if (fill() && end_ >= 3 && buf_.startsWith("\xEF\xBB\xBF"))
            pos_ = 3;
    }
    for (;;) {
        const int c = get();
        if (collecting_) {
            if (c == '>') {
                collecting_ = false;
                const bool ready = open_;
                Token done;
                if (ready)
                    take(done);
                openTag_ = QString::fromLatin1(name_).toUpper();
                openLine_ = nameLine_;
                open_ = true;
                if (ready) {
                    token = std::move(done);
                    return true;
                }
                continue;
            }
            if (c >= 0 && c != '\n' && c != '\r' && c != '<' && name_.size() < kMaxName) {
                name_.append(static_cast<char>(c));
                continue;
            }
            // No ">" on the line: the "<" and what followed it are text; at the end
            // of the file they are a tag cut off, which the reader reports as such.
            collecting_ = false;
            if (c >= 0) {
                text('<');
                for (const char n : std::as_const(name_))
                    text(n);
            }
        }
        if (c < 0) {
            if (!open_)
                return false;
            take(token);
            return true;
        }
        if (c == '<') {
            collecting_ = true;
            name_.clear();
            nameLine_ = line_;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r') {
                if (pos_ == end_)
                    fill();
                if (pos_ < end_ && buf_[pos_] == '\n')
                    ++pos_;
            }
            ++line_;
            text('\n');
        } else {
            text(static_cast<char>(c));
        }
    }
}

qsizetype countLines(QIODevice& in)
{
    QByteArray buf(kChunk, Qt::Uninitialized);
    qsizetype breaks = 0;
    bool afterCr = false;
    bool tail = false;  // bytes after the last break
    bool first = true;
    for (;;) {
        const qint64 got = in.read(buf.data(), buf.size());
        if (got < 0)
            throw std::runtime_error("read error");
        if (got == 0)
            break;
        qsizetype i = 0;
        if (first && got >= 3 && buf.startsWith("\xEF\xBB\xBF"))
            i = 3;
        first = false;
        for (; i < got; ++i) {
            const char c = buf[i];
            if (c == '\n') {
                breaks += afterCr ? 0 : 1;
                afterCr = false;
                tail = false;
            } else if (c == '\r') {
                ++breaks;
                afterCr = true;
                tail = false;
            } else {
                afterCr = false;
                tail = true;
            }
        }
        platform::checkpoint();
    }
    return breaks + (tail ? 1 : 0);
}

QString decodeEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString out = text;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"), Qt::CaseInsensitive);
    out.replace(QLatin1String("&gt;"), QLatin1String(">"), Qt::CaseInsensitive);
    out.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    return out;
}

std::optional<QString> date(const QString& value)
{
    const auto s = stamp(value);
    if (!s)
        return std::nullopt;
    return s->date;
}

std::optional<QString> dateTime(const QString& value)
{
    const auto s = stamp(value);
    if (!s)
        return std::nullopt;
    auto part = [&](int from) { return s->digits.mid(from, 2).toInt(); };
    return s->date + QStringLiteral(" %1:%2:%3")
                         .arg(part(8), 2, 10, QLatin1Char('0'))
                         .arg(part(10), 2, 10, QLatin1Char('0'))
                         .arg(part(12), 2, 10, QLatin1Char('0'));
}

std::optional<Amount> amount(const QString& value)
{
    QString t = value.trimmed();
    // Some banks write a decimal comma; a text with both marks has grouping and is not read.
    if (t.contains(u',') && !t.contains(u'.') && t.count(u',') == 1)
        t.replace(u',', u'.');
    // More than 15 digits before the decimal mark is no amount a statement holds.
    const qsizetype sign = t.startsWith(u'-') || t.startsWith(u'+') ? 1 : 0;
    const qsizetype point = t.indexOf(u'.');
    if ((point < 0 ? t.size() : point) - sign > 15)
        return std::nullopt;
    const auto n = numbers::parseDecimal(t);
    if (!n)
        return std::nullopt;
    return Amount{t.startsWith(u'-'), *n};
}

}  // namespace ofx
