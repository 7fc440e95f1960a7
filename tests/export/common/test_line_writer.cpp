// SPDX-License-Identifier: GPL-3.0-or-later
// The line writer puts lines together from pieces in its own buffer: the
// bytes are those of each whole line encoded at once, also for texts beyond
// ASCII, for a line longer than the buffer and across the buffer's writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QBuffer>

#include "export/common/ExportRun.h"
#include "store/CAMTMT940class.h"

namespace {

using exportrun::LineWriter;

// One piece of a line: bytes as they are, a text in the charset or a repeated character.
struct Piece {
    enum Kind { Raw, Text, Repeat, Xml } kind;
    QString text;  // Raw: ASCII only; Repeat: its first character
    int count = 0;
};

QByteArray written(const std::vector<std::vector<Piece>>& lines, LineWriter::Charset charset)
{
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    LineWriter out(device, charset);
    std::vector<std::string> raws;  // kept until written
    for (const auto& line : lines) {
        for (const Piece& p : line) {
            if (p.kind == Piece::Raw) {
                raws.push_back(p.text.toStdString());
                out.raw(raws.back());
            } else if (p.kind == Piece::Text) {
                out.text(p.text);
            } else if (p.kind == Piece::Xml) {
                out.xml(p.text);
            } else {
                out.repeat(static_cast<char>(p.text.at(0).unicode()), p.count);
            }
        }
        out.end();
    }
    out.flush();
    return bytes;
}

QByteArray expected(const std::vector<std::vector<Piece>>& lines, LineWriter::Charset charset)
{
    QByteArray bytes;
    for (const auto& line : lines) {
        QString whole;
        for (const Piece& p : line)
            whole += p.kind == Piece::Repeat ? QString(p.count, p.text.at(0))
                     : p.kind == Piece::Xml  ? CAMTMT940class::escapeXMLdata(p.text)
                                             : p.text;
        bytes += charset == LineWriter::Charset::Utf8 ? whole.toUtf8() : exportrun::toWindows1252(whole);
        bytes += "\r\n";
    }
    return bytes;
}

TEST(LineWriter, PiecesGiveTheBytesOfTheWholeLine)
{
    const QString big(300000, u'x');  // longer than the buffer
    std::vector<std::vector<Piece>> many;
    for (int i = 0; i < 20000; ++i)  // several of the buffer's writes
        many.push_back({{Piece::Repeat, QStringLiteral("\t"), i % 7},
                        {Piece::Raw, QStringLiteral("<Nm>")},
                        {Piece::Text, QStringLiteral("Café %1 Ærø").arg(i)},
                        {Piece::Raw, QStringLiteral("</Nm>")}});
    const struct {
        const char* name;
        std::vector<std::vector<Piece>> lines;
    } cases[] = {
        {"ascii", {{{Piece::Raw, QStringLiteral("<a>")}, {Piece::Text, QStringLiteral("b")}}}},
        {"empty line and pieces",
         {{}, {{Piece::Raw, QString()}, {Piece::Text, QString()}, {Piece::Repeat, QStringLiteral("\t"), 0}}}},
        {"beyond ASCII in the middle",
         {{{Piece::Text, QStringLiteral("ab€cd")}, {Piece::Raw, QStringLiteral("|")}},
          {{Piece::Text, QString::fromUcs4(U"x\U0001F600y")}}}},
        {"longer than the buffer",
         {{{Piece::Repeat, QStringLiteral("\t"), 3}, {Piece::Text, big}, {Piece::Raw, QStringLiteral("!")}},
          {{Piece::Text, QStringLiteral("ü") + big}}}},
        {"across the buffer's writes", many},
        // XML character data as the one escaper gives it
        {"xml: markup, line ends, forbidden controls",
         {{{Piece::Xml, QStringLiteral("a&b<c>d\"e'f\r\ng\th") + QChar(1) + QChar(0x1F) + QStringLiteral("i")}}}},
        {"xml: beyond ASCII, pairs kept, lone surrogates and U+FFFE/U+FFFF dropped",
         {{{Piece::Xml, QStringLiteral("Café & ") + QString::fromUcs4(U"\U0001F600") + QChar(0xD800) +
                            QStringLiteral("x") + QChar(0xDC00) + QChar(0xFFFE) + QChar(0xFFFF) +
                            QStringLiteral("<€>\n")}}}},
        {"xml: escapes only, empty",
         {{{Piece::Xml, QStringLiteral("&&<<")}, {Piece::Xml, QString()}, {Piece::Xml, QString(5000, u'"')}}}},
    };
    for (const auto& c : cases) {
        for (const auto charset : {LineWriter::Charset::Utf8, LineWriter::Charset::Windows1252})
            EXPECT_EQ(written(c.lines, charset), expected(c.lines, charset))
                << c.name << (charset == LineWriter::Charset::Utf8 ? " utf-8" : " windows-1252");
    }
}

}  // namespace
