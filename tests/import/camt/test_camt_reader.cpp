// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "import/camt/CamtDrops.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/StatementSchema.h"
#include "support/TestSupport.h"

// Readable failure output for texts.

namespace {

// Both messages are compared whole with sERROR, so the reader's wording, spacing and punctuation
// are part of what these tests fix. This one is expected when a character or byte in the file is
// not acceptable XML, such as a control character inside a text.
const QString kInvalidCharacter = QStringLiteral(
    "Er is een fout opgetreden doordat een niet toegestaan teken is gebruikt in het CAMT bestand. Probeer de optie "
    "om speciale tekens te verwijderen bij import! De import is afgebroken.");
// The general message: expected for a file that breaks off, is empty, is missing or is not XML,
// and for a database that cannot be opened.
const QString kUnknownFailure = QStringLiteral("Er is een onbekende fout omgetreden. De import is afgebroken.");

using Row = QMap<QString, QString>;

// A cell as "NULL", "real:…", "int:…" or its text, so that NULL, '' and numbers are told apart.
QString cell(const platform::Statement& st, int col)
{
    // The column's storage class decides the prefix. A text '40' therefore gives "40" while the
    // number 40 gives "real:40" or "int:40", and a test notices when the reader binds a value with
    // another type.
    const QVariant v = st.value(col);
    // An invalid variant is SQL NULL. It has to be caught first, because toString() would turn it
    // into the same empty text as a stored ''.
    if (!v.isValid())
        return QStringLiteral("NULL");
    // Fifteen significant digits hide the binary noise of sums and shares, so 3.33 prints as
    // "3.33", and whole amounts print without a decimal point: 400.0 becomes "real:400".
    if (v.typeId() == QMetaType::Double)
        return QStringLiteral("real:") + QString::number(v.toDouble(), 'g', 15);
    // Integers come out of the database as 64-bit values; among the columns checked here that is
    // NTRYcount, besides the results of count(), length() and max().
    if (v.typeId() == QMetaType::LongLong)
        return QStringLiteral("int:") + QString::number(v.toLongLong());
    // What remains is text, which goes out unprefixed; an empty text stays empty and so differs
    // from "NULL".
    return v.toString();
}

// One import run on a fresh data.sqlite, as the driver prepares it.
class CamtRun {
public:
    // The database path is taken in the constructor body, when dir already exists, so the schema
    // is created inside this run's own folder. Tests that need a clean slate for each case make a
    // new CamtRun inside the loop.
    CamtRun()
    {
        converter.fDatabase = CAMTMT940::dataDatabasePath();
        converter.CreateDatabase();
    }
    // May be called several times on one object to imitate an import run of several files, whose
    // rows then gather in the same database. sERROR is not cleared here, so a report from an
    // earlier file stays visible to the checks.
    void read(const QString& file)
    {
        // The end flag is lowered before the call, so that finding it raised afterwards proves
        // that this read ended it and not the one before.
        CAMTMT940::bBANKklaar = false;
        CAMTMT940::sBANKstatus = QStringLiteral("START");
        converter.fFile = file;
        converter.ReadCAMT053();
    }
    // Puts the input in a subfolder of the temporary folder, apart from data.sqlite, and returns
    // the full path for read(). The bare name matters too: it is what the FileName column and the
    // error report are expected to show.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.file(QStringLiteral("in/") + name);
        qmtest::writeFile(path, bytes);
        return path;
    }
    // Fetches a whole table as one map per row, keyed by column name, so the checks do not depend
    // on the order of the columns. The default order by rowid follows the order in which the
    // reader inserted the rows.
    std::vector<Row> rows(const QString& table, const QString& order = QStringLiteral("rowid"))
    {
        // A separate read-only connection sees what the reader has committed, and the check itself
        // cannot change the database.
        platform::Database db(converter.fDatabase, platform::Database::Mode::ReadOnly);
        // Table and order are pasted into the SQL text because names cannot be bound as
        // parameters; pass fixed identifiers here, not values.
        auto st = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order));
        std::vector<Row> out;
        while (st.step()) {
            Row r;
            // Names come from the result set itself, so a column added to the schema turns up in
            // the row and makes expectRow() fail on the number of columns until the expectation
            // names it.
            for (int i = 0; i < st.columnCount(); ++i)
                r.insert(st.columnName(i), cell(st, i));
            out.push_back(r);
        }
        return out;
    }
    // Gives the first column of the first row in the notation of cell(); further rows are ignored,
    // so a query that can match several rows has to aggregate or be used where one row is
    // expected.
    QString scalar(const QString& sql)
    {
        platform::Database db(converter.fDatabase, platform::Database::Mode::ReadOnly);
        auto st = db.prepare(sql);
        // An empty result gets a text of its own, because "NULL" would look like a row that holds
        // NULL.
        return st.step() ? cell(st, 0) : QStringLiteral("<no row>");
    }

    // Declared before converter, so the folder is made first and removed last; the reader object
    // does not outlive the folder that holds its database.
    qmtest::AppDataDir dir;
    CAMTMT940class converter;
};

// The sample as raw bytes, for tests that cut it off, rename its elements or damage a character
// before writing it back. Its three statements give five Transactions rows and five Balansen rows,
// the numbers that several tests below count on.
QByteArray statementFixture()
{
    return qmtest::readFile(qmtest::testData(QStringLiteral("import/camt/data/statement.xml")));
}

// A small statement: a group header, then the statement's own content.
QByteArray statementWith(const QByteArray& content)
{
    return "<?xml version=\"1.0\"?>\n<Document><BkToCstmrStmt><GrpHdr><MsgId>M</MsgId></GrpHdr><Stmt><Id>S</Id>" +
           content + "</Stmt></BkToCstmrStmt></Document>";
}

// Checks that both rows have the same columns with the same texts: equal sizes, plus every
// expected column being found, leaves no room for an extra one in the actual row.
void expectRow(const Row& actual, const Row& expected, const QString& what)
{
    // A failed ASSERT leaves this function but not the test that called it, so the caller's loop
    // goes on to the next row.
    ASSERT_EQ(actual.size(), expected.size()) << qPrintable(what);
    // A column missing from the actual row reads as "<absent>", which keeps it apart from an empty
    // text and from "NULL".
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(actual.value(it.key(), QStringLiteral("<absent>")), it.value())
            << qPrintable(what) << " column " << qPrintable(it.key());
}

// Copies base and lets the changes replace or add columns. Expectations are built in layers this
// way, from empty details to statement to entry to detail, and a later layer wins: AddtlNtryInf
// starts empty and gets its text at the entry.
Row withColumns(Row base, const Row& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        base[it.key()] = it.value();
    return base;
}

// ---- hiding and restoring bytes above 127

TEST(CamtDrops, HidesHighBytesFromTheFirstQuestionMarkOn)
{
    // pieceOffset is the place in the whole file where the input begins, and questionBefore tells
    // whether a question mark already passed in an earlier piece. The offsets are expected in file
    // positions, not in positions within the piece.
    struct Case {
        const char* input;
        std::int64_t pieceOffset;
        bool questionBefore;
        const char* expected;
        std::vector<std::int64_t> offsets;
    };
    // In the first case the byte-order mark stands at 0 to 2, before the question mark at 4, and
    // is left alone. The two bytes of the letter stand at 13 and 14 and become a space each, so no
    // later byte moves. In the last case the mark is at 4 and the byte after it at 5 is hidden.
    const Case cases[] = {
        {"\xEF\xBB\xBF<?xml?><a>\xC3\xA9</a>", 0, false, "\xEF\xBB\xBF<?xml?><a>  </a>", {13, 14}},
        {"<a>\xE9</a>", 0, false, "<a>\xE9</a>", {}},               // no declaration: nothing hidden
        {"<a>\xE9</a>", 5'000'000, true, "<a> </a>", {5'000'003}},  // the flag carries over pieces
        {"<a>x?\xE9</a>", 0, false, "<a>x? </a>", {5}},
    };
    for (const Case& c : cases) {
        // The bytes are overwritten in place, so the call works on a copy; c.input is still needed
        // below to look up what was hidden.
        QByteArray piece(c.input);
        QStringList bytes;
        std::vector<std::int64_t> offsets;
        bool seen = c.questionBefore;
        // The two lists are filled through the braced pair and stay parallel: bytes[i] is the byte
        // that stood at offsets[i].
        camt::hideHighBytes(piece.data(), piece.size(), c.pieceOffset, seen, {bytes, offsets});
        EXPECT_EQ(piece, QByteArray(c.expected)) << c.input;
        EXPECT_EQ(offsets, c.offsets) << c.input;
        // Stops here when the lengths differ, because the loop below indexes bytes and the
        // expected offsets with the same i.
        ASSERT_EQ(bytes.size(), static_cast<qsizetype>(c.offsets.size()));
        // The file offset minus the piece's offset is the index in the input: 5,000,003 less
        // 5,000,000 is 3. The cast to unsigned char is needed where char is signed; 0xE9 would
        // otherwise be -23 and not match the code 233.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i].at(0).unicode(),
                      static_cast<unsigned char>(c.input[c.offsets[static_cast<std::size_t>(i)] - c.pieceOffset]));
    }
}

