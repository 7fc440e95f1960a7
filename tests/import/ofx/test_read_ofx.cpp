// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>

#include "import/ReaderRun.h"
#include "import/ofx/OfxTokens.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "support/TestSupport.h"

namespace {

// Binds the shared runner to ReadOFX10. A test feeds a file through the reader and then looks in
// two places: the stored rows, through rows(), and the static members of CAMTMT940, which carry
// the report, the status, the counters and the finished flag. readText encodes as UTF-8, so a test
// that needs other bytes must hand over bytes instead of text.
struct OfxRun : qmtest::ReaderRun<&CAMTMT940class::ReadOFX10> {
    void readText(const QString& name, const QString& text) { readBytes(name, text.toUtf8()); }
};

// The column order here is the order of the values in the list it is compared with, so a column
// added or moved here changes that list too. Sorting on rowid gives the rows in the order in which
// they were inserted.
const char* const kTransactionQuery =
    "SELECT NTRYcount, StmtId, Nm, StmtElctrncSeqNb, StmtIBAN, StmtBIC, StmtCcy, StmtCreDtTm, FileName, Details, "
    "BookgDt, ValDt, Amt, CdtDbtInd, PartyType, NtryRef, PartyNm, Ustrd FROM Transactions ORDER BY rowid";

// One statement response around the given statement body, with one tag a line.
QString ofxFile(const QString& statement, const QString& server = QStringLiteral("20240131"))
{
    return QStringLiteral(
               "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n"
               "<DTSERVER>%1\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n"
               "<TRNUID>7\r\n<STMTRS>\r\n<CURDEF>EUR\r\n<BANKACCTFROM>\r\n<ACCTID>NL01\r\n"
               "</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n%2</STMTRS>\r\n</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n"
               "</OFX>\r\n")
        .arg(server, statement);
}

// Takes four lines plus those of extra. The text in extra must end with its own line break, or
// </STMTTRN> would move up a line and shift the expected line numbers. There is no <DTUSER>, so
// booking and value date are both 10 January 2024.
QString transaction(const QString& amount, const QString& extra = QString())
{
    return QStringLiteral("<STMTTRN>\r\n<DTPOSTED>20240110\r\n<TRNAMT>%1\r\n%2</STMTTRN>\r\n").arg(amount, extra);
}

// Closes the list that ofxFile opened, then gives a zero balance without <DTASOF>. It is four
// lines long, so a file with one plain transaction has 19 + 4 + 4 + 4 = 31 lines.
const QString kLedger = QStringLiteral("</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>0.00\r\n</LEDGERBAL>\r\n");

std::vector<ofx::Token> tokens(const QByteArray& bytes)
{
    QBuffer in;
    // QBuffer accepts new data only while it is closed, so this has to come before open().
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    ofx::TagReader reader(in);
    std::vector<ofx::Token> out;
    // One Token serves the whole loop, so a field that next() did not set again would leak into
    // the following token. LongValuesAreCut would notice that in cut, which is true for <MEMO> and
    // false for the </MEMO> right after it.
    for (ofx::Token t; reader.next(t);)
        out.push_back(t);
    return out;
}

// Needs the same order as tokens(): data first, then open. The count is taken from a device, so a
// line end can fall between two reads.
qsizetype linesOf(const QByteArray& bytes)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    return ofx::countLines(in);
}

TEST(OfxTokens, TagsWhereverTheyStand)
{
    const auto t = tokens("\xEF\xBB\xBFHEADER:1\r\n<A>x</A><b> y &amp; z \r\n  more\r<C>a < b\n<D>\xC3\xA9t\xE9");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].tag, QStringLiteral("A"));
    EXPECT_EQ(t[0].value, QStringLiteral("x"));
    EXPECT_EQ(t[1].tag, QStringLiteral("/A"));
    EXPECT_EQ(t[2].tag, QStringLiteral("B"));
    // Blanks go at the ends of a value but not inside it: the one before the line end and the two
    // before "more" stay. The entity is resolved and CR LF becomes a single LF.
    EXPECT_EQ(t[2].value, QStringLiteral("y & z \n  more"));
    EXPECT_EQ(t[2].line, 1);
    EXPECT_EQ(t[3].tag, QStringLiteral("C"));
    EXPECT_EQ(t[3].line, 3);
    EXPECT_EQ(t[3].value, QStringLiteral("a < b"));   // no ">" on the line: text
    // The last byte is no complete UTF-8 sequence, so \xC3\xA9 is read as two characters as well,
    // and their ASCII forms are "A" and "(C)". A fallback for the broken byte alone would have
    // given "ete".
    EXPECT_EQ(t[4].value, QStringLiteral("A(C)te"));  // not UTF-8 as a whole: Windows-1252 for the whole value

    // A last line without a line end counts, a line end at the very end starts no new line, and a
    // byte order mark by itself is no line. In the last pair the CR is byte 65536 and the LF byte
    // 65537; counting them apart would give 3 instead of 2.
    const std::pair<QByteArray, qsizetype> counts[] = {
        {"", 0},
        {"a", 1},
        {"a\r\n", 1},
        {"a\r\nb", 2},
        {"a\rb\r", 2},
        {"\n\n", 2},
        {"\xEF\xBB\xBF", 0},
        {QByteArray(65535, 'x') + "\r\nb", 2},  // a CR LF across two pieces of reading
    };
    for (const auto& [bytes, n] : counts)
        EXPECT_EQ(linesOf(bytes), n) << bytes.left(20).toStdString();
}

