// SPDX-License-Identifier: GPL-3.0-or-later
// The text of an XLSX cell at the edges of what a cell holds.
#include <gtest/gtest.h>

#include <string>

#include "platform/CellText.h"

namespace {

using platform::celltext::kXlsxCellLimit;

TEST(CellText, TheLimitCountsWhatTheReaderAndTheLibraryCount)
{
    const QByteArray smiley = "\xF0\x9F\x98\x80";  // two UTF-16 units, one code point
    const QByteArray escape = "_x0041_";           // thirteen code points once escaped
    struct Case {
        const char* name;
        QByteArray text;
        bool whole;
        std::size_t bytes;  // of the cell's text
    };
    const Case cases[] = {
        {"as many characters as a cell holds", QByteArray(kXlsxCellLimit, 'a'), true, kXlsxCellLimit},
        {"one more", QByteArray(kXlsxCellLimit + 1, 'a'), false, kXlsxCellLimit},
        {"characters of two units", smiley.repeated(kXlsxCellLimit / 2 + 1), false,
         static_cast<std::size_t>(kXlsxCellLimit / 2) * 4},
        // 2520 escaped look-alikes and the escaped underscore of the next make 32767 code points.
        {"escaped look-alikes", escape.repeated(3000), false, 2520 * 13 + 7},
        {"dropped characters count for nothing", QByteArray(kXlsxCellLimit, 'a') + QByteArray(5, '\0'), true,
         kXlsxCellLimit},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(platform::celltext::toXlsxCell(c.text, out), c.whole) << c.name;
        EXPECT_EQ(out.size(), c.bytes) << c.name;
    }
}

TEST(CellText, BytesThatAreNoUtf8AreDroppedOrReplaced)
{
    std::string out;
    platform::celltext::toXlsxCell(
        "A\xC3(\xFF"
        "B",
        out, platform::celltext::BadBytes::Drop);
    EXPECT_EQ(out, "A(B");
    platform::celltext::toXlsxCell(
        "A\xC3(\xFF"
        "B",
        out, platform::celltext::BadBytes::Replace);
    EXPECT_EQ(out,
              "A\xEF\xBF\xBD(\xEF\xBF\xBD"
              "B");
}

}  // namespace
