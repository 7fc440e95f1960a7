// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include <QFile>

#include "analysis/FilterFixture.h"
#include "analysis/FilterQuery.h"
#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "support/TestSupport.h"

using namespace analysis;
using namespace qmtest;

namespace {

// Party names that tell the operators apart: upper and lower case, a quote, and the LIKE wildcards
// "%" and "_" each beside a name that only a wildcard would match. The first field is the number
// that ids() returns.
std::vector<Tx> people()
{
    return {
        {1, QStringLiteral("O'Brien"), 20, QStringLiteral("CRDT"), QStringLiteral("2024-01-05"), QStringLiteral("1")},
        {2, QStringLiteral("Shop A"), 100, QStringLiteral("DBIT"), QStringLiteral("2024-01-20"), QStringLiteral("1")},
        {3, QStringLiteral("shop b"), 250.5, QStringLiteral("DBIT"), QStringLiteral("2024-02-01"), QStringLiteral("2")},
        {4, QStringLiteral("50% korting"), 1000, QStringLiteral("CRDT"), QStringLiteral("2024-02-10"),
         QStringLiteral("2")},
        {5, QStringLiteral("A500"), 7, QStringLiteral("DBIT"), QStringLiteral("2024-03-01"), QStringLiteral("3")},
        {6, QStringLiteral("Ax_b"), 3, QStringLiteral("CRDT"), QStringLiteral("2024-03-02"), QStringLiteral("3")},
        {7, QStringLiteral("Axyb"), 4, QStringLiteral("CRDT"), QStringLiteral("2024-03-03"), QStringLiteral("3")},
    };
}

// Runs a definition against a database in a directory of its own. The file does not exist until a
// test calls writeTransactions, and NoDatabaseOrNoTableRunsNothing depends on that.
class FilterQueryTest : public ::testing::Test {
protected:
    AppDataDir dir;
    // Must stay below dir: members are initialised in the order of declaration, and the path is
    // asked for once the directory object exists.
    QString db = CAMTMT940::dataDatabasePath();

