// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "import/ReaderRun.h"
#include "import/coda/CodaFields.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "support/TestSupport.h"

namespace {

// A record of 128 positions with the given texts at their 1-based positions.
QString record(std::initializer_list<std::pair<int, const char*>> parts)
{
    // The record starts as 128 blanks, and each text overwrites as many characters as it has, so
    // the length stays 128 as long as the text ends by position 128. An entry at position 17 lands
    // at index 16. Entries are applied in the given order, so an overlapping later one wins, and
    // an empty text changes nothing.
    QString r(128, QLatin1Char(' '));
    for (const auto& [pos, txt] : parts)
        r.replace(pos - 1, static_cast<qsizetype>(qstrlen(txt)), QString::fromLatin1(txt));
    return r;
}

// The trailer record that closes the records: their number (records 1 to 8)
// and the debit and credit totals of the movements with detail number 0000.
QString trailerFor(const QStringList& lines)
{
    // Totals are kept in thousandths, the unit of the 15-digit amount fields, so 10.00 is added as
    // 10000 and no floating point is involved.
    qint64 count = 0, debit = 0, credit = 0;
    for (const QString& l : lines) {
        // The empty check must come first, because l[0] needs at least one character. A header
        // record starting with 0 and a trailer starting with 9 fall outside the range and are not
        // counted.
        if (!l.isEmpty() && l[0] >= u'1' && l[0] <= u'8')
            ++count;
        // The conditional picks which total receives the amount: 0 at position 32 is credit,
        // anything else is debit. An amount that is no number adds 0, because toLongLong returns 0
        // on failure. Tests with an unreadable amount therefore get a trailer that agrees with the
        // movements that can be stored.
        if (l.startsWith(QLatin1String("21")) && l.mid(6, 4) == QLatin1String("0000"))
            (l.mid(31, 1) == QLatin1String("0") ? credit : debit) += l.mid(32, 15).toLongLong();
    }
    // The byte arrays behind constData are temporaries that live until the end of this full
    // expression, so record has copied the texts before they go. Moving the braces into a named
    // list first would leave dangling pointers. The fields adjoin: count at 17 to 22, debit at 23
    // to 37, credit at 38 to 52.
    return record({{1, "9"},
                   {17, QByteArray::number(count).rightJustified(6, '0').constData()},
                   {23, QByteArray::number(debit).rightJustified(15, '0').constData()},
                   {38, QByteArray::number(credit).rightJustified(15, '0').constData()},
                   {128, "2"}});
}

// Runs ReadCODA on files composed in the test. readText writes exactly the given lines, which
// suits files that are cut off or carry their own trailer; readRecords adds a matching trailer, so
// that a test sees just the reports it provokes itself.
struct CodaRun : qmtest::ReaderRun<&CAMTMT940class::ReadCODA> {
    // Each line ends in CR LF, the last one too. An empty list therefore still writes one line
    // end, not a file of no bytes.
    void readText(const QString& name, const QStringList& lines)
    {
        readBytes(name, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    }
    /// The records closed by their trailer.
    void readRecords(const QString& name, const QStringList& lines)
    {
        readText(name, lines + QStringList{trailerFor(lines)});
    }
};

// Pins the field conversions apart from the reader. Dates are DDMMYY and become ISO text, and
// input that can't be converted gives an empty optional instead of a default.
TEST(CodaFields, Conversions)
{
    // A day up to 31 is pulled back to the month's end, so 310424 gives 2024-04-30, but day 32,
    // day 00 and month 13 are refused. Blanks, signs and short texts are refused too, so " 10124"
    // does not pass as 1 January.
    const std::pair<const char*, std::optional<QString>> dates[] = {
        {"150124", QStringLiteral("2024-01-15")},
        {"290224", QStringLiteral("2024-02-29")},
        {"290223", QStringLiteral("2023-02-28")},  // a day past the month's end is its last day
        {"300224", QStringLiteral("2024-02-29")},
        {"310424", QStringLiteral("2024-04-30")},
        {"320124", {}},
        {"001224", {}},
        {"011324", {}},
        {"      ", {}},
        {" 10124", {}},
        {"0101", {}},
        {"01-124", {}},
    };
    for (const auto& [in, out] : dates)
        EXPECT_EQ(coda::date(QString::fromLatin1(in)), out) << in;
    // The last three of the 15 digits are decimals and the result has two, rounded: 12.345 becomes
    // 12.35 and 12.344 becomes 12.34. The field takes digits alone; a sign, a decimal point or a
    // letter makes it unreadable, as does an empty text.
    const std::pair<const char*, std::optional<QString>> amounts[] = {
        {"000000001000000", QStringLiteral("1000.00")},
        {"000000000012345", QStringLiteral("12.35")},
        {"000000000012344", QStringLiteral("12.34")},
        {"000000000000000", QStringLiteral("0.00")},
        {"", {}},
        {"00000000001234A", {}},
        {"-00000000001234", {}},
        {"0000000000012.5", {}},
    };
    for (const auto& [in, out] : amounts)
        EXPECT_EQ(coda::amount(QString::fromLatin1(in)), out) << in;
    EXPECT_TRUE(coda::isCredit(QStringLiteral("0")));
    // A missing sign counts as not credit, the same choice trailerFor makes for a line too short
    // to have one.
    EXPECT_FALSE(coda::isCredit(QStringLiteral("")));
    EXPECT_FALSE(coda::isCredit(QStringLiteral("1")));
}

// The one-character structure code decides where the account ends and where the currency is. In
// the codes 1, 2 and 3 shown here the account takes the first 34 characters and the currency the
// last 3 of 37.
TEST(CodaFields, AccountByStructureCode)
{
    struct Case {
        const char* structure;
        const char* field;  // positions 6-42
        const char* account;
        const char* currency;
    };
    // For structure 0 the currency is taken from the middle: 12 digits, a blank, then EUR at field
    // characters 14 to 16, which are record positions 19 to 21. An empty field gives an empty
    // account and falls back to EUR.
    const Case cases[] = {
        {"2", "BE68539007547034                  EUR", "BE68539007547034", "EUR"},
        // Belgian number: the currency sits at 19-21 and other codes close the field.
        {"0", "539007547034 EUR0BE   EXTRA ZONE 123", "539007547034", "EUR"},
        {"3", "FR7630006000011234567890189       EUR", "FR7630006000011234567890189", "EUR"},
        {"1", "123-4567890-12                    USD", "123-4567890-12", "USD"},
        // Unknown structure: the currency closes the field; one inside the number stays.
        {"9", "GB29EURO60161331926819 EUR", "GB29EURO60161331926819", "EUR"},
        {"2", "", "", "EUR"},
    };
    for (const Case& c : cases) {
        const coda::Account a = coda::splitAccount(QString::fromLatin1(c.structure), QString::fromLatin1(c.field));
        EXPECT_EQ(a.account, QString::fromLatin1(c.account)) << c.field;
        EXPECT_EQ(a.currency, QString::fromLatin1(c.currency)) << c.field;
    }
    // Just a currency at the end of the field is removed. The EUR inside GB29EURO must survive,
    // and a number without a closing currency comes back unchanged.
    EXPECT_EQ(coda::counterpartyAccount(QStringLiteral("GB29EURO60161331926819            EUR"), QStringLiteral("EUR")),
              QStringLiteral("GB29EURO60161331926819"));
    EXPECT_EQ(coda::counterpartyAccount(QStringLiteral("BE41063012345610"), QStringLiteral("EUR")),
              QStringLiteral("BE41063012345610"));
}

// Reads a complete file with two statements and compares every stored column, the shared counters
// and the balances. The amounts also tie together: 1000.00 - 250.50 + 100.00 - 50.00 gives 799.50,
// which opens the second statement, and adding 12.35 gives 811.85.
TEST(ReadCODA, TwoStatementsGiveTheirRowsAndBalances)
{
    CodaRun run;
    // These counters are static and shared with the rest of the program. Starting them at 40 and 7
    // shows that the reader counts on from what it finds: four movements bring them to 44 and 11,
    // and the rows are numbered 41 to 44.
    CAMTMT940::iNTRYcount = 40;
    CAMTMT940::iBANKcurrent = 7;
    run.read(qmtest::testData(QStringLiteral("import/coda/data/two_statements.cod")));
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), QStringLiteral("TRAN"));
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 18);
    EXPECT_EQ(CAMTMT940::iNTRYcount.load(), 44);
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 11);
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 4);
    EXPECT_EQ(CAMTMT940::sIBANread, (QStringList{QStringLiteral("BE68539007547034"), QStringLiteral("539007547034")}));
    EXPECT_FALSE(CAMTMT940::DBbf);

    // The inner lists follow the column order of the SELECT below, so the two must change
    // together. Values are compared as text: a real shows as 250.5, and SQL NULL as NULL.
    const QList<QStringList> expected = {
        {"41", "001", "JANSSENS NV", "012", "BE68539007547034", "KREDBEBB", "EUR", "2024-01-15", "DBIT", "Cdtr",
         "250.5", "2024-01-15", "2024-01-15", "GEBABEBB", "BE71096123456769", "LEVERANCIER BV",
         "FACTUUR 2024-001EXTRAREST INFO TEKST", "false", "two_statements.cod"},
        {"42", "001", "JANSSENS NV", "012", "BE68539007547034", "KREDBEBB", "EUR", "2024-01-15", "CRDT", "Dbtr",
         "100.0", "2024-01-16", "2024-01-16", "NULL", "NULL", "NULL", "TERUGBETALING", "false", "two_statements.cod"},
        // The global of 50 alone: its details 45 and 5 are in it already.
        {"43", "001", "JANSSENS NV", "012", "BE68539007547034", "KREDBEBB", "EUR", "2024-01-15", "DBIT", "Cdtr", "50.0",
         "2024-01-16", "2024-01-16", "NULL", "NULL", "NULL", "LENING 737-6543210-21", "false", "two_statements.cod"},
        {"44", "002", "JANSSENS NV", "013", "539007547034", "KREDBEBB", "EUR", "2024-01-15", "CRDT", "Dbtr", "12.35",
         "2024-01-17", "2024-01-17", "NULL", "GB29EURO60161331926819", "KLANT LTD", "ONTVANGST", "false",
         "two_statements.cod"},
    };
    const auto tx = run.rows(QStringLiteral(
        "SELECT NTRYcount, StmtId, Nm, StmtElctrncSeqNb, StmtIBAN, StmtBIC, StmtCcy, StmtCreDtTm, CdtDbtInd, "
        "PartyType, Amt, BookgDt, ValDt, PartyBIC, PartyIBAN, PartyNm, Ustrd, Details, FileName FROM Transactions "
        "ORDER BY rowid"));
    // This must be an ASSERT: the loop indexes both lists with the same i, and a missing row would
    // otherwise read past the end of one of them.
    ASSERT_EQ(tx.size(), expected.size());
    for (qsizetype i = 0; i < tx.size(); ++i)
        EXPECT_EQ(tx[i], expected[i]) << i;
    // The comparison above is on text and can't tell a stored number from a stored string.
    // DISTINCT reduces the table to one row only if every row has the same pair of types.
    EXPECT_EQ(run.rows(QStringLiteral("SELECT DISTINCT typeof(Amt), typeof(NTRYcount) FROM Transactions")),
              (QList<QStringList>{{"real", "integer"}}));

    // Both balances of a statement carry its own coded sequence number.
    const QList<QStringList> balances = {
        {"BE68539007547034", "PRCD", "1000.0", "NULL", "CRDT", "2024-01-14", "001", "012", "two_statements.cod"},
        {"BE68539007547034", "CLBD", "799.5", "NULL", "CRDT", "2024-01-16", "001", "012", "two_statements.cod"},
        {"539007547034", "PRCD", "799.5", "NULL", "CRDT", "2024-01-16", "002", "013", "two_statements.cod"},
        {"539007547034", "CLBD", "811.85", "NULL", "CRDT", "2024-01-17", "002", "013", "two_statements.cod"},
    };
    // SELECT * also fixes the number and order of the columns of Balansen, so a change to that
    // table shows up here.
    EXPECT_EQ(run.rows(QStringLiteral("SELECT * FROM Balansen ORDER BY rowid")), balances);
}

