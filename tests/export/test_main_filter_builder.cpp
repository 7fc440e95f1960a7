// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>

#include "FilterFixture.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "support/TestSupport.h"

using DECLenFUNCT::setMainFilter;

namespace {

// One call of setMainFilter and the state it must leave behind. The expected filter text has an
// account part and a period part with one bar between them, and the bar is there even when both
// parts are empty.
struct BuildCase {
    const char* name;
    QStringList accounts;
    // Both dates empty means no period; one filled and the other empty is refused.
    const char* from;
    const char* to;
    const char* mainFilter;  // nullptr: refused, nothing changes
    // Expected sFilteroptionDATE: a flag, the start and the end, split by bars, with "false||" for
    // no period. It is nullptr together with mainFilter and is not read then.
    const char* dateChoice;
};

TEST(MainFilterBuilder, ComposesTheFilterText)
{
    // Accounts are trimmed, and a quote inside one is doubled, so O'Brien becomes 'O''Brien'. A
    // bar inside an account is refused, since the bar parts the accounts from the period.
    const BuildCase cases[] = {
        {"nothing", {}, "", "", "|", "false||"},
        {"two accounts trimmed", {" A ", "B\t"}, "", "", "StmtIBAN IN ('A','B')|", "false||"},
        {"quote doubled", {"O'Brien"}, "", "", "StmtIBAN IN ('O''Brien')|", "false||"},
        {"comma inside an account", {"A,B", "C"}, "", "", "StmtIBAN IN ('A,B','C')|", "false||"},
        {"an attempt to end the literal", {"x') OR ('1'='1"}, "", "", "StmtIBAN IN ('x'') OR (''1''=''1')|", "false||"},
        {"NUL dropped", {QStringLiteral("A") + QChar(0) + QStringLiteral("B")}, "", "", "StmtIBAN IN ('AB')|", "false||"},
        {"period",
         {},
         "2023-01-01",
         "2023-03-31",
         "|(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')",
         "true|2023-01-01|2023-03-31"},
        {"reversed period in order",
         {"A"},
         "2024-12-31",
         "2023-01-01",
         "StmtIBAN IN ('A')|(BookgDt BETWEEN '2023-01-01' AND '2024-12-31')",
         "true|2023-01-01|2024-12-31"},
        {"one day",
         {},
         "2024-02-29",
         "2024-02-29",
         "|(BookgDt BETWEEN '2024-02-29' AND '2024-02-29')",
         "true|2024-02-29|2024-02-29"},
        {"2000-02-29 is a date",
         {},
         "2000-02-29",
         "2000-03-01",
         "|(BookgDt BETWEEN '2000-02-29' AND '2000-03-01')",
         "true|2000-02-29|2000-03-01"},
        {"bar inside an account", {"X|Y"}, "", "", nullptr, nullptr},
        {"2100-02-29 is no date", {}, "2100-02-29", "2100-03-01", nullptr, nullptr},
        {"2023-02-29 is no date", {}, "2023-02-29", "2023-03-01", nullptr, nullptr},
        {"short form", {}, "2024-2-9", "2024-03-01", nullptr, nullptr},
        {"a quote in a date", {}, "2024-01-01' OR '1'='1", "2024-03-01", nullptr, nullptr},
        {"a bar in a date", {}, "2024-01-01", "2024|03-01", nullptr, nullptr},
        {"only a start", {}, "2024-01-01", "", nullptr, nullptr},
        {"only an end", {}, "", "2024-01-01", nullptr, nullptr},
    };
    for (const BuildCase& c : cases) {
        // Each case starts from the same known state. The texts set after the reset differ from
        // every expected result, so a value that was kept can be told from one that was written.
        DECLenFUNCT::resetGlobals();
        DECLenFUNCT::sMainFilter = QStringLiteral("before");
        DECLenFUNCT::sStartDATE = QStringLiteral("2020-01-01");
        DECLenFUNCT::sEndDATE = QStringLiteral("2020-12-31");
        const bool applied = setMainFilter(c.accounts, QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        EXPECT_EQ(applied, c.mainFilter != nullptr) << c.name;
        // A refused call may not change anything. The "false||" expected here is what resetGlobals
        // left, and the continue keeps the nullptr texts away from the comparisons below.
        if (!c.mainFilter) {
            EXPECT_EQ(DECLenFUNCT::sMainFilter.get(), QStringLiteral("before")) << c.name;
            EXPECT_EQ(DECLenFUNCT::sFilteroptionDATE, QStringLiteral("false||")) << c.name;
            EXPECT_EQ(DECLenFUNCT::sStartDATE, QStringLiteral("2020-01-01")) << c.name;
            continue;
        }
        EXPECT_EQ(DECLenFUNCT::sMainFilter.get(), QString::fromUtf8(c.mainFilter)) << c.name;
        EXPECT_EQ(DECLenFUNCT::sFilteroptionDATE, QString::fromUtf8(c.dateChoice)) << c.name;
        // The period bounds follow a period and are kept without one.
        const QStringList choice = DECLenFUNCT::sFilteroptionDATE.split(QLatin1Char('|'));
        // "true|2023-01-01|2024-12-31" splits into the flag, the start at 1 and the end at 2. For
        // the reversed case this also shows that the bounds themselves were swapped and not just
        // the filter text.
        const bool period = choice.first() == QLatin1String("true");
        EXPECT_EQ(DECLenFUNCT::sStartDATE, period ? choice.at(1) : QStringLiteral("2020-01-01")) << c.name;
        EXPECT_EQ(DECLenFUNCT::sEndDATE, period ? choice.at(2) : QStringLiteral("2020-12-31")) << c.name;
    }
    // These settings outlive the test, so the next one must not find the last case in them.
    DECLenFUNCT::resetGlobals();
}

// Whatever the accounts hold, the reader gives them back as they went in.
TEST(MainFilterBuilder, TheReaderGivesBackWhatWentIn)
{
    qmtest::AppDataDir dir;
    // The expected answers of sGetFilter: mode 1 is a whole WHERE clause, mode 2 the plain
    // accounts joined by bars, mode 3 only the period as an AND to append. A nullptr in mode1
    // marks input that setMainFilter refuses.
    const struct {
        QStringList accounts;
        const char* from;
        const char* to;
        const char* mode1;
        const char* mode2;
        const char* mode3;
    } cases[] = {
        {{"A,B", "C"}, "", "", " WHERE StmtIBAN IN ('A,B','C')", "A,B|C", ""},
        {{"O'Brien", "it's"},
         "2023-02-01",
         "2023-01-01",
         " WHERE StmtIBAN IN ('O''Brien','it''s') AND (BookgDt BETWEEN '2023-01-01' AND '2023-02-01')",
         "O'Brien|it's",
         " AND (BookgDt BETWEEN '2023-01-01' AND '2023-02-01')"},
        {{"''", ",'|"}, "", "", nullptr, nullptr, nullptr},
        {{"','"}, "", "", " WHERE StmtIBAN IN (''',''')", "','", ""},
        {{},
         "2024-01-01",
         "2024-12-31",
         " WHERE (BookgDt BETWEEN '2024-01-01' AND '2024-12-31')",
         "",
         " AND (BookgDt BETWEEN '2024-01-01' AND '2024-12-31')"},
    };
    for (const auto& c : cases) {
        DECLenFUNCT::sMainFilter.clear();
        const bool applied = setMainFilter(c.accounts, QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        // An assert, because after an unexpected refusal the checks below would compare against
        // nullptr texts. The pair with ",'|" is refused for its bar.
        ASSERT_EQ(applied, c.mode1 != nullptr) << c.accounts.join(QLatin1Char(' ')).toStdString();
        if (!applied)
            continue;
        // The account ',' is the hard one to read back: it is stored as ''',''', where the doubled
        // quotes belong to the account and the comma between them separates nothing.
        EXPECT_EQ(DECLenFUNCT::sGetFilter(1), QString::fromUtf8(c.mode1));
        EXPECT_EQ(DECLenFUNCT::sGetFilter(2), QString::fromUtf8(c.mode2));  // no import facts: "" for all
        EXPECT_EQ(DECLenFUNCT::sGetFilter(3), QString::fromUtf8(c.mode3));
        if (!c.accounts.isEmpty()) {
            EXPECT_EQ(DECLenFUNCT::filterAccounts(), c.accounts);
        }
    }
}

// The text goes straight into the consumers' statements: it must select the rows
// of the hostile accounts themselves and nothing else.
TEST(MainFilterBuilder, HostileAccountsSelectTheirOwnRows)
{
    qmtest::AppDataDir dir;
    CAMTMT940class conv;
    conv.fDatabase = CAMTMT940::dataDatabasePath();
    conv.CreateDatabase();
    // "A" and "B" are stored beside "A,B", so a filter that broke the literal at its comma would
    // return the wrong rows. The account with OR in it would return all six if it could end its
    // literal.
    const QStringList stored = {"A,B", "A", "B", "O'Brien", "x') OR ('1'='1", "C"};
    platform::Database db(conv.fDatabase);
    // Bound as a parameter, so the account is stored exactly as listed and does not depend on the
    // quoting under test.
    for (const QString& account : stored)
        db.prepare(QStringLiteral("INSERT INTO Transactions (StmtIBAN, BookgDt) VALUES (?, '2024-01-01')"))
            .bind(1, account)
            .run();
    // Reads through the mode 1 clause, appended to the SELECT as it is. The order by rowid is the
    // order of insertion, so the result compares directly with lists written in the order of
    // stored.
    auto selected = [&db] {
        QStringList out;
        auto st = db.prepare(QStringLiteral("SELECT StmtIBAN FROM Transactions") + DECLenFUNCT::sGetFilter(1) +
                             QStringLiteral(" ORDER BY rowid"));
        while (st.step())
            out << st.text(0);
        return out;
    };
    // " A " finds the row "A" because the filter trims it, and no accounts at all must leave every
    // row selected.
    const std::pair<QStringList, QStringList> cases[] = {
        {{"A,B"}, {"A,B"}},
        {{"O'Brien", "C"}, {"O'Brien", "C"}},
        {{"x') OR ('1'='1"}, {"x') OR ('1'='1"}},
        {{" A "}, {"A"}},
        {{}, stored},
    };
    for (const auto& [accounts, rows] : cases) {
        ASSERT_TRUE(setMainFilter(accounts, QString(), QString()));
        EXPECT_EQ(selected(), rows) << DECLenFUNCT::sMainFilter.get();
    }
}

// The filter text is set directly and not through setMainFilter, which would refuse the account
// with a bar in it. The label has to find the right bar and the right AND even in such a text.
TEST(MainFilterBuilder, FilterLabel)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"|", ""},
        {"StmtIBAN IN ('A','B')|", "Filter op : IBAN(s): StmtIBAN IN ('A','B')|"},
        {"|(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')",
         "Filter op : DatumFilter : 2023-01-01' tussen '2023-03-31'"},
        {"StmtIBAN IN ('A')|(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')",
         "Filter op : IBAN(s): StmtIBAN IN ('A')| DatumFilter : 2023-01-01' tussen '2023-03-31'"},
        // A bar and an "and" inside an account change only the account piece.
        {"StmtIBAN IN ('X|Y','Sand')|(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')",
         "Filter op : IBAN(s): StmtIBAN IN ('X|Y','Sand')| DatumFilter : 2023-01-01' tussen '2023-03-31'"},
    };
    for (const auto& [filter, label] : cases) {
        DECLenFUNCT::sMainFilter = QString::fromUtf8(filter);
        EXPECT_EQ(DECLenFUNCT::sFilterLabel(), QString::fromUtf8(label)) << filter;
    }
    DECLenFUNCT::sMainFilter.clear();
}

