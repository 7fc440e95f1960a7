// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include "driver/SmallDisk.h"
#include "export/table/ODSwrite.h"
#include "export/table/OdsPackage.h"
#include "platform/Concurrency.h"
#include "store/DECLenFUNCT.h"
#include "store/StorageFailure.h"
#include "support/Tables.h"
#include "support/TestSupport.h"

namespace {

using qmtest::grid;

/// The writer with its text operations in reach and a fixed clock.
class Writer : public ODSwrite {
public:
    using ODSwrite::escapeXMLdata;
    using ODSwrite::MakeValidUTF8;
    Writer()
    {
        // A fixed time makes meta.xml the same on each run, so it can be compared with a golden
        // file. A test that needs another moment assigns now again after construction.
        now = [] { return QDateTime(QDate(2026, 3, 5), QTime(9, 4, 7), Qt::UTC); };
    }
};

// The order matters, because expectPackage compares by position and expects the first two entries
// to be stored and the later ones deflated. Adding or moving an entry here also shifts that
// boundary.
const QStringList kEntries = {"mimetype", "META-INF/",  "META-INF/manifest.xml",
                              "meta.xml", "styles.xml", "content.xml"};

// Counts a last line without a line end as well: "a\r\nb" gives 1 + 1 = 2 and "a\r\n" gives 1 + 0
// = 1. An empty document therefore counts as one line.
qsizetype lines(const QByteArray& doc) { return doc.count("\r\n") + (doc.endsWith("\r\n") ? 0 : 1); }

// The package's structure: the entries in order, mimetype stored, the rest deflated,
// and every XML member well-formed.
void expectPackage(const QString& path)
{
    const auto entries = qmtest::readZip(path);
    // An unreadable archive comes back as no entries and fails here. The assertion also ends this
    // helper before the loop indexes entries that are not there, but the calling test goes on.
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kEntries.size())) << path;
    for (qsizetype i = 0; i < kEntries.size(); ++i) {
        const auto& e = entries[static_cast<std::size_t>(i)];
        EXPECT_EQ(e.name, kEntries[i]);
        EXPECT_EQ(e.method, i < 2 ? ZIP_CM_STORE : ZIP_CM_DEFLATE) << e.name;
        // The first two entries hold no XML, so xmllint would reject them. Where xmllint is absent
        // the check is left out, unless the set-up should have provided it, and then haveXmllint
        // itself reports a failure.
        if (i >= 2 && qmtest::haveXmllint()) {
            EXPECT_EQ(qmtest::xmllintErrors(e.data), QString()) << e.name;
        }
    }
}

// Unpacks the whole archive on each call and gives empty bytes when the package or the member
// cannot be found, so a caller's contains or endsWith check then fails.
QByteArray content(const QString& path) { return qmtest::member(qmtest::readZip(path), QStringLiteral("content.xml")); }

TEST(OdsPackage, FixedMembers)
{
    Writer w;
    const QByteArray styles = w.ODSmaakStyles();
    qmtest::expectGolden(styles, QStringLiteral("export/table/data/styles.xml"));
    // 34 lines, no line end after the last, every value in double quotes.
    EXPECT_EQ(styles.size(), 2397);
    // The bytes end in CRLF pairs, so 34 lines with an open last one give 33 pairs. A change to
    // plain line feeds would show here as 0.
    EXPECT_EQ(styles.count("\r\n"), 33);
    EXPECT_TRUE(styles.endsWith("</office:document-styles>"));
    EXPECT_FALSE(styles.contains('*'));
    // Building the member again must give the same bytes, so the first call may leave nothing
    // behind in the writer that changes the second.
    EXPECT_EQ(styles, w.ODSmaakStyles());

    const QByteArray meta = w.ODSmaakMetaXML();
    qmtest::expectGolden(meta, QStringLiteral("export/table/data/meta.xml"));
    EXPECT_EQ(meta.count("\r\n"), 9);
    EXPECT_TRUE(meta.endsWith("</office:document-meta>"));
    EXPECT_TRUE(meta.contains("<meta:creation-date>2026-03-05T09:04:07Z</meta:creation-date>"));
    EXPECT_TRUE(meta.contains("<dc:date>2026-03-05T09:04:07Z</dc:date>"));

    const QByteArray manifest = w.ODSmaakManifest();
    qmtest::expectGolden(manifest, QStringLiteral("export/table/data/manifest.xml"));
    EXPECT_TRUE(manifest.endsWith("</manifest:manifest>"));
    // The package's own bookkeeping stays out of the manifest: neither the mimetype entry nor the
    // manifest is listed in it. The quotes limit this match to a complete attribute value.
    EXPECT_FALSE(manifest.contains("\"mimetype\""));
    EXPECT_FALSE(manifest.contains("manifest.xml"));

    EXPECT_EQ(w.ODSmaakMinetype(), QByteArray("application/vnd.oasis.opendocument.spreadsheet"));
}