// Covers input with nothing to store. In each case the reader must still finish, since bBANKklaar
// is what tells the caller that it has ended.
TEST(ReadCODA, EmptyFileAndMissingDatabase)
{
    CodaRun run;
    run.readText(QStringLiteral("leeg.cod"), {});
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 0);  // the one empty line the helper writes

    // A file of no bytes gives a total of -1 where a single empty line gives 0, so in both cases
    // the total is one less than the number of lines. Neither is reported as an error.
    qmtest::writeFile(run.dir.file(QStringLiteral("niets.cod")), QByteArray());
    run.read(run.dir.file(QStringLiteral("niets.cod")));
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), -1);
    EXPECT_TRUE(run.rows(QStringLiteral("SELECT * FROM Transactions")).isEmpty());
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString());

    // The folder of this database path does not exist, so the database can't be opened. The status
    // is set to a known value to show that the reader leaves it alone on this path.
    CAMTMT940::sBANKstatus = QStringLiteral("START");
    run.c.fDatabase = run.dir.file(QStringLiteral("ontbreekt/data.sqlite"));
    // ReadCODA is called directly here, and an earlier run has already raised the flag. Without
    // lowering it first, the check after the call would pass whatever the reader did.
    CAMTMT940::bBANKklaar = false;
    run.c.ReadCODA();
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), QStringLiteral("START"));
}

