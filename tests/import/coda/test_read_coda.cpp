// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "import/coda/CodaFields.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "import/ReaderRun.h"
#include "support/TestSupport.h"


namespace {

// A record of 128 positions with the given texts at their 1-based positions.
QString record(std::initializer_list<std::pair<int, const char*>> parts)
{
    QString r(128, QLatin1Char(' '));
    for (const auto& [pos, txt] : parts)
        r.replace(pos - 1, static_cast<qsizetype>(qstrlen(txt)), QString::fromLatin1(txt));
    return r;
}

struct CodaRun : qmtest::ReaderRun<&CAMTMT940class::ReadCODA> {
    void readText(const QString& name, const QStringList& lines) { readBytes(name, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1()); }
};

TEST(CodaFields, Conversions)
{
    EXPECT_EQ(coda::date(QStringLiteral("150124")), QStringLiteral("2024-01-15"));
    const std::pair<const char*, std::optional<QString>> amounts[] = {
        {"000000001000000", QStringLiteral("1000.00")}, {"000000000012345", QStringLiteral("12.35")},
        {"000000000012344", QStringLiteral("12.34")},   {"000000000000000", QStringLiteral("0.00")},
        {"", {}},                                       {"00000000001234A", {}},
        {"-00000000001234", {}},                        {"0000000000012.5", {}},
    };
    for (const auto& [in, out] : amounts)
        EXPECT_EQ(coda::amount(QString::fromLatin1(in)), out) << in;
    EXPECT_TRUE(coda::isCredit(QStringLiteral("0")));
    EXPECT_FALSE(coda::isCredit(QStringLiteral("")));
    EXPECT_FALSE(coda::isCredit(QStringLiteral("1")));
}

TEST(CodaFields, AccountByStructureCode)
{
    struct Case {
        const char* structure;
        const char* field;  // positions 6-42
        const char* account;
        const char* currency;
    };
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
    EXPECT_EQ(coda::counterpartyAccount(QStringLiteral("GB29EURO60161331926819            EUR"), QStringLiteral("EUR")),
              QStringLiteral("GB29EURO60161331926819"));
    EXPECT_EQ(coda::counterpartyAccount(QStringLiteral("BE41063012345610"), QStringLiteral("EUR")),
              QStringLiteral("BE41063012345610"));
}

TEST(ReadCODA, TwoStatementsGiveTheirRowsAndBalances)
{
    CodaRun run;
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

    const QList<QStringList> expected = {
        {"41", "001", "JANSSENS NV", "012", "BE68539007547034", "KREDBEBB", "EUR", "2024-01-15", "DBIT", "Cdtr",
         "250.5", "2024-01-15", "2024-01-15", "GEBABEBB", "BE71096123456769", "LEVERANCIER BV",
         "FACTUUR 2024-001EXTRAREST INFO TEKST", "false", "two_statements.cod"},
        {"42", "001", "JANSSENS NV", "012", "BE68539007547034", "KREDBEBB", "EUR", "2024-01-15", "CRDT", "Dbtr",
         "100.0", "2024-01-16", "2024-01-16", "NULL", "NULL", "NULL", "TERUGBETALING", "false", "two_statements.cod"},
        // The global of 50 alone: its details 45 and 5 are in it already.
        {"43", "001", "JANSSENS NV", "012", "BE68539007547034", "KREDBEBB", "EUR", "2024-01-15", "DBIT", "Cdtr",
         "50.0", "2024-01-16", "2024-01-16", "NULL", "NULL", "NULL", "LENING 737-6543210-21", "false",
         "two_statements.cod"},
        {"44", "002", "JANSSENS NV", "013", "539007547034", "KREDBEBB", "EUR", "2024-01-15", "CRDT", "Dbtr", "12.35",
         "2024-01-17", "2024-01-17", "NULL", "GB29EURO60161331926819", "KLANT LTD", "ONTVANGST", "false",
         "two_statements.cod"},
    };
    const auto tx = run.rows(QStringLiteral(
        "SELECT NTRYcount, StmtId, Nm, StmtElctrncSeqNb, StmtIBAN, StmtBIC, StmtCcy, StmtCreDtTm, CdtDbtInd, "
        "PartyType, Amt, BookgDt, ValDt, PartyBIC, PartyIBAN, PartyNm, Ustrd, Details, FileName FROM Transactions "
        "ORDER BY rowid"));
    ASSERT_EQ(tx.size(), expected.size());
    for (qsizetype i = 0; i < tx.size(); ++i)
        EXPECT_EQ(tx[i], expected[i]) << i;
    EXPECT_EQ(run.rows(QStringLiteral("SELECT DISTINCT typeof(Amt), typeof(NTRYcount) FROM Transactions")),
              (QList<QStringList>{{"real", "integer"}}));

    // Both balances of a statement carry its own coded sequence number.
    const QList<QStringList> balances = {
        {"BE68539007547034", "PRCD", "1000.0", "NULL", "CRDT", "2024-01-14", "001", "012", "two_statements.cod"},
        {"BE68539007547034", "CLBD", "799.5", "NULL", "CRDT", "2024-01-16", "001", "012", "two_statements.cod"},
        {"539007547034", "PRCD", "799.5", "NULL", "CRDT", "2024-01-16", "002", "013", "two_statements.cod"},
        {"539007547034", "CLBD", "811.85", "NULL", "CRDT", "2024-01-17", "002", "013", "two_statements.cod"},
    };
    EXPECT_EQ(run.rows(QStringLiteral("SELECT * FROM Balansen ORDER BY rowid")), balances);
}

TEST(ReadCODA, EmptyFileAndMissingDatabase)
{
    CodaRun run;
    run.readText(QStringLiteral("leeg.cod"), {});
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), 0);  // the one empty line the helper writes

    qmtest::writeFile(run.dir.file(QStringLiteral("niets.cod")), QByteArray());
    run.read(run.dir.file(QStringLiteral("niets.cod")));
    EXPECT_EQ(CAMTMT940::iBANKtotal.load(), -1);
    EXPECT_TRUE(run.rows(QStringLiteral("SELECT * FROM Transactions")).isEmpty());
    EXPECT_EQ(CAMTMT940::sERROR.get(), QString());

    CAMTMT940::sBANKstatus = QStringLiteral("START");
    run.c.fDatabase = run.dir.file(QStringLiteral("ontbreekt/data.sqlite"));
    CAMTMT940::bBANKklaar = false;
    run.c.ReadCODA();
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    EXPECT_EQ(CAMTMT940::sBANKstatus.get(), QStringLiteral("START"));
}