TEST(CamtDrops, RestoresBytesAndPassesOverThoseBeforeTheText)
{
    // Four hidden bytes in ascending file order: one before the text, the two bytes of an accented
    // letter within it, and one after it.
    QStringList bytes{camt::dropString(0xAA), camt::dropString(0xC3), camt::dropString(0xA9), camt::dropString(0xE9)};
    std::vector<std::int64_t> offsets{2, 10, 11, 20};
    camt::DropLists drops{bytes, offsets};
    // The index of the first drop that is still waiting. restoreBytes() moves it forward and
    // leaves the lists untouched, so consuming a drop costs no shifting of elements.
    std::size_t head = 0;
    QByteArray text("x  y");  // stands at offsets 9..12
    // With the text at 9, the drops at 10 and 11 fall on indexes 1 and 2, the two spaces. The drop
    // at 2 lies before the text and is passed over, and the one at 20 lies past its last position,
    // 12, so the head stops there at 3.
    camt::restoreBytes(text.data(), text.size(), 9, drops, head);
    EXPECT_EQ(text, QByteArray("x\xC3\xA9y"));
    EXPECT_EQ(head, 3u);  // the drop at 2 (inside a tag) is consumed, the one at 20 waits
    // Removes the first three drops from both lists together and puts the head back to 0, so that
    // it points at the drop for offset 20 again. The local lists show the change because drops
    // refers to them.
    camt::forgetConsumed(drops, head);
    EXPECT_EQ(offsets, std::vector<std::int64_t>{20});
    EXPECT_EQ(bytes.size(), 1);
    EXPECT_EQ(head, 0u);
}

// ---- rows of one statement file

TEST(CamtReader, StatementGivesTheExactRows)
{
    // The widest check of the reader: every column of every stored row, so that a value landing in
    // a wrong column fails as surely as a missing one.
    CamtRun run;
    run.read(qmtest::testData(QStringLiteral("import/camt/data/statement.xml")));
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), QStringLiteral("TRAN"));
    EXPECT_EQ(CAMTMT940::iNTRYcount.load(), 3);
    // Five for three entries: the counter follows the stored rows. The first entry has no details
    // and gives one row, the second gives three, and the third gives one.
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 5);
    EXPECT_EQ(CAMTMT940::iBANKcurrent.load(), 3);
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 3);
    // Accounts are listed in the order they are met and without repeats: the third statement has
    // the first account again, as its balance row shows, and adds nothing.
    EXPECT_EQ(CAMTMT940::sIBANread, (QStringList{QStringLiteral("NL91ABNA0417164300"), QStringLiteral("12345678")}));

    // Detail columns for which the file gives no value hold an empty text, not NULL, and that
    // includes amounts such as AmtDtlsAmt and XchgRate. StmtBIC and PmtInfId, set separately
    // below, are NULL instead, so code that reads these rows has to cope with both.
    Row detailsEmpty;
    for (const char* c :
         {"RefsMsgId", "RefsAcctSvcrRef", "RefsEndToEndId", "RefsMndtId", "AmtDtlsAmt",   "PartyType",
          "PartyNm",   "PartyIBAN",       "PartyBIC",       "PartyCtry",  "PartyAdress",  "PartyUltmtNm",
          "Ustrd",     "InitgPtyNm",      "PrtryTp",        "PrvtId",     "AddtlNtryInf", "InstdAmt",
          "SrcCcy",    "TrgtCcy",         "UnitCcy",        "XchgRate",   "PrtryAmtTp"})
        detailsEmpty.insert(QString::fromLatin1(c), QString());
    // What the four rows of the first statement have in common; header and statement values are
    // repeated in each row rather than kept in a table of their own.
    const Row statement1 = withColumns(detailsEmpty, {{"MsgId", "MSG-1"},
                                                      {"CreDtTm", "2024-02-01T08:00:00"},
                                                      {"Nm", "J. de Vries"},
                                                      {"StmtId", "STMT-1"},
                                                      {"StmtElctrncSeqNb", "12"},
                                                      {"StmtCreDtTm", "2024-02-01T07:00:00"},
                                                      {"StmtIBAN", "NL91ABNA0417164300"},
                                                      {"StmtCcy", "EUR"},
                                                      {"StmtBIC", "NULL"},
                                                      {"PmtInfId", "NULL"},
                                                      {"FileName", "statement.xml"}});
    // The entry's own amount and direction, not those of its charges.
    const Row entry1 = withColumns(statement1, {{"NTRYcount", "int:1"},
                                                {"NtryRef", "REF-1"},
                                                {"Amt", "real:40"},
                                                {"CdtDbtInd", "DBIT"},
                                                {"BookgDt", "2024-02-01"},
                                                {"ValDt", "2024-02-02"},
                                                {"DomnCd", "PMNT"},
                                                {"FmlyCd", "ICDT"},
                                                {"SubFmlyCd", "ESCT"},
                                                {"PrtryCd", "N544"},
                                                {"PrtryIssr", "ABNAMRO"},
                                                {"AddtlNtryInf", "Huur 'februari' van 't huis"},
                                                {"Details", "false"}});
    // No value date, reference or proprietary code of the entry before.
    const Row entry2 = withColumns(statement1, {{"NTRYcount", "int:2"},
                                                {"NtryRef", "NULL"},
                                                {"Amt", "real:400"},
                                                {"CdtDbtInd", "CRDT"},
                                                {"BookgDt", "2024-02-01"},
                                                {"ValDt", "NULL"},
                                                {"DomnCd", "PMNT"},
                                                {"FmlyCd", "RCDT"},
                                                {"SubFmlyCd", "ESCT"},
                                                {"PrtryCd", "NULL"},
                                                {"PrtryIssr", "NULL"},
                                                {"AddtlNtryInf", "Batch 'A' en 'B'"},
                                                {"Details", "true"}});
    // Rows in document order. The batch of 400 gives three rows that each repeat the entry's Amt,
    // so adding up Amt over rows would count it three times. AmtDtlsAmt is the column that adds
    // up: 100 and 50 are given, and the detail without an amount gets 400 - 100 - 50 = 250.
    const std::vector<Row> expected = {
        entry1,
        // Transaction amount, not the counter value; the debtor of a credit, with both address lines.
        withColumns(entry2, {{"RefsEndToEndId", "E2E-1"},
                             {"RefsMndtId", "MNDT-1"},
                             {"AmtDtlsAmt", "real:100"},
                             {"InstdAmt", "real:110"},
                             {"SrcCcy", "USD"},
                             {"TrgtCcy", "EUR"},
                             {"XchgRate", "real:0.9091"},
                             {"PartyType", "Dbtr"},
                             {"PartyNm", "Bakkerij Jansen"},
                             {"PartyIBAN", "NL02RABO0123456789"},
                             {"PartyBIC", "RABONL2U"},
                             {"PartyCtry", "NL"},
                             {"PartyAdress", "Dorpsstraat 1|1234 AB Ergens"},
                             {"Ustrd", "regel 2"}}),
        // Without amount details: what the other details leave of the entry's amount.
        withColumns(entry2, {{"RefsEndToEndId", "E2E-2"},
                             {"AmtDtlsAmt", "real:250"},
                             {"PartyType", "Dbtr"},
                             {"PartyNm", QString::fromUtf8("Café Noord")},
                             {"PartyUltmtNm", "Stichting X"}}),
        // The creditor came last but a credit's counterparty is the debtor; the creditor's bank is not read.
        withColumns(entry2, {{"AmtDtlsAmt", "real:50"},
                             {"PartyType", "Dbtr"},
                             {"PartyNm", "Debiteur Drie"},
                             {"InitgPtyNm", "Initiator"}}),
        // A statement without sequence number takes its own identification; an account in Acct/Id/Othr,
        // without Ccy: the currency of the first balance.
        withColumns(detailsEmpty, {{"MsgId", "MSG-1"},
                                   {"CreDtTm", "2024-02-01T08:00:00"},
                                   {"Nm", "J. de Vries"},
                                   {"StmtId", "STMT-2"},
                                   {"StmtElctrncSeqNb", "STMT-2"},
                                   {"StmtCreDtTm", "2024-02-03T07:00:00"},
                                   {"StmtIBAN", "12345678"},
                                   {"StmtCcy", "EUR"},
                                   {"StmtBIC", "NULL"},
                                   {"PmtInfId", "NULL"},
                                   {"FileName", "statement.xml"},
                                   {"NTRYcount", "int:3"},
                                   {"NtryRef", "NULL"},
                                   {"Amt", "real:5"},
                                   {"CdtDbtInd", "DBIT"},
                                   {"BookgDt", "2024-02-03"},
                                   {"ValDt", "NULL"},
                                   {"DomnCd", "NULL"},
                                   {"FmlyCd", "NULL"},
                                   {"SubFmlyCd", "NULL"},
                                   {"PrtryCd", "N999"},
                                   {"PrtryIssr", "BANK"},
                                   {"Details", "false"}}),
    };
    const auto rows = run.rows(QStringLiteral("Transactions"));
    // The loop below indexes both lists, so a difference in length has to end the test here.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        expectRow(rows[i], expected[i], QStringLiteral("Transactions row %1").arg(i + 1));

    // Every balance with its own code, amount, direction and date: not its sub-type or availability.
    const char* const balanceColumns[] = {"StmtIBAN",         "Tp",      "Amt", "Ccy", "CdtDbtInd", "Dt", "StmtId",
                                          "StmtElctrncSeqNb", "FileName"};
    // The third statement has a balance but no entry, so it shows up here and not in Transactions.
    // The second and third have no sequence number and carry their Id in that column too. Ccy
    // stays NULL even where the statement's currency is known.
    const std::vector<std::vector<const char*>> balances = {
        {"NL91ABNA0417164300", "OPBD", "real:1000", "NULL", "CRDT", "2024-01-31", "STMT-1", "12", "statement.xml"},
        {"NL91ABNA0417164300", "CLBD", "real:1510", "NULL", "CRDT", "2024-02-01", "STMT-1", "12", "statement.xml"},
        {"NL91ABNA0417164300", "CLAV", "real:50.25", "NULL", "DBIT", "2024-02-02", "STMT-1", "12", "statement.xml"},
        {"12345678", "OPBD", "real:20", "NULL", "CRDT", "2024-02-03", "STMT-2", "STMT-2", "statement.xml"},
        {"NL91ABNA0417164300", "CLBD", "real:7", "NULL", "DBIT", "2024-02-04", "STMT-3", "STMT-3", "statement.xml"},
    };
    const auto balRows = run.rows(QStringLiteral("Balansen"));
    ASSERT_EQ(balRows.size(), balances.size());
    // Each expected row is put together by pairing the column names with the values at the same
    // position, so both lists have to keep the same order. expectRow() then also proves that the
    // table has just these nine columns.
    for (std::size_t i = 0; i < balRows.size(); ++i) {
        Row exp;
        for (std::size_t c = 0; c < std::size(balanceColumns); ++c)
            exp.insert(QString::fromLatin1(balanceColumns[c]), QString::fromUtf8(balances[i][c]));
        expectRow(balRows[i], exp, QStringLiteral("Balansen row %1").arg(i + 1));
    }
}