// A movement's row is built from its 21 record and the 22 and 23 records behind it, so these cases
// vary which of them follow and in what order. Parts that are absent are stored as NULL.
TEST(ReadCODA, MovementLookAheadAndInformation)
{
    const QString open = record({{1, "12001"},
                                 {6, "BE68539007547034"},
                                 {40, "EUR"},
                                 {43, "0"},
                                 {44, "000000000000000"},
                                 {59, "010124"},
                                 {126, "001"}});
    // Sign, amount and value date adjoin at 32, 33 and 48; the text starts at 63 and the booking
    // date at 116. 000000000010000 is 10.00.
    const QString m = record(
        {{1, "2100010000"}, {32, "0"}, {33, "000000000010000"}, {48, "020124"}, {63, "WOORD"}, {116, "030124"}});
    // The sign 1 makes this a debit, yet the expected Amt is 20.0: amounts are stored without a
    // sign and the direction is kept in a column of its own.
    const QString m2 = record(
        {{1, "2100020000"}, {32, "1"}, {33, "000000000020000"}, {48, "020124"}, {63, "TWEE"}, {116, "030124"}});
    const QString l22 = record({{1, "2200010000"}, {11, "DEEL"}, {99, "GEBABEBB"}});
    const QString l23 = record({{1, "2300010000"}, {11, "BE71096123456769"}, {48, "NAAM"}});
    const QString blank31 = record({{1, "3100010001"}, {40, "0"}});
    struct Case {
        const char* name;
        QStringList lines;
        QList<QStringList> rows;  // Amt, PartyBIC, PartyIBAN, PartyNm, Ustrd
    };
    // The text of a 22 is joined to that of the 21 after the padding is dropped and with nothing
    // in between, so WOORD and DEEL give WOORDDEEL. A 31 without text adds nothing, and one that
    // comes before any movement is skipped without a report.
    const Case cases[] = {
        {"23 without 22", {open, m, l23}, {{"10.0", "NULL", "BE71096123456769", "NAAM", "WOORD"}}},
        {"22 joins without blank", {open, m, l22}, {{"10.0", "GEBABEBB", "NULL", "NULL", "WOORDDEEL"}}},
        {"blank 31 text", {open, m, blank31}, {{"10.0", "NULL", "NULL", "NULL", "WOORD"}}},
        {"second movement",
         {open, m, m2},
         {{"10.0", "NULL", "NULL", "NULL", "WOORD"}, {"20.0", "NULL", "NULL", "NULL", "TWEE"}}},
        {"31 before any movement", {open, blank31}, {}},
    };
    for (const Case& c : cases) {
        // The expected rows are the whole table, so each case needs a run of its own.
        CodaRun run;
        run.readRecords(QStringLiteral("x.cod"), c.lines);
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString()) << c.name;
        EXPECT_EQ(run.rows(QStringLiteral("SELECT Amt, PartyBIC, PartyIBAN, PartyNm, Ustrd FROM Transactions "
                                          "ORDER BY rowid")),
                  c.rows)
            << c.name;
    }

    // A 22 after the 23 is walked as a movement of its own, whose blank amount is reported.
    CodaRun run;
    run.readRecords(QStringLiteral("x.cod"), {open, m, l23, l22});
    EXPECT_TRUE(
        CAMTMT940::sERROR.get().startsWith(QStringLiteral("Er is een fout opgetreden bij regel 4 van totaal 5")));
    EXPECT_EQ(run.rows(QStringLiteral("SELECT Amt, PartyIBAN FROM Transactions")),
              (QList<QStringList>{{"10.0", "BE71096123456769"}}));
}

