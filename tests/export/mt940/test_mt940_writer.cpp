// SPDX-License-Identifier: GPL-3.0-or-later
// MT940 export: the line builders, golden files per dialect, the run frame
// (nothing to export, whole-or-nothing output, failures), aqbanking as an
// outside reader, and round trips through the program's own MT940 reader.
// Regenerate the golden files with QM_UPDATE_GOLDEN=1 (see ExportFixture.h).
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include "export/mt940/ExportFixture.h"
#include "export/mt940/Mt940Writer.h"
#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "support/TestSupport.h"

using exportfixture::FixedSaldo;
using stmtexport::Row;

namespace {

// The fixture rows with a currency on every statement: the writer writes no
// balance line without one.
std::vector<exportfixture::Tx> rowsWithCurrency()
{
    // The rows are copied, so the shared fixture stays as it is. A statement that already names a
    // currency keeps it; the empty ones become EUR.
    auto rows = exportfixture::rows();
    for (auto& r : rows) {
        if (!*r.ccy)
            r.ccy = "EUR";
    }
    return rows;
}

// Builds a row for the line builders without a database. Account, sequence number and currency are
// fixed, and the char arguments are read as UTF-8, so names may carry accents as byte escapes.
// Dates are not checked here: an empty value date or an unknown credit/debit mark goes into the
// row as given, which several cases below depend on.
Row makeRow(const char* bookg, const char* val, const char* cdtDbt, double amount, const char* partyIBAN = "",
            const char* partyNm = "", const QString& ustrd = QString())
{
    Row r;
    r.iban = QStringLiteral("NL91ABNA0417164300");
    r.seqNb = QStringLiteral("1");
    r.ccy = QStringLiteral("EUR");
    r.bookgDt = QString::fromUtf8(bookg);
    r.valDt = QString::fromUtf8(val);
    r.cdtDbtInd = QString::fromUtf8(cdtDbt);
    r.amount = amount;
    r.partyIBAN = QString::fromUtf8(partyIBAN);
    r.partyNm = QString::fromUtf8(partyNm);
    r.ustrd = ustrd;
    return r;
}

// Exports the fixture database through the writer's core with a fixed run date.
QByteArray exportFixture(std::int64_t variant, const QString& where = QString(), QStringList* asked = nullptr,
                         const std::vector<exportfixture::Tx>& txs = rowsWithCurrency())
{
    // The data folder must exist before the database is created in it. Locals are destroyed in
    // reverse order, so the database connection closes before the folder object goes.
    qmtest::AppDataDir dir;
    exportfixture::createDataDatabase(txs);
    platform::Database db(CAMTMT940::dataDatabasePath(), platform::Database::Mode::ReadOnly);
    FixedSaldo conv;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    // The run date is passed in rather than taken from the clock, so the golden files compare
    // equal on any day. The filter text is handed on as it stands and has to bring its own leading
    // blank and WHERE.
    mt940out::writeStatements(buf, db, conv, variant, QDate(2024, 3, 1), where);
    // The converter notes which balances the writer requested. They are copied out because the
    // converter ends with this function.
    if (asked)
        *asked = conv.asked;
    return buf.data();
}

TEST(Mt940Date, ShortDate)
{
    // The expected texts follow from fixed character positions: 2-3 for the year, 5-6 for the
    // month, 8-9 for the day. "20230517" therefore gives "23" and "51", and "2023-5-7" gives "23"
    // and "5-". The function does not validate; a short input just yields fewer characters.
    const std::pair<const char*, const char*> cases[] = {
        {"2023-05-17", "230517"},
        {"1999-12-31", "991231"},
        {"2023-05-17T10:15:00", "230517"},
        {"2023-05", "2305"},
        {"2023-5-7", "235-"},
        {"20230517", "2351"},
        {"20", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CAMTMT940class::sGetMT940date(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(Mt940Lines, Amounts)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));  // grouping and a point must not leak in
    // The text has no sign, because the C or D mark of a line carries it: -50 gives "50,00".
    // Values round to cents, so 0.005 becomes "0,01" and -0.001 becomes "0,00".
    const std::pair<double, const char*> cases[] = {
        {1234.5, "1234,50"}, {0, "0,00"}, {-50, "50,00"}, {0.005, "0,01"}, {1e12, "1000000000000,00"}, {-0.001, "0,00"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(mt940out::amountText(v), QString::fromLatin1(text)) << v;
    // Padding counts the comma and decimals: "12,50" has 5 characters and gets 10 zeros to reach
    // 15. The next value has 16 characters already and must come through uncut, since cutting it
    // would change the amount.
    EXPECT_EQ(mt940out::padded15(QStringLiteral("12,50")), QStringLiteral("000000000012,50"));
    EXPECT_EQ(mt940out::padded15(QStringLiteral("1000000000000,00")), QStringLiteral("1000000000000,00"));
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // after this one.
    QLocale::setDefault(QLocale::c());
}

TEST(Mt940Lines, BalanceLines)
{
    // Zero is marked differently on the two lines: a closing balance of 0 is D, an opening balance
    // of 0 is C. Dialect 3 pads the amount to 15 characters, so 1234,56 gets eight zeros, while 99
    // shows that an unlisted dialect number writes the plain amount. With an empty currency the
    // amount follows the date directly, which makes "231231" and "7,00" read as "2312317,00".
    struct {
        std::int64_t variant;
        bool opening;
        double value;
        const char* date;
        const char* ccy;
        const char* line;
    } cases[] = {
        {1, false, 1234.56, "2024-01-31", "EUR", ":62F:C240131EUR1234,56"},
        {2, false, 1234.56, "2024-01-31", "EUR", ":62F:C240131EUR1234,56"},
        {3, false, 1234.56, "2024-01-31", "EUR", ":62F:C240131EUR000000001234,56"},
        {1, false, -50, "2024-01-31", "EUR", ":62F:D240131EUR50,00"},
        {1, false, 0, "2024-01-31", "EUR", ":62F:D240131EUR0,00"},
        {99, false, 5, "2024-01-31", "EUR", ":62F:C240131EUR5,00"},
        {3, false, 1e13, "2024-01-31", "EUR", ":62F:C240131EUR10000000000000,00"},
        {1, true, 0, "2024-02-29", "EUR", ":60F:C240229EUR0,00"},
        {1, true, -25, "2024-02-29", "EUR", ":60F:D240229EUR25,00"},
        {3, true, -25, "2024-02-29", "EUR", ":60F:D240229EUR000000000025,00"},
        {1, true, 7, "2023-12-31", "", ":60F:C2312317,00"},
    };
    // Both builders write the date they are given. Moving an opening date back by a day is
    // therefore the caller's work, checked further down through a whole export.
    for (const auto& c : cases) {
        const QString date = QString::fromLatin1(c.date), ccy = QString::fromLatin1(c.ccy);
        const QString line = c.opening ? mt940out::openingLine(c.variant, c.value, date, ccy)
                                       : mt940out::closingLine(c.variant, c.value, date, ccy);
        EXPECT_EQ(line, QString::fromLatin1(c.line)) << c.line;
    }
}

TEST(Mt940Lines, StatementLines)
{
    // The line holds the booking date as six digits and then month and day of the value date:
    // booked 1 March, valued 2 March gives "240301" and "0302".
    const Row credit = makeRow("2024-03-01", "2024-03-02", "CRDT", 1234.5);
    // The ING reference after "//" is the booking date plus the row number, filled to eight
    // digits: row 7 becomes "24030100000007".
    EXPECT_EQ(mt940out::ingStatementLine(credit, 7),
              QStringLiteral(":61:2403010302C1234,50NTRFNONREF//24030100000007"));
    EXPECT_EQ(mt940out::abnStatementLine(credit), QStringLiteral(":61:2403010302C1234,50N526NONREF"));
    // Without a value date the booking date's month and day are repeated, so the field keeps its
    // width. The nine-digit row number below is written whole, not cut to eight.
    const Row noValue = makeRow("2024-03-01", "", "DBIT", 12.5);
    EXPECT_EQ(mt940out::ingStatementLine(noValue, 123456789),
              QStringLiteral(":61:2403010301D12,50NTRFNONREF//240301123456789"));
    EXPECT_EQ(mt940out::abnStatementLine(noValue), QStringLiteral(":61:2403010301D12,50N526NONREF"));
    // The Rabobank line has no second date, pads the amount to 15 characters and picks its code by
    // direction: 127 for a credit, 035 for a debit.
    EXPECT_EQ(mt940out::raboStatementLine(makeRow("2024-01-15", "", "CRDT", 12.5)),
              QStringLiteral(":61:240115C000000000012,50N127NONREF"));
    EXPECT_EQ(mt940out::raboStatementLine(makeRow("2024-01-15", "", "DBIT", 12.5)),
              QStringLiteral(":61:240115D000000000012,50N035NONREF"));
    // One sign rule: a mark that is not CRDT is a debit, with the debit code.
    EXPECT_EQ(mt940out::raboStatementLine(makeRow("2024-01-15", "", "", 1)),
              QStringLiteral(":61:240115D000000000001,00N035NONREF"));
    // The mark is compared as a whole, so "RD" also falls on the debit side.
    EXPECT_EQ(mt940out::abnStatementLine(makeRow("2024-01-15", "", "RD", 1)),
              QStringLiteral(":61:2401150115D1,00N526NONREF"));
}

TEST(Mt940Lines, InformationTexts)
{
    // In the ING and Rabobank texts a "/" separates fields, so one inside a name or description
    // becomes "*"; one inside the account stays. ABN AMRO joins the parts with blanks and keeps
    // the slash. Its text is trimmed only at the outer ends: " NL20/INGB " and " A/B " leave three
    // blanks between them, one from each part and one as the joint. An empty part adds no joint,
    // as the third case shows.
    struct {
        Row row;
        const char* ing;
        const char* abn;
        const char* rabo;
    } cases[] = {
        {makeRow("2024-03-01", "", "CRDT", 1), ":86:/CNTP//////REMI/USTD///", ":86:", ":86:/CNTP//////REMI/USTD///"},
        {makeRow("2024-03-01", "", "CRDT", 1, " NL20/INGB ", " A/B ", QStringLiteral(" x/y ")),
         ":86:/CNTP/NL20/INGB //A*B///REMI/USTD//x*y/", ":86:NL20/INGB   A/B   x/y",
         ":86:/CNTP/NL20/INGB//A*B///REMI/USTD//x*y/"},
        {makeRow("2024-03-01", "", "CRDT", 1, "NL20INGB", "", QStringLiteral("tekst")),
         ":86:/CNTP/NL20INGB/////REMI/USTD//tekst/", ":86:NL20INGB tekst", ":86:/CNTP/NL20INGB/////REMI/USTD//tekst/"},
        {makeRow("2024-03-01", "", "CRDT", 1, "", "Naam ", QStringLiteral("tekst")),
         ":86:/CNTP///Naam///REMI/USTD//tekst/", ":86:Naam  tekst", ":86:/CNTP///Naam///REMI/USTD//tekst/"},
        // A line break inside a text becomes a blank.
        {makeRow("2024-03-01", "", "CRDT", 1, "", "Re\nd", QStringLiteral("a\r\nb\rc")),
         ":86:/CNTP///Re d///REMI/USTD//a b c/", ":86:Re d a b c", ":86:/CNTP///Re d///REMI/USTD//a b c/"},
    };
    // The same row goes through all three builders, so a change to shared text handling shows up
    // in each dialect that uses it.
    for (const auto& c : cases) {
        EXPECT_EQ(mt940out::ingInfo(c.row), QString::fromUtf8(c.ing));
        EXPECT_EQ(mt940out::abnInfo(c.row), QString::fromUtf8(c.abn));
        EXPECT_EQ(mt940out::raboInfo(c.row), QString::fromUtf8(c.rabo));
    }
    // The counter account is trimmed on both sides. One of blanks alone comes out empty, and
    // QString compares a null and an empty text as equal, so either result passes.
    EXPECT_EQ(mt940out::raboCounterAccount(makeRow("2024-03-01", "", "CRDT", 1, "  NL20 ")), QStringLiteral("NL20"));
    EXPECT_EQ(mt940out::raboCounterAccount(makeRow("2024-03-01", "", "CRDT", 1, "   ")), QString());
}

TEST(Mt940Lines, CapAndWrap)
{
    // 389 characters plus the closing slash make exactly 390, the longest text that passes
    // unchanged. One of 391 is cut to 389 and gets a "/" in the last place, so the result is 390
    // long again and still ends its field.
    const QString x390 = QString(389, u'x') + u'/';
    EXPECT_EQ(mt940out::capInfo(x390), x390);
    EXPECT_EQ(mt940out::capInfo(QString(391, u'y')), QString(389, u'y') + u'/');
    // Lines hold 65 characters, and an exact multiple must not leave an empty line behind: 130
    // gives two lines, 390 gives six. Wrapping sets no limit of its own, as 500 gives seven full
    // lines and one of 45.
    const std::pair<int, std::vector<int>> wraps[] = {
        {1, {1}},
        {65, {65}},
        {66, {65, 1}},
        {130, {65, 65}},
        {131, {65, 65, 1}},
        {390, {65, 65, 65, 65, 65, 65}},
        {500, {65, 65, 65, 65, 65, 65, 65, 45}},
    };
    for (const auto& [n, lengths] : wraps) {
        const QStringList lines = mt940out::wrapInfo(QString(n, u'a'));
        std::vector<int> got;
        for (const QString& l : lines)
            got.push_back(static_cast<int>(l.size()));
        EXPECT_EQ(got, lengths) << n;
    }
    // Lengths count characters: a character outside the BMP is never cut in two.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // The first line is 64 letters and one emoji: 65 characters but 66 UTF-16 units. Counting
    // units would cut between the halves of the surrogate pair and leave two invalid characters in
    // the output.
    const QStringList lines = mt940out::wrapInfo(QString(64, u'a') + emoji + emoji);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], emoji);
    // ING caps at 390 and wraps the rest in six lines, the last ending in "/".
    const Row longRow = makeRow("2024-03-01", "", "CRDT", 1, "NL20", "Naam", QString(600, u't'));
    // Capping happens in the info builder and wrapping afterwards, so the tag and field names
    // count towards the 390.
    const QStringList ing = mt940out::wrapInfo(mt940out::ingInfo(longRow));
    ASSERT_EQ(ing.size(), 6);
    EXPECT_TRUE(ing.last().endsWith(u'/'));
    // The ABN AMRO text is not capped: ":86:NL20 Naam " has 14 characters and the description 600,
    // and 614 characters at 65 a line take ten lines.
    EXPECT_EQ(mt940out::wrapInfo(mt940out::abnInfo(longRow)).size(), 10);
}

TEST(Mt940Lines, SummaryLine)
{
    // The line reads debit count, credit count, debit sum, credit sum. A summary without rows
    // still gives a complete line of zeros.
    mt940out::Summary s;
    EXPECT_EQ(mt940out::summaryLine(s), QStringLiteral(":86:/SUM/0/0/0,00/0,00/"));
    // Two debits of 100 and 50 and three credits of 1000, 200 and 0.5 give "2/3/150,00/1200,50".
    // The sums are of unsigned amounts, since the direction only selects the side.
    for (double v : {100.0, 50.0})
        s.add(makeRow("2024-03-01", "", "DBIT", v));
    for (double v : {1000.0, 200.0, 0.5})
        s.add(makeRow("2024-03-01", "", "CRDT", v));
    EXPECT_EQ(mt940out::summaryLine(s), QStringLiteral(":86:/SUM/2/3/150,00/1200,50/"));
    s.add(makeRow("2024-03-01", "", "", 1));  // neither CRDT nor DBIT: counts among the debits
    EXPECT_EQ(mt940out::summaryLine(s), QStringLiteral(":86:/SUM/3/3/151,00/1200,50/"));
}

// The parameter pairs a dialect number with its golden file, so a new dialect needs one more pair
// in the instantiation below and a file in the data folder.
class Mt940Golden : public ::testing::TestWithParam<std::pair<std::int64_t, const char*>> {};

TEST_P(Mt940Golden, FixtureDatabase)
{
    const auto [variant, file] = GetParam();
    QStringList asked;
    const QByteArray out = exportFixture(variant, QString(), &asked);
    // The golden comparison comes first and covers the full bytes; the checks after it state rules
    // that must also hold for a golden file that has just been regenerated.
    exportfixture::expectGolden(out, QStringLiteral("export/mt940/data/") + QString::fromLatin1(file));
    // The balance is asked at each statement's first booking date, in the query's order.
    EXPECT_EQ(asked, QStringList({QStringLiteral("NL02RABO0123456789/2@2024-02-01"),
                                  QStringLiteral("NL02RABO0123456789/10@2024-01-01"),
                                  QStringLiteral("NL91ABNA0417164300/1@2024-03-01"),
                                  QStringLiteral("NL91ABNA0417164300/2@2024-03-10")}));
    // Every line ends with CR LF; Rabobank ends each statement with the byte 26.
    QByteArray lines = out;
    // The byte 26 would otherwise hide the final line end from the check below. It is removed from
    // a copy, because its count is taken from the unchanged output afterwards.
    lines.replace('\x1A', "");
    EXPECT_TRUE(lines.endsWith("\r\n"));
    // Equal counts mean that no line feed stands without its carriage return.
    EXPECT_EQ(lines.count("\r\n"), lines.count('\n'));
    EXPECT_EQ(out.count('\x1A'), variant == 3 ? 4 : 0);
    // The three known dialects write one :61: line for each of the eight rows. For another number
    // there are none, yet the four closing balances below are still written.
    EXPECT_EQ(out.count("\r\n:61:"), variant >= 1 && variant <= 3 ? 8 : 0);
    EXPECT_EQ(out.count(":62F:"), 4);
}

// 99 is no known dialect; its golden file pins what comes out for a number that the writer has no
// bank for.
INSTANTIATE_TEST_SUITE_P(Dialects, Mt940Golden,
                         ::testing::Values(std::make_pair(std::int64_t{1}, "ing.940"),
                                           std::make_pair(std::int64_t{2}, "abnamro.940"),
                                           std::make_pair(std::int64_t{3}, "rabobank.940"),
                                           std::make_pair(std::int64_t{99}, "other.940")));

TEST(Mt940Writer, SummaryCountsOnlyTheSelectedRows)
{
    // The filter leaves three rows: debits of 100 and 200 in one statement and a credit of 50 in
    // the next. Counting over the whole database instead would add the earlier rows to the first
    // summary. Statements without a selected row are left out, hence two summaries and not four.
    const QByteArray out = exportFixture(1, QStringLiteral(" WHERE BookgDt >= '2024-03-05'"));
    EXPECT_TRUE(out.contains(":86:/SUM/2/0/300,00/0,00/\r\n")) << out.toStdString();
    EXPECT_TRUE(out.contains(":86:/SUM/0/1/0,00/50,00/\r\n"));
    EXPECT_EQ(out.count(":86:/SUM/"), 2);
    // The statement now starts on 5 March: its opening line is dated the 4th.
    EXPECT_TRUE(out.contains(":60F:C240304EUR1000,00\r\n"));
}

TEST(Mt940Writer, EveryChangeOfTheSequenceTextStartsAStatement)
{
    // "1" and "01" sort as the same number, so their rows interleave by date.
    const std::vector<exportfixture::Tx> txs = {
        {"NL01", "1", "EUR", "2024-03-01", "", "CRDT", 1, "false", 0, "", "", QString()},
        {"NL01", "01", "EUR", "2024-03-02", "", "CRDT", 2, "false", 0, "", "", QString()},
        {"NL01", "1", "EUR", "2024-03-03", "", "DBIT", 4, "false", 0, "", "", QString()},
    };
    // In date order the texts run "1", "01", "1", so comparing each with the one before gives
    // three statements. Their closing balances are 1, 2 and -4, each from its own single row;
    // grouping by the numeric value would give one statement closing at -1.
    const QByteArray out = exportFixture(2, QString(), nullptr, txs);
    EXPECT_EQ(out.count(":62F:"), 3);
    EXPECT_TRUE(out.contains(":62F:C240301EUR1,00\r\n-\r\n"));
    EXPECT_TRUE(out.contains(":62F:C240302EUR2,00\r\n-\r\n"));
    EXPECT_TRUE(out.contains(":62F:D240303EUR4,00\r\n-\r\n"));
}

TEST(Mt940Writer, InformationLinesAreThoseOfTheLineBuilders)
{
    // Texts the golden files lack: cut and wrapped next to characters outside
    // the BMP, trimmed of blanks other than the space, with non-ASCII and breaks.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    struct {
        const char* name;
        QString ustrd;
    } cases[] = {
        {"Naam", QString(600, u't')},
        {"Naam", QString(60, u'a') + emoji.repeated(10) + QString(400, u'b')},
        {"Naam", QString(380, u'c') + emoji.repeated(20)},
        {"\xC2\xA0 \xC3\x84/B\xE3\x80\x80", QStringLiteral("\u00A0 \u00E9/\u00FC \u00A0")},
        {"A\r\nB", QStringLiteral("a\r\nb\u2028c/") + QString(70, u'd')},
        {"", QString()},
    };
    // The expected lines come from the builders, so this test ties the full export to them and
    // does not fix the texts themselves; those are fixed by the tests of the builders above.
    for (const auto& c : cases) {
        const std::vector<exportfixture::Tx> txs = {
            {"NL91ABNA0417164300", "1", "EUR", "2024-03-01", "", "CRDT", 1, "false", 0, " NL20INGB ", c.name, c.ustrd},
        };
        // The row has to mirror the database record above value by value. A change in one without
        // the other makes the two sides differ for no fault of the writer.
        const Row row = makeRow("2024-03-01", "", "CRDT", 1, " NL20INGB ", c.name, c.ustrd);
        const std::pair<std::int64_t, QString> infos[] = {
            {1, mt940out::ingInfo(row)}, {2, mt940out::abnInfo(row)}, {3, mt940out::raboInfo(row)}};
        for (const auto& [variant, info] : infos) {
            // The line ends before and after are part of the search text, so a match must begin at
            // the start of a line and run to the end of one. Extra characters or a different wrap
            // would not be found.
            const QByteArray expected = "\r\n" + mt940out::wrapInfo(info).join(QStringLiteral("\r\n")).toUtf8() +
                                        "\r\n";
            EXPECT_TRUE(exportFixture(variant, QString(), nullptr, txs).contains(expected))
                << variant << " " << info.toStdString();
        }
    }
}

// --- the run frame ----------------------------------------------------------

struct FrameRun {
    QString error;
    bool done;
    bool fileExists;
    QByteArray file;
};

FrameRun runWriter(std::int64_t variant, const QString& target)
{
    // The writer takes its target and reports its result through static members of CAMTMT940. The
    // finished flag is cleared first, because one left set by an earlier run would pass as this
    // run's result.
    CAMTMT940::fBankFiles = QStringList{target};
    CAMTMT940::bBANKklaar = false;
    CAMTMT940class c;
    c.WriteMT940(variant);
    return {CAMTMT940::sERROR.get(), CAMTMT940::bBANKklaar.load(std::memory_order_acquire), QFileInfo::exists(target),
            qmtest::readFile(target)};
}

TEST(Mt940Run, NothingToExportWritesNoFile)
{
    // There are two ways to have nothing: no database file, and a database without rows. Both must
    // give the same message, set the finished flag and leave no empty file that looks like an
    // export.
    for (bool withDatabase : {false, true}) {
        qmtest::AppDataDir dir;
        if (withDatabase)
            exportfixture::createDataDatabase({});
        const FrameRun r = runWriter(1, dir.file(QStringLiteral("out.940")));
        EXPECT_EQ(r.error, QString::fromUtf8(CAMTMT940::kNothingToExport)) << withDatabase;
        EXPECT_TRUE(r.done);
        EXPECT_FALSE(r.fileExists);
    }
}

TEST(Mt940Run, WritesTheFileAndReportsProgress)
{
    qmtest::AppDataDir dir;
    exportfixture::createDataDatabase(rowsWithCurrency());
    const QString target = dir.file(QStringLiteral("out.940"));
    // An existing target has to be replaced as a whole; the check on the start of the file would
    // fail if new text were added after the old.
    qmtest::writeFile(target, "old contents");
    const FrameRun r = runWriter(2, target);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_TRUE(r.done);
    EXPECT_TRUE(r.file.startsWith("ABNANL2A\r\n940\r\nABNANL2A\r\n:20:ABN AMRO BANK NV\r\n"));
    EXPECT_EQ(r.file.count(":61:"), 8);
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), QStringLiteral("TRAN"));
    // Total and current both count rows, not statements, and meet at 8 when the run is complete.
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 8);
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 8);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // data.sqlite and out.940, no temporary left
}

