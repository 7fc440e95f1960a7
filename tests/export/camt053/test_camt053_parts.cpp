// SPDX-License-Identifier: GPL-3.0-or-later
// The camt.053 writer's pure parts: schema rules for texts, identifiers and
// time-stamps, the selection's SQL, the opening balance and the totals.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QBuffer>

#include "Camt053TestKit.h"
#include "export/camt053/Camt053Statements.h"
#include "export/camt053/Camt053Text.h"
#include "export/camt053/Camt053Writer.h"

using namespace camt053;

namespace {

TEST(Camt053Text, AccountsAndBics)
{
    // Upper case without spaces is required; nothing is tidied up first. The second account
    // differs from the first only in its last digit, so just the check digits can refuse it. An
    // IBAN with a currency behind it is not an IBAN either.
    const std::pair<const char*, bool> ibans[] = {
        {"NL91ABNA0417164300", true},     {"NL91ABNA0417164301", false},  // check digits
        {"nl91abna0417164300", false},    {"NL91 ABNA 0417 1643 00", false}, {"123456789", false},
        {"NL69INGB0123456789EUR", false}, {"DE89370400440532013000", true},  {"", false},
    };
    for (const auto& [text, ok] : ibans)
        EXPECT_EQ(isIban(QString::fromLatin1(text)), ok) << text;
    // A BIC has eight or eleven characters, so INGBNL2AXX with ten is refused. The last two cases
    // of the right length fail on their location code: its first character can't be 1 and its
    // second can't be the letter O.
    const std::pair<const char*, bool> bics[] = {
        {"INGBNL2A", true}, {"ABNANL2AXXX", true}, {"RABONL2U", true},  {"ingbnl2a", false},
        {"INGBNL2", false}, {"INGBNL1A", false},   {"INGBNLAO", false}, {"INGBNL2AXX", false},
    };
    for (const auto& [text, ok] : bics)
        EXPECT_EQ(isBic(QString::fromLatin1(text)), ok) << text;
}

TEST(Camt053Text, ContentIsCleanedCutAndEscaped)
{
    // The limit counts characters of the cleaned text, before escaping: "&&&&" cut to 2 gives two
    // whole entities of ten characters together. Forbidden characters go before the cut, so "x", a
    // control character and "y" with a limit of 2 still give "xy" and not just "x".
    struct Case {
        QString in;
        int max;
        QString out;
    } cases[] = {
        {QStringLiteral("a&b<c>\"'"), 35, QStringLiteral("a&amp;b&lt;c&gt;&quot;&apos;")},
        {QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
        {QStringLiteral("&&&&"), 2, QStringLiteral("&amp;&amp;")},       // cut before escaping: no broken entity
        {QString(QChar(1)) + QChar(26) + QChar(0xFFFF), 10, QString()},  // nothing left: the element is left out
        {QStringLiteral("x") + QChar(2) + QStringLiteral("y"), 2, QStringLiteral("xy")},
        {QStringLiteral("r\nn"), 10, QStringLiteral("r&#xA;n")},
        {QString::fromUcs4(U"\U0001F600\U0001F600"), 1, QString::fromUcs4(U"\U0001F600")},  // a character, not half
        {QStringLiteral(" "), 35, QStringLiteral(" ")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(content(c.in, c.max), c.out) << c.in.toStdString();
    // Spaces around the code and lower case are put right, but a code of another length becomes
    // empty. "EURO" is not cut to "EUR".
    EXPECT_EQ(currencyCode(QStringLiteral(" eur ")), QStringLiteral("EUR"));
    EXPECT_EQ(currencyCode(QStringLiteral("EURO")), QString());
    EXPECT_EQ(currencyCode(QString()), QString());
}

// The writer puts a stored text into its line without a string of its own:
// the same bytes as content() in UTF-8, whatever the text holds.
TEST(Camt053Text, ContentWrittenInPlaceIsContent)
{
    // Exactly as long as the limit used with it, so the "yz" behind it has to disappear
    // completely.
    const QString ascii140 = QString(140, u'x');
    const struct {
        QString in;
        int max;
    } cases[] = {
        {QStringLiteral("Zilveren Kruis Achmea"), 140},
        {QStringLiteral("a&b<c>\"'"), 35},
        {QStringLiteral("&&&&"), 2},
        {ascii140 + QStringLiteral("yz"), 140},  // cut
        {QStringLiteral("ab&cd"), 3},            // cut right after an escape
        {QStringLiteral("tab\there"), 35},       // a tab stays
        {QStringLiteral("r\r\nn"), 10},
        {QString(QChar(1)) + QStringLiteral("x") + QChar(0xFFFE) + QStringLiteral("y"), 35},
        {QString(QChar(1)) + QChar(26) + QChar(0xFFFF), 10},  // nothing left
        {QStringLiteral("Café Ñandú über"), 140},             // beyond ASCII
        {QStringLiteral("Ærø & Søn"), 5},
        {QString::fromUcs4(U"a\U0001F600b\U0001F600c"), 3},               // a pair is one character
        {QStringLiteral("x") + QChar(0xD83D) + QStringLiteral("y"), 35},  // lone high surrogate
        {QStringLiteral("x") + QChar(0xDE00) + QStringLiteral("y"), 35},  // lone low surrogate
        {QString(QChar(0xD83D)), 1},
        {QString(), 35},
    };
    for (const auto& c : cases) {
        QByteArray bytes;
        QBuffer device(&bytes);
        device.open(QIODevice::WriteOnly);
        exportrun::LineWriter out(device);
        writeContent(out, c.in, c.max);
        // The writer may still hold bytes back; only after the flush can they be compared.
        out.flush();
        // A lone half of a surrogate pair has no UTF-8 form of its own. The test doesn't say what
        // should come out, only that both ways give the same bytes.
        const QString want = content(c.in, c.max);
        EXPECT_EQ(bytes, want.toUtf8()) << c.in.toStdString();
        // The short checks have to agree with the full functions. If hasContent said yes to a text
        // that is cleaned down to nothing, an empty element could be written. It takes no limit,
        // which is fine because every limit here is at least 1.
        EXPECT_EQ(hasContent(c.in), !want.isEmpty()) << c.in.toStdString();
        EXPECT_EQ(hasForbidden(c.in), withoutForbidden(c.in) != c.in) << c.in.toStdString();
    }
}

TEST(Camt053Text, DatesAndPaddedNumbers)
{
    // The form is strict: two digits for month and day, hyphens between them, and a day that
    // exists. "2024-02-9 " has the right length of ten but a space for a digit, and the year 0000
    // is refused.
    const std::pair<const char*, bool> dates[] = {
        {"2024-02-29", true},  {"2023-02-29", false}, {"2024-2-09", false},  {"2024-02-9 ", false},
        {"0000-01-01", false}, {"2024/02/29", false}, {"2024-13-01", false}, {"", false},
    };
    for (const auto& [text, ok] : dates)
        EXPECT_EQ(isDate(QString::fromLatin1(text)), ok) << text;
    // The version without a string of its own has to match padded() at the edges too: a number
    // longer than its width, a width of 0 and a negative number.
    const std::pair<std::int64_t, int> numbers[] = {{3, 5}, {123456, 5}, {0, 0}, {1, 27}, {-5, 3}, {7, 1}};
    for (const auto& [number, digits] : numbers)
        EXPECT_EQ(QString::fromLatin1(paddedDigits(number, digits).view()), padded(number, digits)) << number;
}

TEST(Camt053Text, IdentifiersAndTimeStamps)
{
    // A fixed moment with a single-digit month, day, hour, minute and second, so that a missing
    // leading zero shows up in each identifier.
    const QDateTime jan7(QDate(2025, 1, 7), QTime(9, 5, 3));
    EXPECT_EQ(creationDateTime(jan7), QStringLiteral("2025-01-07T09:05:03.000+01:00"));
    EXPECT_EQ(creationDateTime(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("2024-12-31T23:59:59.000+01:00"));
    EXPECT_EQ(creationDateTime(QDateTime(QDate(2024, 7, 1), QTime(0, 0, 0))),
              QStringLiteral("2024-07-01T00:00:00.000+01:00"));  // summer time keeps +01:00
    EXPECT_EQ(ingMessageId(jan7), QStringLiteral("202501070000000_20250107090503000"));
    EXPECT_EQ(ingStatementId(jan7), QStringLiteral("202501070905030130000001"));
    // Takes the last ten characters of the account: 0123456789 out of the IBAN. A shorter account
    // is used whole, and an empty one leaves only the point and the date.
    EXPECT_EQ(abnAmroId(QStringLiteral("NL00BANK0123456789"), jan7), QStringLiteral("0123456789.2025-01-07"));
    EXPECT_EQ(abnAmroId(QStringLiteral("12345678"), jan7), QStringLiteral("12345678.2025-01-07"));
    EXPECT_EQ(abnAmroId(QString(), jan7), QStringLiteral(".2025-01-07"));
    EXPECT_EQ(rabobankStatementId(3), QStringLiteral("CAMT05300000000000000003"));
    // The width stays the same as the number grows: 10000 takes the place of four more zeros than
    // 3 does.
    EXPECT_EQ(rabobankStatementId(10000), QStringLiteral("CAMT0530000000000000") + QStringLiteral("10000"));
    EXPECT_EQ(padded(3, 5), QStringLiteral("00003"));
    EXPECT_EQ(padded(123456, 5), QStringLiteral("123456"));  // longer numbers keep every digit
    EXPECT_EQ(amountText(1234.5), QStringLiteral("1234.50"));
    EXPECT_EQ(amountText(0), QStringLiteral("0.00"));
    // Rounds to zero and then has to lose its minus sign; "-0.00" would be a negative amount in
    // the document.
    EXPECT_EQ(amountText(-0.004), QStringLiteral("0.00"));
    EXPECT_EQ(dialectOf(1), Dialect::Ing);
    // Any number without a bank's layout falls back to the stored values; it is not an error.
    EXPECT_EQ(dialectOf(4), Dialect::Stored);
}

TEST(Camt053Selection, PeriodBecomesAFlagAndAccountsStayAFilter)
{
    const QString accounts = QStringLiteral("StmtIBAN IN ('A','B')");
    const QString period = QStringLiteral("(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')");
    // The period condition is taken out of WHERE and comes back as a flag on each row. Rows
    // outside the period are then still read and can move the opening balance, but they are not
    // meant to be written. The account condition stays in WHERE, because other accounts have no
    // say in these balances.
    struct Case {
        QString whole, periodOnly;
        QString where;  // the text between the join and ORDER BY
        bool flagged;
    } cases[] = {
        {QString(), QString(), QString(), false},
        {QStringLiteral(" WHERE ") + accounts, QString(), QStringLiteral(" WHERE ") + accounts, false},
        {QStringLiteral(" WHERE ") + period, QStringLiteral(" AND ") + period, QString(), true},
        {QStringLiteral(" WHERE ") + accounts + QStringLiteral(" AND ") + period, QStringLiteral(" AND ") + period,
         QStringLiteral(" WHERE ") + accounts, true},
    };
    for (const auto& c : cases) {
        const Selection s = selectionFor(c.whole, c.periodOnly);
        // The count keeps the whole filter, period included, so it gives the number of rows to
        // write and not the number read.
        EXPECT_EQ(s.countSql, QStringLiteral("SELECT COUNT(*) FROM Transactions") + c.whole);
        const QString tail = QStringLiteral("IFNULL(T.StmtElctrncSeqNb, '')") + c.where + QStringLiteral(" ORDER BY");
        EXPECT_TRUE(s.rowsSql.contains(tail)) << s.rowsSql.toStdString();
        // The period text begins with " AND ", so the 1 in front of it gives that AND a left-hand
        // side.
        EXPECT_EQ(s.rowsSql.contains(QStringLiteral("CASE WHEN 1 AND ") + period), c.flagged);
        // The integer value puts 9 before 10, and the text after it keeps "7" and "07" apart. The
        // rowid comes last, so that rows equal in all other keys still have a fixed order.
        EXPECT_TRUE(s.rowsSql.endsWith(QStringLiteral(
            " ORDER BY T.StmtIBAN, CAST(T.StmtElctrncSeqNb AS INTEGER), T.StmtElctrncSeqNb, T.BookgDt, T.NTRYcount,"
            " T.rowid")));
    }
}

// Builds a row with just the fields that the balances use. The last amount counts only when
// details is "true"; then it takes the place of amt.
EntryRow row(const char* date, double amt, const char* ind, const char* details = "false", double detailAmt = 0)
{
    EntryRow r;
    r.bookgDt = QString::fromLatin1(date);
    r.amt = amt;
    r.cdtDbtInd = QString::fromLatin1(ind);
    r.details = QString::fromLatin1(details);
    r.amtDtlsAmt = detailAmt;
    return r;
}

// Builds a statement the way the balance functions read it. The list may not be empty, because the
// stored opening balance is kept on the first row.
Statement statementOf(std::vector<EntryRow> rows, bool found, double amt, const char* ind, const char* dt)
{
    Statement s;
    s.rows = std::move(rows);
    s.rows.front().balFound = found;
    s.rows.front().balAmt = amt;
    s.rows.front().balInd = QString::fromLatin1(ind);
    s.rows.front().balDt = QString::fromLatin1(dt);
    // The movements are the dated, signed amounts with which the opening balance is moved to
    // another day.
    for (const auto& r : s.rows)
        s.movements.push_back({r.bookgDt, r.signedAmount()});
    return s;
}

TEST(Camt053Balance, OpeningMovesToTheAskedDay)
{
    // Opening 100 on 2023-01-31; a credit of 10 that day and a debit of 4 the next.
    const Statement s = statementOf({row("2023-01-31", 10, "CRDT"), row("2023-02-01", 4, "DBIT")}, true, 100, "CRDT",
                                    "2023-01-31");
    // Bookings from the date of the opening up to, but not including, the asked day are added: 100
    // + 10 = 110 for 2023-02-01, and 110 - 4 = 106 for the day after. For 2023-01-30 there is no
    // booking in between, so it stays 100.
    const std::pair<const char*, double> cases[] = {
        {"2023-01-31", 100}, {"2023-02-01", 110}, {"2023-02-02", 106}, {"2023-01-30", 100}};
    for (const auto& [day, want] : cases)
        EXPECT_DOUBLE_EQ(openingBalance(s, QString::fromLatin1(day)), want) << day;
    // Asked before a later-dated opening: the bookings in between are taken off.
    const Statement later = statementOf({row("2023-01-30", 7, "CRDT")}, true, 100, "CRDT", "2023-02-01");
    EXPECT_DOUBLE_EQ(openingBalance(later, QStringLiteral("2023-01-30")), 93);
    // A debit opening is below zero, so the stored 250 counts as -250.
    EXPECT_DOUBLE_EQ(openingBalance(statementOf({row("2023-01-31", 1, "CRDT")}, true, 250, "DBIT", "2023-01-31"),
                                    QStringLiteral("2023-01-31")),
                     -250);
    // Without a stored opening the statement starts at zero.
    EXPECT_DOUBLE_EQ(openingBalance(statementOf({row("2023-01-31", 1, "CRDT")}, false, 0, "", ""),
                                    QStringLiteral("2023-01-31")),
                     0);
    EXPECT_DOUBLE_EQ(openingBalance(statementOf({row("2023-03-01", 1, "CRDT")}, true, 40, "CRDT", ""),
                                    QStringLiteral("2023-03-01")),
                     40);  // an opening without a date is taken as it is
}

TEST(Camt053Balance, TotalsUseOneSignAndAmountRule)
{
    // A credit, a debit, a batch of three details, an odd indicator and a negative stored amount.
    const Statement s = statementOf({row("2024-03-01", 100, "CRDT"), row("2024-03-02", 30.5, "DBIT"),
                                     row("2024-03-03", 60, "DBIT", "true", 10),
                                     row("2024-03-03", 60, "DBIT", "true", 20),
                                     row("2024-03-03", 60, "DBIT", "true", 30), row("2024-03-04", 2, "crdt"),
                                     row("2024-03-31", -5, "CRDT")},
                                    true, 1000, "CRDT", "2024-02-29");
    const StatementTotals t = totalsOf(s);
    // Comes to 2.50. The indicator "crdt" is not exactly CRDT and so counts as a debit of 2.
    EXPECT_DOUBLE_EQ(t.sum, 100 - 30.5 - 60 - 2 - 5);
    EXPECT_EQ(t.creditCount, 1);
    // The six are the debit of 30.50, the three details, the odd indicator and the negative
    // amount. A credit of -5 is counted by the sign of its result, as a debit of 5, so both sums
    // stay positive and their difference is still the sum above.
    EXPECT_EQ(t.debitCount, 6);
    EXPECT_DOUBLE_EQ(t.creditSum, 100);
    EXPECT_DOUBLE_EQ(t.debitSum, 30.5 + 60 + 2 + 5);
    // With the opening of 1000 this gives 1002.50.
    EXPECT_DOUBLE_EQ(t.closing, t.opening + t.sum);
    // The day before 2024-03-01 is the leap day, so this follows the calendar and doesn't just
    // lower the day number.
    EXPECT_EQ(t.dayBeforeFirstBooking, QStringLiteral("2024-02-29"));
    EXPECT_EQ(t.balanceDate, QStringLiteral("2024-03-01"));
    EXPECT_EQ(t.lastBookingDate, QStringLiteral("2024-03-31"));
    // Without a first booking date neither the balance date nor the day before can be worked out,
    // so the totals throw and don't return an empty date.
    EXPECT_THROW(totalsOf(statementOf({row("", 1, "CRDT")}, false, 0, "", "")), std::invalid_argument);
}

}  // namespace