TEST(ReadCODA, MovementLookAheadAndInformation)
{
    const QString open = record({{1, "12001"}, {6, "BE68539007547034"}, {40, "EUR"}, {43, "0"},
                                 {44, "000000000000000"}, {59, "010124"}, {126, "001"}});
    const QString m = record({{1, "2100010000"}, {32, "0"}, {33, "000000000010000"}, {48, "020124"},
                              {63, "WOORD"}, {116, "030124"}});
    const QString m2 = record({{1, "2100020000"}, {32, "1"}, {33, "000000000020000"}, {48, "020124"},
                               {63, "TWEE"}, {116, "030124"}});
    const QString l22 = record({{1, "2200010000"}, {11, "DEEL"}, {99, "GEBABEBB"}});
    const QString l23 = record({{1, "2300010000"}, {11, "BE71096123456769"}, {48, "NAAM"}});
    const QString blank31 = record({{1, "3100010001"}, {40, "0"}});
    struct Case {
        const char* name;
        QStringList lines;
        QList<QStringList> rows;  // Amt, PartyBIC, PartyIBAN, PartyNm, Ustrd
    };
    const Case cases[] = {
        {"23 without 22", {open, m, l23}, {{"10.0", "NULL", "BE71096123456769", "NAAM", "WOORD"}}},
        {"22 joins without blank", {open, m, l22}, {{"10.0", "GEBABEBB", "NULL", "NULL", "WOORDDEEL"}}},
        {"blank 31 text", {open, m, blank31}, {{"10.0", "NULL", "NULL", "NULL", "WOORD"}}},
        {"second movement", {open, m, m2}, {{"10.0", "NULL", "NULL", "NULL", "WOORD"},
                                            {"20.0", "NULL", "NULL", "NULL", "TWEE"}}},
        {"31 before any movement", {open, blank31}, {}},
    };
    for (const Case& c : cases) {
        CodaRun run;
        run.readText(QStringLiteral("x.cod"), c.lines);
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString()) << c.name;
        EXPECT_EQ(run.rows(QStringLiteral("SELECT Amt, PartyBIC, PartyIBAN, PartyNm, Ustrd FROM Transactions "
                                          "ORDER BY rowid")),
                  c.rows)
            << c.name;
    }

    // A 22 after the 23 is walked as a movement of its own, whose blank amount is reported.
    CodaRun run;
    run.readText(QStringLiteral("x.cod"), {open, m, l23, l22});
    EXPECT_TRUE(CAMTMT940::sERROR.get().startsWith(QStringLiteral("Er is een fout opgetreden bij regel 4 van totaal 4")));
    EXPECT_EQ(run.rows(QStringLiteral("SELECT Amt, PartyIBAN FROM Transactions")),
              (QList<QStringList>{{"10.0", "BE71096123456769"}}));
}