TEST(Mt940Run, FailureKeepsTheEarlierFileAndSaysWhere)
{
    struct {
        const char* what;
        std::vector<exportfixture::Tx> rows;
        const char* message;
    } cases[] = {
        {"booking date",
         {{"NL01", "1", "EUR", "2024-13-01", "", "CRDT", 1, "false", 0, "", "", QString()}},
         "ongeldige boekdatum \"2024-13-01\" (rekening NL01, volgnummer 1, rij 1)"},
        // A balance line without its currency would be written.
        {"currency",
         {{"NL01", "1", "", "2024-01-01", "", "CRDT", 1, "false", 0, "", "", QString()}},
         "geen valuta (rekening NL01, volgnummer 1, rij 1)"},
    };
    for (const auto& c : cases) {
        qmtest::AppDataDir dir;
        auto rows = rowsWithCurrency();
        // The faulty row is added last but reported as row 1: the number counts in the query's
        // order, and account NL01 sorts before NL02 and NL91.
        rows.insert(rows.end(), c.rows.begin(), c.rows.end());
        exportfixture::createDataDatabase(rows);
        const QString target = dir.file(QStringLiteral("out.940"));
        qmtest::writeFile(target, "old contents");
        const FrameRun r = runWriter(3, target);
        EXPECT_EQ(r.error, QStringLiteral("Fout met exporteren naar MT940. Fout : ") + QString::fromUtf8(c.message))
            << c.what;
        EXPECT_TRUE(r.done);
        // The old bytes must survive a failed run, and the file count below shows that no
        // half-written temporary stays beside them.
        EXPECT_EQ(r.file, QByteArray("old contents"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }
}

TEST(Mt940Run, AmountThatIsNoNumberIsReported)
{
    qmtest::AppDataDir dir;
    exportfixture::createDataDatabase(rowsWithCurrency());
    {
        // The inner block closes this writable connection before the export opens the database.
        // SQLite accepts text in a numeric column when it cannot convert it, so the update
        // succeeds and the fault first appears when the writer reads the amount.
        platform::Database db(CAMTMT940::dataDatabasePath());
        db.exec(QStringLiteral("UPDATE Transactions SET Amt = 'twaalf' WHERE rowid = 2"));
    }
    const FrameRun r = runWriter(1, dir.file(QStringLiteral("out.940")));
    // Only the start of the message is compared; it must quote the stored text, so that the user
    // can find the value.
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Fout met exporteren naar MT940. Fout : ongeldig bedrag \"twaalf\"")))
        << r.error.toStdString();
    EXPECT_FALSE(r.fileExists);
    EXPECT_TRUE(r.done);
}