// Contrasts two kinds of failure: a value that can't be read costs one movement and reading goes
// on, while a row the database refuses also affects what is stored from the rest of the file.
TEST(ReadCODA, UnreadableValuesAndFailingInsertsAreReportedOnTheirLine)
{
    const QString open = record({{1, "12001"},
                                 {6, "BE68539007547034"},
                                 {40, "EUR"},
                                 {43, "0"},
                                 {44, "000000000000000"},
                                 {59, "010124"},
                                 {126, "001"}});
    const QString m1 = record({{1, "2100010000"}, {32, "0"}, {33, "000000000010000"}, {48, "020124"}, {116, "030124"}});
    const QString m2 = record({{1, "2100020000"}, {32, "0"}, {33, "000000000020000"}, {48, "020124"}, {116, "030124"}});
    const QString bad = record({{1, "2100030000"}, {32, "0"}, {33, "0000000000X2000"}, {48, "020124"}, {116, "030124"}});

    {
        CodaRun run;
        // The trailer counts all four records but adds 0 for the bad amount, so its credit of
        // 30.00 equals the stored 10.00 and 20.00. That is why the full report can be compared
        // with one message and no trailer message follows.
        run.readRecords(QStringLiteral("fout.cod"), {open, m1, bad, m2});
        // The movement that cannot be read is reported as the MT940 reader reports an entry, and left out.
        EXPECT_EQ(CAMTMT940::sERROR.get(),
                  QStringLiteral("Er is een fout opgetreden bij regel 3 van totaal 5 regels. Dit betreft transactie "
                                 "met datum : 2024-01-03 en met bedrag : 0000000000X2000 en in bestand: fout.cod\n\n") +
                      bad + QStringLiteral("\n\nHet bedrag \"0000000000X2000\" is geen getal."));
        EXPECT_EQ(run.rows(QStringLiteral("SELECT Amt FROM Transactions")), (QList<QStringList>{{"10.0"}, {"20.0"}}));
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }
    {
        CodaRun run;
        {
            // The inner block ends the life of this connection before the reader opens the same
            // database. The trigger refuses amounts over 15, which lets m1 with 10.00 through and
            // stops m2 with 20.00.
            platform::Database db(run.c.fDatabase);
            db.exec(
                QStringLiteral("CREATE TRIGGER stop BEFORE INSERT ON Transactions WHEN NEW.Amt > 15 "
                               "BEGIN SELECT RAISE(ABORT, 'geweigerd'); END"));
        }
        // An earlier report must be kept. New ones go behind it after a blank line, 87 dashes and
        // another blank line.
        CAMTMT940::sERROR = QStringLiteral("eerder");
        run.readText(QStringLiteral("weigert.cod"), {open, m1, m2, m1});
        const QString report = CAMTMT940::sERROR.get();
        EXPECT_TRUE(report.startsWith(QStringLiteral("eerder\n\n") + QString(87, QLatin1Char('-')) +
                                      QStringLiteral("\n\nEr is een fout opgetreden bij regel 3 van totaal 4 regels")))
            << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("geweigerd")));
        // Both copies of m1 would pass the trigger, yet one row is expected: a failed insert is
        // not simply stepped over as an unreadable amount is. The detail counter must agree with
        // the one row that was stored.
        EXPECT_EQ(run.rows(QStringLiteral("SELECT count(*) FROM Transactions")), (QList<QStringList>{{"1"}}));
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 1);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }
}