TEST(OdsPackage, MetaStampIsUtc)
{
    struct Case {
        QDateTime at;
        const char* stamp;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC), "2026-12-31T23:59:59Z"},
        // Shortly after midnight where the clock runs ahead of UTC: still the day before.
        {QDateTime(QDate(2026, 6, 1), QTime(0, 30, 0), QTimeZone(7200)), "2026-05-31T22:30:00Z"},
    };
    for (const Case& c : cases) {
        Writer w;
        // Replaces the fixed clock of the constructor. The lambda refers to c, which outlives w
        // because both belong to the same turn of the loop.
        w.now = [&] { return c.at; };
        const QByteArray meta = w.ODSmaakMetaXML();
        EXPECT_TRUE(meta.contains(QByteArray("<meta:creation-date>") + c.stamp + "</meta:creation-date>")) << c.stamp;
        EXPECT_TRUE(meta.contains(QByteArray("<dc:date>") + c.stamp + "</dc:date>")) << c.stamp;
    }
}

TEST(OdsPackage, MimetypeEntryComesFirstStoredAndBare)
{
    qmtest::AppDataDir dir;
    Writer w;
    w.datasetIN = grid({{"Naam", 1}}, {"a"});
    w.fODSfileOUT = dir.file(QStringLiteral("copy.ods"));
    w.maakODSbestand();
    const QByteArray f = qmtest::readFile(w.fODSfileOUT);
    // 84 is the 30 bytes of a zip local file header, the 8 of the name and the 46 of the media
    // type. With at least that many bytes, the fixed offsets read below stay inside the file.
    ASSERT_GT(f.size(), 84);
    const auto u16 = [&](int at) {
        // Zip numbers are little-endian: the bytes 08 00 give 8 | 0 << 8 = 8. The shift binds
        // tighter than the or, and the casts keep bytes above 127 from turning negative.
        return static_cast<unsigned char>(f[at]) | static_cast<unsigned char>(f[at + 1]) << 8;
    };
    EXPECT_EQ(f.left(4), QByteArray("PK\x03\x04"));
    // Bit 3 of the flags would announce that the sizes follow the data. They have to be in the
    // header itself, since the size checks below read them there.
    EXPECT_EQ(u16(6) & 0x08, 0) << "no data descriptor";
    EXPECT_EQ(u16(8), 0) << "stored";
    EXPECT_EQ(u16(26), 8);
    // With a name of 8 bytes and no extra field the contents start at 30 + 8 = 38. This is what
    // lets a program recognise the document type at a fixed offset without unpacking anything.
    EXPECT_EQ(u16(28), 0) << "no extra field";
    // Two 16-bit halves make the 32-bit compressed size, and the next check does the same for the
    // uncompressed one. They are equal because the entry is stored.
    EXPECT_EQ(u16(18) | u16(20) << 16, 46);
    EXPECT_EQ(u16(22) | u16(24) << 16, 46);
    EXPECT_EQ(f.mid(30, 8), QByteArray("mimetype"));
    EXPECT_EQ(f.mid(38, 46), QByteArray("application/vnd.oasis.opendocument.spreadsheet"));
    expectPackage(w.fODSfileOUT);
}