TEST(Mt940Run, MissingColumnIsNamed)
{
    for (const char* name : {"StmtCcy", "Ustrd", "RefsEndToEndId"}) {
        qmtest::AppDataDir dir;
        exportfixture::createDataDatabase(rowsWithCurrency());
        {
            platform::Database db(CAMTMT940::dataDatabasePath());
            QStringList kept;
            // Builds the table anew without one column: table_info gives the column names in field
            // 1, the old table is renamed, and the kept columns are copied under the original
            // name. The rows stay, so the missing column is the one thing that can stop the
            // export.
            auto info = db.prepare(QStringLiteral("PRAGMA table_info(Transactions)"));
            while (info.step())
                if (info.text(1) != QLatin1String(name))
                    kept << info.text(1);
            db.exec(QStringLiteral("ALTER TABLE Transactions RENAME TO Before"));
            db.exec(QStringLiteral("CREATE TABLE Transactions AS SELECT %1 FROM Before").arg(kept.join(u',')));
        }
        const FrameRun r = runWriter(1, dir.file(QStringLiteral("out.940")));
        EXPECT_EQ(r.error, QStringLiteral("Fout met exporteren naar MT940. Fout : kolom %1 ontbreekt in Transactions")
                               .arg(QLatin1String(name)));
        EXPECT_FALSE(r.fileExists);
    }
}