TEST(ReadCODA, UnreadableValuesAndFailingInsertsAreReportedOnTheirLine)
{
    const QString open = record({{1, "12001"}, {6, "BE68539007547034"}, {40, "EUR"}, {43, "0"},
                                 {44, "000000000000000"}, {59, "010124"}, {126, "001"}});
    const QString m1 = record({{1, "2100010000"}, {32, "0"}, {33, "000000000010000"}, {116, "030124"}});
    const QString m2 = record({{1, "2100020000"}, {32, "0"}, {33, "000000000020000"}, {116, "030124"}});
    const QString bad = record({{1, "2100030000"}, {32, "0"}, {33, "0000000000X2000"}, {116, "030124"}});

    {
        CodaRun run;
        run.readText(QStringLiteral("fout.cod"), {open, m1, bad, m2});
        const QString report = CAMTMT940::sERROR.get();
        EXPECT_TRUE(report.startsWith(
            QStringLiteral("Er is een fout opgetreden bij regel 3 van totaal 4 regels in bestand: fout.cod\n\n")))
            << report.toStdString();
        EXPECT_TRUE(report.endsWith(QStringLiteral("\n\nHet bedrag \"0000000000X2000\" is geen getal.")));
        // The movement before the fault stays; the file stops at the fault.
        EXPECT_EQ(run.rows(QStringLiteral("SELECT Amt FROM Transactions")), (QList<QStringList>{{"10.0"}}));
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }
    {
        CodaRun run;
        {
            platform::Database db(run.c.fDatabase);
            db.exec(QStringLiteral("CREATE TRIGGER stop BEFORE INSERT ON Transactions WHEN NEW.Amt > 15 "
                                   "BEGIN SELECT RAISE(ABORT, 'geweigerd'); END"));
        }
        CAMTMT940::sERROR = QStringLiteral("eerder");
        run.readText(QStringLiteral("weigert.cod"), {open, m1, m2, m1});
        const QString report = CAMTMT940::sERROR.get();
        EXPECT_TRUE(report.startsWith(QStringLiteral("eerder\n\n") + QString(87, QLatin1Char('-')) +
                                      QStringLiteral("\n\nEr is een fout opgetreden bij regel 3 van totaal 4 regels")))
            << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("geweigerd")));
        EXPECT_EQ(run.rows(QStringLiteral("SELECT count(*) FROM Transactions")), (QList<QStringList>{{"1"}}));
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), 1);
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load());
    }
}

