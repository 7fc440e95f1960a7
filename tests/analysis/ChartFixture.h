// SPDX-License-Identifier: GPL-3.0-or-later
// A statement database for the chart series, written into the test's
// application-data folder: movements and opening balances by hand; and a
// page of it damaged.
#pragma once

#include <stdexcept>
#include <vector>

#include <QFile>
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

/// Damages the page of data.sqlite that holds the root of a table or index
/// (name), as a failing disk would: the file opens and its schema reads, and
/// every query that reaches that page fails.
inline void damageRootPage(const char* name)
{
    const QString path = CAMTMT940::dataDatabasePath();
    qint64 offset = 0, size = 0;
    {
        platform::Database db(path);
        auto pageSize = db.prepare(QStringLiteral("PRAGMA page_size"));
        auto root = db.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"));
        root.bind(1, QString::fromUtf8(name));
        if (!pageSize.step() || !root.step())
            throw std::invalid_argument(name);
        size = pageSize.integer(0);
        offset = (root.integer(0) - 1) * size;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset) || file.write(QByteArray(size, '\xff')) != size)
        throw std::runtime_error("data.sqlite cannot be damaged");
}

}  // namespace qmtest