// camt.052 and camt.054 take the same road, and a prefix on every element changes nothing.
TEST(CamtReader, ReportsNotificationsAndPrefixedDocumentsReadAlike)
{
    // The sample in its plain camt.053 form is read first, and its rows are the yardstick for the
    // variants. What the values should be is settled by the test above; here only likeness counts.
    const QByteArray plain = statementFixture();
    std::vector<Row> reference;
    {
        // The inner block ends this run before the variants start, so its folder and database are
        // gone by then. The file is named a.xml here and in the loop because FileName is among the
        // compared columns.
        CamtRun run;
        run.read(run.write(QStringLiteral("a.xml"), plain));
        reference = run.rows(QStringLiteral("Transactions"));
        const auto b = run.rows(QStringLiteral("Balansen"));
        reference.insert(reference.end(), b.begin(), b.end());
    }
    // Five transactions and five balances. Without this check, a reader that stored nothing would
    // make all variants equal to an empty reference.
    ASSERT_EQ(reference.size(), 10u);

    // Puts ns2: before each element name, in opening and closing tags. The pattern wants a letter
    // after the bracket or slash, so the XML declaration stays as it is, and attributes such as
    // Ccy keep their plain names.
    auto prefixed = [](QByteArray xml) {
        QString s = QString::fromUtf8(xml);
        s.replace(QRegularExpression(QStringLiteral("<(/?)([A-Za-z])")), QStringLiteral("<\\1ns2:\\2"));
        // The default namespace declaration has to become one for ns2, since a prefix that is not
        // declared makes the document invalid for a namespace-aware parser.
        s.replace(QStringLiteral("xmlns="), QStringLiteral("xmlns:ns2="));
        return s.toUtf8();
    };
    // Swaps the message element and the statement block. The closing bracket is part of the search
    // text, so opening and closing tags both match, and longer names that merely begin with Stmt
    // are left alone.
    auto renamed = [](QByteArray xml, const char* message, const char* block) {
        xml.replace("BkToCstmrStmt>", QByteArray(message) + ">");
        xml.replace("<Stmt>", "<" + QByteArray(block) + ">");
        xml.replace("</Stmt>", "</" + QByteArray(block) + ">");
        return xml;
    };
    const std::pair<const char*, QByteArray> variants[] = {
        {"camt.052", renamed(plain, "BkToCstmrAcctRpt", "Rpt")},
        {"camt.054", renamed(plain, "BkToCstmrDbtCdtNtfctn", "Ntfctn")},
        {"prefixed", prefixed(plain)},
    };
    // Each variant gets its own database, and its rows are gathered in the same order as the
    // reference, transactions before balances, so they can be compared index by index.
    for (const auto& [what, bytes] : variants) {
        CamtRun run;
        run.read(run.write(QStringLiteral("a.xml"), bytes));
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString()) << what;
        auto rows = run.rows(QStringLiteral("Transactions"));
        const auto b = run.rows(QStringLiteral("Balansen"));
        rows.insert(rows.end(), b.begin(), b.end());
        ASSERT_EQ(rows.size(), reference.size()) << what;
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], reference[i]) << what << " row " << i;
    }
}