// An amount or a date that is no number or no calendar date: the entry (or the
// balance) is reported in its located form and not stored; the rest is read.
// The old balance, a credit movement and the new balance of one small statement.
QString open(const char* amount, const char* date)
{
    // The amount fills 44 to 58 and the date starts at 59, so callers pass 15 and 6 characters. A
    // shorter text leaves blanks behind it, which makes the field unreadable.
    return record(
        {{1, "12001"}, {6, "BE68539007547034"}, {40, "EUR"}, {43, "0"}, {44, amount}, {59, date}, {126, "001"}});
}
// The value date comes before the booking date here, while the expected rows list BookgDt first.
QString move(const char* amount, const char* value, const char* booked)
{
    return record({{1, "2100010000"}, {32, "0"}, {33, amount}, {48, value}, {116, booked}});
}
// The fields of record 8 sit one position earlier than those of record 1: sign at 42, amount at
// 43, date at 58. The default of 30.00 closes a statement that opens at zero and holds movements
// of 10.00 and 20.00.
QString close(const char* date, const char* amount = "000000000030000")
{
    return record({{1, "8001"}, {42, "0"}, {43, amount}, {58, date}});
}

// Each case spoils one field and expects the loss of just the row that field belongs to. A bad
// creation date belongs to no single row, so it is reported while all movements and balances stay.
TEST(ReadCODA, UnreadableAmountsAndDatesLeaveTheirEntryOut)
{
    const QString header = record({{1, "00000"}, {6, "311324"}, {128, "2"}});
    const QString good = move("000000000010000", "020124", "030124");
    // A value date of 000000 is not an error: it means none was given, and the booking date is
    // stored instead, hence 2024-01-04 twice in the expected row.
    const QString second = move("000000000020000", "000000", "040124");
    struct Case {
        const char* name;
        QStringList lines;
        int line;  // of the report, 1-based
        const char* reason;
        QList<QStringList> transactions;  // Amt, BookgDt, ValDt, StmtCreDtTm
        QList<QStringList> balances;      // Tp, Amt, Dt
    };
    // The last column is an empty text and not NULL, both when there is no header record and when
    // the header's date can't be read.
    const QList<QStringList> both = {{"10.0", "2024-01-03", "2024-01-02", ""},
                                     {"20.0", "2024-01-04", "2024-01-04", ""}};
    const QList<QStringList> openAndClose = {{"PRCD", "0.0", "2024-01-01"}, {"CLBD", "30.0", "2024-01-05"}};
    const Case cases[] = {
        {"amount of blanks",
         {open("000000000000000", "010124"), good, move("               ", "020124", "030124"), second,
          close("050124")},
         3,
         "Het bedrag \"               \" is geen getal.",
         both,
         openAndClose},
        {"booking date 32 January",
         {open("000000000000000", "010124"), good, move("000000000050000", "020124", "320124"), second,
          close("050124")},
         3,
         "De datum \"320124\" is geen geldige datum.",
         both,
         openAndClose},
        {"value date month 13",
         {open("000000000000000", "010124"), good, move("000000000050000", "021324", "030124"), second,
          close("050124")},
         3,
         "De datum \"021324\" is geen geldige datum.",
         both,
         openAndClose},
        {"old balance amount",
         {open("0000000000ABC00", "010124"), good, second, close("050124")},
         1,
         "Het bedrag \"0000000000ABC00\" is geen getal.",
         both,
         {{"CLBD", "30.0", "2024-01-05"}}},
        {"new balance date",
         {open("000000000000000", "010124"), good, second, close("05-124")},
         4,
         "De datum \"05-124\" is geen geldige datum.",
         both,
         {{"PRCD", "0.0", "2024-01-01"}}},
        {"creation date",
         {header, open("000000000000000", "010124"), good, second, close("050124")},
         1,
         "De datum \"311324\" is geen geldige datum.",
         both,
         openAndClose},
    };
    for (const Case& c : cases) {
        CodaRun run;
        run.readRecords(QStringLiteral("x.cod"), c.lines);
        const QString report = CAMTMT940::sERROR.get();
        // The total is one more than the case's own lines because of the added trailer. Only the
        // start is compared, since a second report may follow: with the 50.00 movement left out,
        // the trailer gives 80.00 credit against 30.00 stored.
        EXPECT_TRUE(report.startsWith(QStringLiteral("Er is een fout opgetreden bij regel %1 van totaal %2 regels. Dit "
                                                     "betreft transactie met datum : ")
                                          .arg(c.line)
                                          .arg(c.lines.size() + 1)))
            << c.name << ": " << report.toStdString();
        // The report quotes the raw record between blank lines and then the reason, so the line
        // number and the quoted record must point to the same line.
        EXPECT_TRUE(report.contains(QStringLiteral("\n\n") + c.lines[c.line - 1] + QStringLiteral("\n\n") +
                                    QString::fromLatin1(c.reason)))
            << c.name << ": " << report.toStdString();
        EXPECT_EQ(run.rows(QStringLiteral("SELECT Amt, BookgDt, ValDt, StmtCreDtTm FROM Transactions ORDER BY rowid")),
                  c.transactions)
            << c.name;
        EXPECT_EQ(run.rows(QStringLiteral("SELECT Tp, Amt, Dt FROM Balansen ORDER BY rowid")), c.balances) << c.name;
    }
}