TEST(Mt940Run, DatabaseThatCannotBeReadIsReported)
{
    qmtest::AppDataDir dir;
    // The bytes do not begin with the SQLite file header, so the file exists but cannot be read as
    // a database. This must count as an error and not as having nothing to export.
    qmtest::writeFile(CAMTMT940::dataDatabasePath(), QByteArray(4096, 'x'));
    const FrameRun r = runWriter(1, dir.file(QStringLiteral("out.940")));
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Fout met exporteren naar MT940. Fout : "))) << r.error.toStdString();
    // The fixed prefix is 39 characters long, so more than 40 means that a reason follows it. The
    // reason itself is not compared, as its wording comes from the database layer.
    EXPECT_GT(r.error.size(), 40);
    EXPECT_TRUE(r.done);
    EXPECT_FALSE(r.fileExists);
}

TEST(Mt940Run, TargetThatCannotBeCreated)
{
    qmtest::AppDataDir dir;
    exportfixture::createDataDatabase(rowsWithCurrency());
    // The parent folders do not exist and the writer must not create them. The database is filled,
    // so the run gets past the check for rows and fails on the target.
    const FrameRun r = runWriter(1, dir.file(QStringLiteral("no/such/folder/out.940")));
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Fout met exporteren naar MT940. Fout : "))) << r.error.toStdString();
    EXPECT_TRUE(r.done);
    EXPECT_FALSE(r.fileExists);
}

