// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>

#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "support/TestSupport.h"

using platform::Database;

namespace {

// The life of the statement database is tested from creation through upgrade to the key and value
// facts kept in Generiek. The tests call CAMTMT940 and CAMTMT940class, then look at the result
// through connections of their own. Each test makes its AppDataDir before anything asks for
// dataDatabasePath(), and a block closes a preparing connection before the code under test opens
// the file. The table texts below serve both as expected schema and as the source for an older
// layout.
const char* const kGeneriek = "CREATE TABLE Generiek (veld TEXT, info TEXT)";
// SQLite keeps the text of a CREATE TABLE, so the double spaces and the space before the closing
// bracket count in the comparison. The upgrade test also cuts a piece out of this text.
const char* const kTransactions =
    "CREATE TABLE Transactions (MsgId TEXT, CreDtTm TEXT, Nm TEXT, StmtId TEXT, StmtElctrncSeqNb TEXT,  StmtCreDtTm "
    "TEXT, StmtIBAN TEXT, StmtCcy TEXT, StmtBIC TEXT, NTRYcount INTEGER, NtryRef TEXT, Amt REAL, CdtDbtInd TEXT, "
    "BookgDt TEXT, ValDt TEXT, DomnCd TEXT, FmlyCd TEXT, SubFmlyCd TEXT, AddtlNtryInf TEXT,  PrtryCd TEXT, PrtryIssr "
    "TEXT, RefsMsgId TEXT, RefsAcctSvcrRef TEXT, RefsEndToEndId TEXT, RefsMndtId TEXT, AmtDtlsAmt REAL, PartyType "
    "TEXT, PartyNm TEXT, PartyIBAN TEXT, PartyBIC TEXT, PartyCtry TEXT, PartyAdress TEXT, PartyUltmtNm TEXT, Ustrd "
    "TEXT, Details TEXT, InitgPtyNm TEXT, PmtInfId TEXT, PrtryTp TEXT, PrvtId TEXT, InstdAmt REAL, SrcCcy TEXT, "
    "TrgtCcy TEXT, UnitCcy TEXT, XchgRate REAL, PrtryAmtTp TEXT, FileName TEXT )";
const char* const kBalansen =
    "CREATE TABLE Balansen (StmtIBAN TEXT, Tp TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT, Dt TEXT, StmtId TEXT, "
    "StmtElctrncSeqNb TEXT, FileName TEXT)";

// A failed ASSERT here returns from this helper only; the calling test goes on.
void createFresh(const QString& path)
{
    CAMTMT940class c;
    c.fDatabase = path;
    c.CreateDatabase();
    ASSERT_TRUE(c.sCreateError.isEmpty()) << c.sCreateError.toStdString();
}

TEST(StatementDatabase, FreshFileHasTheThreeTablesWithTheirExactTexts)
{
    qmtest::AppDataDir dir;
    createFresh(CAMTMT940::dataDatabasePath());
    Database db(CAMTMT940::dataDatabasePath());
    // Rowid order is the order of creation, so the expected list also fixes which table is made
    // first.
    auto st = db.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY rowid"));
    const std::pair<const char*, const char*> expected[] = {
        {"Generiek", kGeneriek}, {"Transactions", kTransactions}, {"Balansen", kBalansen}};
    for (const auto& [name, sql] : expected) {
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), QString::fromLatin1(name));
        EXPECT_EQ(st.text(1), QString::fromLatin1(sql));
    }
    // A further table, index or trigger would appear as a fourth row.
    EXPECT_FALSE(st.step());
    EXPECT_EQ(db.columns(QStringLiteral("Transactions")).size(), 46);
}

TEST(StatementDatabase, CreateKeepsExistingTablesAndRows)
{
    qmtest::AppDataDir dir;
    const QString path = CAMTMT940::dataDatabasePath();
    {
        Database db(path, Database::Mode::ReadWriteCreate);
        db.exec(QString::fromLatin1(kGeneriek));
        db.exec(QStringLiteral("INSERT INTO Generiek VALUES ('a', 'b')"));
    }
    createFresh(path);
    Database db(path);
    // The table that was there stays first, and the two missing ones are added behind it.
    EXPECT_EQ(db.tables(), (QStringList{"Generiek", "Transactions", "Balansen"}));
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(QStringLiteral("a")), QStringLiteral("b"));
}

TEST(StatementDatabase, CreateInAMissingFolderMakesIt)
{
    qmtest::AppDataDir dir;
    // Two folder levels are missing, so making just the last one would not do.
    const QString path = dir.file(QStringLiteral("sub/deeper/data.sqlite"));
    createFresh(path);
    EXPECT_TRUE(QFile::exists(path));
}

TEST(StatementDatabase, CreateFailureIsReported)
{
    qmtest::AppDataDir dir;
    // A plain file takes the place of the folder, so neither the folder nor the database in it can
    // be made.
    qmtest::writeFile(dir.file(QStringLiteral("blocker")), "x");
    CAMTMT940class c;
    c.fDatabase = dir.file(QStringLiteral("blocker/data.sqlite"));
    c.CreateDatabase();
    EXPECT_TRUE(c.sCreateError.startsWith(QStringLiteral("Fout met aanmaken database. Fout : ")))
        << c.sCreateError.toStdString();
    // The prefix is exactly 35 characters long, so a longer text means that a reason follows it.
    EXPECT_GT(c.sCreateError.size(), 35);
}

