// SPDX-License-Identifier: GPL-3.0-or-later
// OFX 1.x in SGML form as a stream of tags with their values, and the
// conversions of its dates and amounts.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

class QIODevice;

namespace ofx {

/// The longest text a tag's value keeps; what lies beyond is cut off.
constexpr qsizetype kMaxText = 64 * 1024;

struct Token {
    QString tag;         ///< the name between the brackets in capitals, "/" first for an end tag
    QString value;       ///< the text up to the next tag in ASCII, trimmed, entities decoded
    qsizetype line = 0;  ///< 0-based line of the tag
    bool cut = false;    ///< the value was longer than kMaxText and lost its end
};

/// Reads the tags of a file as they stream in, wherever they stand on their
/// lines; text before the first tag (the header lines) belongs to none. A
/// line break inside a value is one "\n". Memory stays within a few values,
/// whatever the size of the file.
class TagReader {
public:
    explicit TagReader(QIODevice& in);
    /// The next tag with its value; false at the end of the file. Throws
    /// std::runtime_error when the device reports a read error.
    bool next(Token& token);

private:
    int get();
    bool fill();
    void text(char c);
    void take(Token& token);

    QIODevice& in_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    qsizetype end_ = 0;
    bool started_ = false;
    qsizetype line_ = 0;
    bool collecting_ = false;  // between a "<" and its ">"
    QByteArray name_;
    qsizetype nameLine_ = 0;
    bool open_ = false;  // a tag waits for the end of its value
    QString openTag_;
    qsizetype openLine_ = 0;
    QByteArray raw_;
    bool dropped_ = false;
};

/// The number of lines of a file (CR LF, LF or CR end a line; a break at the
/// very end opens no further line), read from where the device stands.
/// Calls platform::checkpoint() as it goes.
qsizetype countLines(QIODevice& in);

/// "&lt;", "&gt;" and "&amp;" as the characters they stand for.
QString decodeEntities(const QString& text);

/// YYYYMMDD[hhmmss...] as "yyyy-mm-dd"; nullopt when it holds no calendar date.
std::optional<QString> date(const QString& value);

/// The same with the time of day: "yyyy-mm-dd hh:mm:ss", a missing time 0.
std::optional<QString> dateTime(const QString& value);

struct Amount {
    bool debit;     ///< the text begins with "-" after leading blanks
    double number;  ///< signed
};

/// An amount with a decimal point or a decimal comma; nullopt when it is no number.
std::optional<Amount> amount(const QString& value);

}  // namespace ofx
