// SPDX-License-Identifier: GPL-3.0-or-later
// A statement database written row by row for the analysis tests, with the
// indexes an import adds.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "store/Dataset.h"
#include "store/StatementSchema.h"
#include "support/TestSupport.h"

namespace qmtest {

/// One transaction; a null text or a missing number is stored as NULL.
struct Tx {
    // With every argument defaulted, Tx() is a credit of 1.00 on NL01 without details. Arguments
    // are positional, so a test that sets the sign also has to give the dates and the amount
    // before it.
    Tx(const char* iban = "NL01", const char* bookgDt = "2023-01-02", const char* valDt = "2023-01-02",
       std::optional<double> amt = 1.0, const char* sign = "CRDT", const char* details = "false",
       std::optional<double> detailAmt = std::nullopt, const char* partyNm = nullptr, const char* partyIban = nullptr,
       const char* ustrd = nullptr)
        : iban(iban),
          bookgDt(bookgDt),
          valDt(valDt),
          amt(amt),
          sign(sign),
          details(details),
          detailAmt(detailAmt),
          partyNm(partyNm),
          partyIban(partyIban),
          ustrd(ustrd)
    {
    }
    // Just the pointer is kept. String literals live long enough; a temporary string's buffer
    // would not.
    const char* iban;
    const char* bookgDt;
    const char* valDt;
    // An absent amount differs from 0.0: the first becomes NULL, the second is stored as zero.
    std::optional<double> amt;
    const char* sign;
    // Text, "true" or "false", not a bool. The detail amount goes into a column of its own beside
    // amt.
    const char* details;
    std::optional<double> detailAmt;
    const char* partyNm;
    const char* partyIban;
    const char* ustrd;
};

/// One balance of Balansen.
struct Bal {
    const char* iban;
    const char* stmtId;
    const char* tp;
    // A plain double, so unlike a transaction a balance cannot have a NULL amount. Texts left out
    // at the end of the braces are null pointers and do become NULL.
    double amt;
    const char* sign;
    const char* dt;
};

// A null pointer gives a null QString, while "" gives an empty one that is not null; the two stay
// distinct up to the bind.
inline QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }
// Tests whether a value is present, not whether it is nonzero, so 0.0 is kept.
inline QVariant number(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

/// data.sqlite in the test's application-data folder, with its tables and indexes.
inline void createStatements()
{
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    c.CreateDatabase();
    // A failed ASSERT returns from this helper alone; the calling test runs on.
    ASSERT_TRUE(c.sCreateError.isEmpty()) << c.sCreateError;
    platform::Database db(CAMTMT940::dataDatabasePath());
    for (const char* sql : schema::kLookupIndexes)
        db.exec(QString::fromLatin1(sql));
}

inline void addTransactions(const std::vector<Tx>& rows)
{
    platform::Database db(CAMTMT940::dataDatabasePath());
    // One transaction for all rows spares SQLite a sync to disk per insert.
    platform::Transaction tx(db);
    auto st = db.prepare(QStringLiteral(
        "INSERT INTO Transactions (StmtIBAN, BookgDt, ValDt, Amt, CdtDbtInd, Details, AmtDtlsAmt, PartyNm, PartyIBAN, "
        "Ustrd) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const Tx& t : rows) {
        // Indexes count the question marks from 1, in the order of the column list. All ten are
        // bound for each row, nulls included, so no value of the previous row can linger.
        st.bind(1, text(t.iban)).bind(2, text(t.bookgDt)).bind(3, text(t.valDt)).bind(4, number(t.amt));
        st.bind(5, text(t.sign)).bind(6, text(t.details)).bind(7, number(t.detailAmt)).bind(8, text(t.partyNm));
        st.bind(9, text(t.partyIban)).bind(10, text(t.ustrd));
        st.run();
        // A statement that has run must be reset before it can take the next row.
        st.reset();
    }
    tx.commit();
}

inline void addBalances(std::initializer_list<Bal> rows)
{
    platform::Database db(CAMTMT940::dataDatabasePath());
    auto st = db.prepare(
        QStringLiteral("INSERT INTO Balansen (StmtIBAN, StmtId, Tp, Amt, CdtDbtInd, Dt) VALUES (?, ?, ?, ?, ?, ?)"));
    for (const Bal& b : rows) {
        st.bind(1, text(b.iban)).bind(2, text(b.stmtId)).bind(3, text(b.tp)).bind(4, b.amt);
        st.bind(5, text(b.sign)).bind(6, text(b.dt));
        st.run();
        st.reset();
    }
}

inline void addFacts(std::initializer_list<std::pair<const char*, const char*>> facts)
{
    platform::Database db(CAMTMT940::dataDatabasePath());
    auto st = db.prepare(QStringLiteral("INSERT INTO Generiek (veld, info) VALUES (?, ?)"));
    // Each pair becomes one row: the first text goes to veld, the second to info.
    for (const auto& [key, info] : facts) {
        st.bind(1, text(key)).bind(2, text(info));
        st.run();
        st.reset();
    }
}

/// The cells of one row (counted from 1).
inline QStringList row(const Dataset& t, std::int64_t r)
{
    QStringList cells;
    for (std::int64_t c = 0; c < t.colcount; ++c)
        cells << t.cellAt((r - 1) * t.colcount + c);
    return cells;
}

using Rows = std::vector<QStringList>;

/// Every row's cells, top to bottom.
inline Rows rowsOf(const Dataset& t)
{
    Rows rows;
    for (std::int64_t r = 1; r <= t.rowcount; ++r)
        rows.push_back(row(t, r));
    return rows;
}

/// The cells of one column (counted from 1), top to bottom.
inline QStringList column(const Dataset& t, std::int64_t c)
{
    QStringList cells;
    // GetCell counts both row and column from 1, unlike cellAt.
    for (std::int64_t r = 1; r <= t.rowcount; ++r)
        cells << t.GetCell(r, c);
    return cells;
}

inline QStringList heads(const Dataset& t)
{
    QStringList h;
    for (std::int64_t c = 1; c <= t.colcount; ++c)
        h << t.GetHead(c);
    return h;
}

inline std::vector<std::int64_t> types(const Dataset& t)
{
    std::vector<std::int64_t> v;
    for (std::int64_t c = 1; c <= t.colcount; ++c)
        v.push_back(t.GetType(c));
    return v;
}

/// Loads the interface texts of one language column from the texts' source.
inline void loadTexts(int languageColumn)
{
    // Empties all texts first, so nothing of a language loaded earlier remains and every accepted
    // id has a slot.
    DECLenFUNCT::sTeksten = QStringList(DECLenFUNCT::kTextCount, QString());
    QFile f(testData(QStringLiteral("../resources/language/texts.tsv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('#')) || line.isEmpty())
            continue;
        // This f, the fields of the line, hides the file f inside the loop. Field 0 is the id, so
        // languageColumn 1 is the first field after it.
        const QStringList f = line.split(QLatin1Char('\t'));
        bool ok = false;
        const int id = f.value(0).toInt(&ok);
        // Lines whose first field is no number or lies outside the list are skipped. A line too
        // short for the language yields an empty text.
        if (ok && id >= 0 && id < DECLenFUNCT::kTextCount)
            DECLenFUNCT::sTeksten[id] = f.value(languageColumn);
    }
}

}  // namespace qmtest
