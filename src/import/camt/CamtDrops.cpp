// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/camt/CamtDrops.h"

#include <array>

#include "platform/Concurrency.h"

namespace camt {

const QString& dropString(unsigned char byte)
{
    // Shared one-character strings: a file full of accents costs no allocation per byte.
    static const std::array<QString, 256> table = [] {
        // Byte 0xE9 becomes U+00E9, the same number, so restoreBytes can get the byte back through
        // unicode().
        std::array<QString, 256> t;
        for (int i = 0; i < 256; ++i)
            t[static_cast<std::size_t>(i)] = QString(QChar(static_cast<char16_t>(i)));
        return t;
    }();
    return table[byte];
}

void hideHighBytes(char* piece, std::int64_t size, std::int64_t pieceOffset, bool& questionSeen, DropLists drops)
{
    constexpr std::int64_t kYieldEvery = 1 << 16;
    for (std::int64_t i = 0; i < size; ++i) {
        // True for i = 0 as well, so every non-empty piece reaches a checkpoint.
        if ((i & (kYieldEvery - 1)) == 0)
            platform::checkpoint();
        const auto b = static_cast<unsigned char>(piece[i]);
        if (b == '?') {
            questionSeen = true;
        } else if (b > 127 && questionSeen) {
            // Both lists grow together, so one index serves both. Byte 12 of a piece that starts
            // at 5000000 is kept as 5000012.
            drops.bytes.append(dropString(b));
            drops.offsets.push_back(pieceOffset + i);
            piece[i] = ' ';
        }
    }
}

void restoreBytes(char* text, std::int64_t length, std::int64_t start, const DropLists& drops, std::size_t& head)
{
    // Offsets ascend, so head only moves forward and texts must come in file order. With start 100
    // and length 10, a drop at 95 is passed over, 103 goes to text[3] and 110 waits for a later
    // call.
    while (head < drops.offsets.size() && drops.offsets[head] < start + length) {
        const std::int64_t f = drops.offsets[head];
        if (f >= start)
            text[f - start] = static_cast<char>(drops.bytes.at(static_cast<qsizetype>(head)).at(0).unicode());
        ++head;
    }
}

void forgetConsumed(DropLists drops, std::size_t& head)
{
    if (head == 0)
        return;
    // Both lists lose the same front part, and head, an index into them, has to return to 0 with
    // it.
    drops.bytes.remove(0, static_cast<qsizetype>(head));
    drops.offsets.erase(drops.offsets.begin(), drops.offsets.begin() + static_cast<std::ptrdiff_t>(head));
    head = 0;
}

}  // namespace camt