TEST(MainFilterBuilder, AccountsMissingFromTheOpenDatabase)
{
    DECLenFUNCT::resetGlobals();
    // Each entry is a tick flag, a bar and the account. The stray spaces are deliberate: "A" must
    // still match "1|A ", so the entries are trimmed before they are compared.
    DECLenFUNCT::sFILTERoptionsIBAN = QStringList{"1|A ", "0| B ", "1| O'Brien"};
    // The missing accounts come back in the order of the filter, Z before Y. O'Brien must be found
    // although the filter text holds it with a doubled quote.
    const std::pair<QStringList, QStringList> cases[] = {
        {{}, {}},
        {{"A", "B"}, {}},  // an unticked account is still held
        {{"O'Brien"}, {}},
        {{"A", "Z", "Y"}, {"Z", "Y"}},
    };
    for (const auto& [accounts, missing] : cases) {
        ASSERT_TRUE(setMainFilter(accounts, QString(), QString()));
        EXPECT_EQ(DECLenFUNCT::filterAccountsMissing(), missing);
    }
    DECLenFUNCT::resetGlobals();
}

TEST(CalendarDate, OnlyRealDatesInTheSqlForm)
{
    // 2000 is a leap year and 2100 is not, as a century year counts only when 400 divides it. The
    // full-width digits must fail as well, although Unicode classes them as decimal digits.
    const std::pair<const char*, bool> cases[] = {
        {"2024-02-29", true},   {"2000-02-29", true},  {"2100-02-28", true},      {"1980-01-01", true},
        {"2100-02-29", false},  {"2023-02-29", false}, {"2024-04-31", false},     {"2024-13-01", false},
        {"2024-00-10", false},  {"2024-2-09", false},  {"24-02-09", false},       {"2024/02/09", false},
        {"2024-02-09 ", false}, {"", false},           {"２０２４-02-09", false}, {"2024-02-09T00:00", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(DECLenFUNCT::isCalendarDate(QString::fromUtf8(text)), valid) << text;
}

// Three accounts over two years: each export under a filter holds exactly the
// accounts and the days of the filter.
TEST(MainFilterBuilder, ExportsHoldExactlyTheFilteredRows)
{
    const struct {
        QStringList accounts;
        const char* from;
        const char* to;
    } cases[] = {
        {{filtertest::kAccountA, filtertest::kAccountC}, "2023-07-01", "2024-02-29"},
        {{filtertest::kAccountB}, "", ""},
        {{}, "2024-03-01", "2023-12-31"},  // reversed
        {{filtertest::kAccountA, filtertest::kAccountB, filtertest::kAccountC}, "2000-01-01", "2100-12-31"},
    };
    for (const auto& c : cases) {
        // The folder and the three accounts are set up anew for each case, so no output of an
        // earlier case can be read back as this one's.
        qmtest::AppDataDir dir;
        filtertest::makeThreeAccounts();
        const QString from = QString::fromLatin1(c.from), to = QString::fromLatin1(c.to);
        ASSERT_TRUE(setMainFilter(c.accounts, from, to));
        // The expected rows need ordered bounds, so a reversed period is put right here too:
        // 2024-03-01 and 2023-12-31 give low 2023-12-31. Text order is date order in this form,
        // and "0000" and "9999" enclose every date of the fixture.
        const QString low = from.isEmpty() ? QStringLiteral("0000") : qMin(from, to);
        const QString high = to.isEmpty() ? QStringLiteral("9999") : qMax(from, to);
        const filtertest::Rows expected = filtertest::expectedRows(c.accounts, low, high);

        const QString camt = dir.file(QStringLiteral("output.XML"));
        CAMTMT940::fBankFiles = QStringList{camt};
        // The writer takes its target from fBankFiles and reports through sERROR. Both are static,
        // which is why a temporary object is enough.
        CAMTMT940class().WriteCAMT053(1);
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
        EXPECT_EQ(filtertest::camtRows(camt), expected) << DECLenFUNCT::sMainFilter.get();

        const QString xlsx = dir.file(QStringLiteral("output.XLSX"));
        // Cleared between the two writers, so that the check after WriteExcel sees only what that
        // call reported.
        CAMTMT940::sERROR.clear();
        CAMTMT940::fBankFiles = QStringList{xlsx};
        CAMTMT940class().WriteExcel();
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
        // Both formats are held against the same expected rows, so the two exports cannot differ
        // in what they let through.
        EXPECT_EQ(filtertest::xlsxRows(xlsx), expected) << DECLenFUNCT::sMainFilter.get();
    }
}

// A filter of an account that the database does not hold exports nothing and says so.
TEST(MainFilterBuilder, AFilterThatKeepsNoRowWritesNoFile)
{
    qmtest::AppDataDir dir;
    filtertest::makeThreeAccounts();
    // A well-formed account is accepted even when no row has it; that nothing matches only shows
    // when the export runs.
    ASSERT_TRUE(setMainFilter({QStringLiteral("NL00NONE0000000000")}, QString(), QString()));
    const QString camt = dir.file(QStringLiteral("output.XML"));
    CAMTMT940::fBankFiles = QStringList{camt};
    CAMTMT940class().WriteCAMT053(1);
    // The empty result is reported through sERROR, and the target must not exist afterwards, not
    // even as an empty file.
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString::fromUtf8(CAMTMT940::kNothingToExport));
    EXPECT_FALSE(QFile::exists(camt));
}

}  // namespace
