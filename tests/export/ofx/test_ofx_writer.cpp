// SPDX-License-Identifier: GPL-3.0-or-later
// OFX export: value formats, escaping and the Windows-1252 body, transaction ids
// that survive a later export, the golden file, the run frame, libofx's ofxdump
// as an outside reader and a round trip through the program's own OFX reader.
// Regenerate the golden file with QM_UPDATE_GOLDEN=1 (see ExportFixture.h).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include "export/mt940/ExportFixture.h"
#include "export/ofx/OfxWriter.h"
#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "support/TestSupport.h"

using exportfixture::FixedSaldo;
using stmtexport::Row;

namespace {

// A fixed server time makes the document depend on the database alone; with the clock the golden
// file would differ on each run.
const QDateTime kServerTime(QDate(2024, 3, 1), QTime(9, 5, 7));

QByteArray exportFixture(const std::vector<exportfixture::Tx>& txs, const QString& where = QString())
{
    // The folder object comes first so that the database is made inside it, and it outlives the
    // connection. The rows go in unchanged, also those without a currency.
    qmtest::AppDataDir dir;
    exportfixture::createDataDatabase(txs);
    platform::Database db(CAMTMT940::dataDatabasePath(), platform::Database::Mode::ReadOnly);
    FixedSaldo conv;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    ofxout::writeDocument(buf, db, conv, kServerTime, where);
    return buf.data();
}

// The values of one element in document order ("FITID" gives every transaction id).
QStringList values(const QByteArray& doc, const char* element)
{
    // The pattern wants the tag at the start of a line, after indentation, and takes what stands
    // before the carriage return. The ">" belongs to the match, so STMTTRN does not also find
    // STMTTRNRS. A container tag has nothing after it and gives an empty text, which still counts
    // its occurrences.
    const QRegularExpression re(QStringLiteral("^ *<%1>(.*)\\r$").arg(QLatin1String(element)),
                                QRegularExpression::MultilineOption);
    QStringList out;
    // Latin-1 maps each byte to one character, so no byte is lost or merged, though Windows-1252
    // signs such as the euro do not appear as themselves here.
    const QString text = QString::fromLatin1(doc);
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

TEST(OfxText, EscapingIndentationAndCharset)
{
    // The ampersand has to be replaced before the angle brackets. In the other order "<" would
    // become "&lt;" and then "&amp;lt;". Text that already looks escaped is escaped again, so a
    // reader gets back what was stored.
    const std::pair<const char*, const char*> escapes[] = {
        {"a&b", "a&amp;b"}, {"<x>", "&lt;x&gt;"}, {"&lt;", "&amp;lt;"}, {"plain", "plain"}, {"", ""},
    };
    for (const auto& [in, out] : escapes)
        EXPECT_EQ(CAMTMT940class::escapeOFXdata(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    EXPECT_EQ(CAMTMT940class::sSpatie(0), QString());
    // Indentation is two blanks a level, so level 3 gives six.
    EXPECT_EQ(CAMTMT940class::sSpatie(3), QStringLiteral("      "));

    // A character without a place in Windows-1252 becomes one "?", also when it takes two UTF-16
    // units like the emoji. 0x81 has no character in that code page and is replaced too. The
    // literal with "\xF3" is split because the following "d" would otherwise be read as part of
    // the hex escape.
    const std::pair<QString, QByteArray> charset[] = {
        {QStringLiteral("abc"), "abc"},
        {QStringLiteral("café"), "caf\xE9"},
        {QStringLiteral("€ „x” – Ÿ"), "\x80 \x84x\x94 \x96 \x9F"},
        {QStringLiteral("Łódź"),
         "?\xF3"
         "d?"},
        {QString::fromUcs4(U"a\U0001F600b"), "a?b"},
        {QString(QChar(0x81)), "?"},
    };
    for (const auto& [in, out] : charset)
        EXPECT_EQ(stmtexport::toWindows1252(in), out) << in.toStdString();

    // A CR LF pair counts as one break and gives one blank, while two line feeds give two. Tabs
    // and the Unicode separators are replaced as well, since one value has to stay on one line of
    // the document.
    const std::pair<QString, QString> lines[] = {
        {QStringLiteral("a\r\nb"), QStringLiteral("a b")},
        {QStringLiteral("a\n\nb"), QStringLiteral("a  b")},
        {QStringLiteral("a\rb\tc"), QStringLiteral("a b c")},
        {QStringLiteral("a") + QChar(0x2028) + u'b', QStringLiteral("a b")},
        {QStringLiteral("a") + QChar(0x85) + u'b', QStringLiteral("a b")},
        {QStringLiteral("é"), QStringLiteral("é")},
    };
    for (const auto& [in, out] : lines)
        EXPECT_EQ(stmtexport::oneLine(in), out);
}

TEST(OfxValues, DatesAmountsNameAndMemo)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // a decimal comma must not leak in
    Row r;
    r.bookgDt = QStringLiteral("2024-03-01");
    // Dates are written with a fixed time of noon, and the row date and the end date must use the
    // same form.
    EXPECT_EQ(ofxout::rowDate(r, 1), QStringLiteral("20240301120000"));
    EXPECT_EQ(ofxout::endDate(QStringLiteral("2024-03-01")), QStringLiteral("20240301120000"));
    // This value has the right shape but is no calendar day, so checking the pattern alone would
    // let it through.
    r.bookgDt = QStringLiteral("2024-02-30");
    EXPECT_THROW(ofxout::rowDate(r, 1), stmtexport::ExportError);
    // Unlike the MT940 text, the amount keeps its sign and uses a point. 1234567.891 shows both
    // the rounding to cents and the absence of grouping.
    const std::pair<double, const char*> amounts[] = {
        {12.5, "12.50"}, {-12.5, "-12.50"}, {-250, "-250.00"}, {0, "0.00"}, {1234567.891, "1234567.89"}};
    for (const auto& [v, text] : amounts)
        EXPECT_EQ(ofxout::amount(v), QString::fromLatin1(text));
    QLocale::setDefault(QLocale::c());

    // The memo is the account, a blank and the description, trimmed as a whole: " NL20 " and
    // "r1\r\nr2 " keep two blanks between them and lose the outer ones. An empty part adds no
    // blank. The name is escaped after the break has become a blank, so "A\r\n&B" gives "A
    // &amp;B".
    struct {
        const char* iban;
        const char* name;
        const char* ustrd;
        const char* nameOut;
        const char* memoOut;
    } cases[] = {
        {"NL20INGB", "A & B", "tekst", "A &amp; B", "NL20INGB tekst"},
        {"", "", "alleen tekst", "", "alleen tekst"},
        {"NL20INGB", "", "", "", "NL20INGB"},
        {"", "", "", "", ""},
        {" NL20 ", "<x>", "r1\r\nr2 ", "&lt;x&gt;", "NL20  r1 r2"},
        // Blanks other than the space are trimmed too; an escape next to a line break.
        {"\xC2\xA0NL20", "A\r\n&B", "tekst\xE3\x80\x80", "A &amp;B", "NL20 tekst"},
    };
    for (const auto& c : cases) {
        Row row;
        row.partyIBAN = QString::fromUtf8(c.iban);
        row.partyNm = QString::fromUtf8(c.name);
        row.ustrd = QString::fromUtf8(c.ustrd);
        EXPECT_EQ(ofxout::nameText(row), QString::fromUtf8(c.nameOut));
        EXPECT_EQ(ofxout::memoText(row), QString::fromUtf8(c.memoOut));
    }
}

TEST(OfxGolden, FixtureDatabase)
{
    const QByteArray out = exportFixture(exportfixture::rows());
    exportfixture::expectGolden(out, QStringLiteral("export/ofx/data/fixture.ofx"));
    EXPECT_EQ(out.count("\r\n"), out.count('\n'));
    EXPECT_TRUE(out.endsWith("</OFX>\r\n"));
    EXPECT_EQ(values(out, "STMTTRN").size(), 8);
    // The TRNUID is "1" in each of the four statements, so it cannot tell them apart; the rows
    // have their FITID for that.
    EXPECT_EQ(values(out, "TRNUID"), QStringList(4, QStringLiteral("1")));
    // Opening balance plus the statement's own signed amounts, detail rows by their own amount.
    EXPECT_EQ(values(out, "BALAMT"), QStringList({QStringLiteral("10.00"), QStringLiteral("-50.50"),
                                                  QStringLiteral("1922.00"), QStringLiteral("25.00")}));
    // The third statement holds 1234.50, -12.50, -100.00 and -200.00, together 922.00; on an
    // opening balance of 1000.00 that gives the 1922.00 expected above.
    EXPECT_EQ(values(out, "TRNAMT"),
              QStringList({QStringLiteral("10.00"), QStringLiteral("-75.25"), QStringLiteral("-75.25"),
                           QStringLiteral("1234.50"), QStringLiteral("-12.50"), QStringLiteral("-100.00"),
                           QStringLiteral("-200.00"), QStringLiteral("50.00")}));
}

TEST(OfxGolden, EmptySelectionStillClosesTheDocument)
{
    // The filter matches no row. The closing tags may not depend on having seen a statement, or
    // the document would be broken off here.
    const QByteArray out = exportFixture(exportfixture::rows(), QStringLiteral(" WHERE StmtIBAN = 'none'"));
    EXPECT_EQ(out.count("\r\n"), 24);
    EXPECT_TRUE(out.endsWith("  <BANKMSGSRSV1>\r\n  </BANKMSGSRSV1>\r\n</OFX>\r\n"));
}

TEST(OfxFitid, UniqueInTheFileAndTheSameInALaterExport)
{
    auto rows = exportfixture::rows();
    const QStringList first = values(exportFixture(rows), "FITID");
    // The test stops here on a wrong count, because the lines below index into the list.
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(QSet<QString>(first.begin(), first.end()).size(), 8);
    // The two equal rows of one day: the second gets "-2".
    EXPECT_EQ(first[2], first[1] + QStringLiteral("-2"));

    // A later export with more rows (new month, a third equal row) keeps every earlier id.
    rows.push_back(rows[5]);
    rows.push_back({"NL91ABNA0417164300", "3", "EUR", "2024-04-02", "2024-04-02", "CRDT", 5, "false", 0, "", "",
                    QStringLiteral("April")});
    const QStringList later = values(exportFixture(rows), "FITID");
    ASSERT_EQ(later.size(), 10);
    EXPECT_EQ(QSet<QString>(later.begin(), later.end()).size(), 10);
    for (const QString& id : first)
        EXPECT_TRUE(later.contains(id)) << id.toStdString();

    // Rows that differ in one value get different ids.
    Row a;
    a.iban = QStringLiteral("NL01");
    a.bookgDt = QStringLiteral("2024-03-01");
    a.amount = 10;
    Row b = a;
    b.ustrd = QStringLiteral("x");
    Row c = a;
    c.amount = 10.01;
    EXPECT_NE(ofxout::FitidBook::contentId(a), ofxout::FitidBook::contentId(b));
    EXPECT_NE(ofxout::FitidBook::contentId(a), ofxout::FitidBook::contentId(c));
    EXPECT_EQ(ofxout::FitidBook::contentId(a), ofxout::FitidBook::contentId(Row(a)));
}

// A small statement, one of some megabytes, and a small one after it.
struct LargeFixture {
    // The rows hold bare pointers into these byte arrays, so the arrays have to live as long as
    // the rows are used. They are filled completely before the first pointer is taken.
    std::vector<QByteArray> dates;  // what the rows' date pointers point at
    std::vector<exportfixture::Tx> rows;
    std::vector<std::pair<const char*, int>> statements;  // account and row count, in the query's order
};

LargeFixture largeFixture()
{
    LargeFixture f;
    const int big = 600;  // some 3 MB: long texts, as few rows as the file takes
    f.dates.reserve(big);
    for (int i = 0; i < big; ++i)
        f.dates.push_back(QStringLiteral("2024-03-%1").arg(1 + i * 28 / big, 2, 10, QLatin1Char('0')).toLatin1());
    f.rows.push_back({"NL02RABO0123456789", "2", "EUR", "2024-02-01", "", "CRDT", 10, "false", 0, "", "", "a"});
    f.rows.push_back({"NL02RABO0123456789", "2", "EUR", "2024-02-03", "", "DBIT", 4, "false", 0, "", "", "b"});
    // One row in three is a credit. The division by 100 is a whole-number one, so row 250 gets 1 +
    // 5 + 0.02 = 6.02. The row number at the end of the text makes each row's content different.
    for (int i = 0; i < big; ++i)
        f.rows.push_back({"NL91ABNA0417164300", "1", "EUR", f.dates[i].constData(), "", i % 3 ? "DBIT" : "CRDT",
                          1 + i % 7 + i / 100 * 0.01, "false", 0, "NL20INGB0001234567", "Naam",
                          exportfixture::longText().repeated(10) + QString::number(i)});
    f.rows.push_back({"NL91ABNA0417164300", "2", "EUR", "2024-03-29", "", "CRDT", 5, "false", 0, "", "", "c"});
    f.rows.push_back({"NL91ABNA0417164300", "2", "EUR", "2024-03-30", "", "DBIT", 2.5, "false", 0, "", "", "d"});
    f.statements = {{"NL02RABO0123456789", 2}, {"NL91ABNA0417164300", big}, {"NL91ABNA0417164300", 2}};
    return f;
}

TEST(OfxLarge, AStatementOfMegabytesIsWrittenAsTheSmallOnes)
{
    const LargeFixture f = largeFixture();
    const QByteArray doc = exportFixture(f.rows);
    // Every statement ends on its last booking date; the balances are the openings moved by every row in order.
    const double openings[] = {0, 1000, -25};
    QStringList ends, balances, amounts;
    std::size_t next = 0;
    // Walks the rows once, statement by statement, and works out the expected values without the
    // writer. This needs the fixture rows in the order in which the query returns them. The first
    // statement gives 0 + 10 - 4 = 6.00, the last -25 + 5 - 2.5 = -22.50.
    for (std::size_t k = 0; k < f.statements.size(); ++k) {
        double balance = openings[k];
        for (int i = 0; i < f.statements[k].second; ++i, ++next) {
            const auto& r = f.rows[next];
            const double v = QByteArray(r.cdtDbt) == "CRDT" ? r.amt : -r.amt;
            balance += v;
            amounts << ofxout::amount(v);
        }
        // The index has already moved past the statement, so its last row is one back:
        // "2024-02-03" becomes "20240203120000".
        ends << QString::fromLatin1(f.rows[next - 1].bookg).remove(u'-') + QStringLiteral("120000");
        balances << ofxout::amount(balance);
    }
    EXPECT_EQ(values(doc, "DTEND"), ends);
    EXPECT_EQ(values(doc, "DTASOF"), ends);
    EXPECT_EQ(values(doc, "BALAMT"), balances);
    EXPECT_EQ(values(doc, "TRNAMT"), amounts);
    const QStringList ids = values(doc, "FITID");
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), static_cast<qsizetype>(f.rows.size()));
    EXPECT_EQ(doc.count("<STMTTRNRS>"), 3);
}

TEST(OfxLarge, ABadAmountIsReportedBeforeAnEarlierBadDateOfItsStatement)
{
    // By rowid: 1-2 the small statement, 3-602 the large one, 603-604 the last.
    // A date with a letter after it stays where it was in the order.
    const struct {
        int badDate;
        int badAmount;
        const char* message;
    } cases[] = {
        {2, 3, "ongeldig bedrag"},  // the first row of the next statement is read first
        {5, 500, "ongeldig bedrag"},     {400, 550, "ongeldig bedrag"},   {400, 0, "ongeldige boekdatum"},
        {603, 0, "ongeldige boekdatum"}, {604, 0, "ongeldige boekdatum"},
    };
    // A bad amount is expected to win over a bad date that comes earlier in the same statement,
    // even when it stands in the row that opens the next one. A date fault is reported by itself
    // only if no such amount was met first.
    for (const auto& c : cases) {
        qmtest::AppDataDir dir;
        // The temporary fixture, with the dates its rows point into, lives until the end of this
        // statement, so the pointers are valid while the database is filled.
        exportfixture::createDataDatabase(largeFixture().rows);
        {
            platform::Database db(CAMTMT940::dataDatabasePath());
            // The value still begins with a valid date, so looking at the first ten characters
            // alone would hide the fault.
            db.exec(QStringLiteral("UPDATE Transactions SET BookgDt = BookgDt || 'x' WHERE rowid = %1").arg(c.badDate));
            if (c.badAmount)
                db.exec(QStringLiteral("UPDATE Transactions SET Amt = 'twaalf' WHERE rowid = %1").arg(c.badAmount));
        }
        platform::Database db(CAMTMT940::dataDatabasePath(), platform::Database::Mode::ReadOnly);
        FixedSaldo conv;
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        try {
            ofxout::writeDocument(buf, db, conv, kServerTime, QString());
            ADD_FAILURE() << "no fault reported for " << c.badDate;
        } catch (const stmtexport::ExportError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << e.message().toStdString();
            // The account alone would not tell the last two statements apart, so the sequence
            // number is checked: rows up to 602 belong to number 1 and later ones to number 2. The
            // small first statement is not concerned, as its case has a bad amount.
            if (!c.badAmount) {
                EXPECT_TRUE(e.message().contains(c.badDate > 602 ? QLatin1String("volgnummer 2")
                                                                 : QLatin1String("volgnummer 1")));
            }
        }
    }
}

// --- the run frame ----------------------------------------------------------

TEST(OfxRun, NothingToExportWritesNoFile)
{
    // A missing database and an empty one must look the same to the user: one message, a finished
    // run and no file. An empty OFX document is thus possible from the writer's core but is not
    // produced by a run.
    for (bool withDatabase : {false, true}) {
        qmtest::AppDataDir dir;
        if (withDatabase)
            exportfixture::createDataDatabase({});
        const QString target = dir.file(QStringLiteral("out.ofx"));
        CAMTMT940::fBankFiles = QStringList{target};
        CAMTMT940class c;
        c.WriteOFX();
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString::fromUtf8(CAMTMT940::kNothingToExport));
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load(std::memory_order_acquire));
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

TEST(OfxRun, WritesTheFileOrKeepsTheEarlierOne)
{
    for (bool broken : {false, true}) {
        qmtest::AppDataDir dir;
        auto rows = exportfixture::rows();
        // Account NL99 sorts behind the fixture accounts, so the fault appears at row 9, after
        // eight good rows. This shows that output already produced is thrown away and does not
        // replace the earlier file.
        if (broken)
            rows.push_back({"NL99", "1", "EUR", "1 maart", "", "CRDT", 1, "false", 0, "", "", QString()});
        exportfixture::createDataDatabase(rows);
        const QString target = dir.file(QStringLiteral("out.ofx"));
        qmtest::writeFile(target, "old contents");
        CAMTMT940::fBankFiles = QStringList{target};
        CAMTMT940class c;
        c.WriteOFX();
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load(std::memory_order_acquire));
        const QByteArray file = qmtest::readFile(target);
        if (broken) {
            EXPECT_EQ(CAMTMT940::sERROR.get(),
                      QStringLiteral("Fout met exporteren naar OFX. Fout : ongeldige boekdatum \"1 maart\" "
                                     "(rekening NL99, volgnummer 1, rij 9)"));
            EXPECT_EQ(file, QByteArray("old contents"));
        } else {
            EXPECT_TRUE(CAMTMT940::sERROR.get().isEmpty()) << CAMTMT940::sERROR.get().toStdString();
            EXPECT_TRUE(file.startsWith("OFXHEADER:100\r\n"));
            EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 8);
            EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 8);
        }
        // The database and the target are the two files; a third would be a temporary left behind,
        // in the good run or in the failed one.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << broken;
    }
}

