// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the camt.053 export tests: the fixture database, running the
// export with a fixed clock, the schema check and reading balances back.
#pragma once

#include <cmath>
#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include "export/camt053/Camt053Writer.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/StatementRows.h"
#include "support/TestSupport.h"

namespace camt053test {

// Builds a row from (column, value) pairs, with column numbers from the tx namespace. Only the
// listed columns are assigned, and when a column appears twice the later pair wins.
inline TransactionRow tx(std::initializer_list<std::pair<int, QVariant>> values)
{
    TransactionRow row;
    for (const auto& [column, value] : values)
        row[column] = value;
    return row;
}

inline BalanceRow balance(const QString& iban, const QString& seqNb, const char* tp, double amt, const char* ind,
                          const QString& dt)
{
    BalanceRow row;
    row[bal::StmtIBAN] = iban;
    row[bal::StmtElctrncSeqNb] = seqNb;
    row[bal::Tp] = QString::fromLatin1(tp);
    row[bal::Amt] = amt;
    row[bal::CdtDbtInd] = QString::fromLatin1(ind);
    row[bal::Dt] = dt;
    return row;
}

/// A fresh data.sqlite with the given rows.
inline void makeDatabase(const std::vector<TransactionRow>& rows, const std::vector<BalanceRow>& balances = {})
{
    // CreateDatabase has to run before the connection below opens the same path, because the
    // inserts need its tables.
    CAMTMT940class conv;
    conv.fDatabase = CAMTMT940::dataDatabasePath();
    conv.CreateDatabase();
    platform::Database db(conv.fDatabase);
    // One transaction spans all rows and balances, and the commit at the end closes it.
    platform::Transaction t(db);
    StatementInserter insert(db);
    for (const auto& r : rows)
        insert.insert(r);
    for (const auto& b : balances)
        insert.insert(b);
    t.commit();
}

inline const QString kIbanA = QStringLiteral("NL91ABNA0417164300");
inline const QString kIbanParty = QStringLiteral("NL02ABNA0123456789");
// Serves both as a statement's own account and as a counterparty, so the non-IBAN case occurs in
// both places.
inline const QString kOtherAccount = QStringLiteral("123456789");

/// The fixture of the golden files: a credit, a debit, a batch entry of three
/// details, two statements of one account and one of an account that is not an
/// IBAN, and texts with "&", "<", quotes and a control character.
inline void makeFixture()
{
    using namespace tx;
    // Fills the columns every entry shares. Amount, direction, party and texts are left to the
    // caller.
    auto base = [](const QString& iban, const char* seq, int ntry, const char* date) {
        // The call reaches the helper function above although a namespace tx exists too: a
        // using-directive and a name before "::" look up namespaces only, so the two don't clash.
        return tx({{StmtIBAN, iban},
                   {StmtElctrncSeqNb, QString::fromLatin1(seq)},
                   {StmtCcy, QStringLiteral("EUR")},
                   {MsgId, QStringLiteral("MSG-1")},
                   {StmtId, QStringLiteral("STMT-") + QString::fromLatin1(seq)},
                   {NTRYcount, ntry},
                   {BookgDt, QString::fromLatin1(date)},
                   {ValDt, QString::fromLatin1(date)},
                   {Details, QStringLiteral("false")},
                   {FileName, QStringLiteral("fixture.sta")}});
    };
    std::vector<TransactionRow> rows;
    TransactionRow r = base(kIbanA, "1", 1, "2024-03-01");
    r[Amt] = 100.0;
    r[CdtDbtInd] = QStringLiteral("CRDT");
    r[PartyType] = QStringLiteral("Dbtr");
    r[PartyNm] = QStringLiteral("Jansen & Zn <BV>");
    r[PartyIBAN] = kIbanParty;
    r[PartyBIC] = QStringLiteral("ABNANL2A");
    // Character 7 (bell) is not allowed in XML 1.0, not even as a character reference, so it can't
    // be written out as it stands.
    r[Ustrd] = QStringLiteral("Factuur \"2024-17\"") + QChar(7) + QStringLiteral(" betaald");
    r[RefsEndToEndId] = QStringLiteral("E2E-0001");
    r[NtryRef] = QStringLiteral("REF&1");
    r[DomnCd] = QStringLiteral("PMNT");
    r[FmlyCd] = QStringLiteral("RCDT");
    r[SubFmlyCd] = QStringLiteral("ESCT");
    rows.push_back(r);

    // Assigning a new base row drops every column set for the previous entry, so nothing such as
    // NtryRef carries over.
    r = base(kIbanA, "1", 2, "2024-03-02");
    r[Amt] = 30.5;
    r[CdtDbtInd] = QStringLiteral("DBIT");
    r[PartyType] = QStringLiteral("Cdtr");
    r[PartyNm] = QStringLiteral("O'Brien's \"Shop\"");
    r[PartyIBAN] = kOtherAccount;
    r[Ustrd] = QStringLiteral("Boodschappen");
    // This entry has a proprietary code and issuer where the first one has domain, family and
    // subfamily codes.
    r[PrtryCd] = QStringLiteral("N544");
    r[PrtryIssr] = QStringLiteral("ABNAMRO");
    rows.push_back(r);

    const double details[3] = {10.0, 20.0, 30.0};
    for (int i = 0; i < 3; ++i) {
        // All three rows carry entry number 3, which makes them details of one entry.
        r = base(kIbanA, "1", 3, "2024-03-03");
        // The entry total is repeated on each row, while AmtDtlsAmt holds the row's own share: 10
        // + 20 + 30 = 60.
        r[Amt] = 60.0;
        r[AmtDtlsAmt] = details[i];
        r[CdtDbtInd] = QStringLiteral("DBIT");
        r[Details] = QStringLiteral("true");
        r[PartyType] = QStringLiteral("Cdtr");
        r[PartyNm] = QStringLiteral("Batch party %1").arg(i + 1);
        r[PartyIBAN] = kIbanParty;
        r[PartyBIC] = QStringLiteral("INGBNL2A");
        r[Ustrd] = QStringLiteral("Incasso %1").arg(i + 1);
        r[RefsMndtId] = QStringLiteral("MANDATE-%1").arg(i + 1);
        rows.push_back(r);
    }

    // Sequence number 2 starts the second statement of the same account. The entry has no party
    // and no Ustrd, so AddtlNtryInf is its only descriptive text.
    r = base(kIbanA, "2", 4, "2024-03-04");
    r[Amt] = 5.25;
    r[CdtDbtInd] = QStringLiteral("CRDT");
    r[AddtlNtryInf] = QStringLiteral("Rente <Q1> & kosten");
    rows.push_back(r);

    // Sequence number 1, and with it StmtId "STMT-1", occurs again under another account, so the
    // number alone does not identify a statement.
    r = base(kOtherAccount, "1", 5, "2024-03-01");
    r[Amt] = 12.5;
    r[CdtDbtInd] = QStringLiteral("DBIT");
    // The literal is "Tab", a tab and "here". XML permits the tab but not character 1.
    r[PartyNm] = QStringLiteral("Tab\there") + QChar(1) + QStringLiteral("&co");
    rows.push_back(r);

    // The first statement adds up when the batch counts once: 1000 + 100 - 30.5 - 60 = 1009.5,
    // which is also the opening of the second. The last two statements have no CLBD row.
    std::vector<BalanceRow> balances = {
        balance(kIbanA, QStringLiteral("1"), "PRCD", 1000.0, "CRDT", QStringLiteral("2024-02-29")),
        balance(kIbanA, QStringLiteral("1"), "CLBD", 1009.5, "CRDT", QStringLiteral("2024-03-03")),
        balance(kIbanA, QStringLiteral("2"), "PRCD", 1009.5, "CRDT", QStringLiteral("2024-03-04")),
        balance(kOtherAccount, QStringLiteral("1"), "PRCD", 250.0, "DBIT", QStringLiteral("2024-02-29")),
    };
    makeDatabase(rows, balances);
}

/// 7 January 2025, 09:05:03 local time.
inline QDateTime fixedMoment() { return QDateTime(QDate(2025, 1, 7), QTime(9, 5, 3)); }

/// Runs the export into target with the fixed clock.
inline void runExport(std::int64_t dialect, const QString& target)
{
    camt053::setClock(fixedMoment);
    // The target path and the flag below are static members, so they are set anew before each run.
    CAMTMT940::fBankFiles = QStringList{target};
    CAMTMT940::bBANKklaar = false;
    CAMTMT940class conv;
    conv.WriteCAMT053(dialect);
    // Removes the fixed clock so that it does not stay set for later code in the same process.
    camt053::setClock(nullptr);
}

/// xmllint's verdict, or an empty text when it cannot run here (where the set-up installed
/// xmllint, its absence is a problem).
inline QString schemaProblems(const QString& file, bool* skipped)
{
    *skipped = false;
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    const QString schemas = qmtest::schemasDir();
    const QString xsd = schemas + QStringLiteral("/camt/camt.053.001.02.xsd");
    // Must come before the skip below, which would otherwise hide a missing xmllint where it is
    // required.
    if (xmllint.isEmpty() && qmtest::toolsRequired())
        return QStringLiteral("xmllint is not installed (the set-up installs it)");
    // An empty result with skipped set means "not checked"; with skipped false it means the file
    // is valid.
    if (xmllint.isEmpty() || schemas.isEmpty() || !QFileInfo::exists(xsd)) {
        *skipped = true;
        return QString();
    }
    QProcess p;
    // xmllint reports validation errors on stderr, so the channels are merged for readAll to
    // return them.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"), xsd, file});
    p.waitForFinished(120000);
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QString();
    return QString::fromUtf8(p.readAll());
}

// Only "DBIT" makes the amount negative: 250.0 with DBIT gives -250. A missing or unreadable Amt
// gives 0.
inline double signedAmount(const QDomElement& parent)
{
    const double v = parent.firstChildElement(QStringLiteral("Amt")).text().toDouble();
    return parent.firstChildElement(QStringLiteral("CdtDbtInd")).text() == QLatin1String("DBIT") ? -v : v;
}

/// Per statement of the document: its id, PRCD, CLBD and entries.
inline std::vector<qmtest::StatementBalance> readBack(const QByteArray& xml)
{
    // Stays empty when the XML can't be parsed or has no BkToCstmrStmt or Stmt element.
    std::vector<qmtest::StatementBalance> out;
    QDomDocument doc;
    if (!doc.setContent(xml))
        return out;
    const QDomElement root = doc.documentElement().firstChildElement(QStringLiteral("BkToCstmrStmt"));
    for (QDomElement st = root.firstChildElement(QStringLiteral("Stmt")); !st.isNull();
         st = st.nextSiblingElement(QStringLiteral("Stmt"))) {
        qmtest::StatementBalance c;
        c.statement = st.firstChildElement(QStringLiteral("Id")).text();
        for (QDomElement b = st.firstChildElement(QStringLiteral("Bal")); !b.isNull();
             b = b.nextSiblingElement(QStringLiteral("Bal"))) {
            // A missing element anywhere in this chain yields an empty text, so such a balance
            // matches neither code and is passed over.
            const QString code = b.firstChildElement(QStringLiteral("Tp"))
                                     .firstChildElement(QStringLiteral("CdOrPrtry"))
                                     .firstChildElement(QStringLiteral("Cd"))
                                     .text();
            if (code == QLatin1String("PRCD")) {
                c.opening = signedAmount(b);
                c.hasOpening = true;
            } else if (code == QLatin1String("CLBD")) {
                c.closing = signedAmount(b);
                c.hasClosing = true;
            }
        }
        for (QDomElement n = st.firstChildElement(QStringLiteral("Ntry")); !n.isNull();
             n = n.nextSiblingElement(QStringLiteral("Ntry"))) {
            // Adds the entry's own Amt, not those of its details, so movements can be compared
            // with closing minus opening: 100 - 30.5 - 60 = 9.5 = 1009.5 - 1000.
            c.movements += signedAmount(n);
            ++c.rows;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace camt053test
