// SPDX-License-Identifier: GPL-3.0-or-later
// The small statement database that the MT940 and OFX writer tests export, the
// golden-file comparison, and the external readers the outputs are fed to.
//
// Golden files live in data/ beside each test. After a reviewed change of the
// output, regenerate them with QM_UPDATE_GOLDEN=1 in the environment, e.g.
//   (cd build && QM_UPDATE_GOLDEN=1 ctest -R export)
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/StatementRows.h"
#include "support/TestSupport.h"

namespace exportfixture {

/// One Transactions row of the fixture.
struct Tx {
    const char* iban;
    const char* seq;
    const char* ccy;
    const char* bookg;
    const char* val;
    const char* cdtDbt;
    double amt;
    const char* details;  // "true" for a detail row
    double dtlsAmt;
    const char* partyIBAN;
    const char* partyNm;
    QString ustrd;
};

inline QString longText()
{
    QString s;
    for (int i = 1; s.size() < 520; ++i)
        s += QStringLiteral("Termijn %1 van de lening, zie brief ").arg(i);
    return s;
}

/// Credits, debits, detail rows, an empty value date, texts with line breaks, a
/// slash, SGML specials and non-ASCII, a long text that wraps, two statements of
/// one account, sequence numbers 2 and 10 (numeric order), an empty currency, and
/// two equal rows on one day.
inline std::vector<Tx> rows()
{
    return {
        {"NL91ABNA0417164300", "1", "EUR", "2024-03-01", "2024-03-02", "CRDT", 1234.5, "false", 0, "NL20INGB0001234567",
         "Jansen & Zn <BV>", QStringLiteral("Factuur 2024/001")},
        {"NL91ABNA0417164300", "1", "EUR", "2024-03-01", "", "DBIT", 12.5, "false", 0, "", "Café Noir",
         QStringLiteral("Koffie € 12,50\r\nen taart")},
        {"NL91ABNA0417164300", "1", "EUR", "2024-03-05", "2024-03-05", "DBIT", 300, "true", 100, "NL44RABO0123456789",
         "Verzamelbetaling/deel 1", longText()},
        {"NL91ABNA0417164300", "1", "EUR", "2024-03-05", "2024-03-05", "DBIT", 300, "true", 200, "NL44RABO0123456789",
         " Verzamelbetaling deel 2 ", QStringLiteral(" met blanco's ")},
        {"NL91ABNA0417164300", "2", "EUR", "2024-03-10", "2024-03-10", "CRDT", 50, "false", 0, "", "", QString()},
        {"NL02RABO0123456789", "10", "", "2024-01-01", "2024-01-01", "DBIT", 75.25, "false", 0, "  NL39RABO0300065264 ",
         " Naam met / slash ", QStringLiteral("Omschrijving")},
        {"NL02RABO0123456789", "10", "", "2024-01-01", "2024-01-01", "DBIT", 75.25, "false", 0, "  NL39RABO0300065264 ",
         " Naam met / slash ", QStringLiteral("Omschrijving")},
        {"NL02RABO0123456789", "2", "", "2024-02-01", "2024-02-03", "CRDT", 10, "false", 0, "", "",
         QStringLiteral("Rente")},
    };
}

/// The opening balance of each (account, sequence number) that the tests' converter gives.
inline std::map<std::pair<QString, QString>, double> openings()
{
    return {{{QStringLiteral("NL91ABNA0417164300"), QStringLiteral("1")}, 1000.0},
            {{QStringLiteral("NL91ABNA0417164300"), QStringLiteral("2")}, -25.0},
            {{QStringLiteral("NL02RABO0123456789"), QStringLiteral("2")}, 0.0},
            {{QStringLiteral("NL02RABO0123456789"), QStringLiteral("10")}, 100.0}};
}

/// A converter whose balance lookup answers from the table above and records the dates asked.
class FixedSaldo : public CAMTMT940class {
public:
    double dGetSaldo(const QString& iban, const QString& seqNb, const QString& date) override
    {
        asked.push_back(iban + u'/' + seqNb + u'@' + date);
        const auto all = openings();
        const auto it = all.find({iban, seqNb});
        return it == all.end() ? 0 : it->second;
    }
    QStringList asked;
};

inline void insert(platform::Database& db, const std::vector<Tx>& txs)
{
    StatementInserter ins(db);
    for (const Tx& t : txs) {
        TransactionRow r;
        r[tx::StmtIBAN] = QString::fromUtf8(t.iban);
        r[tx::StmtElctrncSeqNb] = QString::fromUtf8(t.seq);
        r[tx::StmtCcy] = QString::fromUtf8(t.ccy);
        r[tx::BookgDt] = QString::fromUtf8(t.bookg);
        r[tx::ValDt] = QString::fromUtf8(t.val);
        r[tx::CdtDbtInd] = QString::fromUtf8(t.cdtDbt);
        r[tx::Amt] = t.amt;
        r[tx::Details] = QString::fromUtf8(t.details);
        if (QByteArray(t.details) == "true")
            r[tx::AmtDtlsAmt] = t.dtlsAmt;
        r[tx::PartyIBAN] = QString::fromUtf8(t.partyIBAN);
        r[tx::PartyNm] = QString::fromUtf8(t.partyNm);
        r[tx::Ustrd] = t.ustrd;
        r[tx::FileName] = QStringLiteral("fixture.sta");
        ins.insert(r);
    }
    // Opening balances, for the program's own balance lookup.
    for (const auto& [key, value] : openings()) {
        BalanceRow b;
        b[bal::StmtIBAN] = key.first;
        b[bal::StmtElctrncSeqNb] = key.second;
        b[bal::Tp] = QStringLiteral("PRCD");
        b[bal::Amt] = value < 0 ? -value : value;
        b[bal::CdtDbtInd] = value < 0 ? QStringLiteral("DBIT") : QStringLiteral("CRDT");
        b[bal::Dt] = QStringLiteral("2023-12-31");
        ins.insert(b);
    }
}

/// Creates data.sqlite in the test's application-data folder with the given rows.
inline void createDataDatabase(const std::vector<Tx>& txs)
{
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    c.CreateDatabase();
    ASSERT_TRUE(c.sCreateError.isEmpty()) << c.sCreateError.toStdString();
    platform::Database db(c.fDatabase);
    insert(db, txs);
}

using qmtest::expectGolden;

/// Runs a program with a private HOME; empty result when it is not installed.
struct Run {
    bool found = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
inline Run runTool(const QString& program, const QStringList& args, const QString& home)
{
    Run r;
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return r;
    r.found = true;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(exe, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

/// Rows of a statement database as the round trips compare them: account,
/// booking date and signed amount, in a stable order.
inline QStringList comparableRows(const QString& databasePath)
{
    platform::Database db(databasePath, platform::Database::Mode::ReadOnly);
    auto st = db.prepare(
        QStringLiteral("SELECT StmtIBAN, BookgDt, CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END, CdtDbtInd "
                       "FROM Transactions"));
    QStringList out;
    while (st.step()) {
        const double amount = st.real(2);
        const bool credit = st.text(3) == QLatin1String("CRDT");
        out << QStringLiteral("%1 %2 %3")
                   .arg(st.text(0).trimmed(), st.text(1), QString::number(credit ? amount : -amount, 'f', 2));
    }
    out.sort();
    return out;
}

}  // namespace exportfixture