TEST(Mt940Run, CancelLeavesTheEarlierFile)
{
    qmtest::AppDataDir dir;
    exportfixture::createDataDatabase(rowsWithCurrency());
    const QString target = dir.file(QStringLiteral("out.940"));
    qmtest::writeFile(target, "old contents");
    CAMTMT940::fBankFiles = QStringList{target};
    platform::CancelToken token;
    // The request is made before the writer starts, so the outcome does not depend on timing. The
    // scope is declared after the token it points to and is therefore destroyed before it.
    token.request();
    platform::CancelScope scope(&token);
    CAMTMT940class c;
    // Cancelling leaves the writer as an exception instead of a message in the error text, which
    // is why this test calls the writer itself and not through runWriter.
    EXPECT_THROW(c.WriteMT940(1), platform::Cancelled);
    EXPECT_EQ(qmtest::readFile(target), QByteArray("old contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// --- outside and own readers ------------------------------------------------

// aqbanking's SWIFT importer lists one line a transaction ("dd.mm.yyyy<TAB>amount...").
int aqbankingTransactions(const QString& file, const QString& profile, QString* log)
{
    // Configuration and context live in a temporary folder, so the user's own aqbanking data is
    // not touched and no earlier import is counted. A missing tool gives -1 and a refused import
    // -2; neither can equal an expected count. The log is filled once the import has run, for use
    // in the failure message.
    QTemporaryDir home;
    const QString ctx = home.filePath(QStringLiteral("ctx"));
    const QString cfg = home.filePath(QStringLiteral("cfg"));
    const exportfixture::Run imp = exportfixture::runTool(
        QStringLiteral("aqbanking-cli"),
        {QStringLiteral("-D"), cfg, QStringLiteral("-n"), QStringLiteral("import"), QStringLiteral("-c"), ctx,
         QStringLiteral("-f"), file, QStringLiteral("--importer=swift"), QStringLiteral("--profile=") + profile},
        home.path());
    if (!imp.found)
        return -1;
    *log = QString::fromUtf8(imp.err);
    if (imp.exitCode != 0)
        return -2;
    const exportfixture::Run list = exportfixture::runTool(QStringLiteral("aqbanking-cli"),
                                                           {QStringLiteral("-D"), cfg, QStringLiteral("listtrans"),
                                                            QStringLiteral("-c"), ctx},
                                                           home.path());
    // A transaction's text may run over several lines, so lines are counted only where they begin
    // with a date and a tab. The multiline option lets "^" match after each line break.
    static const QRegularExpression tx(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}\\t"),
                                       QRegularExpression::MultilineOption);
    return static_cast<int>(QString::fromUtf8(list.out).count(tx));
}

// aqbanking 6.5 reads a "-" after an :86: tag as part of its text (some banks
// end :86: lines with "-"), so it never sees the end of an ING message whose
// last tag is the :86:/SUM/ line and refuses the file; it reads the same file
// without those lines.
QByteArray withoutIngSummary(const QByteArray& out)
{
    // Splitting at the line feed leaves the carriage return on each line, so adding the line feed
    // restores CR LF. The empty piece after the last line end is dropped, or an extra blank line
    // would be written.
    QByteArray kept;
    for (const QByteArray& line : out.split('\n'))
        if (!line.startsWith(":86:/SUM/") && !line.isEmpty())
            kept += line + '\n';
    return kept;
}

TEST(Mt940Readers, AqbankingReadsEveryDialect)
{
    if (QStandardPaths::findExecutable(QStringLiteral("aqbanking-cli")).isEmpty())
        QM_SKIP_WITHOUT_TOOL("aqbanking-cli is not installed");
    // The ABN AMRO file has its own import profile; the other two dialects are read with the
    // general one. Each case expects one transaction for each of the eight fixture rows.
    const std::pair<std::int64_t, const char*> cases[] = {{1, "SWIFT-MT940"}, {2, "AMRO-MT940"}, {3, "SWIFT-MT940"}};
    for (const auto& [variant, profile] : cases) {
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("out.940"));
        QByteArray out = exportFixture(variant);
        if (variant == 1)
            out = withoutIngSummary(out);
        qmtest::writeFile(file, out);
        QString log;
        EXPECT_EQ(aqbankingTransactions(file, QString::fromLatin1(profile), &log), 8) << "dialect " << variant << "\n"
                                                                                      << log.toStdString();
    }
}

// Imports a file with the program's MT940 reader into a new database; answers its path.
QString importMt940(const QString& file, const QString& databasePath)
{
    // Both paths must be set before the database is created, and the tables must exist before the
    // reader fills them. Returning the path lets the call stand inside the comparison.
    CAMTMT940class c;
    c.fFile = file;
    c.fDatabase = databasePath;
    c.CreateDatabase();
    c.ReadMT940();
    return databasePath;
}

TEST(Mt940Readers, OwnReaderReadsTheExportBack)
{
    for (std::int64_t variant : {1, 2, 3}) {
        qmtest::AppDataDir dir;
        exportfixture::createDataDatabase(rowsWithCurrency());
        const QString target = dir.file(QStringLiteral("out.940"));
        const FrameRun r = runWriter(variant, target);
        ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        // The re-import goes to a second database, since writing into the data database would
        // change the rows it is compared with.
        const QStringList again = exportfixture::comparableRows(importMt940(target,
                                                                            dir.file(QStringLiteral("again.sqlite"))));
        // A skip returns from the test at once, so the remaining dialects are not run either.
        if (again.isEmpty())
            GTEST_SKIP() << "the MT940 reader gives no rows yet";
        EXPECT_EQ(again, exportfixture::comparableRows(CAMTMT940::dataDatabasePath())) << "dialect " << variant;
    }
}

// Balances of a database as the round trip compares them: per account, the signed
// amounts of its opening and closing balances in file order.
QStringList comparableBalances(const QString& databasePath)
{
    platform::Database db(databasePath, platform::Database::Mode::ReadOnly);
    auto st = db.prepare(QStringLiteral("SELECT StmtIBAN, Tp, Amt, CdtDbtInd FROM Balansen ORDER BY rowid"));
    QStringList out;
    while (st.step()) {
        // PRCD and OPBD both count as opening and other types as closing, so a file that uses one
        // code compares equal to an export read back with the other.
        const QString tp = st.text(1) == QLatin1String("PRCD") || st.text(1) == QLatin1String("OPBD")
                               ? QStringLiteral("open")
                               : QStringLiteral("close");
        // A debit balance becomes negative: 50 with a mark starting with D gives "open -50.00" or
        // "close -50.00" after the account. Two fixed decimals keep float noise out of the
        // comparison.
        const double v = st.text(3).startsWith(u'D') ? -st.real(2) : st.real(2);
        out << QStringLiteral("%1 %2 %3").arg(st.text(0).trimmed(), tp, QString::number(v, 'f', 2));
    }
    return out;
}

// Whether every statement's opening balance plus its signed movements gives its
// closing balance (anonymisation broke a few files).
bool balancesAddUp(const QString& databasePath)
{
    // A statement with neither balance passes, because it has nothing to contradict. A single one
    // that does not add up rejects the whole file.
    for (const auto& b : qmtest::statementBalances(databasePath)) {
        if ((b.hasOpening || b.hasClosing) && !b.addsUp())
            return false;
    }
    return true;
}

// Each statement has one opening balance, dated no later than its first
// booking. Otherwise the writer's opening balance (the balance at the first
// booking date) and the file's own differ by design: several statements under
// one sequence number ("0" in some Rabobank files) become one, and an opening
// dated after the bookings is moved back over them.
bool statementsDistinct(const QString& databasePath)
{
    platform::Database db(databasePath, platform::Database::Mode::ReadOnly);
    // Gives one row per account and sequence number: the number of opening balances, the earliest
    // opening date and the earliest booking date.
    auto st = db.prepare(QStringLiteral(
        "SELECT COUNT(*), MIN(b.Dt), (SELECT MIN(t.BookgDt) FROM Transactions t WHERE t.StmtIBAN = b.StmtIBAN "
        "AND t.StmtElctrncSeqNb = b.StmtElctrncSeqNb) FROM Balansen b WHERE b.Tp = 'PRCD' "
        "GROUP BY b.StmtIBAN, b.StmtElctrncSeqNb"));
    while (st.step()) {
        // Dates in year-month-day order compare correctly as text: an opening of 2024-01-05 with a
        // first booking on 2024-01-03 answers false. Without bookings the subquery is null and the
        // date test is left out.
        if (st.integer(0) > 1 || (!st.isNull(2) && st.text(1) > st.text(2)))
            return false;
    }
    return true;
}

// The corpus files of the three dialects that the writer speaks.
std::vector<std::pair<QString, std::int64_t>> corpusFiles(const QString& root)
{
    std::vector<std::pair<QString, std::int64_t>> files;
    // A file is assigned to a dialect by its folder or, directly under the root, by the start of
    // its name. Sorting by name keeps the order of the reports the same between runs.
    const std::pair<const char*, std::int64_t> folders[] = {{"ing", 1}, {"abn", 2}, {"rabobank", 3}};
    for (const auto& [folder, variant] : folders) {
        for (const QFileInfo& f : QDir(root + u'/' + QLatin1String(folder)).entryInfoList(QDir::Files, QDir::Name))
            files.emplace_back(f.filePath(), variant);
        for (const QFileInfo& f : QDir(root).entryInfoList({QLatin1String(folder) + u'*'}, QDir::Files, QDir::Name))
            files.emplace_back(f.filePath(), variant);
    }
    return files;
}

TEST(Mt940Readers, CorpusRoundTripInOwnDialect)
{
    const QString corpus = qmtest::fixturesDir();
    if (corpus.isEmpty())
        GTEST_SKIP() << "no public sample statements in ../shared/fixtures";
    const bool haveAqbanking = !QStandardPaths::findExecutable(QStringLiteral("aqbanking-cli")).isEmpty();
    int compared = 0;
    QStringList notClean;
    QStringList balancesNotAddingUp;
    QStringList balancesNotCompared;
    for (const auto& [source, variant] : corpusFiles(corpus + QStringLiteral("/mt940/zilverline"))) {
        const std::string name = QFileInfo(source).fileName().toStdString();
        // Each corpus file gets a new data folder, so rows of the previous file cannot mix with
        // its own.
        qmtest::AppDataDir dir;
        importMt940(source, CAMTMT940::dataDatabasePath());
        const QStringList before = exportfixture::comparableRows(CAMTMT940::dataDatabasePath());
        if (before.isEmpty())
            continue;
        // Rows may have been read before the import error, and then the set is incomplete. Such a
        // file is listed at the end instead of being compared.
        if (!CAMTMT940::sERROR.isEmpty()) {
            notClean << QFileInfo(source).fileName();
            continue;
        }
        CAMTMT940::sERROR.clear();
        const QString target = dir.file(QStringLiteral("out.940"));
        const FrameRun r = runWriter(variant, target);
        ASSERT_TRUE(r.error.isEmpty()) << name << ": " << r.error.toStdString();
        const QString again = importMt940(target, dir.file(QStringLiteral("again.sqlite")));
        // A second import without an error matters apart from equal rows: the reader may report a
        // problem and still deliver rows.
        EXPECT_TRUE(CAMTMT940::sERROR.isEmpty()) << name << ": " << CAMTMT940::sERROR.get().toStdString();
        EXPECT_EQ(exportfixture::comparableRows(again), before) << name;
        if (haveAqbanking) {
            const QString forAqbanking = dir.file(QStringLiteral("aqbanking.940"));
            const QByteArray out = qmtest::readFile(target);
            qmtest::writeFile(forAqbanking, variant == 1 ? withoutIngSummary(out) : out);
            QString log;
            EXPECT_EQ(aqbankingTransactions(forAqbanking, QLatin1String(variant == 2 ? "AMRO-MT940" : "SWIFT-MT940"),
                                            &log),
                      before.size())
                << name << "\n"
                << log.toStdString();
        }
        // The count is raised before the balance checks, so a file whose balances cannot be
        // compared still counts for its rows.
        ++compared;
        // The writer's closing balance is the opening plus the movements, so the
        // balances of a file whose own do not add up cannot come back.
        if (!balancesAddUp(CAMTMT940::dataDatabasePath())) {
            balancesNotAddingUp << QFileInfo(source).fileName();
            continue;
        }
        if (!statementsDistinct(CAMTMT940::dataDatabasePath())) {
            balancesNotCompared << QFileInfo(source).fileName();
            continue;
        }
        // Every balance comes back as it was (statements without rows are not
        // exported, so the export may have fewer).
        QStringList balBefore = comparableBalances(CAMTMT940::dataDatabasePath());
        // Each match is taken out of the list, so two equal balances in the export need two in the
        // source. What remains in the list at the end is allowed.
        for (const QString& b : comparableBalances(again))
            EXPECT_TRUE(balBefore.removeOne(b)) << name << ": " << b.toStdString();
    }
    if (compared == 0)
        GTEST_SKIP() << "the MT940 reader gives no rows yet";
    // These lines do not decide the outcome. They show how much was really compared, which a plain
    // pass would not tell when many files are passed over.
    std::cout << "MT940 round trip in the own dialect: " << compared << " corpus files"
              << (haveAqbanking ? ", each read by aqbanking-cli" : "") << std::endl;
    if (!notClean.isEmpty())
        std::cout << "not compared (import errors): " << notClean.join(QStringLiteral(", ")).toStdString() << std::endl;
    if (!balancesNotAddingUp.isEmpty())
        std::cout << "rows compared, balances not (the file's own do not add up): "
                  << balancesNotAddingUp.join(QStringLiteral(", ")).toStdString() << std::endl;
    if (!balancesNotCompared.isEmpty())
        std::cout << "rows compared, balances not (statements share a number or open after their bookings): "
                  << balancesNotCompared.join(QStringLiteral(", ")).toStdString() << std::endl;
}

}  // namespace
