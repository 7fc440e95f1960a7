// SPDX-License-Identifier: GPL-3.0-or-later
// The pure steps of the MT940 reader: converters, dialects, header and
// balance lines, statement lines, line reading and ASCII, the report.
#include <gtest/gtest.h>

#include <QBuffer>

#include "Mt940TestSupport.h"
#include "import/mt940/Mt940Balance.h"
#include "import/mt940/Mt940Dialect.h"
#include "import/mt940/Mt940Lines.h"
#include "import/mt940/Mt940Report.h"
#include "import/mt940/Mt940StatementLine.h"
#include "import/mt940/Mt940Values.h"

using namespace mt940;

namespace {

QString L1(const char* s) { return QString::fromLatin1(s); }

TEST(Mt940Convert, Dates)
{
    struct Case {
        const char* date;
        const char* reference;
        const char* expected;
    } cases[] = {
        {"991231", "", "2099-12-31"},
        {"991231", "2023-01-05", "2099-12-31"},  // six digits ignore the reference
        {"230101", "", "2023-01-01"},
        {"0315", "2023-03-14", "2023-03-15"},
        {"1231", "2024-01-02", "2023-12-31"},  // December against January: the year before
        {"0102", "2023-12-29", "2024-01-02"},  // January against December: the year after
        {"1231", "2023-12-29", "2023-12-31"},
        {"0102", "0000-12-31", "0001-01-02"},   // the year keeps four digits
        {"2301", "", "-23-01"},                 // no reference: no year
        {"12345", "2023-05-01", "2023-12-45"},  // not six characters: read as MMDD, nothing checked
        // A day past the end of its month is its last day; a day past 31 is passed on.
        {"230230", "", "2023-02-28"},
        {"240231", "", "2024-02-29"},
        {"0230", "2024-02-01", "2024-02-29"},
        {"0431", "2023-04-01", "2023-04-30"},
        {"230132", "", "2023-01-32"},
        {"231301", "", "2023-13-01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sConvDatumMT940(L1(c.date), L1(c.reference)), L1(c.expected)) << c.date << " " << c.reference;
}

TEST(Mt940Convert, Amounts)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1234,56", "1234.56"},
        {"0,5", "0.50"},
        {"12,", "12.00"},
        {"", "0.00"},
        {"000000000100,00", "100.00"},
        {"1.234,56", "1.23"},  // the number ends at the second point
        {"10,55", "10.55"},
        {"12,50S103", "12.50"},
        {"7,5NTRF", "7.50"},
        {"abc", "0.00"},
        {",75", "0.75"},
        {"100", "100.00"},
        {"1,2,3", "1.20"},
        // Up to 15 digits the digits are copied; beyond, or with more decimals, the double decides.
        {"9999999999999,99", "9999999999999.99"},
        {"00000000000000012,5", "12.50"},
        {"12345678901234,56", "12345678901234.56"},
        {"99999999999999999999,99", "100000000000000000000.00"},
        {"0,125", "0.13"},
        {"0,135", "0.14"},
        {"1,005", "1.00"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(sConvAmntMT940(L1(in)), L1(out)) << in;
}

// What the converters cannot read is told apart from what they read, so no value is invented.
TEST(Mt940Convert, ReadableAmountsAndCalendarDates)
{
    struct {
        const char* amount;
        bool typeMayFollow;
        bool readable;
    } amounts[] = {
        {"1234,56", false, true},
        {"1010,", false, true},
        {",75", false, true},  // no whole digits: 0.75, as the strict number reader has ".75"
        {"0,75", false, true},
        {"100", false, true},
        {"000000001234,56", false, true},
        {"12,50 ", false, true},
        {"12,50S103", true, true},
        {"2500,00//778899001122", true, true},  // the bank reference straight after the amount
        {"999999999999999,99", false, true},
        {"0000999999999999999,99", false, true},
        {"12,50S103", false, false},
        {"2500,00//778899001122", false, false},
        {"2500,00/778899001122", true, false},
        {"", true, false},
        {"ABC", true, false},
        {",", true, false},
        {"1e308", true, false},
        {"1.234,56", false, false},
        {"1,2,3", false, false},
        {"1000000000000000,00", false, false},
        {"1234567890123456789012345678901234567890", true, false},
    };
    for (const auto& c : amounts)
        EXPECT_EQ(isReadableAmountMT940(L1(c.amount), c.typeMayFollow), c.readable) << c.amount;
    const std::pair<const char*, bool> dates[] = {
        {"2024-02-29", true}, {"2023-12-31", true}, {"2023-02-29", false}, {"2024-02-30", false}, {"2099-13-99", false},
        {"20--", false},      {"-10-07", false},    {"2024-1-07", false},  {"2024-01-0x", false},
    };
    for (const auto& [date, calendar] : dates)
        EXPECT_EQ(isCalendarDate(L1(date)), calendar) << date;
}

TEST(Mt940Dialect, TableAndEdgeCases)
{
    struct Case {
        const char* first;
        const char* second;
        int dialect;
    } cases[] = {
        {"ABNANL2A", "940", kAbnAmro},
        {"abnanl2a", "940", kAbnAmro},  // letter case is ignored
        {"{1:F01CENAXXXXXX0000000000}", ":20:X", kDialect3},
        {"{1:F01CENAXXXX}", ":20:X", kUnknown},  // 15 characters: too short for the test
        {":940:", ":20:940S140102", kRabobank},
        {":940: ", ":20:940S140102", kUnknown},  // a trailing blank fails the equality
        {":940:", ":20:940A121001", kUnknown},
        {"{1:F01INGBNL2ABXXX0000000000}", "{2:I940INGBNL2AXXXN}", kIng},
        {"{1:F01INGBNL2ABXXX0000000000}{2:I940INGBNL2AXXXN}{4:", ":20:X", kIng},  // contained in a longer line
        {"0000 01INGBNL2AXXXX00001", "0000 01INGBNL2AXXXX00001", kIngOld},
        {"0000 01INGBNL2AXXXX00001 ", "x", kUnknown},
        {"{1:F01KNABNL2HAXXX0000000000}{2:I940KNABNL2HXXXXN3020}{4:", ":20:X", kKnab},
        {":20:940A140102", ":25:NL12ABNA0123456789", kMollie},
        {":20:940A140102", ":25:NL12RABO0123456789", kUnknown},
        {"0000 01FVLBNL22AXXX00042", "x", kVanLanschot},
        {"{1:F01ASNBNL21XXXX0000000000}", ":20:X", kAsn},
        {"F01ASNBNL21XXXX0000000000", ":20:X", kUnknown},  // the marker at the first character does not count
        {"F01ASNBNL21F01ASNBNL21", ":20:X", kAsn},         // unless it occurs again further on
        {":20:1308728725026/1", ":25:TRIODOSBANK/0390123456", kTriodos},
        {"{1:F01INGBNL2ABXXX0000000000}", ":25:TRIODOSBANK/NL12BANK0123456789", kTriodos},  // the later test wins
        {"MOYONL21", "940", kUnknown},
        {"", "", kUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectDialect(L1(c.first), L1(c.second)), c.dialect) << c.first << " / " << c.second;
}

TEST(Mt940Header, AccountNumberAndStatementDate)
{
    EXPECT_EQ(accountFromLine(L1(":25:  NL12BANK0123456789EUR  "), kIng), L1("NL12BANK0123456789EUR"));
    EXPECT_EQ(accountFromLine(L1(":25:TRIODOSBANK/NL12BANK0123456789"), kTriodos), L1("NL12BANK0123456789"));
    EXPECT_EQ(accountFromLine(L1(":25:triodosbank/0390123456"), kTriodos), L1("0390123456"));
    EXPECT_EQ(accountFromLine(L1(":25:TRIODOSBANK/NL12BANK0123456789"), kIng), L1("TRIODOSBANK/NL12BANK0123456789"));
    EXPECT_EQ(statementNumberFromLine(L1(":28C:00001/001")), L1("00001/001"));
    EXPECT_EQ(statementNumberFromLine(L1(":28:00001/001")), L1("00001/001"));
    EXPECT_EQ(statementNumberFromLine(L1(":28c:  7 ")), L1("7"));
    EXPECT_EQ(statementDateFromLine(L1(":20:P140220000000001"), kIng), L1("2014-02-20"));
    EXPECT_EQ(statementDateFromLine(L1(":20:940S140102"), kRabobank), L1("2014-01-02"));
    for (int d : {kUnknown, kAbnAmro, kDialect3, kIngOld, kKnab, kMollie, kVanLanschot, kAsn, kTriodos})
        EXPECT_TRUE(statementDateFromLine(L1(":20:P140220000000001"), d).isNull()) << d;
}

TEST(Mt940Balance, Lines)
{
    struct Case {
        const char* line;
        const char* ind;
        const char* date;
        const char* ccy;
        const char* amount;
        bool readable = true;
    } cases[] = {
        {":60F:C230101EUR1234,56", "CRDT", "2023-01-01", "EUR", "1234.56"},
        {":62F:D230131EUR100,00", "DBIT", "2023-01-31", "EUR", "100.00"},
        {":60f:c230101EUR5,", "CRDT", "2023-01-01", "EUR", "5.00"},
        {":60M:D121004EUR000000000012,00", "DBIT", "2012-10-04", "EUR", "12.00"},
        {":62F:C230101EUR", "CRDT", "2023-01-01", "EUR", "0.00", false},  // 15 characters: no amount
        {":62F:C2301", "CRDT", "-23-01", "", "0.00", false},              // cut in the date
        {":62F:C230230EUR5,00", "CRDT", "2023-02-28", "EUR", "5.00"},
        // An amount may begin with its decimal comma; a comma alone is none.
        {":60F:C240101EUR,75", "CRDT", "2024-01-01", "EUR", "0.75"},
        {":62M:D240101EUR,5", "DBIT", "2024-01-01", "EUR", "0.50"},
        {":62F:C240101EUR,", "CRDT", "2024-01-01", "EUR", "0.00", false},
        {":60F:C240101EUR-,75", "CRDT", "2024-01-01", "EUR", "0.00", false},
    };
    for (const auto& c : cases) {
        const BalanceLine b = parseBalanceLine(L1(c.line));
        EXPECT_EQ(b.cdtDbtInd, L1(c.ind)) << c.line;
        EXPECT_EQ(b.date, L1(c.date)) << c.line;
        EXPECT_EQ(b.currency, L1(c.ccy)) << c.line;
        EXPECT_EQ(b.amount, L1(c.amount)) << c.line;
        EXPECT_EQ(b.readable, c.readable) << c.line;
    }
    EXPECT_EQ(accountWithoutCurrency(L1("NL12BANK0123456789EUR"), L1("EUR")), L1("NL12BANK0123456789"));
    EXPECT_EQ(accountWithoutCurrency(L1("NL12BANK0123456789 EUR"), L1("eur")), L1("NL12BANK0123456789"));
    EXPECT_EQ(accountWithoutCurrency(L1("12345678"), L1("EUR")), L1("12345678"));
    EXPECT_EQ(accountWithoutCurrency(L1("12345678"), L1("")), L1("12345678"));
}

TEST(Mt940StatementLine, Positions)
{
    struct Case {
        const char* line;
        const char* booking;
        const char* value;
        const char* mark;
        const char* ind;
        const char* amount;
        bool readable = true;
    } cases[] = {
        {":61:2301020103C1234,56NTRFNONREF//B3A02", "2023-01-02", "2023-01-03", "C", "CRDT", "1234.56"},
        {":61:230102D12,00NMSCNONREF", "2023-01-02", "2023-01-02", "D", "DBIT", "12.00"},
        {":61: 2301020103C5,00NTRF", "2023-01-02", "2023-01-03", "C", "CRDT", "5.00"},
        {":61:2312290102C10,00NTRF", "2023-12-29", "2024-01-02", "C", "CRDT", "10.00"},
        {":61:2401021231C5,00NTRF", "2024-01-02", "2023-12-31", "C", "CRDT", "5.00"},
        // A reversed debit books money in, a reversed credit takes it out.
        {":61:2301020102RD7,25NTRF", "2023-01-02", "2023-01-02", "RD", "CRDT", "7.25"},
        {":61:2301020102RC7,25NTRF", "2023-01-02", "2023-01-02", "RC", "DBIT", "7.25"},
        {":61:230102rd7,25NTRF", "2023-01-02", "2023-01-02", "rd", "CRDT", "7.25"},
        {":61:2301020102CR100,00NTRF", "2023-01-02", "2023-01-02", "C", "CRDT", "100.00"},  // funds code R
        {":61:230102C10,00ntrf", "2023-01-02", "2023-01-02", "C", "CRDT", "10.00"},
        {":61:230102C12,50S103", "2023-01-02", "2023-01-02", "C", "CRDT", "12.50"},
        {":61:230102C10,55", "2023-01-02", "2023-01-02", "C", "CRDT", "10.55"},
        {":61:140722D0000000672,66N505NONREF", "2014-07-22", "2014-07-22", "D", "DBIT", "672.66"},
        // No type code: the funds code "N", then the amount and straight the bank reference.
        {":61:2401300130CN2500,00//778899001122", "2024-01-30", "2024-01-30", "C", "CRDT", "2500.00"},
        // A 30-day month's February is its last day.
        {":61:2302300301DR12,40N024NONREF", "2023-02-28", "2023-03-01", "D", "DBIT", "12.40"},
        {":61:2402300230C1,00NTRF", "2024-02-29", "2024-02-29", "C", "CRDT", "1.00"},
        {":61:2304310431D1,00NTRF", "2023-04-30", "2023-04-30", "D", "DBIT", "1.00"},
        {":61:2301320132C1,00NTRF", "2023-01-32", "2023-01-32", "C", "CRDT", "1.00", false},
        {":61:2313010101C1,00NTRF", "2023-13-01", "2023-01-01", "C", "CRDT", "1.00", false},
        {":61:", "--", "--", "", "DBIT", "0.00", false},  // nothing checks the layout
        // Only a letter is a funds code: a comma stays with the amount, which then has
        // no whole digits, and a sign makes it unreadable. A blank there is skipped.
        {":61:2401020102D,50NTRFNONREF", "2024-01-02", "2024-01-02", "D", "DBIT", "0.50"},
        {":61:2401020102D,50//X", "2024-01-02", "2024-01-02", "D", "DBIT", "0.50"},
        {":61:2401020102D,5NTRF", "2024-01-02", "2024-01-02", "D", "DBIT", "0.50"},
        {":61:2401020102D,NTRF", "2024-01-02", "2024-01-02", "D", "DBIT", "0.00", false},
        {":61:2401020102D-50,00NTRF", "2024-01-02", "2024-01-02", "D", "DBIT", "0.00", false},
        {":61:2401020102D+50,00NTRF", "2024-01-02", "2024-01-02", "D", "DBIT", "0.00", false},
        {":61:2401020102D 50,00NTRF", "2024-01-02", "2024-01-02", "D", "DBIT", "50.00"},
        {":61:2401020102RC ,50NTRF", "2024-01-02", "2024-01-02", "RC", "DBIT", "0.50"},
        {":61:2401020102D  50,00NTRF", "2024-01-02", "2024-01-02", "D", "DBIT", "0.00", false},  // one blank only
        {":61:2401020102DR0,50NTRF", "2024-01-02", "2024-01-02", "D", "DBIT", "0.50"},
    };
    for (const auto& c : cases) {
        const StatementLine s = parseStatementLine(L1(c.line));
        EXPECT_EQ(s.bookingDate, L1(c.booking)) << c.line;
        EXPECT_EQ(s.valueDate, L1(c.value)) << c.line;
        EXPECT_EQ(s.mark, L1(c.mark)) << c.line;
        EXPECT_EQ(s.cdtDbtInd, L1(c.ind)) << c.line;
        EXPECT_EQ(s.amount, L1(c.amount)) << c.line;
        EXPECT_EQ(s.readable, c.readable) << c.line;
    }
}

QStringList splitAll(const QByteArray& bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    LineSplitter s(buf);
    QStringList out;
    QByteArrayView line;
    while (s.next(line))
        out << toAsciiLine(line);
    return out;
}

TEST(Mt940Lines, LineEnds)
{
    const std::pair<QByteArray, QStringList> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\r\nc", {"a", "b", "c"}},  // mixed line ends
        {"a\rb\r", {"a", "b"}},          // lone CR
        {"a\n\nb\n", {"a", "", "b"}},
        {"\n", {""}},
        {"\xEF\xBB\xBF:940:\n", {":940:"}},  // byte-order mark
    };
    for (const auto& [bytes, lines] : cases)
        EXPECT_EQ(splitAll(bytes), lines) << bytes.toStdString();

    // Lines longer than the read buffer, and a CR LF split between two reads.
    QByteArray big(70000, 'x');
    QByteArray bytes = big + "\r\n" + QByteArray(65536 - 2, 'y') + "\r\nz";
    const QStringList lines = splitAll(bytes);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 70000);
    EXPECT_EQ(lines[1].size(), 65534);
    EXPECT_EQ(lines[2], L1("z"));
}

TEST(Mt940Lines, AsciiWithTransliteration)
{
    const std::pair<QByteArray, const char*> cases[] = {
        {"plain ASCII /EREF/", "plain ASCII /EREF/"},
        {"Caf\xC3\xA9 M\xC3\xBCller", "Cafe Muller"},  // UTF-8
        {"Caf\xE9 M\xFCller", "Cafe Muller"},          // Windows-1252
        {"Stra\xC3\x9F"
         "e \xE2\x82\xAC"
         "5",
         "Strasse EUR5"},
        {"\x80 \x93quoted\x94 \x96", "EUR \"quoted\" -"},  // Windows-1252 signs
        {"10\xC2\xAD"
         "06",
         "10-06"},  // soft hyphen
        {"\xEF\xAC\x81"
         "le",
         "file"},               // ligature
        {"\xE4\xB8\xAD", "?"},  // no ASCII form: marked, not dropped
        {"\x81", "?"},          // undefined in Windows-1252
    };
    for (const auto& [raw, ascii] : cases)
        EXPECT_EQ(toAsciiLine(raw), L1(ascii)) << raw.toStdString();
}

TEST(Mt940Lines, WindowReadsForwardAndFailsPastTheEnd)
{
    QBuffer buf;
    buf.setData("one\ntwo\nthree\n");
    buf.open(QIODevice::ReadOnly);
    LineSplitter s(buf);
    LineWindow w(s, 3);
    EXPECT_EQ(w.at(1), L1("two"));
    EXPECT_EQ(w.at(0), L1("one"));
    w.release(2);
    EXPECT_EQ(w.at(2), L1("three"));
    EXPECT_THROW(w.at(3), std::out_of_range);
    EXPECT_THROW(w.at(0), std::logic_error);
}

TEST(Mt940Report, ExactTextAndSeparator)
{
    ReportPlace p;
    p.lineNumber = 12;
    p.lineCount = 12;
    p.bookingDate = L1("2023-01-02");
    p.amount = L1("12.00");
    p.fileName = L1("jan.sta");
    p.statementLine = L1(":61:230102D12,00NMSCNONREF");
    p.detail = L1(":86:WINKEL");
    const QString one = locatedReport(p);
    EXPECT_EQ(one, L1("Er is een fout opgetreden bij regel 12 van totaal 12 regels. Dit betreft transactie met "
                      "datum : 2023-01-02 en met bedrag : 12.00 en in bestand: jan.sta\n\n"
                      ":61:230102D12,00NMSCNONREF\n\n:86:WINKEL"));
    EXPECT_EQ(reportSeparator(), L1("\n\n") + QString(87, QLatin1Char('-')) + L1("\n\n"));
}

}  // namespace
