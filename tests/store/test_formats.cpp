// SPDX-License-Identifier: GPL-3.0-or-later
// The format table: each code reaches the operation of its own format, and
// only the formats that have a writer can be chosen for an export.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "store/CAMTMT940class.h"
#include "store/Formats.h"

namespace {

/// Records which operation ran, and with which dialect.
class Recorder : public CAMTMT940class {
public:
    QString ran;
    std::int64_t bank = -1;
    void ReadCAMT053() override { ran = QStringLiteral("ReadCAMT053"); }
    void ReadOFX10() override { ran = QStringLiteral("ReadOFX10"); }
    void ReadMT940() override { ran = QStringLiteral("ReadMT940"); }
    void ReadCODA() override { ran = QStringLiteral("ReadCODA"); }
    void WriteCAMT053(std::int64_t b) override { ran = QStringLiteral("WriteCAMT053"), bank = b; }
    void WriteMT940(std::int64_t b) override { ran = QStringLiteral("WriteMT940"), bank = b; }
    void WriteOFX() override { ran = QStringLiteral("WriteOFX"); }
    void WriteExcel() override { ran = QStringLiteral("WriteExcel"); }
    void WriteHTML() override { ran = QStringLiteral("WriteHTML"); }
};

TEST(Formats, EachCodeRunsTheOperationsOfItsOwnFormat)
{
    const struct {
        const char* code;
        const char* reader;  // "" when the format has none
        const char* writer;
        std::int64_t bank;  // passed on to the writer, -1 when it takes none
        const char* upper;
    } cases[] = {
        {"10", "ReadCAMT053", "WriteCAMT053", 3, "XML"},
        {"11", "ReadOFX10", "WriteOFX", -1, "OFX"},
        {"20", "ReadMT940", "WriteMT940", 3, "TXT"},
        {"30", "ReadCODA", "", -1, ""},
        {"95", "", "WriteExcel", -1, "XLSX"},
        {"96", "", "WriteHTML", -1, "HTM"},
    };
    for (const auto& c : cases) {
        const QString code = QLatin1String(c.code);
        Recorder conv;
        const formats::Format* read = formats::reader(code);
        ASSERT_EQ(read != nullptr, *c.reader != '\0') << c.code;
        if (read) {
            read->reading.read(conv);
            EXPECT_EQ(conv.ran, QLatin1String(c.reader)) << c.code;
        }
        const formats::Format* write = formats::writer(code);
        ASSERT_EQ(write != nullptr, *c.writer != '\0') << c.code;
        if (write) {
            write->writing.write(conv, 3);
            EXPECT_EQ(conv.ran, QLatin1String(c.writer)) << c.code;
            EXPECT_EQ(conv.bank, c.bank) << c.code;
            EXPECT_STREQ(write->writing.save.upper, c.upper) << c.code;
        }
    }
}

TEST(Formats, UnknownCodesHaveNeitherReaderNorWriter)
{
    for (const char* code : {"00", "", "99", " 10", "10 ", "1"}) {
        EXPECT_EQ(formats::reader(QLatin1String(code)), nullptr) << code;
        EXPECT_EQ(formats::writer(QLatin1String(code)), nullptr) << code;
    }
    EXPECT_EQ(formats::writerCodes(), QStringList({"10", "11", "20", "95", "96"}));
}

}  // namespace