    // Returns the entry numbers the conditions let through. Being a set, it shows neither the
    // order of the rows nor a row that comes back twice.
    std::set<int> ids(const std::vector<FilterRow>& rows)
    {
        FilterDefinition def;
        def.table = QStringLiteral("Transactions");
        def.fields = {QStringLiteral("NTRYcount")};
        def.rows = rows;
        const QueryResult r = runFilterQuery(db, def);
        // Not ASSERT_EQ, which cannot be used in a function that returns a value. The run
        // therefore goes on after a failure, and the pointer has to be tested before it is read.
        EXPECT_EQ(r.status, QueryResult::Status::Done) << r.error;
        std::set<int> out;
        if (r.data)
            for (std::int64_t i = 1; i <= r.data->rowcount; ++i)
                out.insert(r.data->GetCell(i, 1).toInt());
        return out;
    }
    // Rows are always per PartyNm and values always Amt; a test varies the operation, the
    // conditions and the field that supplies the columns.
    QueryResult pivot(const QString& operation, std::vector<FilterRow> rows = {},
                      const QString& col = QStringLiteral("CdtDbtInd"))
    {
        FilterDefinition def;
        def.table = QStringLiteral("Transactions");
        def.pivot = true;
        def.rowField = QStringLiteral("PartyNm");
        def.colField = col;
        def.valueField = QStringLiteral("Amt");
        def.operation = operation;
        def.rows = std::move(rows);
        return runFilterQuery(db, def);
    }
};

TEST_F(FilterQueryTest, EachOperatorWithQuotesWildcardsAndLists)
{
    writeTransactions(db, people());
    const QString nm = QStringLiteral("PartyNm");
    struct Case {
        QString field, op, value;
        std::set<int> expected;
    };
    // Equality respects case while "bevat", a LIKE, does not for ASCII letters: "o'brien" finds
    // nothing, "SHOP" finds both shops. With "50%" the pattern also matches A500. Amt above "100"
    // gives 250.5 and 1000; compared as text, 20 and 7 would be included as well. Bounds are
    // exclusive, and a field name may be typed in another case.
    const std::vector<Case> cases = {
        {nm, QStringLiteral("gelijk aan"), QStringLiteral("O'Brien"), {1}},
        {nm, QStringLiteral("gelijk aan"), QStringLiteral("O'Brien|Shop A"), {1, 2}},
        // Blanks around "|" belong to the values.
        {nm, QStringLiteral("gelijk aan"), QStringLiteral("O'Brien | Shop A"), {}},
        {nm, QStringLiteral("gelijk aan"), QStringLiteral("o'brien"), {}},
        {nm, QStringLiteral("ongelijk aan"), QStringLiteral("O'Brien|Shop A"), {3, 4, 5, 6, 7}},
        {nm, QStringLiteral("bevat"), QStringLiteral("'B"), {1}},
        {nm, QStringLiteral("bevat"), QStringLiteral("SHOP"), {2, 3}},
        // "%" and "_" stay wildcards of LIKE.
        {nm, QStringLiteral("bevat"), QStringLiteral("50%"), {4, 5}},
        {nm, QStringLiteral("bevat"), QStringLiteral("x_b"), {6, 7}},
        {nm, QStringLiteral("bevat niet"), QStringLiteral("shop"), {1, 4, 5, 6, 7}},
        // A REAL column compares with the text as a number, a date column as text.
        {QStringLiteral("Amt"), QStringLiteral("groter dan"), QStringLiteral("100"), {3, 4}},
        {QStringLiteral("Amt"), QStringLiteral("kleiner dan"), QStringLiteral("7"), {6, 7}},
        {QStringLiteral("BookgDt"), QStringLiteral("kleiner dan"), QStringLiteral("2024-02-01"), {1, 2}},
        {QStringLiteral("BookgDt"), QStringLiteral("groter dan"), QStringLiteral("2024-03-01"), {6, 7}},
        // SQL in a value stays a value.
        {nm, QStringLiteral("gelijk aan"), QStringLiteral("x') OR 1=1 --"), {}},
        {nm, QStringLiteral("bevat"), QStringLiteral("%' OR '1'='1"), {}},
        {QStringLiteral("partynm"), QStringLiteral("gelijk aan"), QStringLiteral("Axyb"), {7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids({{c.field, c.op, c.value}}), c.expected) << c.field << " " << c.op << " " << c.value;

    // No conditions means no restriction: every row comes back.
    EXPECT_EQ(ids({}), (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
    // Conditions are joined by AND. CRDT alone gives 1, 4, 6 and 7; of these only Ax_b and Axyb
    // contain an "a" in either case. Shop A contains one too but is a DBIT.
    EXPECT_EQ(ids({{QStringLiteral("CdtDbtInd"), QStringLiteral("gelijk aan"), QStringLiteral("CRDT")},
                   {nm, QStringLiteral("bevat"), QStringLiteral("A")}}),
              (std::set<int>{6, 7}));
}

TEST_F(FilterQueryTest, LongValueListFromThePicker)
{
    writeTransactions(db, people());
    QStringList many;
    // The 1500 fillers match nobody and push the list past the 999 values SQLite may accept as
    // bound parameters. The two real names come last, so a list cut short would lose them.
    for (int i = 0; i < 1500; ++i)
        many << QStringLiteral("nobody %1").arg(i);
    many << QStringLiteral("O'Brien") << QStringLiteral("Axyb");
    const QString list = many.join(QLatin1Char('|'));
    EXPECT_EQ(ids({{QStringLiteral("PartyNm"), QStringLiteral("gelijk aan"), list}}), (std::set<int>{1, 7}));
    // Two long lists in one query. The first removes O'Brien and Axyb, the second admits those two
    // and Shop A, so only Shop A satisfies both.
    EXPECT_EQ(ids({{QStringLiteral("PartyNm"), QStringLiteral("ongelijk aan"), list},
                   {QStringLiteral("PartyNm"), QStringLiteral("gelijk aan"), list + QStringLiteral("|Shop A")}}),
              (std::set<int>{2}));
}

// Lists each short enough to be bound, but together past SQLite's 999 values.
TEST_F(FilterQueryTest, ShortListsTogetherPastTheBoundOfValues)
{
    writeTransactions(db, people());
    // Builds n fillers plus two real names, so the list holds n + 2 values. The tag keeps the
    // fillers of one list different from those of another, so the lists do not share them.
    const auto list = [](int n, const QString& tag) {
        QStringList parts;
        for (int i = 0; i < n; ++i)
            parts << QStringLiteral("nobody %1 %2").arg(tag).arg(i);
        parts << QStringLiteral("O'Brien") << QStringLiteral("Shop A");
        return parts.join(QLatin1Char('|'));
    };
    const QString nm = QStringLiteral("PartyNm");
    struct Case {
        const char* what;
        int lists, values;
        std::vector<FilterRow> more;
        std::set<int> expected;
    };
    // The sums all pass 999: 7 × 150 = 1050; 6 × 199 + 1 = 1195; 5 × 199 + 5 = 1000, just one too
    // many. In the last case Shop A drops out because its amount of 100 is not below 100.
    const std::vector<Case> cases = {
        {"seven lists of 150", 7, 148, {}, {1, 2}},
        {"six lists of 199 and a 'bevat'", 6, 197, {{nm, QStringLiteral("bevat"), QStringLiteral("'")}}, {1}},
        // 995 values in lists fit; the five single values after them do not.
        {"five lists of 199 with five single values after them",
         5,
         197,
         {{QStringLiteral("Amt"), QStringLiteral("groter dan"), QStringLiteral("1")},
          {QStringLiteral("Amt"), QStringLiteral("kleiner dan"), QStringLiteral("100")},
          {nm, QStringLiteral("bevat"), QStringLiteral("Brien")},
          {nm, QStringLiteral("bevat niet"), QStringLiteral("xyz")},
          {QStringLiteral("BookgDt"), QStringLiteral("groter dan"), QStringLiteral("2024-01-01")}},
         {1}},
    };
    for (const Case& c : cases) {
        std::vector<FilterRow> rows;
        for (int i = 0; i < c.lists; ++i)
            rows.push_back({nm, QStringLiteral("gelijk aan"), list(c.values, QString::number(i))});
        // The single conditions go after the lists, so they are met when the lists have already
        // used up nearly all of the room.
        rows.insert(rows.end(), c.more.begin(), c.more.end());
        EXPECT_EQ(ids(rows), c.expected) << c.what;
    }
    // Not-in lists count the same way.
    std::vector<FilterRow> notIn;
    // Six lists of 182 values make 1092, again past the bound. Each excludes the same two names,
    // which leaves the other five rows.
    for (int i = 0; i < 6; ++i)
        notIn.push_back({nm, QStringLiteral("ongelijk aan"), list(180, QString::number(i))});
    EXPECT_EQ(ids(notIn), (std::set<int>{3, 4, 5, 6, 7}));
}

TEST_F(FilterQueryTest, NamesOutsideTheSchemaAndUnknownOperatorsAreRefused)
{
    writeTransactions(db, people());
    struct Case {
        const char* what;
        FilterDefinition def;
        QString inMessage;
    };
    // A definition that is valid as it stands. Each case changes a copy of it in one respect, so
    // the refusal can only come from that change.
    FilterDefinition base;
    base.table = QStringLiteral("Transactions");
    base.fields = {QStringLiteral("Amt")};
    // Takes the copy before applying the change, so cases do not influence each other. The
    // parameter is auto because each lambda has its own type.
    auto with = [&](auto change) {
        FilterDefinition d = base;
        change(d);
        return d;
    };
    const QString evil = QStringLiteral("Amt FROM Transactions; DROP TABLE Balansen; --");
    // The last member is text the message must contain, mostly the refused name itself, so that
    // the user can see which part was wrong. Names cannot be bound as values in SQL, which is why
    // they are checked against the schema instead.
    const std::vector<Case> cases = {
        {"result field", with([&](auto& d) { d.fields = {evil}; }), evil},
        {"filter field", with([&](auto& d) {
             d.rows = {{evil, QStringLiteral("bevat"), QStringLiteral("x")}};
         }),
         evil},
        {"empty filter field", with([&](auto& d) {
             d.rows = {{QString(), QStringLiteral("bevat"), QStringLiteral("x")}};
         }),
         QStringLiteral("veld")},
        {"operator", with([&](auto& d) {
             d.rows = {{QStringLiteral("Amt"), QStringLiteral("= 1 OR"), QStringLiteral("1")}};
         }),
         QStringLiteral("= 1 OR")},
        {"table", with([&](auto& d) { d.table = QStringLiteral("Transactions; DROP TABLE Balansen"); }),
         QStringLiteral("DROP TABLE")},
        {"other table", with([&](auto& d) { d.table = QStringLiteral("Generiek"); }), QStringLiteral("Generiek")},
        {"no fields", with([&](auto& d) { d.fields.clear(); }), QStringLiteral("velden")},
        {"pivot column field", with([&](auto& d) {
             d.pivot = true;
             d.rowField = QStringLiteral("PartyNm");
             d.colField = evil;
             d.valueField = QStringLiteral("Amt");
             d.operation = QStringLiteral("Som");
         }),
         evil},
        {"pivot value field", with([&](auto& d) {
             d.pivot = true;
             d.rowField = QStringLiteral("PartyNm");
             d.colField = QStringLiteral("CdtDbtInd");
             d.valueField = QStringLiteral("1); --");
             d.operation = QStringLiteral("Som");
         }),
         QStringLiteral("1); --")},
    };
    for (const Case& c : cases) {
        const QueryResult r = runFilterQuery(db, c.def);
        EXPECT_EQ(r.status, QueryResult::Status::Failed) << c.what;
        // A failed run hands over no table at all, unlike a query without matches, which gives one
        // with zero rows.
        EXPECT_FALSE(r.data) << c.what;
        EXPECT_TRUE(r.error.contains(c.inMessage)) << c.what << ": " << r.error;
    }
    platform::Database check(db);
    // Several names above carry a DROP TABLE. That all three tables still exist shows none of it
    // was executed.
    EXPECT_EQ(check.tables().size(), 3);
}

// SQLite refuses a longer LIKE pattern with a message of its own, in English: the
// filter refuses such a "bevat" value before the query, in the window's language.
TEST_F(FilterQueryTest, ContainsValueLongerThanSQLiteTakesIsRefusedInTheWindowsLanguage)
{
    writeTransactions(db, people());
    const QString nm = QStringLiteral("PartyNm");
    // 49998 characters plus the two "%" around them make 50000, the longest pattern still
    // accepted. Both operators must run the query at this length rather than refuse it.
    const QString atLimit(49998, u'x');  // with its two "%", just what SQLite takes
    EXPECT_EQ(ids({{nm, QStringLiteral("bevat"), atLimit}}), std::set<int>{});
    EXPECT_EQ(ids({{nm, QStringLiteral("bevat niet"), atLimit}}), (std::set<int>{1, 2, 3, 4, 5, 6, 7}));

    // The interface texts of the window's language, English here.
    QFile texts(testData(QStringLiteral("../resources/language/texts.tsv")));
    // Fatal, since the expected messages below are built from this file.
    ASSERT_TRUE(texts.open(QIODevice::ReadOnly));
    QString english;
    // The lines are split by tabs. The number is matched together with its tab, so 2800 would not
    // be taken for 280, and a line that is too short gives an empty text, which the next check
    // catches.
    for (const QByteArray& line : texts.readAll().split('\n'))
        if (line.startsWith("280\t"))
            english = QString::fromUtf8(line).split(QLatin1Char('\t')).value(2);
    ASSERT_FALSE(english.isEmpty());
    // The first two values make a pattern of 50001 bytes. The third has only 25000 characters, but
    // "é" takes two bytes in UTF-8, so its pattern is 50002 bytes. An empty list of texts stands
    // for a language without this text: the message then falls back to the built-in Dutch
    // sentence.
    const struct {
        QString value;
        QStringList texts;
        QString message;
    } cases[] = {
        {atLimit + u'x',
         {},
         QStringLiteral("De zoekwaarde is te lang (ten hoogste 50000 tekens) bij het veld PartyNm.")},
        {atLimit + u'x', {english}, english + QStringLiteral(" PartyNm.")},
        // The limit counts UTF-8 bytes.
        {QString(25000, u'\u00e9'), {english}, english + QStringLiteral(" PartyNm.")},
    };
    // The texts are a global shared by the whole test program, so they are saved here and put back
    // after the loop. The loop uses EXPECT only; a fatal check would return early and leave the
    // changed texts to later tests.
    const QStringList loaded = DECLenFUNCT::sTeksten;
    for (const auto& c : cases) {
        // A full-length list of empty texts, so index 280 exists, and an empty entry there
        // triggers the built-in sentence.
        DECLenFUNCT::sTeksten = QStringList(DECLenFUNCT::kTextCount, QString());
        if (!c.texts.isEmpty())
            DECLenFUNCT::sTeksten[280] = c.texts.first();
        for (const char* op : {"bevat", "bevat niet"}) {
            FilterDefinition def;
            def.table = QStringLiteral("Transactions");
            def.fields = {QStringLiteral("NTRYcount")};
            def.rows = {{nm, QString::fromLatin1(op), c.value}};
            const QueryResult r = runFilterQuery(db, def);
            EXPECT_EQ(r.status, QueryResult::Status::Failed) << op;
            EXPECT_EQ(r.error, c.message) << op;
        }
    }
    DECLenFUNCT::sTeksten = loaded;
}

TEST_F(FilterQueryTest, PickerValuesAscendingAndOnlyForSchemaNames)
{
    // Values are distinct and ascending. The optional last argument limits their number:
    // statements 1, 2 and 3 occur, and a limit of 2 gives the first two.
    writeTransactions(db, people());
    const QString t = QStringLiteral("Transactions");
    EXPECT_EQ(distinctValues(db, t, QStringLiteral("CdtDbtInd")), (QStringList{"CRDT", "DBIT"}));
    EXPECT_EQ(distinctValues(db, t, QStringLiteral("StmtId"), 2), (QStringList{"1", "2"}));
    // One empty value is not the same as no values: the column was never filled, and its NULLs
    // appear as a single empty entry.
    EXPECT_EQ(distinctValues(db, t, QStringLiteral("InstdAmt")), QStringList{QString()});
    // A refused name gives an empty list and no message, so the caller cannot tell it from a
    // column without values.
    EXPECT_TRUE(distinctValues(db, t, QStringLiteral("1 FROM Generiek --")).isEmpty());
    EXPECT_TRUE(distinctValues(db, QStringLiteral("Generiek"), QStringLiteral("veld")).isEmpty());
    EXPECT_TRUE(distinctValues(db, t, QString()).isEmpty());
}

TEST_F(FilterQueryTest, FilterModeHeadsTypesAndEmptyResult)
{
    writeTransactions(db, people());
    FilterDefinition def;
    // Table and field are written in lower case here on purpose. The heads checked below must come
    // back in the spelling of the schema.
    def.table = QStringLiteral("transactions");
    def.fields = {QStringLiteral("Amt"), QStringLiteral("bookgdt"), QStringLiteral("InstdAmt"),
                  QStringLiteral("PartyNm")};
    def.rows = {{QStringLiteral("PartyNm"), QStringLiteral("gelijk aan"), QStringLiteral("O'Brien")}};
    QueryProgress progress;
    QueryResult r = runFilterQuery(db, def, progress.counters());
    ASSERT_EQ(r.status, QueryResult::Status::Done) << r.error;
    ASSERT_EQ(r.data->colcount, 4);
    const std::vector<std::pair<QString, std::int64_t>> heads = {{QStringLiteral("Amt"), 2},
                                                                 {QStringLiteral("BookgDt"), 3},
                                                                 {QStringLiteral("InstdAmt"), 4},
                                                                 {QStringLiteral("PartyNm"), 4}};
    // Columns count from 1 in the dataset but from 0 in the vector, hence the c - 1.
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(r.data->GetHead(c), heads[static_cast<std::size_t>(c - 1)].first);
        EXPECT_EQ(r.data->GetType(c), heads[static_cast<std::size_t>(c - 1)].second);
    }
    ASSERT_EQ(r.data->rowcount, 1);
    EXPECT_EQ(r.data->GetCell(1, 1).toDouble(), 20.0);
    EXPECT_EQ(r.data->GetCell(1, 2), QStringLiteral("2024-01-05"));
    // A NULL is read back as an empty string.
    EXPECT_EQ(r.data->GetCell(1, 3), QString());
    EXPECT_EQ(r.data->GetCell(1, 4), QStringLiteral("O'Brien"));
    // A finished run leaves the phase at 2; only Uitvoeren, tested further down, takes it to 3.
    EXPECT_EQ(progress.iUITVfase.load(), 2);
    EXPECT_EQ(progress.iUITVtotaal.load(), 1);
    EXPECT_EQ(progress.iUITVcount.load(), 1);

    def.rows[0].waarde = QStringLiteral("niemand");
    // Uses the same counters again without resetting them, so the total of 0 checked below shows
    // that the run itself overwrites the 1 left by the first.
    r = runFilterQuery(db, def, progress.counters());
    ASSERT_EQ(r.status, QueryResult::Status::Done);
    // Without matches the columns are still there, so a window can show the heads above an empty
    // table.
    EXPECT_EQ(r.data->colcount, 4);
    EXPECT_EQ(r.data->rowcount, 0);
    EXPECT_TRUE(r.data->sData.isEmpty());
    EXPECT_EQ(progress.iUITVtotaal.load(), 0);
}

TEST_F(FilterQueryTest, NoDatabaseOrNoTableRunsNothing)
{
    FilterDefinition def;
    def.table = QStringLiteral("Transactions");
    def.fields = {QStringLiteral("Amt")};
    // The definition is complete, so the missing database is the only reason for Nothing. After
    // the file is written, the empty table name alone must give the same status; an unknown table
    // name, by contrast, is Failed.
    EXPECT_EQ(runFilterQuery(db, def).status, QueryResult::Status::Nothing);
    writeTransactions(db, people());
    def.table.clear();
    EXPECT_EQ(runFilterQuery(db, def).status, QueryResult::Status::Nothing);
}

// Amounts per party and sign, by hand:
//   A   CRDT 10, 30   DBIT 5
//   B                 DBIT 7, 2
//   C   CRDT 4 (only in rows a filter leaves out below)
std::vector<Tx> pivotRows()
{
    const QString c = QStringLiteral("CRDT"), d = QStringLiteral("DBIT"), dt = QStringLiteral("2024-01-01");
    // Only C's row has "y" in the last field, StmtId. That lets a filter on "x" drop the whole
    // party, and gives PivotColumnOfExcludedRowsStillShowsWithZero a column that its filter
    // excludes.
    return {{1, QStringLiteral("A"), 10, c, dt, QStringLiteral("x")},
            {2, QStringLiteral("A"), 30, c, dt, QStringLiteral("x")},
            {3, QStringLiteral("A"), 5, d, dt, QStringLiteral("x")},
            {4, QStringLiteral("B"), 7, d, dt, QStringLiteral("x")},
            {5, QStringLiteral("B"), 2, d, dt, QStringLiteral("x")},
            {6, QStringLiteral("C"), 4, c, dt, QStringLiteral("y")}};
}

// The type applies to both value columns. Cells are in the order CRDT, DBIT.
struct PivotCase {
    QString operation;
    std::int64_t type;
    // Rows A and B: CRDT, DBIT; "" for an empty cell.
    QStringList a, b;
};

TEST_F(FilterQueryTest, PivotEachOperationOverTheMatchingRowsOnly)
{
    writeTransactions(db, pivotRows());
    // B has no CRDT rows, which separates the operations: a sum or a count of nothing is 0, while
    // an average, lowest or highest of nothing is an empty cell. For A's credits of 10 and 30 the
    // results are 40, 2, 20, 10 and 30. "hoogste" in lower case shows that the operation's name is
    // not case-sensitive.
    const std::vector<PivotCase> cases = {
        {QStringLiteral("Som"),
         2,
         {QStringLiteral("40"), QStringLiteral("5")},
         {QStringLiteral("0"), QStringLiteral("9")}},
        {QStringLiteral("Aantal"),
         5,
         {QStringLiteral("2"), QStringLiteral("1")},
         {QStringLiteral("0"), QStringLiteral("2")}},
        {QStringLiteral("Gemiddeld"),
         2,
         {QStringLiteral("20"), QStringLiteral("5")},
         {QString(), QStringLiteral("4.5")}},
        {QStringLiteral("Laagste"), 2, {QStringLiteral("10"), QStringLiteral("5")}, {QString(), QStringLiteral("2")}},
        {QStringLiteral("hoogste"), 2, {QStringLiteral("30"), QStringLiteral("5")}, {QString(), QStringLiteral("7")}},
    };
    // Removes party C, so its row may not appear and its 4 may not be counted.
    const std::vector<FilterRow> notC = {{QStringLiteral("StmtId"), QStringLiteral("gelijk aan"), QStringLiteral("x")}};
    for (const PivotCase& c : cases) {
        const QueryResult r = pivot(c.operation, notC);
        ASSERT_EQ(r.status, QueryResult::Status::Done) << r.error;
        // Only refers to the table owned by r, so it is valid no longer than this pass of the
        // loop.
        const Dataset& d = *r.data;
        ASSERT_EQ(d.colcount, 3) << c.operation;
        EXPECT_EQ(d.GetHead(1), QStringLiteral("PartyNm"));
        EXPECT_EQ(d.GetHead(2), QStringLiteral("CRDT"));
        EXPECT_EQ(d.GetHead(3), QStringLiteral("DBIT"));
        EXPECT_EQ(d.GetType(1), 1);
        EXPECT_EQ(d.GetType(2), c.type) << c.operation;
        EXPECT_EQ(d.GetType(3), c.type) << c.operation;
        ASSERT_EQ(d.rowcount, 2) << c.operation;
        for (int row = 1; row <= 2; ++row) {
            const QStringList& want = row == 1 ? c.a : c.b;
            EXPECT_EQ(d.GetCell(row, 1), row == 1 ? QStringLiteral("A") : QStringLiteral("B"));
            for (int col = 0; col < 2; ++col) {
                // Column 1 holds the party, so the first value column is 2.
                const QString got = d.GetCell(row, col + 2);
                if (want.at(col).isEmpty()) {
                    EXPECT_EQ(got, QString()) << c.operation << " row " << row << " col " << col;
                } else {
                    EXPECT_DOUBLE_EQ(got.toDouble(), want.at(col).toDouble())
                        << c.operation << " row " << row << " col " << col << " " << got;
                }
            }
        }
        // A count must read as a whole number, "2" and not "2.0", which the numeric comparison
        // above cannot see.
        if (c.type == 5) {
            EXPECT_EQ(d.GetCell(1, 2), QStringLiteral("2"));
        }
    }
}

TEST_F(FilterQueryTest, PivotColumnOfExcludedRowsStillShowsWithZero)
{
    writeTransactions(db, pivotRows());
    // The filter keeps only party B, whose rows all have StmtId "x". "y" still becomes a column,
    // because the columns come from the whole table and the conditions apply only to what is
    // counted in them.
    const QueryResult r = pivot(QStringLiteral("Som"),
                                {{QStringLiteral("PartyNm"), QStringLiteral("gelijk aan"), QStringLiteral("B")}},
                                QStringLiteral("StmtId"));
    ASSERT_EQ(r.status, QueryResult::Status::Done) << r.error;
    ASSERT_EQ(r.data->colcount, 3);
    EXPECT_EQ(r.data->GetHead(3), QStringLiteral("y"));
    ASSERT_EQ(r.data->rowcount, 1);
    EXPECT_DOUBLE_EQ(r.data->GetCell(1, 2).toDouble(), 9.0);
    EXPECT_EQ(r.data->GetCell(1, 3), QStringLiteral("0"));
}

TEST_F(FilterQueryTest, PivotColumnsSortByPaddedKeysAndNamesKeepPlainCharacters)
{
    const QString dt = QStringLiteral("2024-01-01");
    // Pairs chosen to collide once cleaned: "" and "-" both lose everything and become LEEG, "A-1"
    // and "A1" both become A1. Numbers of different lengths show whether 9 comes before 10 and
    // 100.
    const QStringList values = {QStringLiteral("10"),      QStringLiteral("b"),   QStringLiteral("9"),
                                QStringLiteral("aa"),      QStringLiteral("100"), QStringLiteral(""),
                                QStringLiteral("-"),       QStringLiteral("A-1"), QStringLiteral("A1"),
                                QStringLiteral("O'Brien"), QStringLiteral("B")};
    std::vector<Tx> rows;
    int id = 0;
    // One party and one row per value, so the result is a single row in which each column must
    // count exactly 1. Two values merged under one head would show as 2.
    for (const QString& v : values)
        rows.push_back({++id, QStringLiteral("P"), 1, QStringLiteral("CRDT"), dt, v});
    writeTransactions(db, rows);
    const QueryResult r = pivot(QStringLiteral("Aantal"), {}, QStringLiteral("StmtId"));
    ASSERT_EQ(r.status, QueryResult::Status::Done) << r.error;
    QStringList heads;
    for (std::int64_t c = 2; c <= r.data->colcount; ++c)
        heads << r.data->GetHead(c);
    // Keys padded to 7: shorter values first; equal keys (b, B) in the database's order.
    const QStringList expected = {QStringLiteral("LEEG"), QStringLiteral("LEEG"),  QStringLiteral("9"),
                                  QStringLiteral("b"),    QStringLiteral("B"),     QStringLiteral("10"),
                                  QStringLiteral("A1"),   QStringLiteral("aa"),    QStringLiteral("100"),
                                  QStringLiteral("A1"),   QStringLiteral("OBrien")};
    // The order follows the original value, not the cleaned head: "A-1" has three characters and
    // comes after "100", apart from "A1" with its two.
    EXPECT_EQ(heads, expected);
    ASSERT_EQ(r.data->rowcount, 1);
    // Every value, the quoted one included, counted its own row.
    for (std::int64_t c = 2; c <= r.data->colcount; ++c)
        EXPECT_EQ(r.data->GetCell(1, c), QStringLiteral("1")) << r.data->GetHead(c);
}

TEST_F(FilterQueryTest, ThreeHundredValuesGiveTheFirst255Sorted)
{
    std::vector<int> numbers(300);
    for (int i = 0; i < 300; ++i)
        numbers[static_cast<std::size_t>(i)] = i + 1;
    // The fixed seed keeps the order repeatable. How std::shuffle uses the generator may differ
    // between standard libraries, so the expectation below is derived from the shuffled numbers
    // and not written out.
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    std::vector<Tx> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back({i, QStringLiteral("P"), 1.5, QStringLiteral("CRDT"), QStringLiteral("2024-01-01"),
                        QString::number(numbers[static_cast<std::size_t>(i)])});
    writeTransactions(db, rows);
    const QueryResult r = pivot(QStringLiteral("Som"), {}, QStringLiteral("StmtId"));
    ASSERT_EQ(r.status, QueryResult::Status::Done) << r.error;
    // One more than the limit, for the column that holds the row field.
    ASSERT_EQ(r.data->colcount, 1 + kMaxPivotColumns);
    // The limit is applied before the sort: the first 255 values in the order of the rows are
    // kept, and only those are sorted. Keeping the 255 smallest instead would give other heads.
    std::vector<int> first(numbers.begin(), numbers.begin() + kMaxPivotColumns);
    std::sort(first.begin(), first.end());
    for (int c = 0; c < kMaxPivotColumns; ++c)
        ASSERT_EQ(r.data->GetHead(c + 2), QString::number(first[static_cast<std::size_t>(c)])) << c;
    EXPECT_DOUBLE_EQ(r.data->GetCell(1, 2).toDouble(), 1.5);
}

// 255 pivot columns bind a value each; the filter's lists come on top.
TEST_F(FilterQueryTest, FullPivotWithListsPastTheBoundOfValues)
{
    std::vector<Tx> rows;
    // Odd numbers go to P and even ones to Q, so both parties have rows while the lists below
    // admit only P.
    for (int i = 0; i < 300; ++i)
        rows.push_back({i, i % 2 ? QStringLiteral("P") : QStringLiteral("Q"), 1.5, QStringLiteral("CRDT"),
                        QStringLiteral("2024-01-01"), QString::number(i)});
    writeTransactions(db, rows);
    std::vector<FilterRow> lists;
    // Each list holds P and 189 fillers, 190 values. Four of them make 760, within the bound on
    // their own, but with the 255 columns the query needs 1015.
    for (int l = 0; l < 4; ++l) {
        QStringList parts{QStringLiteral("P")};
        for (int i = 0; i < 189; ++i)
            parts << QStringLiteral("nobody %1 %2").arg(l).arg(i);
        lists.push_back({QStringLiteral("PartyNm"), QStringLiteral("gelijk aan"), parts.join(QLatin1Char('|'))});
    }
    const QueryResult r = pivot(QStringLiteral("Aantal"), lists, QStringLiteral("StmtId"));
    ASSERT_EQ(r.status, QueryResult::Status::Done) << r.error;
    ASSERT_EQ(r.data->colcount, 1 + kMaxPivotColumns);
    // Q is filtered out, which shows that the lists still work when they no longer fit beside the
    // column values.
    ASSERT_EQ(r.data->rowcount, 1);
    EXPECT_EQ(r.data->GetCell(1, 1), QStringLiteral("P"));
}

// NULL in the column field (a database of an older version has it in its six
// later columns) and the empty text are one column that counts both.
TEST_F(FilterQueryTest, PivotCountsNullAndEmptyInOneEmptyColumn)
{
    const QString c = QStringLiteral("CRDT"), dt = QStringLiteral("2024-01-01");
    // A null QString is stored as NULL, a QString of length zero as empty text, so P has two of
    // the one and one of the other. The amounts are powers of two, which makes each sum reveal
    // exactly which rows went into it.
    writeTransactions(db, {{1, QStringLiteral("P"), 1, c, dt, QString()},
                           {2, QStringLiteral("P"), 2, c, dt, QString()},
                           {3, QStringLiteral("P"), 4, c, dt, QStringLiteral("")},
                           {4, QStringLiteral("P"), 8, c, dt, QStringLiteral("x")},
                           {5, QStringLiteral("Q"), 16, c, dt, QString()}});
    // P's empty column counts 3 rows and sums 1 + 2 + 4 = 7; matching only NULL would give 3, only
    // the empty text 4. Cells are compared as text here, so the "0" of a sum without rows differs
    // from the "7.0" of a real one. For SrcCcy rows are counted, not filled values: four NULLs
    // count as 4.
    const struct {
        const char* operation;
        const char* column;
        QStringList heads;
        std::vector<QStringList> cells;  // rows P and Q without the row field
    } cases[] = {
        {"Aantal", "StmtId", {"PartyNm", "LEEG", "x"}, {{"3", "1"}, {"1", "0"}}},
        {"Som", "StmtId", {"PartyNm", "LEEG", "x"}, {{"7.0", "8.0"}, {"16.0", "0"}}},
        {"Hoogste", "StmtId", {"PartyNm", "LEEG", "x"}, {{"4.0", "8.0"}, {"16.0", ""}}},
        // Written by none of the rows: NULL everywhere, as in a file of an older version.
        {"Aantal", "SrcCcy", {"PartyNm", "LEEG"}, {{"4"}, {"1"}}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.operation) + " " + t.column);
        const QueryResult r = pivot(QLatin1String(t.operation), {}, QLatin1String(t.column));
        ASSERT_EQ(r.status, QueryResult::Status::Done) << r.error;
        QStringList heads;
        for (std::int64_t col = 1; col <= r.data->colcount; ++col)
            heads << r.data->GetHead(col);
        EXPECT_EQ(heads, t.heads);
        // Fatal, because the loop below reads two rows.
        ASSERT_EQ(r.data->rowcount, 2);
        for (int row = 1; row <= 2; ++row) {
            QStringList cells;
            for (std::int64_t col = 2; col <= r.data->colcount; ++col)
                cells << r.data->GetCell(row, col);
            EXPECT_EQ(r.data->GetCell(row, 1), row == 1 ? QStringLiteral("P") : QStringLiteral("Q"));
            EXPECT_EQ(cells, t.cells[static_cast<std::size_t>(row - 1)]) << "row " << row;
        }
    }
}

TEST_F(FilterQueryTest, CancelledRunHandsNothingOver)
{
    writeTransactions(db, people());
    platform::CancelToken token;
    // Requested before the query starts, so the outcome does not depend on timing.
    token.request();
    // Puts the token in force for the rest of this test. It is declared after the token and so is
    // destroyed first, and never refers to a token that is gone.
    platform::CancelScope scope(&token);
    FilterDefinition def;
    def.table = QStringLiteral("Transactions");
    def.fields = {QStringLiteral("PartyNm")};
    const QueryResult r = runFilterQuery(db, def);
    // Cancelled is a status of its own, so a caller can stay silent instead of showing an error.
    // Rows already read are not handed over.
    EXPECT_EQ(r.status, QueryResult::Status::Cancelled);
    EXPECT_FALSE(r.data);
}

TEST_F(FilterQueryTest, UitvoerenReadsTheGlobalsAndEndsInPhaseThree)
{
    writeTransactions(db, pivotRows());
    // Uitvoeren takes its definition from these globals. Field, operator and value at the same
    // index form one condition, so the three lists must have equal length. All of them are set
    // here because an earlier test may have left other values.
    CAMTMT940::filterDRAAIaan = false;
    CAMTMT940::filterveldenAAN = {QStringLiteral("NTRYcount"), QStringLiteral("Amt")};
    CAMTMT940::filterVELD = {QStringLiteral("PartyNm")};
    CAMTMT940::filterOPERATOR = {QStringLiteral("gelijk aan")};
    CAMTMT940::filterWAARDE = {QStringLiteral("B|C")};
    QueryProgress progress;
    QueryResult r = Uitvoeren(QStringLiteral("Transactions"), progress.counters());
    ASSERT_EQ(r.status, QueryResult::Status::Done) << r.error;
    // B has two rows and C has one.
    EXPECT_EQ(r.data->rowcount, 3);
    EXPECT_EQ(progress.iUITVfase.load(), 3);
    EXPECT_EQ(progress.iUITVcount.load(), 3);

    // Only the operator changes, to one that does not exist. New counters make sure that the phase
    // checked below was set by the failing run.
    CAMTMT940::filterOPERATOR = {QStringLiteral("is")};
    QueryProgress failed;
    r = Uitvoeren(QStringLiteral("Transactions"), failed.counters());
    EXPECT_EQ(r.status, QueryResult::Status::Failed);
    // Phase 3 marks the end of a failed run as well, so code that waits for it is not left
    // waiting.
    EXPECT_EQ(failed.iUITVfase.load(), 3);
}

TEST(FilterQueryText, HelpersAndTitles)
{
    // Each quote is doubled, whether or not it is already part of a pair: escaping a text twice
    // changes it.
    EXPECT_EQ(escapeSQL(QStringLiteral("O'Brien''s")), QStringLiteral("O''Brien''''s"));
    EXPECT_EQ(splitwaarde(QStringLiteral("a|b|c")), QStringLiteral("'a', 'b', 'c'"));
    EXPECT_EQ(splitwaarde(QStringLiteral("A | B")), QStringLiteral("'A ', ' B'"));
    // An empty value still gives one literal, so an IN list built from it is never empty, which
    // standard SQL does not allow.
    EXPECT_EQ(splitwaarde(QString()), QStringLiteral("''"));
    // Only plain ASCII letters, digits and blanks survive. A value made of nothing else gives an
    // empty name, which a pivot shows as LEEG.
    EXPECT_EQ(sColnaam(QStringLiteral("A-1 é_x 9")), QStringLiteral("A1 x 9"));
    EXPECT_EQ(sColnaam(QStringLiteral("-é")), QString());

    FilterDefinition def;
    def.table = QStringLiteral("Transactions");
    EXPECT_EQ(resultTitle(def), QStringLiteral("Filter op tabel: Transactions "));
    def.rows = {{QStringLiteral("CdtDbtInd"), QStringLiteral("gelijk aan"), QStringLiteral("CRDT")},
                {QStringLiteral("PartyNm"), QStringLiteral("bevat"), QStringLiteral("shop")}};
    // Each condition ends with a blank, the last one included.
    EXPECT_EQ(resultTitle(def),
              QStringLiteral("Filter op tabel: Transactions [CdtDbtInd|gelijk aan|{CRDT}] [PartyNm|bevat|{shop}] "));
    def.pivot = true;
    def.colField = QStringLiteral("CdtDbtInd");
    def.rowField = QStringLiteral("StmtIBAN");
    def.valueField = QStringLiteral("Amt");
    def.operation = QStringLiteral("Som");
    // The order is column, row, value, operation. The conditions are still in the definition but
    // do not appear in the title of a pivot.
    EXPECT_EQ(resultTitle(def), QStringLiteral("Draaitabel op tabel: Transactions|CdtDbtInd|StmtIBAN|Amt|Som"));
}

TEST_F(FilterQueryTest, TableCommandRunsFilterAndPivot)
{
    writeTransactions(db, pivotRows());
    // The fields are one argument separated by commas, and each --where takes three more: field,
    // operator, value. Entries 3, 4 and 5 are the debits.
    TableCommandResult r = runTableCommand(db, {QStringLiteral("filter"), QStringLiteral("Transactions"),
                                                QStringLiteral("NTRYcount,PartyNm"), QStringLiteral("--where"),
                                                QStringLiteral("CdtDbtInd"), QStringLiteral("gelijk aan"),
                                                QStringLiteral("DBIT")});
    ASSERT_TRUE(r.data) << r.error;
    EXPECT_EQ(r.data->colcount, 2);
    EXPECT_EQ(r.data->rowcount, 3);
    EXPECT_EQ(r.title, QStringLiteral("Filter op tabel: Transactions [CdtDbtInd|gelijk aan|{DBIT}] "));

    // The command names the row field before the column field, whereas the title puts the column
    // first. Without conditions all three parties get a row.
    r = runTableCommand(db, {QStringLiteral("pivot"), QStringLiteral("Transactions"), QStringLiteral("PartyNm"),
                             QStringLiteral("CdtDbtInd"), QStringLiteral("Amt"), QStringLiteral("Som")});
    ASSERT_TRUE(r.data) << r.error;
    EXPECT_EQ(r.data->colcount, 3);
    EXPECT_EQ(r.data->rowcount, 3);
    EXPECT_EQ(r.title, QStringLiteral("Draaitabel op tabel: Transactions|CdtDbtInd|PartyNm|Amt|Som"));

    // In turn: nothing at all, an unknown command, no fields, a condition without its value, an
    // operator sign instead of its Dutch name, an unknown operation, a table that may not be
    // queried, and a field list with no names in it.
    const std::vector<QStringList> refused = {
        {},
        {QStringLiteral("sum"), QStringLiteral("Transactions")},
        {QStringLiteral("filter"), QStringLiteral("Transactions")},
        {QStringLiteral("filter"), QStringLiteral("Transactions"), QStringLiteral("Amt"), QStringLiteral("--where"),
         QStringLiteral("Amt"), QStringLiteral("groter dan")},
        {QStringLiteral("filter"), QStringLiteral("Transactions"), QStringLiteral("Amt"), QStringLiteral("--where"),
         QStringLiteral("Amt"), QStringLiteral(">"), QStringLiteral("1")},
        {QStringLiteral("pivot"), QStringLiteral("Transactions"), QStringLiteral("PartyNm"),
         QStringLiteral("CdtDbtInd"), QStringLiteral("Amt"), QStringLiteral("Median")},
        {QStringLiteral("filter"), QStringLiteral("Generiek"), QStringLiteral("Amt")},
        {QStringLiteral("filter"), QStringLiteral("Transactions"), QStringLiteral(",")},
    };
    for (const QStringList& args : refused) {
        r = runTableCommand(db, args);
        EXPECT_FALSE(r.data) << args.join(QLatin1Char(' '));
        // Marks an error in how the command was typed, which comes with the usage text.
        EXPECT_TRUE(r.badArguments) << args.join(QLatin1Char(' '));
        EXPECT_TRUE(r.error.contains(QStringLiteral("usage: "))) << args.join(QLatin1Char(' '));
    }

    // Well-formed arguments the schema refuses fail as a query, with its message.
    r = runTableCommand(db, {QStringLiteral("filter"), QStringLiteral("Transactions"), QStringLiteral("Amt,\"x\"")});
    EXPECT_FALSE(r.data);
    // The command was well-formed, so no usage text is called for. The field name "x" includes its
    // own quotes, and the message puts another pair around it.
    EXPECT_FALSE(r.badArguments);
    EXPECT_TRUE(r.error.contains(QStringLiteral("\"\"x\"\" komt niet voor"))) << r.error;
}

}  // namespace