TEST(OdsPackage, EscapeXmlData)
{
    struct Case {
        QByteArray in, out;
    };
    // Input counts as plain text, so an ampersand is escaped even where it seems to begin an
    // entity. Line feed and carriage return become references, because a parser would normalise
    // the raw characters; a tab stays. Literals are split where a following "b" would be read as
    // another hex digit, and the one with a NUL inside is given its length of 7.
    const Case cases[] = {
        {"a<b & 'c'", "a&lt;b &amp; &apos;c&apos;"},
        {"&amp;", "&amp;amp;"},
        {"\"x\">", "&quot;x&quot;&gt;"},
        {"a\nb\rc", "a&#xA;b&#xD;c"},
        {"a\x1a"
         "b",
         "ab"},
        {"a\tb", "a\tb"},
        {"", ""},
        // Characters XML does not allow are dropped.
        {QByteArray("a\x00\x01\x0b\x0c\x1f"
                    "b",
                    7),
         "ab"},
        {"x\xef\xbf\xbey\xef\xbf\xbfz", "xyz"},
        {"x\xed\xa0\x80y", "xy"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    // The input is reported in hex, since several cases hold control bytes or broken UTF-8 that
    // would not print.
    for (const Case& c : cases)
        EXPECT_EQ(Writer::escapeXMLdata(c.in), c.out) << c.in.toHex().constData();
}

TEST(OdsPackage, MakeValidUtf8)
{
    struct Case {
        QByteArray in;
        // Decides what becomes of C0 80, the overlong form of NUL: true turns it into a single
        // zero byte, false drops it.
        bool nul;
        // The encoding the input is said to be in. Marked as Latin1, the byte E9 becomes C3 A9;
        // the same kind of lone high byte marked as UTF-8 is dropped.
        QStringConverter::Encoding marked;
        QByteArray out;
    };
    const auto U = QStringConverter::Utf8;
    // Only the bytes that break the encoding go, and their neighbours stay. In "A", C3, "B" the C3
    // lacks its continuation byte, so "AB" is left; a sequence cut off at the end, as in "ab" and
    // E2, leaves "ab". Five-byte forms and encoded surrogates are dropped whole.
    const Case cases[] = {
        {"", false, U, ""},
        {"caf\xc3\xa9 \xe2\x82\xac", false, U, "caf\xc3\xa9 \xe2\x82\xac"},
        {"\xe9", false, QStringConverter::Latin1, "\xc3\xa9"},
        {"A\xc3"
         "B",
         false, U, "AB"},
        {"\xff", false, U, ""},
        {"ab\xe2", false, U, "ab"},
        {"a\xc0\x80"
         "b",
         true, U, QByteArray("a\0b", 3)},
        {"a\xc0\x80"
         "b",
         false, U, "ab"},
        {"\x80\x81\xbf", false, U, ""},
        {"\xf8\x88\x80\x80\x80z", false, U, "z"},
        {"x\xed\xa0\x80y", false, U, "xy"},
    };
    Writer w;
    for (const Case& c : cases)
        EXPECT_EQ(w.MakeValidUTF8(c.in, c.nul, c.marked), c.out) << c.in.toHex().constData();
}

TEST(OdsPackage, CellsTypedByTheirColumn)
{
    // Columns: text, amount, date, code, integer, a code of no known kind.
    auto d = grid({{"Naam & adres", 1}, {"Bedrag", 2}, {"Datum", 3}, {"Code", 4}, {"Aantal", 5}, {"Vreemd", 0}},
                  {"A & B", "1234.5", "2024-03-05", "0012", "42", "x",  //
                   "", "-12.5", "", "", "-7", "",                       //
                   "", "abc", "2023-13-01", "1", "7.6", "y"});
    // Cells are numbered row by row, so with six columns index 12 is the first cell of the third
    // row. The bytes are set directly because a QString could not carry the broken sequence: C3 is
    // followed by "(", which is no continuation byte.
    d->sData.setUtf8(12, "x\xc3(y");
    Writer w;
    w.datasetIN = d;
    const QByteArray doc = w.ODSmaakContent();
    // The row of column names is not counted.
    EXPECT_EQ(w.rowCount(), 3);
    // Column names use style ce2 and data ce1. Amounts get two decimals, whole numbers are rounded
    // (7.6 gives 8), and a date has its ISO form in the attribute but day-month-year as shown
    // text. The code 0012 is written as text, which keeps its leading zeros.
    const char* expected[] = {
        "<table:table-cell office:value-type=\"string\" table:style-name=\"ce2\"><text:p>Naam &amp; adres</text:p></table:table-cell>",
        "<table:table-cell office:value-type=\"string\" table:style-name=\"ce1\"><text:p>A &amp; B</text:p></table:table-cell>",
        "<table:table-cell office:value-type=\"float\" office:value=\"1234.50\" table:style-name=\"ce1\"><text:p>1234.50</text:p></table:table-cell>",
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-05\" table:style-name=\"ce1\"><text:p>05-03-2024</text:p></table:table-cell>",
        "<table:table-cell office:value-type=\"string\" table:style-name=\"ce1\"><text:p>0012</text:p></table:table-cell>",
        "<table:table-cell office:value-type=\"float\" office:value=\"42\" table:style-name=\"ce1\"><text:p>42</text:p></table:table-cell>",
        "<table:table-cell office:value-type=\"float\" office:value=\"-12.50\" table:style-name=\"ce1\"><text:p>-12.50</text:p></table:table-cell>",
        "<table:table-cell office:value-type=\"float\" office:value=\"-7\" table:style-name=\"ce1\"><text:p>-7</text:p></table:table-cell>",
        // Bytes that are not UTF-8 are dropped; what does not read as its column's kind stays its text.
        "<table:table-cell office:value-type=\"string\" table:style-name=\"ce1\"><text:p>x(y</text:p></table:table-cell>",
        "<table:table-cell office:value-type=\"string\" table:style-name=\"ce1\"><text:p>abc</text:p></table:table-cell>",
        "<table:table-cell office:value-type=\"string\" table:style-name=\"ce1\"><text:p>2023-13-01</text:p></table:table-cell>",
        "<table:table-cell office:value-type=\"float\" office:value=\"8\" table:style-name=\"ce1\"><text:p>8</text:p></table:table-cell>",
    };
    for (const char* line : expected)
        EXPECT_TRUE(doc.contains(QByteArray(line) + "\r\n")) << line;
    // The unknown column and the empty cells are empty cells: 6 + 1 + 1 (second row: 4 empty, one unknown).
    EXPECT_EQ(doc.count("<table:table-cell/>\r\n"), 6);
    // The filler at the end of a row covers 16383 less the columns: 16383 - 6 = 16377. It occurs
    // four times, once for the column names and once for each of the three data rows.
    EXPECT_EQ(doc.count("<table:table-cell table:number-columns-repeated=\"16377\"/>\r\n"), 4);
    // The rows below the data are one repeated row: 1048576 - 2 - 3 = 1048571. The count has to
    // shrink as data rows are added.
    EXPECT_TRUE(doc.contains("<table:table-row table:number-rows-repeated=\"1048571\" table:style-name=\"ro1\">\r\n"));
    EXPECT_TRUE(doc.endsWith("</office:document-content>\r\n"));
    if (qmtest::haveXmllint()) {
        EXPECT_EQ(qmtest::xmllintErrors(doc), QString());
    }
}

TEST(OdsPackage, NumbersWithAPointAndNoInventedZero)
{
    struct Case {
        int type;
        const char* cell;
        const char* kind;   // value type, or null for a text cell
        const char* value;  // value and shown text
    };
    // A value that rounds to zero loses its minus sign: -0.001 becomes 0.00 and -0.4 becomes 0. An
    // exponent, a decimal comma, a leading space, "nan" or a day that is not in the calendar makes
    // the cell text, kept exactly as it was.
    const Case cases[] = {
        {2, "12.5", "float", "12.50"}, {2, "-3", "float", "-3.00"}, {2, "-0.001", "float", "0.00"},
        {5, "-0.4", "float", "0"},     {5, "1e3", nullptr, "1e3"},  {2, "12,50", nullptr, "12,50"},
        {2, " 1", nullptr, " 1"},      {2, "nan", nullptr, "nan"},  {3, "2024-02-30", nullptr, "2024-02-30"},
    };
    for (const Case& c : cases) {
        Writer w;
        w.datasetIN = grid({{"X", c.type}}, {QString::fromLatin1(c.cell)});
        const QByteArray doc = w.ODSmaakContent();
        // A number has the same text in its attribute and in its paragraph, so value serves for
        // both. For a text cell it is only the paragraph.
        const QByteArray line =
            c.kind ? QByteArray("<table:table-cell office:value-type=\"") + c.kind + "\" office:value=\"" + c.value +
                         "\" table:style-name=\"ce1\"><text:p>" + c.value + "</text:p></table:table-cell>\r\n"
                   : QByteArray("<table:table-cell office:value-type=\"string\" table:style-name=\"ce1\"><text:p>") +
                         c.value + "</text:p></table:table-cell>\r\n";
        EXPECT_TRUE(doc.contains(line)) << c.type << " " << c.cell;
    }
}

TEST(OdsPackage, EmptyTableGivesTheBareSheet)
{
    Writer w;
    w.datasetIN = std::make_shared<Dataset>();
    const QByteArray doc = w.ODSmaakContent();
    // The bare sheet accounts for the difference with the streamed form: 38 lines here against 29
    // there.
    EXPECT_EQ(lines(doc), 38);
    EXPECT_EQ(doc.size(), 2790);
    EXPECT_EQ(w.rowCount(), 0);
    // With no columns and no rows nothing is taken off the fillers: 16383 - 0 cells and 1048576 -
    // 2 - 0 = 1048574 rows.
    EXPECT_TRUE(doc.contains("<table:table-cell table:number-columns-repeated=\"16383\"/>\r\n"));
    EXPECT_TRUE(doc.contains("table:number-rows-repeated=\"1048574\""));
    // The streamed twin of an empty table holds no sheet at all.
    qmtest::AppDataDir dir;
    // The path is set by hand because ODSmaakContentfile is called directly here, not by way of
    // maakODSbestand.
    w.fContentFile = dir.file(QStringLiteral("c.xml"));
    w.ODSmaakContentfile();
    const QByteArray streamed = qmtest::readFile(w.fContentFile);
    EXPECT_EQ(lines(streamed), 29);
    EXPECT_FALSE(streamed.contains("<table:table "));
}

TEST(OdsPackage, StreamedSheetsSplitByRows)
{
    struct Case {
        int rows;
        std::vector<int> sheetRows;  // data rows of each sheet
    };
    // A sheet that is exactly full is followed by another one: 3 rows with a limit of 3 give
    // sheets of 3 and 0 rows. Seven rows give 3, 3 and 1, while 2 rows stay on one sheet.
    const Case cases[] = {{2, {2}}, {3, {3, 0}}, {7, {3, 3, 1}}};
    for (const Case& c : cases) {
        QStringList cells;
        for (int r = 1; r <= c.rows; ++r)
            cells << QString::number(r) << QStringLiteral("t%1").arg(r);
        Writer w;
        w.datasetIN = grid({{"N", 5}, {"T", 1}}, cells);
        // A small limit brings the split within reach of a few rows. It counts data rows, without
        // the row of column names.
        w.limits.sheetRows = 3;
        qmtest::AppDataDir dir;
        w.fContentFile = dir.file(QStringLiteral("c.xml"));
        w.ODSmaakContentfile();
        const QByteArray doc = qmtest::readFile(w.fContentFile);
        EXPECT_EQ(w.rowCount(), c.rows);
        EXPECT_EQ(doc.count("<table:table table:name="), static_cast<qsizetype>(c.sheetRows.size())) << c.rows;
        for (std::size_t s = 0; s < c.sheetRows.size(); ++s) {
            const QByteArray name = "table:name=\"Blad" + QByteArray::number(static_cast<int>(s + 1)) + "\"";
            EXPECT_TRUE(doc.contains(name)) << c.rows << " " << name.constData();
            // Each sheet fills up to the same height by itself: 3 data rows leave 1048571, 1
            // leaves 1048573 and 0 leave 1048574.
            EXPECT_TRUE(doc.contains("table:number-rows-repeated=\"" +
                                     QByteArray::number(1048576 - 2 - c.sheetRows[s]) + "\""));
        }
        // One sheet: the same document as the one built in memory.
        if (c.sheetRows.size() == 1) {
            // Both ways of building the content must agree byte for byte, so a change to the one
            // has to be made in the other too.
            EXPECT_EQ(doc, w.ODSmaakContent());
        }
        if (qmtest::haveXmllint()) {
            EXPECT_EQ(qmtest::xmllintErrors(doc), QString());
        }
    }
}

TEST(OdsPackage, PartialLastRowEndsWithEmptyCells)
{
    auto d = grid({{"A", 1}, {"B", 1}, {"C", 1}}, {"a", "b", "c", "d"});
    Writer w;
    w.datasetIN = d;
    const QByteArray doc = w.ODSmaakContent();
    // Four cells over three columns make 4 / 3 rounded up = 2 rows. The two missing cells are
    // written as empty ones, so that the filler still starts after the third column: 16383 - 3 =
    // 16380.
    EXPECT_EQ(w.rowCount(), 2);
    EXPECT_TRUE(
        doc.contains("<text:p>d</text:p></table:table-cell>\r\n<table:table-cell/>\r\n<table:table-cell/>\r\n"
                     "<table:table-cell table:number-columns-repeated=\"16380\"/>\r\n</table:table-row>\r\n"));
    if (qmtest::haveXmllint()) {
        EXPECT_EQ(qmtest::xmllintErrors(doc), QString());
    }
}

// A table of so many one-column rows.
DatasetPtr column(int rows)
{
    auto d = std::make_shared<Dataset>();
    d->AddHead(QStringLiteral("N"), 5);
    for (int r = 0; r < rows; ++r)
        d->sData.append(QString::number(r));
    // The cells were appended straight to sData, so the row count has to be brought up to date
    // afterwards.
    d->updateRowcount();
    return d;
}

TEST(OdsPackage, LargeTableStreamsThroughATemporaryFile)
{
    struct Case {
        int cells;
        bool streamed;
    };
    // The choice goes by the index of the last cell. 500001 cells end at index 500000 and are
    // still built in memory; one more ends at 500001 and goes through a file.
    for (const Case c : {Case{500001, false}, Case{500002, true}}) {
        qmtest::AppDataDir dir;
        Writer w;
        w.datasetIN = column(c.cells);
        w.fODSfileOUT = dir.file(QStringLiteral("big.ods"));
        w.maakODSbestand();
        // The path stays set after the run although the file itself is gone, which is how the test
        // can tell which way was taken.
        EXPECT_EQ(!w.fContentFile.isEmpty(), c.streamed) << c.cells;
        EXPECT_FALSE(w.CONTENTinFILE);
        EXPECT_EQ(w.rowCount(), c.cells);
        // Nothing but the package remains: no content file, no temporary package.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.ods")});
        const QByteArray doc = content(w.fODSfileOUT);
        EXPECT_TRUE(doc.contains("<text:p>500000</text:p>"));
        EXPECT_TRUE(doc.endsWith("</office:document-content>\r\n"));
    }
}

/// A writer whose streamed content fails once it is written.
class FailingWriter : public Writer {
public:
    // The path of the content file at the moment of failure, kept so that the test can look for
    // the file after the exception.
    QString seen;
    void ODSmaakContentfile() override
    {
        // The real content is written first, so that there is a file on disk to clean up when the
        // exception comes.
        ODSwrite::ODSmaakContentfile();
        seen = fContentFile;
        EXPECT_TRUE(QFileInfo::exists(fContentFile));
        throw std::runtime_error("disk full");
    }
};

TEST(OdsPackage, WholeOrNotAtAll)
{
    qmtest::AppDataDir dir;
    const QString target = dir.file(QStringLiteral("copy.ods"));
    const auto only = [&](const QStringList& names) {
        // Hidden files are listed too, because an unfinished package beside the target has a name
        // that starts with a dot.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), names);
    };
    // An earlier file is replaced by a whole package.
    qmtest::writeFile(target, "earlier");
    {
        Writer w;
        w.datasetIN = grid({{"A", 1}}, {"new"});
        w.fODSfileOUT = target;
        w.maakODSbestand();
        expectPackage(target);
        only({QStringLiteral("copy.ods")});
    }
    const QByteArray written = qmtest::readFile(target);
    // A failure while the content streams: reported, the temporary content removed, the earlier file kept.
    {
        FailingWriter w;
        w.datasetIN = grid({{"A", 1}}, {"x", "y"});
        // Two cells end at index 1, which is above 0, so this small table streams. With a single
        // cell it would be built in memory and the failing override would not run.
        w.limits.memoryUpperIndex = 0;
        w.fODSfileOUT = target;
        EXPECT_THROW(w.maakODSbestand(), std::runtime_error);
        // Shows that the streaming override really ran; without that, the check that its file is
        // gone would prove nothing.
        EXPECT_FALSE(w.seen.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(w.seen));
        EXPECT_FALSE(w.CONTENTinFILE);
    }
    EXPECT_EQ(qmtest::readFile(target), written);
    only({QStringLiteral("copy.ods")});
    // A cancel, in memory and streamed alike.
    for (const std::int64_t memory : {std::int64_t{500000}, std::int64_t{0}}) {
        Writer w;
        w.datasetIN = grid({{"A", 1}}, {"x", "y"});
        w.limits.memoryUpperIndex = memory;
        w.fODSfileOUT = target;
        // Set before the start, so the copy has to notice the request by itself and end with
        // Cancelled instead of finishing.
        w.cancel = true;
        EXPECT_THROW(w.maakODSbestand(), platform::Cancelled);
    }
    {
        platform::CancelToken token;
        platform::CancelScope scope(&token);
        // The same request by way of a token instead of the writer's own flag. The block keeps the
        // scope to this one copy.
        token.request();
        Writer w;
        w.datasetIN = grid({{"A", 1}}, {"x", "y"});
        w.limits.memoryUpperIndex = 0;
        w.fODSfileOUT = target;
        EXPECT_THROW(w.maakODSbestand(), platform::Cancelled);
    }
    EXPECT_EQ(qmtest::readFile(target), written);
    only({QStringLiteral("copy.ods")});
    // A target that cannot be created is a failure, not a finished export.
    {
        Writer w;
        w.datasetIN = grid({{"A", 1}}, {"x"});
        w.fODSfileOUT = dir.file(QStringLiteral("no-such-folder/copy.ods"));
        EXPECT_THROW(w.maakODSbestand(), std::runtime_error);
    }
    only({QStringLiteral("copy.ods")});
}

// A full disk under the target or under the content document's folder fails
// the copy with its cause, and leaves the earlier file and nothing else.
TEST(OdsPackage, AFullDiskNamesTheCause)
{
    // Texts that do not compress: the package outgrows the disk.
    QStringList cells;
    // A fixed seed gives the same texts on each run, so the size of the package does not vary.
    QRandomGenerator random(11);
    // Each text carries 64 random bits, which no compression can bring much below 8 bytes: 20000 *
    // 8 = 160000 bytes, more than the 131072 of a 128k disk.
    for (int r = 0; r < 20000; ++r)
        cells << QString::number(random.generate64(), 36);
    const auto table = grid({{"T", 1}}, cells);
    for (const bool contentOnTheDisk : {false, true}) {
        SCOPED_TRACE(contentOnTheDisk ? "content document on a full disk" : "target on a full disk");
        qmtest::AppDataDir dir;
        QTemporaryDir small;
        // Declared after the folder it is mounted on, so it is destroyed first and the folder is
        // removed only after that.
        qmtest::SmallDisk disk(small.path(), "128k");
        if (!disk.mounted())
            GTEST_SKIP() << "no small disk can be mounted here (needs root and tmpfs)";
        const QString folder = contentOnTheDisk ? dir.path() : small.path();
        // The content document is written in the data folder, so pointing that at the small disk
        // makes the streaming fail while the target still has room.
        if (contentOnTheDisk)
            DECLenFUNCT::fappDATA = small.path();
        const QString target = folder + QStringLiteral("/copy.ods");
        qmtest::writeFile(target, "earlier");
        Writer w;
        w.datasetIN = table;
        // The last index is 19999: above 0 it streams to the data folder, below 500000 the content
        // stays in memory and only the package reaches a disk.
        w.limits.memoryUpperIndex = contentOnTheDisk ? 0 : 500000;
        w.fODSfileOUT = target;
        QString failure;
        try {
            w.maakODSbestand();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        // If the copy does not throw, the text is still empty and this check fails as well.
        EXPECT_TRUE(failure.contains(QString::fromLatin1(storage::kDiskFull))) << failure;
        EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("copy.ods")});
        // One file, the earlier copy, when the target is on the small disk; none when only the
        // content document went there.
        EXPECT_TRUE(QDir(small.path()).entryList(QDir::Files | QDir::Hidden).size() <= 1);
    }
}

TEST(OdsPackage, LibreOfficeReadsTheCopyBack)
{
    if (!qmtest::haveSoffice())
        QM_SKIP_WITHOUT_TOOL("LibreOffice (soffice) is not installed");
    auto d = grid({{"Naam", 1}, {"Bedrag", 2}, {"Datum", 3}, {"Aantal", 5}},
                  {"Café & Zn", "1234.5", "2024-03-05", "42",  //
                   "<b>", "-12.5", "geen datum", "-7",         //
                   "ok", "abc", "", "3"});
    // Numbers and the date come back as values, what is no number or date as its text.
    const QByteArray expected =
        "Naam,Bedrag,Datum,Aantal\nCafé & Zn,1234.5,03/05/2024 00:00:00,42\n<b>,-12.5,geen datum,-7\nok,abc,,3\n";
    struct Case {
        const char* name;
        std::int64_t memoryUpperIndex;
    };
    // The twelve cells end at index 11, so 500000 builds the content in memory and 0 streams it.
    // LibreOffice has to read the same values from both.
    for (const Case c : {Case{"memory", 500000}, Case{"streamed", 0}}) {
        qmtest::AppDataDir dir;
        Writer w;
        w.datasetIN = d;
        w.limits.memoryUpperIndex = c.memoryUpperIndex;
        w.fODSfileOUT = dir.file(QStringLiteral("copy.ods"));
        w.maakODSbestand();
        expectPackage(w.fODSfileOUT);
        // A failed conversion gives empty bytes and so fails the comparison. Both sides become
        // standard strings so that a difference is printed as text.
        EXPECT_EQ(qmtest::sofficeCsv(w.fODSfileOUT, 1).toStdString(), expected.toStdString()) << c.name;
    }
}

TEST(OdsPackage, LibreOfficeReadsTheSecondSheet)
{
    if (!qmtest::haveSoffice())
        QM_SKIP_WITHOUT_TOOL("LibreOffice (soffice) is not installed");
    qmtest::AppDataDir dir;
    Writer w;
    w.datasetIN = column(5);
    w.limits.memoryUpperIndex = 0;
    // The cells 0 to 4 split after three rows: 0, 1, 2 on the first sheet and 3, 4 on the second.
    w.limits.sheetRows = 3;
    w.fODSfileOUT = dir.file(QStringLiteral("sheets.ods"));
    w.maakODSbestand();
    expectPackage(w.fODSfileOUT);
    EXPECT_EQ(qmtest::sofficeCsv(w.fODSfileOUT, 1), QByteArray("N\n0\n1\n2\n"));
    // The column name is repeated at the top of the second sheet, so each sheet can be read on its
    // own.
    EXPECT_EQ(qmtest::sofficeCsv(w.fODSfileOUT, 2), QByteArray("N\n3\n4\n"));
}

}  // namespace