TEST(StatementDatabase, FortyColumnFileIsUpgradedOnce)
{
    qmtest::AppDataDir dir;
    QString old = QString::fromLatin1(kTransactions);
    // Cutting six columns from the 46 leaves 40. If the text no longer matched, nothing would be
    // cut and the count asserted below would fail.
    old.replace(
        QStringLiteral(", InstdAmt REAL, SrcCcy TEXT, TrgtCcy TEXT, UnitCcy TEXT, XchgRate REAL, PrtryAmtTp TEXT"),
        QString());
    {
        Database db(CAMTMT940::dataDatabasePath(), Database::Mode::ReadWriteCreate);
        db.exec(old);
        ASSERT_EQ(db.columns(QStringLiteral("Transactions")).size(), 40);
        db.exec(QStringLiteral("INSERT INTO Transactions (StmtIBAN, Amt) VALUES ('NL01', 1.5)"));
    }
    EXPECT_FALSE(CAMTMT940::bBestaatKOLOM(QStringLiteral("Transactions"), QStringLiteral("InstdAmt")));
    CAMTMT940::UPDATEbankDB();
    // SQLite adds columns at the end, so in an upgraded file they follow FileName, while a fresh
    // file has them before it. FileName is the fortieth column, index 39, where the comparison
    // starts.
    const QStringList tail{"FileName", "InstdAmt", "SrcCcy", "TrgtCcy", "UnitCcy", "XchgRate", "PrtryAmtTp"};
    // The connection is a temporary that closes with this statement, before the next upgrade runs.
    QStringList cols = Database(CAMTMT940::dataDatabasePath()).columns(QStringLiteral("Transactions"));
    EXPECT_EQ(cols.size(), 46);
    EXPECT_EQ(cols.mid(39), tail);
    // Both names are in lower case here: the lookup must ignore case, as SQLite does.
    EXPECT_TRUE(CAMTMT940::bBestaatKOLOM(QStringLiteral("transactions"), QStringLiteral("instdamt")));

    // SQLite rejects a column that exists already, so a second run has to notice that there is
    // nothing to add.
    CAMTMT940::UPDATEbankDB();
    cols = Database(CAMTMT940::dataDatabasePath()).columns(QStringLiteral("Transactions"));
    EXPECT_EQ(cols.size(), 46);
    Database db(CAMTMT940::dataDatabasePath());
    auto st = db.prepare(QStringLiteral("SELECT count(*) FROM Transactions"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 1);
}

TEST(StatementDatabase, UpgradeWithoutAFileCreatesNothing)
{
    qmtest::AppDataDir dir;
    CAMTMT940::UPDATEbankDB();
    // This is checked before the column lookup, so a file found here could only come from the
    // upgrade.
    EXPECT_FALSE(QFile::exists(CAMTMT940::dataDatabasePath()));
    EXPECT_FALSE(CAMTMT940::bBestaatKOLOM(QStringLiteral("Transactions"), QStringLiteral("Amt")));
}

TEST(ImportFacts, RoundTrip)
{
    qmtest::AppDataDir dir;
    createFresh(CAMTMT940::dataDatabasePath());
    // Quotes in key and value would break SQL put together from bare strings, and the empty value
    // must be storable too.
    const std::pair<const char*, const char*> facts[] = {
        {"FILE000", "it's \"quoted\"|MT940|12"},
        {"IBAN", "NL01INGB0001 | NL02RABO0002"},
        {"O'Brien", "sleutel met quote"},
        {"leeg", ""},
    };
    // All facts are written before the first is read, so a write that disturbed another key would
    // be noticed.
    for (const auto& [k, v] : facts)
        CAMTMT940::SetBANKalgemeen(QString::fromUtf8(k), QString::fromUtf8(v));
    for (const auto& [k, v] : facts)
        EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(QString::fromUtf8(k)), QString::fromUtf8(v)) << k;

    // Writing a key again must replace its row; a second row would make the lookup answer empty,
    // as the next test shows.
    CAMTMT940::SetBANKalgemeen(QStringLiteral("IBAN"), QStringLiteral("second"));
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN")), QStringLiteral("second"));
    // QString compares null and empty as equal, so this does not tell an unknown key from one
    // stored with an empty value.
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(QStringLiteral("never")), QString());
}

TEST(ImportFacts, TwoRowsForOneKeyAnswerEmpty)
{
    qmtest::AppDataDir dir;
    createFresh(CAMTMT940::dataDatabasePath());
    {
        Database db(CAMTMT940::dataDatabasePath());
        // Generiek has no unique constraint, so direct SQL can store the same key twice.
        db.exec(QStringLiteral("INSERT INTO Generiek VALUES ('k', '1'); INSERT INTO Generiek VALUES ('k', '2')"));
    }
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(QStringLiteral("k")), QString());
}

TEST(ImportFacts, NoDatabaseAnswersEmpty)
{
    qmtest::AppDataDir dir;
    EXPECT_EQ(CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN")), QString());
    // Without a database the write is dropped silently: it neither throws nor creates the file.
    CAMTMT940::SetBANKalgemeen(QStringLiteral("IBAN"), QStringLiteral("x"));
    EXPECT_FALSE(QFile::exists(CAMTMT940::dataDatabasePath()));
}

}  // namespace