// A value is kept up to 64 KiB and says that it lost its end; blanks after it do not count.
TEST(OfxTokens, LongValuesAreCut)
{
    const QByteArray longText(ofx::kMaxText + 10, 'm');
    const QByteArray exact(ofx::kMaxText, 'e');
    // Four lengths around the limit: ten characters over, exactly at it with blanks behind, one
    // over in bytes that are not UTF-8, and five times the limit, ended by the end of the input
    // instead of a tag.
    const auto t = tokens("<MEMO>" + longText + "</MEMO><NAME>" + exact + QByteArray(300000, ' ') + "<X>" +
                          QByteArray(ofx::kMaxText, '\xE9') + "\xE9" + "<Y>" + QByteArray(5 * ofx::kMaxText, 'y'));
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].value, QString(ofx::kMaxText, QLatin1Char('m')));
    EXPECT_TRUE(t[0].cut);
    EXPECT_FALSE(t[1].cut);
    // The raw text of <NAME> is far longer than the limit, so raw length cannot decide whether a
    // value was cut. What counts is whether something other than blanks comes after the first
    // 65536 characters.
    EXPECT_EQ(t[2].value.size(), ofx::kMaxText);
    EXPECT_FALSE(t[2].cut);
    EXPECT_EQ(t[3].value.size(), ofx::kMaxText);
    EXPECT_TRUE(t[3].cut);
    EXPECT_TRUE(t[4].cut);
}

TEST(OfxTokens, DatesAndAmounts)
{
    // The zone suffix is accepted but not applied: 12:34:56 with [-5:EST] stays 12:34:56. Missing
    // seconds or a missing time become zeros. Day 31 in a shorter month is pulled back, while day
    // 32, month 13 and a date with dashes give an empty result.
    const std::pair<const char*, std::optional<QString>> dates[] = {
        {"20240131", QStringLiteral("2024-01-31 00:00:00")},
        {"20240131123456.789[-5:EST]", QStringLiteral("2024-01-31 12:34:56")},
        {"202401311234", QStringLiteral("2024-01-31 12:34:00")},
        {"20240131[0:GMT]", QStringLiteral("2024-01-31 00:00:00")},
        {"2024-01-31", {}},
        {"20240231", QStringLiteral("2024-02-29 00:00:00")},  // a day past the month's end is its last day
        {"20230230120000", QStringLiteral("2023-02-28 12:00:00")},
        {"20240132", {}},
        {"20241301", {}},
        {"", {}},
    };
    for (const auto& [in, out] : dates)
        EXPECT_EQ(ofx::dateTime(QString::fromLatin1(in)), out) << in;
    EXPECT_EQ(ofx::date(QStringLiteral("20240131123456")), QStringLiteral("2024-01-31"));

    struct AmountCase {
        const char* text;
        bool readable;
        bool debit;
        double number;
    };
    // The number keeps its sign and debit repeats it. One point or one comma is the decimal mark;
    // a text with both, or with two commas, is refused instead of guessed at. Blanks may stand
    // before the sign but not between the sign and the digits.
    const AmountCase amounts[] = {
        {"-12.50", true, true, -12.5}, {"7", true, false, 7},         {"12,50", true, false, 12.5},
        {"  -3.10", true, true, -3.1}, {"+4.5", true, false, 4.5},    {"-0,05", true, true, -0.05},
        {"abc", false, false, 0},      {"1.234,56", false, false, 0}, {"", false, false, 0},
        {"- 5", false, false, 0},      {"1,234,56", false, false, 0},
    };
    for (const AmountCase& a : amounts) {
        const auto r = ofx::amount(QString::fromLatin1(a.text));
        ASSERT_EQ(r.has_value(), a.readable) << a.text;
        if (r) {
            EXPECT_EQ(r->debit, a.debit) << a.text;
            EXPECT_DOUBLE_EQ(r->number, a.number) << a.text;
        }
    }
}