// A detail of a batch with mixed directions (camt .04 and later) carries its own amount and direction.
TEST(CamtReader, DetailsWithTheirOwnAmountAndDirection)
{
    // The entry nets a debit of 100 against a credit of 10, hence 90. The first detail also has a
    // TxAmt of 7, which has to yield to the detail's own amount of 100.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Document><BkToCstmrDbtCdtNtfctn><GrpHdr><MsgId>M</MsgId></GrpHdr><Ntfctn><Id>N1</Id>
<Acct><Id><IBAN>LT01</IBAN></Id></Acct>
<Ntry><Amt Ccy="EUR">90</Amt><CdtDbtInd>DBIT</CdtDbtInd><NtryDtls>
<TxDtls><Amt Ccy="EUR">100</Amt><CdtDbtInd>DBIT</CdtDbtInd><AmtDtls><TxAmt><Amt Ccy="EUR">7</Amt></TxAmt></AmtDtls>
<RltdPties><Dbtr><Nm>Wij</Nm></Dbtr><Cdtr><Nm>Leverancier</Nm></Cdtr></RltdPties></TxDtls>
<TxDtls><Amt Ccy="EUR">10</Amt><CdtDbtInd>CRDT</CdtDbtInd>
<RltdPties><Dbtr><Nm>Klant</Nm></Dbtr><Cdtr><Nm>Wij</Nm></Cdtr></RltdPties></TxDtls>
</NtryDtls></Ntry></Ntfctn></BkToCstmrDbtCdtNtfctn></Document>)";
    CamtRun run;
    run.read(run.write(QStringLiteral("n.xml"), xml));
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
    const auto rows = run.rows(QStringLiteral("Transactions"));
    ASSERT_EQ(rows.size(), 2u);
    // The detail's direction picks the counterparty: the creditor of a debit, the debtor of a
    // credit. The second row is therefore CRDT with the debtor, although its entry is DBIT. Amt
    // stays the entry's 90 in both rows.
    const std::vector<std::vector<QString>> expected = {
        {"real:90", "real:100", "DBIT", "Cdtr", "Leverancier", "N1"},
        {"real:90", "real:10", "CRDT", "Dbtr", "Klant", "N1"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Indexing a const map adds nothing to it and gives an empty text for a name it does not
        // have.
        const std::vector<QString> got = {rows[i]["Amt"],       rows[i]["AmtDtlsAmt"], rows[i]["CdtDbtInd"],
                                          rows[i]["PartyType"], rows[i]["PartyNm"],    rows[i]["StmtElctrncSeqNb"]};
        EXPECT_EQ(got, expected[i]) << "row " << i;
    }
}

// Details without their own amount share what the others leave of the entry's, so that a
// batch's details always add up to the entry.
TEST(CamtReader, DetailsWithoutAnAmountShareTheRemainder)
{
    // Builds one of three forms: an amount with its own direction straight in the detail, an
    // amount inside AmtDtls/TxAmt, or an empty detail when amount is null. A direction is given
    // only together with an amount.
    auto detail = [](const char* amount, const char* direction = nullptr) {
        QByteArray d = "<TxDtls>";
        if (direction)
            d += QByteArray("<Amt>") + amount + "</Amt><CdtDbtInd>" + direction + "</CdtDbtInd>";
        else if (amount)
            d += QByteArray("<AmtDtls><TxAmt><Amt>") + amount + "</Amt></TxAmt></AmtDtls>";
        return d + "</TxDtls>";
    };
    // The remainder is the entry less the given amounts, where a detail of the other direction
    // counts against it: 90 - (100 - 20) = 10. It is shared in whole cents and the last share
    // takes the rest, so 10.00 over three gives 3.33, 3.33 and 3.34. When nothing is left, the
    // share is a stored 0 and not an empty text.
    struct Case {
        const char* what;
        const char* entry;
        QByteArray details;
        QStringList expected;  // AmtDtlsAmt of the rows
    } cases[] = {
        {"one without", "30.00", detail("20.00") + detail(nullptr), {"real:20", "real:10"}},
        {"the one without first", "30.00", detail(nullptr) + detail("20.00"), {"real:10", "real:20"}},
        {"two without", "10.00", detail(nullptr) + detail("1.00") + detail(nullptr), {"real:4.5", "real:1", "real:4.5"}},
        {"shares that do not divide",
         "10.00",
         detail(nullptr) + detail(nullptr) + detail(nullptr),
         {"real:3.33", "real:3.33", "real:3.34"}},
        {"a detail of the other direction",
         "90",
         detail("100", "DBIT") + detail("20", "CRDT") + detail(nullptr),
         {"real:100", "real:20", "real:10"}},
        {"nothing left", "5.00", detail("5.00") + detail(nullptr), {"real:5", "real:0"}},
        {"alone", "7.50", detail(nullptr), {"real:7.5"}},
    };
    // The entry is a debit in each case, so DBIT details count towards it and CRDT details against
    // it; details without a direction count with the entry.
    for (const Case& c : cases) {
        CamtRun run;
        run.read(run.write(QStringLiteral("b.xml"),
                           statementWith(QByteArray("<Acct><Id><IBAN>NL01</IBAN></Id></Acct><Ntry><Amt>") + c.entry +
                                         "</Amt><CdtDbtInd>DBIT</CdtDbtInd><NtryDtls>" + c.details +
                                         "</NtryDtls></Ntry>")));
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString()) << c.what;
        QStringList got;
        // Rows come back in document order, so a case also proves that a share lands on the right
        // detail and not merely that the total is right.
        for (const Row& r : run.rows(QStringLiteral("Transactions")))
            got << r["AmtDtlsAmt"];
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// A value counts only at the end of its own element: the identification of the last party of a
// statement does not become the statement's, and the next statement starts afresh.
TEST(CamtReader, LeftoverLeavesFillNoColumn)
{
    // The party's PARTY-ID sits in an element that is also called Id and comes last before the
    // statement closes. A reader that remembered the last Id by name alone would store it as the
    // statement's. The second statement leaves out its currency to show that EUR is not carried
    // over.
    const QByteArray xml = R"(<?xml version="1.0"?>
<Document><BkToCstmrStmt><GrpHdr><MsgId>M</MsgId></GrpHdr>
<Stmt><Id>S1</Id><Acct><Id><IBAN>NL01</IBAN></Id><Ccy>EUR</Ccy></Acct>
<Ntry><Amt>1</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><DtTm>2024-01-01T10:00:00</DtTm></BookgDt>
<NtryDtls><TxDtls><RltdPties><Cdtr><Nm>C</Nm><Id><PrvtId><Othr><Id>PARTY-ID</Id></Othr></PrvtId></Id></Cdtr>
</RltdPties></TxDtls></NtryDtls></Ntry></Stmt>
<Stmt><Id>S2</Id><Acct><Id><IBAN>NL02</IBAN></Id></Acct>
<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt>3</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><DtTm>2024-01-02T08:00:00</DtTm></Dt></Bal>
<Ntry><Amt>2</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-01-02</Dt></BookgDt></Ntry></Stmt>
</BkToCstmrStmt></Document>)";
    CamtRun run;
    run.read(run.write(QStringLiteral("s.xml"), xml));
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
    const auto rows = run.rows(QStringLiteral("Transactions"));
    ASSERT_EQ(rows.size(), 2u);
    // Neither statement has a sequence number, so the Id appears twice in each row. The second
    // entry has no details and its party columns are empty, not those of the first.
    const std::vector<std::vector<QString>> expected = {
        {"S1", "S1", "NL01", "EUR", "2024-01-01", "C", "Cdtr"},
        {"S2", "S2", "NL02", "NULL", "2024-01-02", "", ""},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<QString> got = {rows[i]["StmtId"],   rows[i]["StmtElctrncSeqNb"], rows[i]["StmtIBAN"],
                                          rows[i]["StmtCcy"],  rows[i]["BookgDt"],          rows[i]["PartyNm"],
                                          rows[i]["PartyType"]};
        EXPECT_EQ(got, expected[i]) << "row " << i;
    }
    // Joining the columns lets one comparison cover all three. In SQL a NULL operand makes the
    // whole joined text NULL, so the date is wrapped in ifnull() to keep the other two readable
    // when it is missing.
    EXPECT_EQ(run.scalar(QStringLiteral("SELECT StmtId || '/' || StmtElctrncSeqNb || '/' || ifnull(Dt, 'NULL') "
                                        "FROM Balansen")),
              QStringLiteral("S2/S2/2024-01-02"));
}

