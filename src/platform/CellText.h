// SPDX-License-Identifier: GPL-3.0-or-later
// What the spreadsheet copies do to a stored text so that every reader opens
// the file: bytes that are no UTF-8 and the characters XML cannot carry go.
#pragma once

#include <string>

#include <QByteArray>
#include <QByteArrayView>

namespace platform::celltext {

/// Valid UTF-8 as RFC 3629 has it: no overlong form, no surrogate, nothing above U+10FFFF.
bool isUtf8(QByteArrayView s);

/// Drops, in place, the bytes that are no part of a valid UTF-8 sequence;
/// `nulFromC080` turns C0 80 into a NUL byte.
void dropInvalidUtf8(QByteArray& s, bool nulFromC080);

/// The length of the UTF-8 of U+FFFE, U+FFFF or a lone surrogate at p[i]
/// (characters XML 1.0 forbids whatever the writer escapes); 0 for any other.
inline qsizetype nonCharacterAt(const unsigned char* p, qsizetype i, qsizetype n)
{
    if ((p[i] != 0xEF && p[i] != 0xED) || i + 2 >= n)
        return 0;
    if (p[i] == 0xEF && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF))
        return 3;
    if (p[i] == 0xED && p[i + 1] >= 0xA0 && p[i + 1] <= 0xBF && p[i + 2] >= 0x80 && p[i + 2] <= 0xBF)
        return 3;
    return 0;
}

/// The most characters a cell of an XLSX sheet holds.
inline constexpr qsizetype kXlsxCellLimit = 32767;

/// What becomes of bytes that are no UTF-8: dropped, or each maximal bad
/// sequence replaced by U+FFFD as a text decoded from them has it.
enum class BadBytes { Drop, Replace };

/// The text of an XLSX cell as libxlsxwriter takes it, ended by a zero byte:
/// valid UTF-8 without NUL, U+FFFE and U+FFFF; the underscore of a literal
/// "_xHHHH_" escaped as "_x005F_" so that it reads back as written (the
/// format's own escape, which the library applies to control characters
/// only); at most kXlsxCellLimit characters. False when the text was cut.
bool toXlsxCell(QByteArrayView text, std::string& out, BadBytes bad = BadBytes::Drop);

}  // namespace platform::celltext