// Banks that count 30-day months write 30 February: that month's last day in
// every date of the file, and the statement adds up.
TEST(ReadCODA, DayPastTheEndOfAMonthIsItsLastDay)
{
    CodaRun run;
    // 30 February 2023 is stored as 2023-02-28 in the header, a booking date and the new balance,
    // and 31 April becomes 2023-04-30. The statement adds up exactly: 100.00 + 12.40 + 1.15 =
    // 113.55.
    run.readRecords(QStringLiteral("m.cod"),
                    {record({{1, "00000"}, {6, "300223"}, {128, "2"}}), open("000000000100000", "270223"),
                     move("000000000012400", "010323", "300223"), move("000000000001150", "310423", "310123"),
                     close("300223", "000000000113550")});
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
    EXPECT_EQ(run.rows(QStringLiteral("SELECT Amt, BookgDt, ValDt, StmtCreDtTm FROM Transactions ORDER BY rowid")),
              (QList<QStringList>{{"12.4", "2023-02-28", "2023-03-01", "2023-02-28"},
                                  {"1.15", "2023-01-31", "2023-04-30", "2023-02-28"}}));
    EXPECT_EQ(run.rows(QStringLiteral("SELECT Tp, Amt, Dt FROM Balansen ORDER BY rowid")),
              (QList<QStringList>{{"PRCD", "100.0", "2023-02-27"}, {"CLBD", "113.55", "2023-02-28"}}));
    const auto stmts = qmtest::statementBalances(run.c.fDatabase, {"StmtElctrncSeqNb"});
    // An ASSERT, because stmts[0] below needs the one statement to exist.
    ASSERT_EQ(stmts.size(), 1u);
    EXPECT_TRUE(stmts[0].addsUp()) << stmts[0].describe();
}

// The trailer record is checked, and a record cut short is reported rather than
// read as if it were padded.
TEST(ReadCODA, TrailerAndShortRecordsAreChecked)
{
    // This local and the local close further down hide the functions of the same names inside this
    // test. The balance runs from 11812.70, plus 10.00 and minus 20.00, to 11802.70.
    const QString open = record({{1, "12001"},
                                 {6, "BE68539007547034"},
                                 {40, "EUR"},
                                 {43, "0"},
                                 {44, "000000011812700"},
                                 {59, "010124"},
                                 {126, "001"}});
    const QString m1 = record({{1, "2100010000"}, {32, "0"}, {33, "000000000010000"}, {48, "020124"}, {116, "030124"}});
    const QString m2 = record({{1, "2100020000"}, {32, "1"}, {33, "000000000020000"}, {48, "020124"}, {116, "030124"}});
    const QString l23 = record({{1, "2300020000"}, {11, "BE71096123456769"}, {48, "NAAM"}});
    const QString close = record({{1, "8001"}, {42, "0"}, {43, "000000011802700"}, {58, "030124"}});
    const QStringList whole = {open, m1, m2, l23, close};
    const QString trailer = trailerFor(whole);
    // Both lambdas change a copy, so the trailer itself stays correct for the other cases. Index
    // 16 is position 17 and index 22 is position 23; the new text must have the field's own width
    // or the record would no longer be 128 long.
    auto withCount = [&](const char* count) { return QString(trailer).replace(16, 6, QLatin1String(count)); };
    auto withDebit = [&](const char* debit) { return QString(trailer).replace(22, 15, QLatin1String(debit)); };
    struct Case {
        const char* name;
        QStringList lines;
        QStringList reports;  // the first line and the reason of each report
        int transactions;
        int balances;
    };
    // A trailer that disagrees is reported but removes nothing that was stored. A short record
    // does cost data: when the 23 is cut, the movement it belongs to is left out as well, so one
    // of the two remains. A trailer that is itself cut gives just the length report, not a second
    // one about a missing trailer.
    const Case cases[] = {
        {"whole file", whole + QStringList{trailer}, {}, 2, 2},
        {"trailer counts one record more",
         whole + QStringList{withCount("000006")},
         {"regel 6 van totaal 6", "Het eindrecord (9) telt 6 records, het bestand bevat er 5."},
         2,
         2},
        {"trailer totals differ",
         whole + QStringList{withDebit("000000000025000")},
         {"regel 6 van totaal 6",
          "Het eindrecord (9) geeft debet 25.00 en credit 10.00, de opgeslagen bewegingen geven debet 20.00 en credit 10.00."},
         2,
         2},
        {"cut after the first movement",
         {open, m1},
         {"regel 2 van totaal 2", "Het bestand eindigt zonder eindrecord (9); het is mogelijk afgebroken."},
         1,
         1},
        {"old balance cut short",
         {open.left(50)},
         {"regel 1 van totaal 1", "Het record is korter dan 128 tekens.", "regel 1 van totaal 1",
          "Het bestand eindigt zonder eindrecord (9); het is mogelijk afgebroken."},
         0,
         0},
        {"continuation cut short",
         {open, m1, m2, l23.left(60)},
         {"regel 4 van totaal 4", "Het record is korter dan 128 tekens.", "regel 4 van totaal 4",
          "Het bestand eindigt zonder eindrecord (9); het is mogelijk afgebroken."},
         1,
         1},
        {"trailer cut short",
         whole + QStringList{trailer.left(40)},
         {"regel 6 van totaal 6", "Het record is korter dan 128 tekens."},
         2,
         2},
    };
    for (const Case& c : cases) {
        CodaRun run;
        run.readText(QStringLiteral("x.cod"), c.lines);
        const QString report = CAMTMT940::sERROR.get();
        // Splitting an empty text would give one empty element, which would count as a report, so
        // the case without errors is handled apart. The line of 87 dashes separates the reports.
        const QStringList reports = report.isEmpty() ? QStringList() : report.split(QString(87, QLatin1Char('-')));
        // Each report has two expected texts, its place and its reason. The ASSERT protects the 2
        // * i indexes in the loop.
        ASSERT_EQ(reports.size() * 2, c.reports.size()) << c.name << ": " << report.toStdString();
        for (qsizetype i = 0; i < reports.size(); ++i) {
            EXPECT_TRUE(reports[i].contains(QStringLiteral("bij ") + c.reports[2 * i] + QStringLiteral(" regels.")))
                << c.name << ": " << reports[i].toStdString();
            // Trimming is needed because the blank lines around the dashes stay attached to the
            // parts after the split.
            EXPECT_TRUE(reports[i].trimmed().endsWith(c.reports[2 * i + 1]))
                << c.name << ": " << reports[i].toStdString();
        }
        EXPECT_EQ(run.rows(QStringLiteral("SELECT count(*) FROM Transactions")),
                  (QList<QStringList>{{QString::number(c.transactions)}}))
            << c.name;
        EXPECT_EQ(run.rows(QStringLiteral("SELECT count(*) FROM Balansen")),
                  (QList<QStringList>{{QString::number(c.balances)}}))
            << c.name;
    }
}