// Booking, value and balance dates given with their time count by their date.
TEST(CamtReader, DatesGivenWithTheirTimeKeepTheirDate)
{
    // The date is taken as written, without conversion to another zone: midnight in UTC stays on
    // the 6th, and 23:59:59.999 is not rounded up to the next day. Where Dt and DtTm stand
    // together, Dt wins in either order; the second case has it last in the entry and first in the
    // balance.
    struct Case {
        const char* what;
        QByteArray dates;               // inside Ntry, after CdtDbtInd
        QByteArray balance;             // inside Bal/Dt
        std::vector<QString> expected;  // BookgDt, ValDt, the balance's Dt
    } cases[] = {
        {"with a time zone",
         "<BookgDt><DtTm>2024-01-05T10:00:00+01:00</DtTm></BookgDt>"
         "<ValDt><DtTm>2024-01-06T00:00:00Z</DtTm></ValDt>",
         "<DtTm>2024-01-04T23:59:59.999</DtTm>",
         {"2024-01-05", "2024-01-06", "2024-01-04"}},
        {"a date beside it wins",
         "<BookgDt><DtTm>2024-01-05T10:00:00</DtTm><Dt>2024-01-07</Dt></BookgDt>",
         "<Dt>2024-01-03</Dt><DtTm>2024-01-04T10:00:00</DtTm>",
         {"2024-01-07", "NULL", "2024-01-03"}},
        {"a date with its time zone",
         "<BookgDt><Dt>2024-01-05+01:00</Dt></BookgDt><ValDt><Dt>2024-01-06Z</Dt></ValDt>",
         "<Dt>2024-01-04-05:00</Dt>",
         {"2024-01-05", "2024-01-06", "2024-01-04"}},
    };
    // Each case has one balance and one entry, so the scalar query on Balansen below cannot pick
    // up another case's date. An entry without ValDt is expected to hold NULL there, not a copy of
    // its booking date.
    for (const Case& c : cases) {
        CamtRun run;
        run.read(run.write(QStringLiteral("d.xml"),
                           statementWith("<Acct><Id><IBAN>NL01</IBAN></Id><Ccy>EUR</Ccy></Acct>"
                                         "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt>1</Amt>"
                                         "<CdtDbtInd>CRDT</CdtDbtInd><Dt>" +
                                         c.balance +
                                         "</Dt></Bal>"
                                         "<Ntry><Amt>2</Amt><CdtDbtInd>CRDT</CdtDbtInd>" +
                                         c.dates + "</Ntry>")));
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString()) << c.what;
        const auto rows = run.rows(QStringLiteral("Transactions"));
        ASSERT_EQ(rows.size(), 1u) << c.what;
        const std::vector<QString> got = {rows[0]["BookgDt"], rows[0]["ValDt"],
                                          run.scalar(QStringLiteral("SELECT Dt FROM Balansen"))};
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// Banks that count 30-day months write 30 February: that month's last day, in
// entries and balances alike, and the statement adds up.
TEST(CamtReader, DayPastTheEndOfAMonthIsItsLastDay)
{
    // Dates go in as given, so the helpers can write days that do not exist.
    auto balance = [](const QByteArray& code, const QByteArray& amount, const QByteArray& date) {
        return "<Bal><Tp><CdOrPrtry><Cd>" + code + "</Cd></CdOrPrtry></Tp><Amt>" + amount +
               "</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>" + date + "</Dt></Dt></Bal>";
    };
    // The booking date is written as Dt and the value date as DtTm, so the correction of the day
    // is tested on both forms.
    auto entry = [](const QByteArray& amount, const QByteArray& ind, const QByteArray& booking,
                    const QByteArray& value) {
        return "<Ntry><Amt>" + amount + "</Amt><CdtDbtInd>" + ind + "</CdtDbtInd><BookgDt><Dt>" + booking +
               "</Dt></BookgDt><ValDt><DtTm>" + value + "T00:00:00</DtTm></ValDt></Ntry>";
    };
    CamtRun run;
    // The amounts are chosen to add up: 100.00 - 12.40 + 1.15 + 5.00 = 93.75, the closing balance.
    // An entry dropped because of its date would break the sum as well as the list of rows.
    run.read(run.write(QStringLiteral("m.xml"), statementWith("<Acct><Id><IBAN>NL01</IBAN></Id><Ccy>EUR</Ccy></Acct>" +
                                                              balance("OPBD", "100.00", "2023-02-27") +
                                                              entry("12.40", "DBIT", "2023-02-30", "2023-03-01") +
                                                              entry("1.15", "CRDT", "2023-02-30", "2023-02-31") +
                                                              entry("5.00", "CRDT", "2024-04-31", "2024-02-30") +
                                                              balance("CLBD", "93.75", "2023-02-30"))));
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
    std::vector<std::vector<QString>> got;
    for (const Row& r : run.rows(QStringLiteral("Transactions")))
        got.push_back({r["BookgDt"], r["ValDt"], r["Amt"]});
    // 30 and 31 February 2023 both become the 28th, 30 February in the leap year 2024 becomes the
    // 29th, and 31 April the 30th. Day 32 is not corrected in this way but reported, as a later
    // test shows.
    EXPECT_EQ(got, (std::vector<std::vector<QString>>{{"2023-02-28", "2023-03-01", "real:12.4"},
                                                      {"2023-02-28", "2023-02-28", "real:1.15"},
                                                      {"2024-04-30", "2024-02-29", "real:5"}}));
    EXPECT_EQ(run.scalar(QStringLiteral("SELECT group_concat(Dt) FROM Balansen")),
              QStringLiteral("2023-02-27,2023-02-28"));
    // The statement is told apart by account and Id. There is one here, and the size is checked
    // before its first element is used.
    const auto balances = qmtest::statementBalances(run.converter.fDatabase, {"StmtIBAN", "StmtId"});
    ASSERT_EQ(balances.size(), 1u);
    EXPECT_TRUE(balances[0].addsUp()) << balances[0].describe();
}

// From version .07 on a party stands inside Pty and an agent's BIC is BICFI: the same
// counterparty as in the earlier form.
TEST(CamtReader, PartiesInsidePtyAndAgentsWithBicfi)
{
    // The two documents say the same in the older and the newer form, so one expected list serves
    // both. The newer one also has a contact's name inside the party and a bank's name beside
    // BICFI, and neither may replace the name of the party.
    struct Case {
        const char* what;
        QByteArray parties;
    } cases[] = {
        {"version .02",
         "<RltdPties><Dbtr><Nm>Klant</Nm><PstlAdr><Ctry>LT</Ctry><AdrLine>Gatve 1</AdrLine>"
         "<AdrLine>Vilnius</AdrLine></PstlAdr></Dbtr><DbtrAcct><Id><IBAN>LT12</IBAN></Id></DbtrAcct>"
         "<UltmtDbtr><Nm>Moeder</Nm></UltmtDbtr></RltdPties>"
         "<RltdAgts><DbtrAgt><FinInstnId><BIC>AGBLLT2X</BIC></FinInstnId></DbtrAgt></RltdAgts>"},
        {"version .08",
         "<RltdPties><Dbtr><Pty><Nm>Klant</Nm><PstlAdr><Ctry>LT</Ctry><AdrLine>Gatve 1</AdrLine>"
         "<AdrLine>Vilnius</AdrLine></PstlAdr><CtctDtls><Nm>Kontaktas</Nm></CtctDtls></Pty></Dbtr>"
         "<DbtrAcct><Id><IBAN>LT12</IBAN></Id></DbtrAcct><UltmtDbtr><Pty><Nm>Moeder</Nm></Pty>"
         "</UltmtDbtr></RltdPties><RltdAgts><DbtrAgt><FinInstnId><BICFI>AGBLLT2X</BICFI>"
         "<Nm>Bankas</Nm></FinInstnId></DbtrAgt></RltdAgts>"},
    };
    for (const Case& c : cases) {
        CamtRun run;
        run.read(run.write(QStringLiteral("p.xml"),
                           statementWith("<Acct><Id><IBAN>NL01</IBAN></Id></Acct><Ntry><Amt>2</Amt>"
                                         "<CdtDbtInd>CRDT</CdtDbtInd><NtryDtls><TxDtls>" +
                                         c.parties + "</TxDtls></NtryDtls></Ntry>")));
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString()) << c.what;
        const auto rows = run.rows(QStringLiteral("Transactions"));
        ASSERT_EQ(rows.size(), 1u) << c.what;
        // The entry is a credit, so these are the debtor's details. The address lines are joined
        // with a bar into one text, in the order of the file.
        const Row& r = rows[0];
        const std::vector<QString> got = {r["PartyType"], r["PartyNm"],  r["PartyCtry"],   r["PartyAdress"],
                                          r["PartyIBAN"], r["PartyBIC"], r["PartyUltmtNm"]};
        const std::vector<QString> expected = {"Dbtr", "Klant", "LT", "Gatve 1|Vilnius", "LT12", "AGBLLT2X", "Moeder"};
        EXPECT_EQ(got, expected) << c.what;
    }
}

