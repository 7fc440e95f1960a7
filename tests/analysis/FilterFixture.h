// SPDX-License-Identifier: GPL-3.0-or-later
// A small statement database for the filter and pivot tests.
#pragma once

#include <vector>

#include <QString>
#include <QVariant>

#include "platform/Database.h"
#include "store/CAMTMT940class.h"

namespace qmtest {

struct Tx {
    int id;  // NTRYcount
    QString partyNm;
    double amt;
    QString sign;  // CdtDbtInd
    QString bookgDt;
    QString stmtId;
};

/// Creates data.sqlite at the path with the rows in Transactions.
inline void writeTransactions(const QString& path, const std::vector<Tx>& rows)
{
    CAMTMT940class c;
    c.fDatabase = path;
    c.CreateDatabase();
    platform::Database db(path);
    platform::Transaction tx(db);
    platform::Statement ins(db, QStringLiteral("INSERT INTO Transactions (NTRYcount, PartyNm, Amt, CdtDbtInd, BookgDt, "
                                               "StmtId, StmtIBAN) VALUES (?, ?, ?, ?, ?, ?, 'NL01')"));
    for (const Tx& t : rows) {
        ins.bind(1, t.id).bind(2, t.partyNm).bind(3, t.amt).bind(4, t.sign).bind(5, t.bookgDt).bind(6, t.stmtId);
        ins.run();
        ins.reset();
    }
    tx.commit();
}

/// Three rows of the window and batch tests: a name with a quote twice, both signs.
inline std::vector<Tx> threeTransactions()
{
    const QString c = QStringLiteral("CRDT"), d = QStringLiteral("DBIT");
    return {{1, QStringLiteral("O'Brien"), 10, c, QStringLiteral("2024-01-01"), QStringLiteral("1")},
            {2, QStringLiteral("Shop"), 20, d, QStringLiteral("2024-01-02"), QStringLiteral("1")},
            {3, QStringLiteral("O'Brien"), 5, d, QStringLiteral("2024-01-03"), QStringLiteral("2")}};
}

}  // namespace qmtest