TEST(ReadOFX10, HandMadeFileReadsBackWithItsRowsAndBalances)
{
    const QString path = qmtest::testData(QStringLiteral("import/ofx/data/two_statements.ofx"));
    const QString original = QString::fromUtf8(qmtest::readFile(path));
    const qsizetype body = original.indexOf(QStringLiteral("<OFX>"));
    // The one-line variant splits the text at this position. With -1 for a missing tag, left()
    // would return the whole text and the variant would be nonsense.
    ASSERT_GT(body, 0);
    QString lower = original;
    static const QRegularExpression tag(QStringLiteral("<(/?[A-Z0-9.]+)>"));
    for (auto it = tag.globalMatch(original); it.hasNext();) {
        const auto m = it.next();
        // Changing case keeps the length of a tag, so positions found in original stay valid in
        // lower while it is being changed.
        lower.replace(m.capturedStart(), m.capturedLength(), m.captured().toLower());
    }
    QString oneLine = original.left(body) + original.mid(body);
    // Line ends go from <OFX> onwards only, and the header keeps its own. In the body a value then
    // has nothing but the next tag to end it.
    oneLine.replace(body, oneLine.size() - body, QString(original.mid(body)).remove(QStringLiteral("\r\n")));

    // NTRYcount runs on through both statements (1, 2, 3), while StmtElctrncSeqNb numbers the
    // statements (1, 1, 2). Amounts are stored without a sign: CdtDbtInd carries it, and PartyType
    // follows from it, Cdtr for DBIT and Dbtr for CRDT. NtryRef is the entry number padded to five
    // digits.
    const QList<QStringList> transactions = {
        {"1", "1001", "", "1", "NL91ABNA0417164300", "", "EUR", "2024-01-31 09:30:15", "two_statements.ofx", "false",
         "2024-01-05", "2024-01-04", "30.0", "DBIT", "Cdtr", "00001", "Jansen & Zn", "Factuur 12 <januari>"},
        {"2", "1001", "", "1", "NL91ABNA0417164300", "", "EUR", "2024-01-31 09:30:15", "two_statements.ofx", "false",
         "2024-01-03", "2024-01-03", "10.0", "CRDT", "Dbtr", "00002", "NULL", "NULL"},
        {"3", "1002", "", "2", "NL02ABNA0123456789", "", "USD", "2024-01-31 09:30:15", "two_statements.ofx", "false",
         "2024-02-10", "2024-02-10", "25.0", "CRDT", "Dbtr", "00003", "Rente", "NULL"},
    };
    // Closing rows first, as of the ledger balance's date; the opening is the
    // ledger balance less the movements, as of the first booking.
    const QList<QStringList> balances = {
        {"NL91ABNA0417164300", "CLBD", "100.0", "NULL", "CRDT", "2024-01-31", "1001", "1", "two_statements.ofx"},
        {"NL91ABNA0417164300", "PRCD", "120.0", "NULL", "CRDT", "2024-01-03", "1001", "1", "two_statements.ofx"},
        {"NL02ABNA0123456789", "CLBD", "10.0", "NULL", "CRDT", "2024-02-29", "1002", "2", "two_statements.ofx"},
        {"NL02ABNA0123456789", "PRCD", "15.0", "NULL", "DBIT", "2024-02-10", "1002", "2", "two_statements.ofx"},
    };
    // The same content in four layouts has to give the same rows, counters and accounts, so one
    // set of expectations serves them all.
    const std::pair<const char*, QString> variants[] = {
        {"as written", original},
        {"lower-case tags", lower},
        {"body on one line", oneLine},
        {"LF line ends", QString(original).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))},
    };
    for (const auto& [name, text] : variants) {
        // A new run for each variant starts with empty tables; with a shared one the rows of the
        // variants would pile up.
        OfxRun run;
        run.readText(QStringLiteral("two_statements.ofx"), text);
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString()) << name;
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load()) << name;
        EXPECT_EQ(CAMTMT940::sBANKstatus.get(), QStringLiteral("TRAN")) << name;
        EXPECT_EQ(run.rows(QString::fromLatin1(kTransactionQuery)), transactions) << name;
        // The first statement closes at 100 after -30 and +10, so it opens at 100 + 30 - 10 = 120.
        // The second closes at 10 after +25, so it opens at -15, stored as 15.0 DBIT. The opening
        // takes the earliest booking date, 3 January, although the booking of 5 January stands
        // first.
        EXPECT_EQ(run.rows(QStringLiteral("SELECT * FROM Balansen ORDER BY rowid")), balances) << name;
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 3) << name;
        EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 3) << name;
        EXPECT_EQ(CAMTMT940::sIBANread,
                  (QStringList{QStringLiteral("NL91ABNA0417164300"), QStringLiteral("NL02ABNA0123456789")}))
            << name;
        EXPECT_FALSE(CAMTMT940::DBbf) << name;
    }
    OfxRun run;
    run.readText(QStringLiteral("x.ofx"), original);
    // iBANKtotal is the index of the last line counted from 0, hence one less than the number of
    // lines.
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), original.count(QStringLiteral("\r\n")) - 1);
}

TEST(ReadOFX10, TransactionValues)
{
    struct Case {
        const char* name;
        QString statement;
        QStringList row;  // BookgDt, ValDt, Amt, CdtDbtInd, PartyType, PartyNm, Ustrd
    };
    // <DTPOSTED> fills both dates and a <DTUSER> after it replaces the value date. In the last
    // case <DTUSER> comes first, so <DTPOSTED> writes over it and both columns hold 10 January.
    // The order of these two tags therefore matters to the result.
    const Case cases[] = {
        {"debit",
         transaction(QStringLiteral("-12.50")),
         {"2024-01-10", "2024-01-10", "12.5", "DBIT", "Cdtr", "NULL", "NULL"}},
        {"whole credit",
         transaction(QStringLiteral("7")),
         {"2024-01-10", "2024-01-10", "7.0", "CRDT", "Dbtr", "NULL", "NULL"}},
        {"decimal comma",
         transaction(QStringLiteral("12,50")),
         {"2024-01-10", "2024-01-10", "12.5", "CRDT", "Dbtr", "NULL", "NULL"}},
        {"sign after blanks",
         transaction(QStringLiteral("   -3,10")),
         {"2024-01-10", "2024-01-10", "3.1", "DBIT", "Cdtr", "NULL", "NULL"}},
        {"name and memo on one line",
         transaction(QStringLiteral("1"), QStringLiteral("<NAME>Foo</NAME><MEMO>bar\r\n")),
         {"2024-01-10", "2024-01-10", "1.0", "CRDT", "Dbtr", "Foo", "bar"}},
        {"name without end tag",
         transaction(QStringLiteral("1"), QStringLiteral("<NAME> Foo \r\n")),
         {"2024-01-10", "2024-01-10", "1.0", "CRDT", "Dbtr", "Foo", "NULL"}},
        {"DTUSER before DTPOSTED is lost",
         QStringLiteral("<STMTTRN>\r\n<DTUSER>20240101\r\n<DTPOSTED>20240110\r\n<TRNAMT>1\r\n</STMTTRN>\r\n"),
         {"2024-01-10", "2024-01-10", "1.0", "CRDT", "Dbtr", "NULL", "NULL"}},
    };
    for (const Case& c : cases) {
        OfxRun run;
        run.readText(QStringLiteral("x.ofx"), ofxFile(c.statement + kLedger));
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString()) << c.name;
        EXPECT_EQ(run.rows(QStringLiteral("SELECT BookgDt, ValDt, Amt, CdtDbtInd, PartyType, PartyNm, Ustrd FROM "
                                          "Transactions")),
                  (QList<QStringList>{c.row}))
            << c.name;
    }
}