// Without Acct/Ccy the statement takes the currency of its first balance or entry amount;
// a balance without its indicator is a credit.
TEST(CamtReader, CurrencyAndIndicatorThatTheFileLeavesOut)
{
    // The balance leaves out CdtDbtInd and its Ccy differs from the entry's, so the stored
    // currency tells which of the two was used.
    const QByteArray balance =
        "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">20000000</Amt>"
        "<Dt><Dt>2024-01-01</Dt></Dt></Bal>";
    const QByteArray entry = "<Ntry><Amt Ccy=\"USD\">2</Amt><CdtDbtInd>DBIT</CdtDbtInd></Ntry>";
    // The first amount in document order decides, hence the same two blocks in both orders:
    // balance first gives EUR, entry first gives USD. A Ccy in the account goes before either.
    struct Case {
        const char* what;
        QByteArray content;
        const char* currency;
    } cases[] = {
        {"the first balance", "<Acct><Id><IBAN>BE01</IBAN></Id></Acct>" + balance + entry, "EUR"},
        {"the first entry", "<Acct><Id><IBAN>BE01</IBAN></Id></Acct>" + entry + balance, "USD"},
        {"the account's own", "<Acct><Id><IBAN>BE01</IBAN></Id><Ccy>SEK</Ccy></Acct>" + balance + entry, "SEK"},
    };
    for (const Case& c : cases) {
        CamtRun run;
        run.read(run.write(QStringLiteral("c.xml"), statementWith(c.content)));
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString()) << c.what;
        EXPECT_EQ(run.scalar(QStringLiteral("SELECT StmtCcy FROM Transactions")), QLatin1String(c.currency)) << c.what;
        // The amount is joined to the text inside SQL, so it appears as SQLite writes a real, with
        // ".0" at the end, and not in the notation of cell().
        EXPECT_EQ(run.scalar(QStringLiteral("SELECT CdtDbtInd || ' ' || Amt FROM Balansen")),
                  QStringLiteral("CRDT 20000000.0"))
            << c.what;
    }
}

// An amount or a date that cannot be read is reported where it stands, and its entry,
// detail or balance is not stored; the rest of the file is.
TEST(CamtReader, ValuesThatCannotBeReadAreReportedNotStored)
{
    // Placed after the faulty element in most cases; its row shows that reading went on past the
    // report.
    const QByteArray goodEntry =
        "<Ntry><Amt>2.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-01-02</Dt>"
        "</BookgDt></Ntry>";
    // The line break puts the booking date one line below the amount, so the reported line number
    // shows which of the two was refused.
    auto entry = [](const QByteArray& amount, const QByteArray& booking) {
        return "<Ntry><Amt>" + amount + "</Amt><CdtDbtInd>DBIT</CdtDbtInd>\n<BookgDt>" + booking + "</BookgDt></Ntry>";
    };
    // The line break after the type has the same purpose: the amount and date of a balance stand
    // one line below its start.
    auto balance = [](const QByteArray& amount, const QByteArray& date) {
        return "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp>\n<Amt>" + amount +
               "</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt>" + date + "</Dt></Bal>";
    };
    const QByteArray day = "<Dt>2024-01-03</Dt>";
    const QByteArray goodBalance = balance("1.00", day);
    struct Case {
        const char* what;
        QByteArray content;
        const char* element;  // quoted in the report
        int line;             // where it stands
        std::size_t transactions;
        std::size_t balances;
    } cases[] = {
        {"infinite amount", goodBalance + entry("1e999", day) + goodEntry, "<Amt>1e999</Amt>", 4, 1, 1},
        {"not a number", goodBalance + entry("NaN", day) + goodEntry, "<Amt>NaN</Amt>", 4, 1, 1},
        {"decimal comma", goodBalance + entry("12,50", day) + goodEntry, "<Amt>12,50</Amt>", 4, 1, 1},
        {"16 digits", goodBalance + entry("1234567890123456.00", day) + goodEntry, "<Amt>1234567890123456.00</Amt>", 4,
         1, 1},
        {"32 January", goodBalance + entry("1.00", "<Dt>2024-01-32</Dt>") + goodEntry, "<Dt>2024-01-32</Dt>", 5, 1, 1},
        {"month 13", goodBalance + entry("1.00", "<Dt>2099-13-99</Dt>") + goodEntry, "<Dt>2099-13-99</Dt>", 5, 1, 1},
        {"a time without a date", goodBalance + entry("1.00", "<DtTm>gisteren</DtTm>") + goodEntry,
         "<DtTm>gisteren</DtTm>", 5, 1, 1},
        {"a detail's amount",
         goodBalance + "<Ntry><Amt>3.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><NtryDtls>\n<TxDtls><Amt>1e999</Amt>"
                       "</TxDtls><TxDtls><Amt>2.00</Amt></TxDtls></NtryDtls></Ntry>",
         "<Amt>1e999</Amt>", 5, 1, 1},
        {"an exchange rate",
         goodBalance + "<Ntry><Amt>3.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><NtryDtls>\n<TxDtls><AmtDtls><TxAmt>"
                       "<CcyXchg><XchgRate>1e999</XchgRate></CcyXchg></TxAmt></AmtDtls></TxDtls><TxDtls>"
                       "<Amt>2.00</Amt></TxDtls></NtryDtls></Ntry>",
         "<XchgRate>1e999</XchgRate>", 5, 1, 1},
        {"a balance's amount", balance("1e999", day) + goodEntry, "<Amt>1e999</Amt>", 4, 1, 0},
        {"a balance's date", balance("1.00", "<Dt>20--</Dt>") + goodEntry, "<Dt>20--</Dt>", 4, 1, 0},
    };
    // In the two cases with details the entry itself can be read. The detail with the refused
    // value is left out and the one beside it is stored, so one row is expected there without
    // goodEntry.
    for (const Case& c : cases) {
        CamtRun run;
        // The line break after the account is part of the count above; removing it would shift the
        // expected line numbers by one.
        const QByteArray xml = statementWith("<Acct><Id><IBAN>NL01</IBAN></Id></Acct>\n" + c.content);
        run.read(run.write(QStringLiteral("v.xml"), xml));
        const QString report = CAMTMT940::sERROR.get();
        // The total is the number of line breaks plus one, because the last line does not end in
        // one. The comparison stops just before the date in the message, so that date is not
        // checked.
        EXPECT_TRUE(report.startsWith(QStringLiteral("Er is een fout opgetreden bij regel %1 van totaal %2 regels. "
                                                     "Dit betreft transactie met datum : ")
                                          .arg(c.line)
                                          .arg(xml.count('\n') + 1)))
            << c.what << ": " << report.toStdString();
        // After the file name and an empty line, the report quotes the element as it stands in the
        // file, tags included.
        EXPECT_TRUE(report.contains(QStringLiteral(" en in bestand: v.xml\n\n") + QLatin1String(c.element)))
            << c.what << ": " << report.toStdString();
        EXPECT_EQ(run.rows(QStringLiteral("Transactions")).size(), c.transactions) << c.what;
        EXPECT_EQ(run.rows(QStringLiteral("Balansen")).size(), c.balances) << c.what;
        // A refused entry or detail does not count: the counter has to equal the number of stored
        // rows.
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), static_cast<std::int64_t>(c.transactions)) << c.what;
        // Looks for a stored row with an amount that is not a number or is too large, or with an
        // impossible booking date. SQLite's date() turns 30 February into a day in March, so such
        // a text differs from its result. IS NOT treats two NULLs as equal, which lets rows
        // without a booking date pass.
        EXPECT_EQ(run.scalar(QStringLiteral("SELECT count(*) FROM Transactions WHERE typeof(Amt) <> 'real' OR "
                                            "abs(Amt) > 1e15 OR date(BookgDt) IS NOT BookgDt")),
                  QStringLiteral("int:0"))
            << c.what;
    }
}

