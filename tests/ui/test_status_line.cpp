// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLabel>

#include "MainWindowFixture.h"
#include "store/StatementSchema.h"

using qmtest::StartupEnv;
using qmtest::tooltipAsShown;

namespace {

// data.sqlite with the three tables and the given import facts.
void writeStatementDb(const QString& path, const qmtest::Settings& facts)
{
    // The connection is local to this helper, so it is gone before the caller lets the window read
    // the file.
    platform::Database db(path, platform::Database::Mode::ReadWriteCreate);
    for (const char* create : schema::kCreateTables)
        db.exec(QString::fromLatin1(create));
    // Each pair becomes a row of its own, so a fact listed twice gives two rows. An empty list
    // leaves the three tables without rows.
    for (const auto& [veld, info] : facts)
        db.prepare(QStringLiteral("INSERT INTO Generiek (veld, info) VALUES (?, ?)")).bind(1, veld).bind(2, info).run();
}

}  // namespace

TEST(StatusLine, ShowsTheLoadedAccountsAndCount)
{
    // The options are the IBAN fact cut at each bar and prefixed with "1|". Spaces around a bar
    // stay: "A | B | C" gives "1|A ", "1| B " and "1| C". A fact that is absent or present twice
    // counts as empty, hence the line without accounts but with "(2)" in the last case.
    const struct {
        const char* name;
        qmtest::Settings facts;
        const char* line;  // after text 150, or nullptr for text 104
        QStringList options;
    } cases[] = {
        {"one account",
         {{"IBAN", "NL91ABNA0417164300"}, {"transactions", "1250"}},
         " IBAN: NL91ABNA0417164300 (1250)",
         {"1|NL91ABNA0417164300"}},
        {"three accounts",
         {{"IBAN", "A | B | C"}, {"transactions", "7"}},
         " IBAN: A | B | C (7)",
         {"1|A ", "1| B ", "1| C"}},
        {"count without accounts", {{"transactions", "3"}}, " IBAN:  (3)", {}},
        {"accounts without count", {{"IBAN", "X"}}, " IBAN: X ()", {"1|X"}},
        {"no facts", {}, nullptr, {}},
        {"fact given twice", {{"IBAN", "A"}, {"IBAN", "B"}, {"transactions", "2"}}, " IBAN:  (2)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartupEnv env;
        auto w = qmtest::startWindow();
        // A leftover option is planted first, so the cases that expect an empty list show that
        // updateFileOpen clears it rather than merely not filling it.
        DECLenFUNCT::sFILTERoptionsIBAN = QStringList{"0|old"};
        writeStatementDb(env.dataDb(), c.facts);
        w->updateFileOpen();
        // Without facts the line is text 104 alone, with no IBAN part after it. The texts are
        // looked up by number, so the test does not depend on their wording.
        const QString expected = c.line ? texts::tekst(150) + QString::fromLatin1(c.line) : texts::tekst(104);
        EXPECT_EQ(w->LBcurrentFile->text(), expected);
        EXPECT_EQ(DECLenFUNCT::sFILTERoptionsIBAN, c.options);
    }
}

TEST(StatusLine, SetsThePeriodBoundsFromTheFacts)
{
    StartupEnv env;
    auto w = qmtest::startWindow();
    // The start and end dates are stored as ISO text and must arrive in the globals unchanged.
    writeStatementDb(env.dataDb(), {{"IBAN", "X"}, {"StartDate", "2024-01-02"}, {"EndDate", "2024-12-30"}});
    w->updateFileOpen();
    EXPECT_EQ(DECLenFUNCT::sStartDATE, QStringLiteral("2024-01-02"));
    EXPECT_EQ(DECLenFUNCT::sEndDATE, QStringLiteral("2024-12-30"));

    // Without a database the bounds and options keep the last values found.
    QFile::remove(env.dataDb());
    w->updateFileOpen();
    EXPECT_EQ(w->LBcurrentFile->text(), texts::tekst(104));
    EXPECT_EQ(DECLenFUNCT::sStartDATE, QStringLiteral("2024-01-02"));
    EXPECT_EQ(DECLenFUNCT::sFILTERoptionsIBAN, QStringList{"1|X"});

    // A database without facts empties them.
    writeStatementDb(env.dataDb(), {});
    // The earlier file was removed, so this one is new and holds no rows. That is a different
    // state from having no file: here the bounds are overwritten with empty values.
    w->updateFileOpen();
    EXPECT_TRUE(DECLenFUNCT::sStartDATE.isEmpty());
    EXPECT_TRUE(DECLenFUNCT::sEndDATE.isEmpty());
    EXPECT_TRUE(DECLenFUNCT::sFILTERoptionsIBAN.isEmpty());
}

TEST(StatusLine, UnreadableDatabaseShowsNoFile)
{
    StartupEnv env;
    auto w = qmtest::startWindow();
    // This makes 1500 bytes, well past the 100-byte header of an SQLite file, and they do not
    // start with its signature. The file exists but cannot be read as a database.
    qmtest::writeFile(env.dataDb(), QByteArray("not a database ").repeated(100));
    w->updateFileOpen();
    EXPECT_EQ(w->LBcurrentFile->text(), texts::tekst(104));
    EXPECT_TRUE(DECLenFUNCT::sFILTERoptionsIBAN.isEmpty());
}

TEST(StatusLine, OlderDatabaseIsUpgradedOnce)
{
    StartupEnv env;
    auto w = qmtest::startWindow();
    QStringList oldColumns;
    // The old layout is derived from the current schema by leaving out six columns, so it follows
    // the schema when other columns change.
    for (const char* c : schema::kTransactionColumns)
        if (QByteArray(c) != "InstdAmt" && QByteArray(c) != "SrcCcy" && QByteArray(c) != "TrgtCcy" &&
            QByteArray(c) != "UnitCcy" && QByteArray(c) != "XchgRate" && QByteArray(c) != "PrtryAmtTp")
            oldColumns << QString::fromLatin1(c);
    {
        platform::Database db(env.dataDb(), platform::Database::Mode::ReadWriteCreate);
        db.exec(QStringLiteral("CREATE TABLE Generiek (veld TEXT, info TEXT)"));
        // The separator carries the type of the preceding column and the last one gets it
        // separately: columns a and b become "a TEXT, b TEXT".
        db.exec(
            QStringLiteral("CREATE TABLE Transactions (%1)").arg(oldColumns.join(QStringLiteral(" TEXT, ")) + " TEXT"));
        db.exec(
            QStringLiteral("CREATE TABLE Balansen (StmtIBAN TEXT, Tp TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT, "
                           "Dt TEXT, StmtId TEXT, StmtElctrncSeqNb TEXT, FileName TEXT)"));
        // A row from before the upgrade is needed to see what the added columns hold for existing
        // data. They must be NULL.
        db.exec(QStringLiteral("INSERT INTO Transactions (MsgId) VALUES ('m1')"));
        db.exec(QStringLiteral("INSERT INTO Generiek VALUES ('IBAN', 'NL01'), ('transactions', '1')"));
    }
    w->updateFileOpen();
    // Lists compare in order, so the six new columns must stand behind the old ones, in exactly
    // this sequence.
    const QStringList expected = oldColumns +
                                 QStringList{"InstdAmt", "SrcCcy", "TrgtCcy", "UnitCcy", "XchgRate", "PrtryAmtTp"};
    {
        // Opened read-only, so the check itself cannot change the layout it looks at.
        platform::Database db(env.dataDb(), platform::Database::Mode::ReadOnly);
        EXPECT_EQ(db.columns(QStringLiteral("Transactions")), expected);
        platform::Statement st = db.prepare(QStringLiteral("SELECT InstdAmt, PrtryAmtTp FROM Transactions"));
        ASSERT_TRUE(st.step());
        EXPECT_TRUE(st.isNull(0));
        EXPECT_TRUE(st.isNull(1));
    }
    EXPECT_EQ(w->LBcurrentFile->text(), texts::tekst(150) + QStringLiteral(" IBAN: NL01 (1)"));
    // The second call meets a database that already has the six columns and must leave the list as
    // it is, without adding them again.
    w->updateFileOpen();
    platform::Database db(env.dataDb(), platform::Database::Mode::ReadOnly);
    EXPECT_EQ(db.columns(QStringLiteral("Transactions")), expected);
}

TEST(StatusLine, FollowsTheLanguage)
{
    StartupEnv env;
    auto w = qmtest::startWindow();
    writeStatementDb(env.dataDb(), {{"IBAN", "NL01"}, {"transactions", "5"}});
    w->updateFileOpen();
    // Kept from before the switch, because the label is overwritten by it.
    const QString dutch = w->LBcurrentFile->text();
    w->BBtaal_Action();
    EXPECT_EQ(DECLenFUNCT::sTaal, QStringLiteral("EN"));
    // Text 150 is looked up again here, now in English. Nothing calls updateFileOpen after the
    // switch, so the language action has to renew the line itself.
    EXPECT_EQ(w->LBcurrentFile->text(), texts::tekst(150) + QStringLiteral(" IBAN: NL01 (5)"));
    EXPECT_NE(w->LBcurrentFile->text(), dutch);
}

TEST(StatusLine, LongAccountListEndsInAnEllipsisWithTheWholeLineAsTooltip)
{
    StartupEnv env;
    auto w = qmtest::startWindow();
    QStringList accounts;
    // The accounts run from NL10ABNA0417164300 to NL29ABNA0417164319; the second number is padded
    // to two digits. Twenty of 18 characters with 19 separators of three make 417 characters, too
    // many for the label.
    for (int i = 0; i < 20; ++i)
        accounts << QStringLiteral("NL%1ABNA04171643%2").arg(10 + i).arg(i, 2, 10, QLatin1Char('0'));
    writeStatementDb(env.dataDb(), {{"IBAN", accounts.join(QStringLiteral(" | "))}, {"transactions", "99"}});
    w->updateFileOpen();
    const QString whole = texts::tekst(150) + QStringLiteral(" IBAN: ") + accounts.join(QStringLiteral(" | ")) +
                          QStringLiteral(" (99)");
    EXPECT_EQ(tooltipAsShown(w->LBcurrentFile->toolTip()), whole);
    EXPECT_LE(w->LBcurrentFile->fontMetrics().horizontalAdvance(w->LBcurrentFile->text()), w->LBcurrentFile->width());
    // The list of accounts is shortened, never the count.
    const QString shown = w->LBcurrentFile->text();
    EXPECT_TRUE(shown.startsWith(texts::tekst(150) + QStringLiteral(" IBAN: NL10ABNA0417164300 | ")))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026 (99)"))) << shown.toStdString();
    // The options are taken from the stored fact and not from the shortened label, so all twenty
    // accounts remain.
    EXPECT_EQ(DECLenFUNCT::sFILTERoptionsIBAN.size(), 20);
}

// Accounts come from the files: a tooltip shows their text, never markup made of it.
TEST(StatusLine, TooltipShowsMarkupFromTheFilesAsText)
{
    StartupEnv env;
    auto w = qmtest::startWindow();
    QStringList accounts;
    // The accounts mix tags, quotes and an entity. The entity matters too: "&amp;" must be shown
    // as those five characters and not as a single ampersand.
    for (int i = 0; i < 12; ++i)
        accounts << QStringLiteral("<b>NL%1</b><img src=\"x\"> &amp; <i>INGB000123456%2</i>").arg(10 + i).arg(i % 10);
    writeStatementDb(env.dataDb(), {{"IBAN", accounts.join(QStringLiteral(" | "))}, {"transactions", "3"}});
    w->updateFileOpen();
    const QString whole = texts::tekst(150) + QStringLiteral(" IBAN: ") + accounts.join(QStringLiteral(" | ")) +
                          QStringLiteral(" (3)");
    ASSERT_NE(w->LBcurrentFile->text(), whole);  // elided, so the tooltip holds the line
    EXPECT_EQ(tooltipAsShown(w->LBcurrentFile->toolTip()), whole);
}
