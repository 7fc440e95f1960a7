// SPDX-License-Identifier: GPL-3.0-or-later
// OFX 1.x in SGML form as a stream of tags with their values, and the
// conversions of its dates and amounts.
#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

namespace ofx {

struct Token {
    QString tag;     ///< the name between the brackets in capitals, "/" first for an end tag
    QString value;   ///< the text up to the next tag, trimmed, entities decoded
    qsizetype line;  ///< 0-based line of the tag
};

/// Every tag of the text, wherever it stands on its line; text before the
/// first tag (the header lines) belongs to none.
std::vector<Token> tokenize(const QStringList& lines);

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