TEST(ReadOFX10, BalancesWithoutTransactionsAndAcrossFiles)
{
    OfxRun run;
    run.readText(QStringLiteral("leeg.ofx"),
                 ofxFile(QStringLiteral("</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>-250.00\r\n</LEDGERBAL>\r\n")));
    // Without movements the opening equals the closing balance. With neither <DTASOF> nor a
    // booking there is no date to take, so Dt stays empty in both rows.
    EXPECT_EQ(run.rows(QStringLiteral("SELECT Tp, Amt, CdtDbtInd, Dt FROM Balansen ORDER BY rowid")),
              (QList<QStringList>{{"CLBD", "250.0", "DBIT", ""}, {"PRCD", "250.0", "DBIT", ""}}));

    // A second file of the run numbers its statements from 1 again while the entries run on.
    run.readText(QStringLiteral("a.ofx"),
                 ofxFile(transaction(QStringLiteral("0.10")) + transaction(QStringLiteral("0.20")) +
                         QStringLiteral("</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>0.30\r\n"
                                        "</LEDGERBAL>\r\n")));
    // The earlier file had no transactions, so the entries start at 1 here. The opening balance
    // checked next rests on the same two amounts: in doubles 0.30 - 0.10 - 0.20 is about -2.8e-17,
    // whose sign alone would make it DBIT.
    EXPECT_EQ(run.rows(QStringLiteral("SELECT NTRYcount, StmtElctrncSeqNb FROM Transactions ORDER BY rowid")),
              (QList<QStringList>{{"1", "1"}, {"2", "1"}}));
    // 0.30 less 0.10 and 0.20 is nothing, not a tiny debit.
    EXPECT_EQ(run.rows(QStringLiteral("SELECT Amt, CdtDbtInd FROM Balansen WHERE FileName = 'a.ofx' AND Tp = 'PRCD'")),
              (QList<QStringList>{{"0.0", "CRDT"}}));
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
}

// A text field of 100 000 characters is stored cut at 64 KiB, and the report says so.
TEST(ReadOFX10, LongTextIsCutAndReported)
{
    OfxRun run;
    run.readText(QStringLiteral("x.ofx"),
                 ofxFile(transaction(QStringLiteral("-2.50"), QStringLiteral("<MEMO>") +
                                                                  QString(100000, QLatin1Char('m')) +
                                                                  QStringLiteral("\r\n")) +
                         kLedger));
    // A cut text does not cost the transaction its place: the row is stored with its full amount,
    // unlike one whose amount or date cannot be read.
    EXPECT_EQ(run.rows(QStringLiteral("SELECT length(Ustrd), Amt FROM Transactions")),
              (QList<QStringList>{{QString::number(ofx::kMaxText), "2.5"}}));
    const QString report = CAMTMT940::sERROR.get();
    EXPECT_TRUE(
        report.startsWith(QStringLiteral("Er is een fout opgetreden bij regel 23 van totaal 32 regels. Dit "
                                         "betreft transactie met datum : 2024-01-10 en met bedrag : 2.50 en in "
                                         "bestand: x.ofx\n\n<MEMO>mmm")))
        << report.left(300).toStdString();
    EXPECT_TRUE(report.endsWith(
        QStringLiteral("...\n\nDe tekst is langer dan 65536 tekens; alleen de eerste 65536 zijn gelezen.")))
        << report.right(300).toStdString();
}

