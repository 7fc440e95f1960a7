// SPDX-License-Identifier: GPL-3.0-or-later
// Every public camt sample (053, 052, 054) imported, exported as camt.053 in
// each dialect and imported again: the document passes the camt.053.001.02
// schema and holds the same entries, amounts and balances.
#include <gtest/gtest.h>

#include <cstdio>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "export/camt053/Camt053TestKit.h"
#include "export/mt940/ExportFixture.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "support/TestSupport.h"

namespace {

void importCamt(const QString& file, const QString& databasePath)
{
    CAMTMT940class c;
    c.fDatabase = databasePath;
    c.CreateDatabase();
    CAMTMT940::iNTRYcount = 0;
    CAMTMT940::iDETAILcount = 0;
    CAMTMT940::bBANKklaar = false;
    CAMTMT940::sBANKstatus = QStringLiteral("START");
    c.fFile = file;
    c.ReadCAMT053();
}

// The opening and closing balance of every statement that has rows (the writer
// exports the statements of the rows), signed, per account in a stable order.
// A statement's opening is its PRCD, else its OPBD; its closing is its CLBD.
QStringList comparableBalances(const QString& databasePath)
{
    platform::Database db(databasePath, platform::Database::Mode::ReadOnly);
    auto st = db.prepare(QStringLiteral(
        "SELECT b.StmtIBAN, b.Tp, b.Amt, b.CdtDbtInd FROM Balansen b "
        "WHERE (b.Tp = 'CLBD' OR b.Tp = 'PRCD' OR (b.Tp = 'OPBD' AND NOT EXISTS (SELECT 1 FROM Balansen p "
        "  WHERE p.Tp = 'PRCD' AND p.StmtIBAN = b.StmtIBAN AND p.StmtElctrncSeqNb = b.StmtElctrncSeqNb))) "
        "AND EXISTS (SELECT 1 FROM Transactions t WHERE t.StmtIBAN = b.StmtIBAN "
        "  AND t.StmtElctrncSeqNb = b.StmtElctrncSeqNb)"));
    QStringList out;
    while (st.step()) {
        const QString kind = st.text(1) == QLatin1String("CLBD") ? QStringLiteral("closing")
                                                                 : QStringLiteral("opening");
        const double v = st.text(3) == QLatin1String("DBIT") ? -st.real(2) : st.real(2);
        out << QStringLiteral("%1 %2 %3").arg(st.text(0).trimmed(), kind, QString::number(v, 'f', 2));
    }
    out.sort();
    return out;
}

// Statements whose stored opening balance is dated after their first booking:
// the balance lookup carries such an opening back over those bookings by
// design, so the exported opening differs from the file's own.
bool openingsPrecedeBookings(const QString& databasePath)
{
    platform::Database db(databasePath, platform::Database::Mode::ReadOnly);
    auto st = db.prepare(
        QStringLiteral("SELECT COUNT(*) FROM Balansen b WHERE b.Tp IN ('PRCD', 'OPBD') AND b.Dt > "
                       "(SELECT MIN(t.BookgDt) FROM Transactions t WHERE t.StmtIBAN = b.StmtIBAN "
                       " AND t.StmtElctrncSeqNb = b.StmtElctrncSeqNb)"));
    return st.step() && st.integer(0) == 0;
}

bool everyRowDated(const QString& databasePath)
{
    platform::Database db(databasePath, platform::Database::Mode::ReadOnly);
    auto st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE IFNULL(BookgDt, '') = ''"));
    return st.step() && st.integer(0) == 0;
}

QStringList camtSamples(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

TEST(CamtRoundTrip, EverySampleExportsValidAndReadsBackTheSame)
{
    const QString fixtures = qmtest::fixturesDir();
    const QString folder = fixtures + QStringLiteral("/camt");
    if (fixtures.isEmpty() || !QDir(folder).exists())
        GTEST_SKIP() << "the camt samples are not available";
    const QStringList files = camtSamples(folder);
    if (files.isEmpty())
        GTEST_SKIP() << "no camt sample files";
    int exported = 0;
    QStringList withoutEntries, undated, balancesNotCompared;
    for (const QString& file : files) {
        const std::string name = QDir(folder).relativeFilePath(file).toStdString();
        for (std::int64_t dialect : {1, 2, 3}) {
            SCOPED_TRACE(name + " dialect " + std::to_string(dialect));
            qmtest::AppDataDir dir;
            importCamt(file, CAMTMT940::dataDatabasePath());
            ASSERT_TRUE(CAMTMT940::sERROR.get().isEmpty()) << CAMTMT940::sERROR.get().toStdString();
            const QStringList rows = exportfixture::comparableRows(CAMTMT940::dataDatabasePath());
            const QString target = dir.file(QStringLiteral("out.xml"));
            camt053test::runExport(dialect, target);
            if (rows.isEmpty()) {
                // A report without entries: nothing to export, and no file.
                EXPECT_EQ(CAMTMT940::sERROR.get().trimmed(), QString::fromUtf8(CAMTMT940::kNothingToExport));
                EXPECT_FALSE(QFileInfo::exists(target));
                if (dialect == 1)
                    withoutEntries << QString::fromStdString(name);
                continue;
            }
            if (!everyRowDated(CAMTMT940::dataDatabasePath())) {
                // Entries without a booking date (optional in later versions) give the
                // statement no period or balance date: the export ends with its report.
                const QString report = CAMTMT940::sERROR.get();
                EXPECT_TRUE(report.contains(QStringLiteral("de boekdatum \"\"")) &&
                            report.endsWith(QStringLiteral("De export is afgebroken.")))
                    << report.toStdString();
                EXPECT_FALSE(QFileInfo::exists(target));
                if (dialect == 1)
                    undated << QString::fromStdString(name);
                continue;
            }
            ASSERT_TRUE(CAMTMT940::sERROR.get().isEmpty()) << CAMTMT940::sERROR.get().toStdString();

            bool skipped = false;
            const QString problems = camt053test::schemaProblems(target, &skipped);
            if (skipped)
                GTEST_SKIP() << "xmllint or the camt.053.001.02 schema is not available";
            EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();

            const QString again = dir.file(QStringLiteral("again.sqlite"));
            importCamt(target, again);
            EXPECT_TRUE(CAMTMT940::sERROR.get().isEmpty()) << CAMTMT940::sERROR.get().toStdString();
            EXPECT_EQ(exportfixture::comparableRows(again), rows);
            if (dialect == 1)
                ++exported;
            if (!openingsPrecedeBookings(CAMTMT940::dataDatabasePath())) {
                if (dialect == 1)
                    balancesNotCompared << QString::fromStdString(name);
                continue;
            }
            EXPECT_EQ(comparableBalances(again), comparableBalances(CAMTMT940::dataDatabasePath()));
        }
    }
    EXPECT_GT(exported, 0);
    std::printf(
        "camt round trip: %d samples exported in three dialects\n"
        "  without entries (nothing to export): %s\n"
        "  entries without a booking date (export refused): %s\n"
        "  entries compared, balances not (opening dated after the first booking): %s\n",
        exported, withoutEntries.join(QStringLiteral(", ")).toUtf8().constData(),
        undated.join(QStringLiteral(", ")).toUtf8().constData(),
        balancesNotCompared.join(QStringLiteral(", ")).toUtf8().constData());
}

}  // namespace
