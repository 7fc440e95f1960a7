// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CellText.h"

#include <QString>

#include "platform/Concurrency.h"

namespace platform::celltext {

// Checks and repairs UTF-8 held as raw bytes and turns it into the text of an XLSX cell. The
// strict test comes first everywhere: dropInvalidUtf8 returns early on it and applies it again to
// single sequences, and toXlsxCell repairs its input only when it fails. The cell text is then
// built in one pass that drops, escapes and counts, and that pass relies on well-formed input.
bool isUtf8(QByteArrayView s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        qsizetype len;
        // Narrowed for four lead bytes: E0 80 80 would be an overlong form, so E0 needs A0 or
        // more, and ED A0 80 would be the surrogate U+D800, so ED stops at 9F.
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        // The length is tested first, so a sequence cut off at the end is refused before its
        // missing bytes are read.
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (qsizetype k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        i += len;
    }
    return true;
}

void dropInvalidUtf8(QByteArray& s, bool nulFromC080)
{
    // Valid text never holds C0 80, so this early return skips no NUL conversion.
    if (isUtf8(s))
        return;
    // Repaired in place: the write index never passes the read index.
    char* b = s.data();
    const qsizetype n = s.size();
    qsizetype i = 0, o = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) {
            b[o++] = b[i++];
        } else if (c < 0xC0 || c >= 0xFE) {
            ++i;
        } else {
            // Lengths 5 and 6 never pass isUtf8; their lead byte is dropped below, and the bytes
            // after it are then judged one by one.
            const qsizetype len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : c < 0xFC ? 5 : 6;
            if (i + len > n) {
                ++i;
            } else if (nulFromC080 && len == 2 && c == 0xC0 && static_cast<unsigned char>(b[i + 1]) == 0x80) {
                b[o++] = 0;
                i += 2;
            } else if (isUtf8(QByteArrayView(b + i, len))) {
                for (qsizetype k = 0; k < len; ++k)
                    b[o++] = b[i++];
            } else {
                // Only the lead byte goes, so good text right behind it survives: C3 41 leaves the
                // letter A.
                ++i;
            }
        }
        platform::checkpoint();
    }
    s.truncate(o);
}

namespace {

bool isHex(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// "_xHHHH_" at p[i], which a reader of the format takes for an escaped character.
bool escapeLookalikeAt(const unsigned char* p, qsizetype i, qsizetype n)
{
    if (i + 6 >= n || p[i] != '_' || (p[i + 1] != 'x' && p[i + 1] != 'X') || p[i + 6] != '_')
        return false;
    return isHex(p[i + 2]) && isHex(p[i + 3]) && isHex(p[i + 4]) && isHex(p[i + 5]);
}

}  // namespace

bool toXlsxCell(QByteArrayView text, std::string& out, BadBytes bad)
{
    out.clear();
    QByteArray repaired;
    if (!isUtf8(text)) {
        if (bad == BadBytes::Replace) {
            repaired = QString::fromUtf8(text).toUtf8();
        } else {
            repaired = text.toByteArray();
            dropInvalidUtf8(repaired, false);
        }
        // From here text points into repaired, which therefore has to live until the loop ends.
        text = repaired;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype n = text.size();
    // The limit counts the characters as the reader does (UTF-16 units) and
    // as libxlsxwriter checks them (code points of what it is given).
    qsizetype units = 0, points = 0;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c == 0) {
            ++i;
            continue;
        }
        if (const qsizetype skip = nonCharacterAt(p, i, n)) {
            i += skip;
            continue;
        }
        const qsizetype len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const bool escaped = escapeLookalikeAt(p, i, n);
        // Six added characters plus the underscore itself. "_x0041_" goes out as "_x005F_x0041_":
        // 13 code points, though the reader counts 7 units.
        const qsizetype cost = escaped ? 7 : 1;
        // A four-byte sequence is a surrogate pair in UTF-16, so it takes two units but one code
        // point.
        const qsizetype width = len == 4 ? 2 : 1;
        // Tested before anything is appended, so on false out keeps the part that fits, with no
        // half character or half escape. Dropped characters never get here and cannot cause a cut.
        if (units + width > kXlsxCellLimit || points + cost > kXlsxCellLimit)
            return false;
        if (escaped)
            out += "_x005F";
        out.append(reinterpret_cast<const char*>(p + i), static_cast<std::size_t>(len));
        units += width;
        points += cost;
        i += len;
    }
    return true;
}

}  // namespace platform::celltext