// The public CODA samples: no report, and each statement's balances checked
// against its movements.
TEST(ReadCODA, CorpusFilesBalance)
{
    // The samples are optional: without the folder, or without files in it, the test is skipped
    // instead of failing or passing without having checked anything.
    const QString dir = qmtest::fixturesDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no public fixtures folder";
    const QFileInfoList files = QDir(dir + QStringLiteral("/coda")).entryInfoList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no CODA samples";
    // The KBC sample's new balance names another account than its old balance
    // and lies 118.24 above what its movements give, while its movements agree
    // with the debit and credit totals of its own trailer record: an anonymised file.
    const std::map<QString, double> knownGaps = {
        {QStringLiteral("Ontvangen_CODA.2012-01-11-18.59.15.txt|003"), 118.24}};
    for (const QFileInfo& fi : files) {
        CodaRun run;
        run.read(fi.filePath());
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString()) << fi.fileName().toStdString();
        // Keyed by the sequence number alone: the KBC sample's two balances name two accounts.
        const auto stmts = qmtest::statementBalances(run.c.fDatabase, {"StmtElctrncSeqNb"});
        // Gives one row per closing balance, in stored order, with the debit and credit sums of
        // its statement. The CASE yields NULL for the other direction, which total() ignores, and
        // total() gives 0.0 instead of NULL when nothing matches, so a statement without debits
        // still compares with a trailer of zero.
        const auto totals = run.rows(
            QStringLiteral("SELECT (SELECT total(CASE WHEN CdtDbtInd = 'DBIT' THEN Amt END) FROM Transactions WHERE "
                           "StmtElctrncSeqNb = b.StmtElctrncSeqNb), "
                           "(SELECT total(CASE WHEN CdtDbtInd = 'CRDT' THEN Amt END) FROM Transactions WHERE "
                           "StmtElctrncSeqNb = b.StmtElctrncSeqNb) "
                           "FROM Balansen b WHERE b.Tp = 'CLBD' ORDER BY b.rowid"));
        EXPECT_FALSE(stmts.empty()) << fi.fileName().toStdString();

        // The trailer records ("9") give each statement's debit and credit totals.
        QList<std::pair<double, double>> trailers;
        // The file is read again, independently of the reader, to have figures to compare with. A
        // CR left at the end of a line does no harm, as the fields are taken by position.
        for (const QString& line : QString::fromLatin1(qmtest::readFile(fi.filePath())).split(QLatin1Char('\n'))) {
            if (line.startsWith(u'9'))
                trailers << std::pair{line.mid(22, 15).toDouble() / 1000, line.mid(37, 15).toDouble() / 1000};
        }
        // Statements, totals and trailers are matched by index alone, so the three lists must be
        // equally long and in file order.
        ASSERT_EQ(trailers.size(), static_cast<qsizetype>(stmts.size())) << fi.fileName().toStdString();
        ASSERT_EQ(totals.size(), trailers.size()) << fi.fileName().toStdString();
        for (qsizetype i = 0; i < trailers.size(); ++i) {
            const auto& s = stmts[static_cast<std::size_t>(i)];
            const QString key = fi.fileName() + QLatin1Char('|') + s.statement;
            const auto gap = knownGaps.find(key);
            const double expectedGap = gap == knownGaps.end() ? 0.0 : gap->second;
            EXPECT_TRUE(s.complete()) << s.describe();
            // Amounts are stored as binary reals, so sums are compared within half a cent. A file
            // without a known gap must come out at zero.
            EXPECT_NEAR(s.gap(), expectedGap, 0.005) << key.toStdString();
            EXPECT_NEAR(totals[i][0].toDouble(), trailers[i].first, 0.005) << key.toStdString();
            EXPECT_NEAR(totals[i][1].toDouble(), trailers[i].second, 0.005) << key.toStdString();
        }
    }
}

}  // namespace