// A value that is no amount or no calendar date is reported and its transaction
// (or balance) left out; the statement's balances follow from what is stored.
TEST(ReadOFX10, UnreadableValuesLeaveTheirTransactionOut)
{
    // <DTUSER> comes after <DTPOSTED> so that it can set the value date. With the three values
    // separate, a case can spoil one and keep the others readable.
    auto dated = [](const char* posted, const char* user, const char* amount) {
        return QStringLiteral("<STMTTRN>\r\n<DTPOSTED>%1\r\n<DTUSER>%2\r\n<TRNAMT>%3\r\n</STMTTRN>\r\n")
            .arg(QLatin1String(posted), QLatin1String(user), QLatin1String(amount));
    };
    const QString before = dated("20240105", "20240104", "-1.00");
    const QString after = dated("20240107", "20240107", "2.00");
    // Puts the middle transaction between -1.00 on 5 January and 2.00 on 7 January. There is no
    // <DTASOF>, so the closing balance takes the date of the last booking.
    auto statement = [&](const QString& middle, const char* ledger = "10.00") {
        return ofxFile(before + middle + after +
                       QStringLiteral("</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>%1\r\n</LEDGERBAL>\r\n")
                           .arg(QLatin1String(ledger)));
    };
    struct Case {
        const char* name;
        QString text;
        const char* reason;
        QList<QStringList> balances;  // Tp, Amt, CdtDbtInd, Dt
    };
    // The opening is 10.00 less (-1.00 + 2.00), which is 9.0. Had a middle amount of 5 been
    // counted it would be 4.0, so this figure shows that a transaction left out of the table is
    // left out of the sum too.
    const QList<QStringList> kept = {{"CLBD", "10.0", "CRDT", "2024-01-07"}, {"PRCD", "9.0", "CRDT", "2024-01-05"}};
    const Case cases[] = {
        {"16 digits before the point", statement(dated("20240106", "20240106", "1234567890123456.00")),
         "Het bedrag \"1234567890123456.00\" is geen getal.", kept},
        {"exponent", statement(dated("20240106", "20240106", "1e308")), "Het bedrag \"1e308\" is geen getal.", kept},
        {"letters", statement(dated("20240106", "20240106", "ABC")), "Het bedrag \"ABC\" is geen getal.", kept},
        {"posted on 32 January", statement(dated("20240132", "20240106", "5")),
         "De datum \"20240132\" is geen geldige datum.", kept},
        {"value date month 13", statement(dated("20240106", "20241301", "5")),
         "De datum \"20241301\" is geen geldige datum.", kept},
        {"posted date cut", statement(dated("2024-", "20240106", "5")), "De datum \"2024-\" is geen geldige datum.",
         kept},
        {"ledger balance",
         statement(dated("20240106", "20240106", "5"), "1e999"),
         "Het bedrag \"1e999\" is geen getal.",
         {}},
    };
    for (const Case& c : cases) {
        OfxRun run;
        run.readText(QStringLiteral("x.ofx"), c.text);
        const QString report = CAMTMT940::sERROR.get();
        EXPECT_TRUE(report.startsWith(QStringLiteral("Er is een fout opgetreden bij regel "))) << c.name;
        EXPECT_TRUE(report.endsWith(QStringLiteral("\n\n") + QString::fromLatin1(c.reason)))
            << c.name << ": " << report.toStdString();
        // One fault gives one report: a transaction dropped for an unreadable date or amount is
        // not reported again at its end tag for lacking that field.
        EXPECT_EQ(report.count(QStringLiteral("Er is een fout")), 1) << c.name;
        // Empty balances mark the ledger case, where the middle transaction is good and its 5.0 is
        // stored. Both balance rows are missing there, because the opening is worked out from the
        // ledger amount. A new case with no balances and a dropped transaction would need a flag
        // of its own.
        const bool middleKept = c.balances.isEmpty();
        EXPECT_EQ(run.rows(QStringLiteral("SELECT Amt FROM Transactions ORDER BY rowid")),
                  middleKept ? (QList<QStringList>{{"1.0"}, {"5.0"}, {"2.0"}}) : (QList<QStringList>{{"1.0"}, {"2.0"}}))
            << c.name;
        EXPECT_EQ(run.rows(QStringLiteral("SELECT Tp, Amt, CdtDbtInd, Dt FROM Balansen ORDER BY rowid")), c.balances)
            << c.name;
    }

    // A server date that is no date is reported and not passed on; the rows stay.
    OfxRun run;
    run.readText(QStringLiteral("x.ofx"),
                 ofxFile(transaction(QStringLiteral("1")) + kLedger, QStringLiteral("20241332")));
    // Unlike a bad booking date, a bad server date costs no row; it leaves StmtCreDtTm empty.
    EXPECT_TRUE(CAMTMT940::sERROR.get().endsWith(QStringLiteral("\n\nDe datum \"20241332\" is geen geldige datum.")));
    EXPECT_EQ(run.rows(QStringLiteral("SELECT StmtCreDtTm, Amt FROM Transactions")), (QList<QStringList>{{"", "1.0"}}));
}

