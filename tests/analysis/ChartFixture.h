// SPDX-License-Identifier: GPL-3.0-or-later
// A statement database for the chart series, written into the test's
// application-data folder: movements and opening balances by hand.
#pragma once

#include <vector>

#include <QString>

#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"

namespace qmtest {

struct ChartRow {
    const char* iban;
    const char* seq;
    const char* bookgDt;
    double amt;
    const char* sign;
    const char* details = "false";
    double detailAmt = 0;
};

struct OpeningBalance {
    const char* iban;
    const char* seq;
    const char* dt;
    double amt;
    const char* sign;
};

inline void writeChartData(const std::vector<ChartRow>& rows, const std::vector<OpeningBalance>& balances = {})
{
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    c.CreateDatabase();
    platform::Database db(c.fDatabase);
    platform::Transaction tx(db);
    platform::Statement ins(db, QStringLiteral("INSERT INTO Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt, Amt, "
                                               "CdtDbtInd, Details, AmtDtlsAmt) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const ChartRow& r : rows) {
        ins.bind(1, QString::fromUtf8(r.iban)).bind(2, QString::fromUtf8(r.seq)).bind(3, QString::fromUtf8(r.bookgDt));
        ins.bind(4, r.amt).bind(5, QString::fromUtf8(r.sign)).bind(6, QString::fromUtf8(r.details)).bind(7, r.detailAmt);
        ins.run();
        ins.reset();
    }
    platform::Statement bal(db,
                            QStringLiteral("INSERT INTO Balansen (StmtIBAN, Tp, Amt, CdtDbtInd, Dt, StmtElctrncSeqNb)"
                                           " VALUES (?, 'PRCD', ?, ?, ?, ?)"));
    for (const OpeningBalance& b : balances) {
        bal.bind(1, QString::fromUtf8(b.iban)).bind(2, b.amt).bind(3, QString::fromUtf8(b.sign));
        bal.bind(4, QString::fromUtf8(b.dt)).bind(5, QString::fromUtf8(b.seq));
        bal.run();
        bal.reset();
    }
    tx.commit();
}

}  // namespace qmtest