// ---- failures// ---- failures// ---- failures// ---- failures// ---- failures

TEST(CamtReader, FailuresEndWithTheFixedMessageAndKeepEarlierRows)
{
    // Each broken file is made from the sample, so the rows that should survive are known from the
    // full list in the first test.
    const QByteArray plain = statementFixture();
    // The 9 is the length of the closing TxDtls tag; the position is just past the first detail of
    // the batch.
    const qsizetype firstDetailEnd = plain.indexOf("</TxDtls>") + 9;
    QByteArray control = plain;
    // XML 1.0 does not allow the character 0x01 in a document, so the parser has to stop at this
    // text.
    control.replace("Factuur 1", "Fact\x01uur 1");
    struct Case {
        const char* what;
        QByteArray bytes;
        QString message;
        std::size_t transactions;
        std::size_t balances;
    };
    // Rows finished before the break stay. Forty bytes past the first detail there are two: the
    // first entry and that detail. The control character stands inside the first detail, which
    // leaves one. The three balances of the first statement come before its entries and are stored
    // by then. In the fourth case no question mark precedes the byte 0xE9, so it is not hidden and
    // reaches the parser.
    const Case cases[] = {
        {"breaks off inside an entry", plain.left(firstDetailEnd + 40), kUnknownFailure, 2, 3},
        {"breaks off after the last entry", plain.left(plain.lastIndexOf("</Stmt>")), kUnknownFailure, 5, 5},
        {"forbidden control character", control, kInvalidCharacter, 1, 3},
        {"high byte without declaration", "<Document><a>\xE9</a></Document>", kInvalidCharacter, 0, 0},
        {"not XML at all", "Dit is geen XML", kUnknownFailure, 0, 0},
        {"empty file", QByteArray(), kUnknownFailure, 0, 0},
    };
    for (const Case& c : cases) {
        CamtRun run;
        run.read(run.write(QStringLiteral("bad.xml"), c.bytes));
        // The end flag has to go up after a failure too, as it is how the driver learns that the
        // file has ended.
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load()) << c.what;
        EXPECT_EQ(CAMTMT940::sERROR.get(), c.message) << c.what;
        EXPECT_EQ(run.rows(QStringLiteral("Transactions")).size(), c.transactions) << c.what;
        EXPECT_EQ(run.rows(QStringLiteral("Balansen")).size(), c.balances) << c.what;
    }
}

TEST(CamtReader, MissingFileOrDatabaseEndsWithAMessage)
{
    {
        CamtRun run;
        // The path lies in the temporary folder but nothing was written there, so opening the file
        // has to fail.
        run.read(run.dir.file(QStringLiteral("gone.xml")));
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
        EXPECT_EQ(CAMTMT940::sERROR.get(), kUnknownFailure);
        EXPECT_TRUE(run.rows(QStringLiteral("Transactions")).empty());
    }
    {
        CamtRun run;
        const QString file = run.write(QStringLiteral("a.xml"), statementFixture());
        // The file itself is in order here; SQLite does not create folders, so opening the
        // database is what fails. The path is changed after the constructor made its own database.
        // rows() cannot be used from here on, because it would open this same path.
        run.converter.fDatabase = run.dir.file(QStringLiteral("no/such/data.sqlite"));
        run.read(file);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
        EXPECT_EQ(CAMTMT940::sERROR.get(), kUnknownFailure);
        EXPECT_FALSE(QFileInfo::exists(run.converter.fDatabase));
        // No connection may stay behind in the shared pointer after the failure.
        EXPECT_EQ(CAMTMT940::DBbf, nullptr);
    }
}

TEST(CamtReader, OnlyTheLastFailingFileIsReportedAndCountersRunOn)
{
    CamtRun run;
    const QByteArray plain = statementFixture();
    // Cut off before the first statement closes, so its first entry and the three details of its
    // second are stored: four rows.
    run.read(run.write(QStringLiteral("1.xml"), plain.left(plain.indexOf("</Stmt>"))));
    EXPECT_EQ(CAMTMT940::sERROR.get(), kUnknownFailure);
    QByteArray control = plain;
    // Damages the reference of the first entry, so this file adds no transactions.
    control.replace("REF-1", "REF\x02");
    run.read(run.write(QStringLiteral("2.xml"), control));
    EXPECT_EQ(CAMTMT940::sERROR.get(), kInvalidCharacter);
    run.read(run.write(QStringLiteral("3.xml"), plain));
    // The report of the second file replaced that of the first, and the third file leaves it in
    // place.
    EXPECT_EQ(CAMTMT940::sERROR.get(), kInvalidCharacter);  // a good file does not clear the run's report
    // Four rows from the first file and five from the third; the counters run on across the files
    // of a run.
    EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 4 + 5);
    EXPECT_EQ(run.scalar(QStringLiteral("SELECT count(*) FROM Transactions")), QStringLiteral("int:9"));
    // Two entries from the first file and three from the third. Had the numbering started again
    // for each file, entries of different files would share numbers and fewer than five would be
    // found.
    EXPECT_EQ(run.scalar(QStringLiteral("SELECT count(DISTINCT NTRYcount) FROM Transactions")),
              QStringLiteral("int:5"));
    // The highest number is compared with the counter itself and not with 5, so the test does not
    // fix whether the entry that failed in the second file used up a number.
    EXPECT_EQ(run.scalar(QStringLiteral("SELECT max(NTRYcount) FROM Transactions WHERE FileName = '3.xml'")),
              QStringLiteral("int:") + QString::number(CAMTMT940::iNTRYcount.load()));
}

// A cancel unwinds the reader: nothing of the file is kept, and the driver is still told that it ended.
TEST(CamtReader, CancelRollsBackTheFile)
{
    // The token is requested before the read starts, so the outcome does not depend on timing: the
    // first place in the reader that looks at it throws.
    CamtRun run;
    const QString file = run.write(QStringLiteral("a.xml"), statementFixture());
    platform::CancelToken token;
    token.request();
    {
        // The scope ends with the block, so the checks below run without a cancelled token in
        // force.
        platform::CancelScope scope(&token);
        EXPECT_THROW(run.read(file), platform::Cancelled);
    }
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    // A cancel is not a failure: it leaves no message, and unlike a file that breaks off it keeps
    // no rows at all, balances included.
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
    EXPECT_EQ(CAMTMT940::DBbf, nullptr);
    EXPECT_TRUE(run.rows(QStringLiteral("Transactions")).empty());
    EXPECT_TRUE(run.rows(QStringLiteral("Balansen")).empty());
}

// ---- the file's own bytes

QByteArray oneEntry(const QByteArray& declaration, const QByteArray& name, const QByteArray& info)
{
    // Name and info are pasted in unescaped, so a caller can pass raw bytes, entities or CDATA but
    // has to keep the XML well-formed. The entry is a credit, which is why the name goes into the
    // debtor. There is no group header, and the declaration may carry a byte-order mark.
    return declaration +
           "<Document><BkToCstmrStmt><Stmt><Id>S</Id><Acct><Id><IBAN>NL01</IBAN></Id></Acct><Ntry><Amt>1.00</Amt>"
           "<CdtDbtInd>CRDT</CdtDbtInd><NtryDtls><TxDtls><RltdPties><Dbtr><Nm>" +
           name + "</Nm></Dbtr></RltdPties></TxDtls></NtryDtls><AddtlNtryInf>" + info +
           "</AddtlNtryInf></Ntry></Stmt></BkToCstmrStmt></Document>";
}