// A transaction without its amount or its booking date is reported and left
// out; the balances take the ledger balance's own date.
TEST(ReadOFX10, RequiredFieldsAndTheBalanceDate)
{
    // The time in <DTASOF> is dropped from the stored date. The closing balance is -250, so one
    // movement of -10 gives an opening of -250 + 10 = -240, stored as 240.0 DBIT.
    const QString ledger = QStringLiteral(
        "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>-250.00\r\n<DTASOF>20240131120000\r\n"
        "</LEDGERBAL>\r\n");
    struct Case {
        const char* name;
        QString statement;
        const char* report;               // the end of the one report, or nothing
        QList<QStringList> transactions;  // Amt, BookgDt
        QList<QStringList> balances;      // Tp, Amt, CdtDbtInd, Dt
    };
    const Case cases[] = {
        {"no transactions",
         ledger,
         nullptr,
         {},
         {{"CLBD", "250.0", "DBIT", "2024-01-31"}, {"PRCD", "250.0", "DBIT", "2024-01-31"}}},
        {"transactions",
         transaction(QStringLiteral("-10")) + ledger,
         nullptr,
         {{"10.0", "2024-01-10"}},
         {{"CLBD", "250.0", "DBIT", "2024-01-31"}, {"PRCD", "240.0", "DBIT", "2024-01-10"}}},
        {"no amount",
         transaction(QStringLiteral("-10")) +
             QStringLiteral("<STMTTRN>\r\n<DTPOSTED>20240111\r\n<NAME>x\r\n</STMTTRN>\r\n") + ledger,
         "bij regel 27 van totaal 36 regels. Dit betreft transactie met datum : 2024-01-11 en met bedrag :  en in "
         "bestand: x.ofx\n\n</STMTTRN>\n\nDe transactie heeft geen bedrag (<TRNAMT>).",
         {{"10.0", "2024-01-10"}},
         {{"CLBD", "250.0", "DBIT", "2024-01-31"}, {"PRCD", "240.0", "DBIT", "2024-01-10"}}},
        {"no booking date",
         QStringLiteral("<STMTTRN>\r\n<DTUSER>20240111\r\n<TRNAMT>-5\r\n</STMTTRN>\r\n") +
             transaction(QStringLiteral("-10")) + ledger,
         "bij regel 23 van totaal 36 regels. Dit betreft transactie met datum :  en met bedrag : 5.00 en in "
         "bestand: x.ofx\n\n</STMTTRN>\n\nDe transactie heeft geen boekingsdatum (<DTPOSTED>).",
         {{"10.0", "2024-01-10"}},
         {{"CLBD", "250.0", "DBIT", "2024-01-31"}, {"PRCD", "240.0", "DBIT", "2024-01-10"}}},
        {"balance date no date",
         QString(ledger).replace(QStringLiteral("20240131120000"), QStringLiteral("2024013")),
         "\n\n<DTASOF>2024013\n\nDe datum \"2024013\" is geen geldige datum.",
         {},
         {{"CLBD", "250.0", "DBIT", ""}, {"PRCD", "250.0", "DBIT", ""}}},
    };
    for (const Case& c : cases) {
        OfxRun run;
        run.readText(QStringLiteral("x.ofx"), ofxFile(c.statement));
        const QString report = CAMTMT940::sERROR.get();
        // A null report means that sERROR must be empty; otherwise the end of the text has to
        // match and there must be exactly one report.
        if (c.report)
            EXPECT_TRUE(report.endsWith(QString::fromUtf8(c.report)) &&
                        report.count(QStringLiteral("Er is een fout")) == 1)
                << c.name << ": " << report.toStdString();
        else
            EXPECT_EQ(report, QString()) << c.name;
        EXPECT_EQ(run.rows(QStringLiteral("SELECT Amt, BookgDt FROM Transactions ORDER BY rowid")), c.transactions)
            << c.name;
        EXPECT_EQ(run.rows(QStringLiteral("SELECT Tp, Amt, CdtDbtInd, Dt FROM Balansen ORDER BY rowid")), c.balances)
            << c.name;
    }
}

// Banks that count 30-day months write 30 February: that month's last day in
// every date, and the statement adds up.
TEST(ReadOFX10, DayPastTheEndOfAMonthIsItsLastDay)
{
    OfxRun run;
    run.readText(QStringLiteral("m.ofx"),
                 ofxFile(QStringLiteral("<STMTTRN>\r\n<DTPOSTED>20230230\r\n<DTUSER>20230301\r\n<TRNAMT>-12.40\r\n"
                                        "</STMTTRN>\r\n<STMTTRN>\r\n<DTPOSTED>20230131\r\n<DTUSER>20230431\r\n"
                                        "<TRNAMT>1.15\r\n</STMTTRN>\r\n</BANKTRANLIST>\r\n<LEDGERBAL>\r\n"
                                        "<BALAMT>88.75\r\n<DTASOF>20230230\r\n</LEDGERBAL>\r\n"),
                         QStringLiteral("20230230")));
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
    // The correction reaches the booking date, the value date and the server date alike: 30
    // February 2023 becomes the 28th and 31 April the 30th.
    EXPECT_EQ(run.rows(QStringLiteral("SELECT Amt, BookgDt, ValDt, StmtCreDtTm FROM Transactions ORDER BY rowid")),
              (QList<QStringList>{{"12.4", "2023-02-28", "2023-03-01", "2023-02-28 00:00:00"},
                                  {"1.15", "2023-01-31", "2023-04-30", "2023-02-28 00:00:00"}}));
    // 88.75 + 12.40 - 1.15 = 100.00. The opening is dated 31 January, from the second transaction,
    // which is the earlier of the two.
    EXPECT_EQ(run.rows(QStringLiteral("SELECT Tp, Amt, Dt FROM Balansen ORDER BY rowid")),
              (QList<QStringList>{{"CLBD", "88.75", "2023-02-28"}, {"PRCD", "100.0", "2023-01-31"}}));
    // The sum is taken once more from the stored rows by the shared helper, apart from the figures
    // written out above.
    const auto stmts = qmtest::statementBalances(run.c.fDatabase);
    ASSERT_EQ(stmts.size(), 1u);
    EXPECT_TRUE(stmts[0].addsUp()) << stmts[0].describe();
}