// The public CODA samples: no report, and each statement's balances checked
// against its movements.
TEST(ReadCODA, CorpusFilesBalance)
{
    const QString dir = qmtest::fixturesDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no public fixtures folder";
    const QFileInfoList files = QDir(dir + QStringLiteral("/coda")).entryInfoList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no CODA samples";
    // The KBC sample's new balance names another account than its old balance
    // and lies 118.24 above what its movements give, while its movements agree
    // with the debit and credit totals of its own trailer record: an anonymised file.
    const std::map<QString, double> knownGaps = {{QStringLiteral("Ontvangen_CODA.2012-01-11-18.59.15.txt|003"), 118.24}};
    for (const QFileInfo& fi : files) {
        CodaRun run;
        run.read(fi.filePath());
        EXPECT_EQ(CAMTMT940::sERROR.get(), QString()) << fi.fileName().toStdString();
        // Keyed by the sequence number alone: the KBC sample's two balances name two accounts.
        const auto stmts = qmtest::statementBalances(run.c.fDatabase, {"StmtElctrncSeqNb"});
        const auto totals = run.rows(QStringLiteral(
            "SELECT (SELECT total(CASE WHEN CdtDbtInd = 'DBIT' THEN Amt END) FROM Transactions WHERE "
            "StmtElctrncSeqNb = b.StmtElctrncSeqNb), "
            "(SELECT total(CASE WHEN CdtDbtInd = 'CRDT' THEN Amt END) FROM Transactions WHERE "
            "StmtElctrncSeqNb = b.StmtElctrncSeqNb) "
            "FROM Balansen b WHERE b.Tp = 'CLBD' ORDER BY b.rowid"));
        EXPECT_FALSE(stmts.empty()) << fi.fileName().toStdString();

        // The trailer records ("9") give each statement's debit and credit totals.
        QList<std::pair<double, double>> trailers;
        for (const QString& line : QString::fromLatin1(qmtest::readFile(fi.filePath())).split(QLatin1Char('\n'))) {
            if (line.startsWith(u'9'))
                trailers << std::pair{line.mid(22, 15).toDouble() / 1000, line.mid(37, 15).toDouble() / 1000};
        }
        ASSERT_EQ(trailers.size(), static_cast<qsizetype>(stmts.size())) << fi.fileName().toStdString();
        ASSERT_EQ(totals.size(), trailers.size()) << fi.fileName().toStdString();
        for (qsizetype i = 0; i < trailers.size(); ++i) {
            const auto& s = stmts[static_cast<std::size_t>(i)];
            const QString key = fi.fileName() + QLatin1Char('|') + s.statement;
            const auto gap = knownGaps.find(key);
            const double expectedGap = gap == knownGaps.end() ? 0.0 : gap->second;
            EXPECT_TRUE(s.complete()) << s.describe();
            EXPECT_NEAR(s.gap(), expectedGap, 0.005) << key.toStdString();
            EXPECT_NEAR(totals[i][0].toDouble(), trailers[i].first, 0.005) << key.toStdString();
            EXPECT_NEAR(totals[i][1].toDouble(), trailers[i].second, 0.005) << key.toStdString();
        }
    }
}

}  // namespace

namespace {

TEST(ReadCODA, CancelLeavesNoRowsAndStillEnds)
{
    CodaRun run;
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

// A Windows-1252 byte takes one position, so the fields after it stay in place.
TEST(ReadCODA, SingleByteCharactersKeepThePositions)
{
    const QString open = record({{1, "12001"}, {6, "BE68539007547034"}, {40, "EUR"}, {43, "0"},
                                 {44, "000000000000000"}, {59, "010124"}, {126, "001"}});
    const QString m = record({{1, "2100010000"}, {32, "0"}, {33, "000000000010000"}, {48, "020124"},
                              {63, "CAFE"}, {116, "030124"}});
    QByteArray bytes = (open + QStringLiteral("\r\n") + m + QStringLiteral("\r\n")).toLatin1();
    bytes.replace("CAFE", "CAF\xC9");
    CodaRun run;
    qmtest::writeFile(run.dir.file(QStringLiteral("x.cod")), bytes);
    run.read(run.dir.file(QStringLiteral("x.cod")));
    EXPECT_EQ(run.rows(QStringLiteral("SELECT Ustrd, BookgDt, ValDt FROM Transactions")),
              (QList<QStringList>{{QStringLiteral("CAF\u00c9"), "2024-01-03", "2024-01-02"}}));
}

}  // namespace