TEST(CamtReader, TextValuesKeepTheFilesBytes)
{
    struct Case {
        const char* what;
        QByteArray declaration, name, info;
    };
    // Bytes that are not valid UTF-8 have to survive as they are, whatever the declaration claims.
    // In the last case the parser hands over the text in parts and the CDATA marks and the
    // reference take more room in the file than in the value, so each hidden byte must be put back
    // by its file position and not by counting characters.
    const Case cases[] = {
        {"UTF-8 accents", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "Caf\xC3\xA9 \xC3\xBC\xC3\xBC",
         "\xC3\xA9t\xC3\xA9 &amp; co"},
        {"code page bytes in a UTF-8 file", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "Caf\xE9", "\xE9t\xE9"},
        {"byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>", "Gr\xC3\xBC\xC3\x9F", "x"},
        {"code page the parser does not know", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\x80 5", "\xE9"},
        {"text in several pieces", "<?xml version=\"1.0\"?>", "a\r\n\xC3\xA9<![CDATA[\xC3\xA8]]>&#233;\xC3\xAA", "y"},
    };
    for (const Case& c : cases) {
        CamtRun run;
        run.read(run.write(QStringLiteral("u.xml"), oneEntry(c.declaration, c.name, c.info)));
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString()) << c.what;
        // Applies to the input what XML itself prescribes: CR LF becomes a single LF, CDATA marks
        // vanish, and the reference 233 becomes é in UTF-8. The last case thus expects the bytes
        // 61 0A C3 A9 C3 A8 C3 A9 C3 AA.
        QByteArray name = c.name;
        name.replace("\r\n", "\n").replace("<![CDATA[", "").replace("]]>", "").replace("&#233;", "\xC3\xA9");
        QByteArray info = c.info;
        info.replace("&amp;", "&");
        // Compared as hex inside the database, because reading the column as a QString would
        // replace bytes that are not valid UTF-8 and hide a difference. SQLite writes capitals,
        // hence toUpper().
        EXPECT_EQ(run.scalar(QStringLiteral("SELECT hex(PartyNm) FROM Transactions")),
                  QString::fromLatin1(name.toHex().toUpper()))
            << c.what;
        EXPECT_EQ(run.scalar(QStringLiteral("SELECT hex(AddtlNtryInf) FROM Transactions")),
                  QString::fromLatin1(info.toHex().toUpper()))
            << c.what;
    }
}

TEST(CamtReader, ByteAtThePieceBoundaryGoesBack)
{
    // Character data that runs across the piece boundary, with both bytes of an
    // accented letter on either side of offset 5,000,000.
    QByteArray head = oneEntry("<?xml version=\"1.0\"?>", "n", "@");
    const qsizetype at = head.indexOf('@');
    // The letters fill the offsets from the mark up to two before the piece size. The first byte
    // of é then falls on the last position of the first piece and the second byte on the first
    // position of the next. The lone 0xE9 after the space is a byte that is not valid UTF-8 by
    // itself.
    QByteArray text(static_cast<qsizetype>(camt::kPieceSize) - at - 1, 'a');
    text += "\xC3\xA9 \xE9";
    const QByteArray file = head.left(at) + text + head.mid(at + 1);
    // Proves that the file is built as intended before the reader runs; if the letter did not
    // straddle the boundary, the test would pass without testing anything.
    ASSERT_EQ(file.mid(static_cast<qsizetype>(camt::kPieceSize) - 1, 2), QByteArray("\xC3\xA9"));
    CamtRun run;
    run.read(run.write(QStringLiteral("big.xml"), file));
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
    // The cast to BLOB makes substr() and length() count bytes instead of characters, so the last
    // four are C3 A9, the space and E9.
    EXPECT_EQ(run.scalar(QStringLiteral("SELECT hex(substr(CAST(AddtlNtryInf AS BLOB), -4)) FROM Transactions")),
              QStringLiteral("C3A920E9"));
    // The length shows that no byte was lost or doubled where the pieces meet.
    EXPECT_EQ(run.scalar(QStringLiteral("SELECT length(CAST(AddtlNtryInf AS BLOB)) FROM Transactions")),
              QStringLiteral("int:") + QString::number(text.size()));
}

// ---- the public sample files

struct CorpusCounts {
    // Counted with Qt's own XML reader, so the outcome does not lean on the code under test.
    int entries = 0;
    int expectedRows = 0;  // entries without details + details of entries with details
};

// An independent count of a camt file's entries and transaction details.
CorpusCounts countEntries(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&f);
    CorpusCounts counts;
    // Set to 0 at the start of each entry; the -1 is just the state before the first one.
    int details = -1;
    QStringList stack;
    while (!xml.atEnd()) {
        // After an XML error atEnd() turns true, so the loop ends on a damaged file too, with what
        // was counted until then.
        xml.readNext();
        if (xml.isStartElement()) {
            // name() leaves out the namespace prefix, so prefixed files are counted in the same
            // way.
            const QString n = xml.name().toString();
            if (n == QLatin1String("Ntry")) {
                ++counts.entries;
                details = 0;
            } else if (n == QLatin1String("TxDtls") && !stack.isEmpty() && stack.last() == QLatin1String("NtryDtls")) {
                // Counts a TxDtls whose direct parent is NtryDtls. The element is put on the stack
                // after this test, so the top is still the parent.
                ++details;
            }
            stack << n;
        } else if (xml.isEndElement()) {
            // Takes off the element that closes now, which keeps the stack equal to the chain of
            // open elements.
            stack.removeLast();
            // An entry without details still gives one row. The statement sample would count 1 + 3
            // + 1 = 5 in this way.
            if (xml.name() == QLatin1String("Ntry"))
                counts.expectedRows += details > 0 ? details : 1;
        }
    }
    return counts;
}

TEST(CamtCorpus, EverySampleImportsAndEveryStatementBalances)
{
    // The samples are optional: without the folder, or without camt files in it, the test is
    // skipped and not failed.
    const QString root = qmtest::fixturesDir();
    if (root.isEmpty())
        GTEST_SKIP() << "no public fixtures folder";
    QStringList files;
    QDirIterator it(root + QStringLiteral("/camt"), {QStringLiteral("*.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The order in which a folder is listed is not fixed; sorting makes the failures appear in the
    // same order on each machine.
    files.sort();
    if (files.isEmpty())
        GTEST_SKIP() << "no camt sample files";
    // Counts the statements whose sum was really checked, for the last line of the test.
    int balanced = 0;
    for (const QString& path : files) {
        // Adds the file's path to each failure inside this round of the loop, including those from
        // helpers.
        SCOPED_TRACE(path.toStdString());
        // A new database for each file, so entries, rows and balances can be compared with the
        // counts of this file alone.
        CamtRun run;
        run.read(path);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString());
        const CorpusCounts counts = countEntries(path);
        EXPECT_EQ(CAMTMT940::iNTRYcount.load(), counts.entries);
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(),
                  static_cast<std::int64_t>(run.rows(QStringLiteral("Transactions")).size()));
        // The kind is read from the path: the comparison with the independent row count is made
        // for camt.053 samples and left out for the others, which still have their entries and
        // stored rows checked.
        const bool statement = path.contains(QLatin1String("-053-"));
        if (statement) {
            EXPECT_EQ(run.rows(QStringLiteral("Transactions")).size(), static_cast<std::size_t>(counts.expectedRows));
        }

        // Opening balance + signed rows = closing balance, for every statement with both.
        for (const auto& b : qmtest::statementBalances(run.converter.fDatabase, {"StmtIBAN", "StmtId"})) {
            // Without both an opening and a closing balance there is nothing to compare, so the
            // statement is passed over and not counted.
            if (!b.complete())
                continue;
            EXPECT_TRUE(b.addsUp()) << b.describe();
            ++balanced;
        }
    }
    // With no complete statement among the samples the sums above would not be checked at all;
    // this makes that a failure instead of a silent pass.
    EXPECT_GT(balanced, 0);
}

}  // namespace