// A file cut inside a transaction, a statement or the message gives a located
// report; what was read before the cut stays.
TEST(ReadOFX10, CutOffFilesAreReported)
{
    const QString whole = ofxFile(transaction(QStringLiteral("-1")) + transaction(QStringLiteral("-2")) +
                                  QStringLiteral("</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>7.00\r\n<DTASOF>20240131\r\n"
                                                 "</LEDGERBAL>\r\n"));
    // Returns the text up to and including the nth occurrence. The text must occur that often: a
    // miss sets the position to -1, and a further search would start at the beginning again.
    // qstrlen counts bytes, which equals characters here because the texts are ASCII.
    auto cutAfter = [&](const char* text, int nth = 1) {
        qsizetype at = -1;
        for (int i = 0; i < nth; ++i)
            at = whole.indexOf(QLatin1String(text), at + 1);
        return whole.left(at + static_cast<qsizetype>(qstrlen(text)));
    };
    struct Case {
        const char* name;
        QString text;
        const char* open;  // what the report says the file ends in; nothing for no report
        int transactions;
        int balances;
    };
    // The report names the innermost part still open. A half-written tag does not close anything,
    // so the cut inside </STMTTRN> ends like the cut before it, with the second transaction not
    // stored. The balances need no </LEDGERBAL>: a cut right after <DTASOF> still leaves both
    // rows.
    const Case cases[] = {
        {"whole", whole, nullptr, 2, 2},
        {"inside a transaction", cutAfter("<TRNAMT>-2\r\n"), "een transactie (zonder </STMTTRN>)", 1, 0},
        {"inside a tag", cutAfter("<TRNAMT>-2\r\n</STMT"), "een transactie (zonder </STMTTRN>)", 1, 0},
        {"inside the statement", cutAfter("</STMTTRN>\r\n", 2), "een afschrift (zonder </STMTRS>)", 2, 0},
        {"inside the ledger balance", cutAfter("<DTASOF>20240131\r\n"), "een afschrift (zonder </STMTRS>)", 2, 2},
        {"without the end of the message", cutAfter("</BANKMSGSRSV1>\r\n"), "het bericht (zonder </OFX>)", 2, 2},
    };
    for (const Case& c : cases) {
        OfxRun run;
        run.readText(QStringLiteral("x.ofx"), c.text);
        const QString report = CAMTMT940::sERROR.get();
        if (c.open) {
            // An unfinished last line counts too. The cut after "<TRNAMT>-2" and its line end
            // gives 26 lines; with "</STMT" behind it there are 27.
            const qsizetype lines = c.text.count(QStringLiteral("\r\n")) +
                                    (c.text.endsWith(QStringLiteral("\r\n")) ? 0 : 1);
            // A single arg() fills both %1 marks, since the fault is placed on the last line and
            // that number equals the total.
            EXPECT_TRUE(report.startsWith(
                QStringLiteral("Er is een fout opgetreden bij regel %1 van totaal %1 regels.").arg(lines)))
                << c.name << ": " << report.toStdString();
            EXPECT_TRUE(report.endsWith(QStringLiteral("\n\nHet bestand eindigt binnen %1; het is mogelijk afgebroken.")
                                            .arg(QString::fromUtf8(c.open))))
                << c.name << ": " << report.toStdString();
        } else {
            EXPECT_EQ(report, QString()) << c.name;
        }
        EXPECT_EQ(run.rows(QStringLiteral("SELECT count(*) FROM Transactions")),
                  (QList<QStringList>{{QString::number(c.transactions)}}))
            << c.name;
        EXPECT_EQ(run.rows(QStringLiteral("SELECT count(*) FROM Balansen")),
                  (QList<QStringList>{{QString::number(c.balances)}}))
            << c.name;
    }
}