namespace {

// Cancelling leaves ReadCODA as an exception. On that way out the reader must still raise
// bBANKklaar and leave no balances behind.
TEST(ReadCODA, CancelLeavesNoRowsAndStillEnds)
{
    CodaRun run;
    // The scope keeps a pointer to the token, so the token is declared first and destroyed last.
    // It is requested before reading starts, which makes the outcome independent of timing.
    platform::CancelToken token;
    token.request();
    platform::CancelScope scope(&token);
    run.c.fFile = qmtest::testData(QStringLiteral("import/coda/data/two_statements.cod"));
    EXPECT_THROW(run.c.ReadCODA(), platform::Cancelled);
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_FALSE(CAMTMT940::DBbf);
    EXPECT_EQ(run.rows(QStringLiteral("SELECT count(*) FROM Balansen")), (QList<QStringList>{{"0"}}));
}

}  // namespace

namespace {

// Every line is made ASCII with one character a position, in either encoding,
// so the fields after a letter that had an accent stay in place.
TEST(ReadCODA, LinesBecomeAsciiAndKeepThePositions)
{
    const QString open = record({{1, "12001"},
                                 {6, "BE68539007547034"},
                                 {40, "EUR"},
                                 {43, "0"},
                                 {44, "000000000000000"},
                                 {59, "010124"},
                                 {65, "HOLDER"},
                                 {126, "001"}});
    // The booking date lies behind the text in the same record. If a letter of the text became two
    // characters, or none, the date at 116 would shift and could no longer be read.
    const QString m = record(
        {{1, "2100010000"}, {32, "0"}, {33, "000000000010000"}, {48, "020124"}, {63, "TEXT5"}, {116, "030124"}});
    struct Case {
        const char* name;
        QByteArray holder;  // six characters in place of HOLDER
        QByteArray text;    // five in place of TEXT5
        const char* nm;
        const char* ustrd;
    };
    // Several literals are split because a hex escape takes every hex digit that follows: \xC7A
    // would be read as one escape. A letter whose ASCII spelling needs more than one character,
    // such as the sharp s, becomes a question mark so that it keeps one position.
    const Case cases[] = {
        {"Windows-1252 accents", "CAF\xC9 \xE0",
         "\xC7"
         "A VA",
         "CAFE a", "CA VA"},
        {"UTF-8 accents", "CAF\xC3\x89 \xC3\xA0",
         "\xC3\x87"
         "A VA",
         "CAFE a", "CA VA"},
        {"spellings of several letters keep one position",
         "STRA\xDF"
         "E",
         "\x80 5  ", "STRA?E", "? 5"},
        {"UTF-8 sign without an ASCII form",
         "A\xE2\x82\xAC"
         "B   ",
         "\xE2\x98\x83    ", "A?B", "?"},
    };
    for (const Case& c : cases) {
        // There is no trailer in this file, which the reader reports, so this test looks at the
        // stored row and not at sERROR.
        QByteArray bytes = (open + QStringLiteral("\r\n") + m + QStringLiteral("\r\n")).toLatin1();
        // The exchange is done on bytes, after the records are laid out. In UTF-8 an accented
        // letter takes two bytes, so the line grows in bytes while its number of characters stays
        // 128.
        bytes.replace("HOLDER", c.holder).replace("TEXT5", c.text);
        CodaRun run;
        qmtest::writeFile(run.dir.file(QStringLiteral("x.cod")), bytes);
        run.read(run.dir.file(QStringLiteral("x.cod")));
        EXPECT_EQ(run.rows(QStringLiteral("SELECT Nm, Ustrd, BookgDt, ValDt FROM Transactions")),
                  (QList<QStringList>{{c.nm, c.ustrd, "2024-01-03", "2024-01-02"}}))
            << c.name;
    }
}

}  // namespace