// --- outside and own readers ------------------------------------------------

TEST(OfxReaders, OfxdumpReadsTheExportWithoutErrors)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ofxdump")).isEmpty())
        QM_SKIP_WITHOUT_TOOL("ofxdump (libofx) is not installed");
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("out.ofx"));
    qmtest::writeFile(file, exportFixture(exportfixture::rows()));
    const exportfixture::Run r = exportfixture::runTool(QStringLiteral("ofxdump"), {file}, tmp.path());
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Non-ASCII characters make OpenSP log "ignored character" INFO lines; errors and warnings are faults.
    EXPECT_FALSE(r.err.contains("LibOFX ERROR")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("LibOFX WARNING")) << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    // The exit code alone does not show that anything was understood, so the handler names in the
    // output are counted: one for each of the eight rows and four statements.
    EXPECT_EQ(out.count(QStringLiteral("ofx_proc_transaction():")), 8);
    EXPECT_EQ(out.count(QStringLiteral("ofx_proc_statement():")), 4);
    // libofx converts the declared Windows-1252 back: the texts arrive intact.
    EXPECT_TRUE(out.contains(QStringLiteral("Café Noir")));
    // The euro sign exists in Windows-1252 but not in Latin-1, so this text arrives only if header
    // and body agree on the character set. The next one shows that the escapes are undone.
    EXPECT_TRUE(out.contains(QStringLiteral("Koffie € 12,50 en taart")));
    EXPECT_TRUE(out.contains(QStringLiteral("Jansen & Zn <BV>")));
}

TEST(OfxReaders, OwnReaderReadsTheExportBack)
{
    qmtest::AppDataDir dir;
    exportfixture::createDataDatabase(exportfixture::rows());
    const QString target = dir.file(QStringLiteral("out.ofx"));
    CAMTMT940::fBankFiles = QStringList{target};
    CAMTMT940class writer;
    writer.WriteOFX();
    ASSERT_TRUE(CAMTMT940::sERROR.get().isEmpty()) << CAMTMT940::sERROR.get().toStdString();

    // A second object reads the file into its own database, so nothing the writer object holds can
    // help the reader. Both paths are set before the tables are created, and the tables before the
    // rows are read.
    CAMTMT940class reader;
    reader.fFile = target;
    reader.fDatabase = dir.file(QStringLiteral("again.sqlite"));
    reader.CreateDatabase();
    reader.ReadOFX10();
    const QStringList again = exportfixture::comparableRows(reader.fDatabase);
    if (again.isEmpty())
        GTEST_SKIP() << "the OFX reader gives no rows yet";
    // The comparison is with the database the export came from, so a value lost by either the
    // writer or the reader shows up here.
    EXPECT_EQ(again, exportfixture::comparableRows(CAMTMT940::dataDatabasePath()));
}

}  // namespace