TEST(ReadOFX10, FaultsAreReportedOnTheirLine)
{
    struct Case {
        const char* name;
        QString text;
        const char* start;   // the report begins so
        const char* reason;  // and ends so
        int rows;            // transactions kept
    };
    // The bad amount is on the third line of the second transaction, 19 + 4 + 3 = 26, and is
    // quoted as written. The bad date is reported at <DTPOSTED>, before <TRNAMT> is read, so the
    // amount is blank, and the good amount after it does not bring the row back. Without a
    // <STMTRS> there is no line to point to, and the <STMTTRN> of the card statement is not
    // stored.
    const Case cases[] = {
        {"unreadable amount",
         ofxFile(transaction(QStringLiteral("1")) + transaction(QStringLiteral("1.234,56")) +
                 transaction(QStringLiteral("2")) + kLedger),
         "Er is een fout opgetreden bij regel 26 van totaal 39 regels. Dit betreft transactie met datum : 2024-01-10 en "
         "met bedrag : 1.234,56 en in bestand: x.ofx\n\n<TRNAMT>1.234,56\n\n",
         "Het bedrag \"1.234,56\" is geen getal.", 2},
        {"no date", ofxFile(QStringLiteral("<STMTTRN>\r\n<DTPOSTED>gisteren\r\n<TRNAMT>1\r\n</STMTTRN>\r\n") + kLedger),
         "Er is een fout opgetreden bij regel 21 van totaal 31 regels. Dit betreft transactie met datum : gisteren en met "
         "bedrag :  en in bestand: x.ofx\n\n<DTPOSTED>gisteren\n\n",
         "De datum \"gisteren\" is geen geldige datum.", 0},
        {"credit card statement",
         QStringLiteral("OFXHEADER:100\r\n\r\n<OFX>\r\n<CREDITCARDMSGSRSV1>\r\n<CCSTMTTRNRS>\r\n<CCSTMTRS>\r\n"
                        "<STMTTRN>\r\n<TRNAMT>-5\r\n</STMTTRN>\r\n</CCSTMTRS>\r\n</CCSTMTTRNRS>\r\n"
                        "</CREDITCARDMSGSRSV1>\r\n</OFX>\r\n"),
         "Er is een fout opgetreden in bestand: x.ofx", "Het bestand bevat geen bankafschrift (<STMTRS>).", 0},
        {"empty file", QString(), "Er is een fout opgetreden in bestand: x.ofx",
         "Het bestand bevat geen bankafschrift (<STMTRS>).", 0},
    };
    for (const Case& c : cases) {
        OfxRun run;
        run.readText(QStringLiteral("x.ofx"), c.text);
        const QString report = CAMTMT940::sERROR.get();
        EXPECT_TRUE(report.startsWith(QString::fromUtf8(c.start))) << c.name << ": " << report.toStdString();
        EXPECT_TRUE(report.endsWith(QString::fromUtf8(c.reason))) << c.name << ": " << report.toStdString();
        EXPECT_EQ(run.rows(QStringLiteral("SELECT count(*) FROM Transactions")),
                  (QList<QStringList>{{QString::number(c.rows)}}))
            << c.name;
        // The finished flag has to be set after a fault as well as after a good read.
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load()) << c.name;
    }
    OfxRun run;
    run.readText(QStringLiteral("x.ofx"), QString());
    // An empty file has no lines, so the index of the last one is -1.
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), -1);

    // The folder does not exist and SQLite does not create folders, so the database cannot be
    // opened. The read still ends with the finished flag set, but the status stays at START
    // instead of reaching TRAN.
    run.c.fDatabase = run.dir.file(QStringLiteral("ontbreekt/data.sqlite"));
    // The report on the empty file is still in this static member. Without clearing it, the last
    // check could not tell that the next read adds nothing.
    CAMTMT940::sERROR.clear();
    run.read(run.dir.file(QStringLiteral("x.ofx")));
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), QStringLiteral("START"));
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
}

}  // namespace

namespace {

TEST(ReadOFX10, CancelLeavesNoRowsAndStillEnds)
{
    OfxRun run;
    // Declared before the scope, so it is destroyed after it and the scope's pointer stays valid.
    // The request is made before the reader starts.
    platform::CancelToken token;
    token.request();
    platform::CancelScope scope(&token);
    run.c.fFile = qmtest::testData(QStringLiteral("import/ofx/data/two_statements.ofx"));
    // The exception leaves the reader, yet the finished flag is set and DBbf is down afterwards.
    // Both therefore have to be handled on the way out by exception too, not just at the normal
    // end.
    EXPECT_THROW(run.c.ReadOFX10(), platform::Cancelled);
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_FALSE(CAMTMT940::DBbf);
    EXPECT_EQ(run.rows(QStringLiteral("SELECT count(*) FROM Transactions")), (QList<QStringList>{{"0"}}));
}

// Statement files come in Windows-1252 as often as in UTF-8; both read the
// same, and the text is stored in ASCII.
TEST(ReadOFX10, NamesInEitherEncodingBecomeAscii)
{
    const QByteArray utf8 =
        ofxFile(transaction(QStringLiteral("1"),
                            QStringLiteral("<NAME>Caf\u00e9 \u20ac Stra\u00dfe\r\n<MEMO>\u201cna\u00efef\u201d\r\n")) +
                kLedger)
            .toUtf8();
    QByteArray cp1252 = utf8;
    // Swaps each UTF-8 sequence for its single Windows-1252 byte, so both files hold the same
    // text. The result is no valid UTF-8, which is what lets the two be told apart without a
    // declared encoding.
    cp1252.replace("\xC3\xA9", "\xE9").replace("\xE2\x82\xAC", "\x80").replace("\xC3\x9F", "\xDF");
    cp1252.replace("\xE2\x80\x9C", "\x93").replace("\xE2\x80\x9D", "\x94").replace("\xC3\xAF", "\xEF");
    for (const QByteArray& bytes : {utf8, cp1252}) {
        OfxRun run;
        // Written as bytes, because readText would encode the text as UTF-8 and the second variant
        // would be lost.
        qmtest::writeFile(run.dir.file(QStringLiteral("x.ofx")), bytes);
        run.read(run.dir.file(QStringLiteral("x.ofx")));
        // The ASCII form can be longer than the text: the euro sign becomes three letters and the
        // sharp s two, while curly quotes become straight ones.
        EXPECT_EQ(run.rows(QStringLiteral("SELECT PartyNm, Ustrd FROM Transactions")),
                  (QList<QStringList>{{QStringLiteral("Cafe EUR Strasse"), QStringLiteral("\"naief\"")}}));
    }
}

}  // namespace
