// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the MT940 reader the way the import driver does, for the tests.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "support/TestSupport.h"

namespace mt940test {

/// Creates data.sqlite in the current application-data folder and reads the
/// files into it one after another, as one import run.
inline void importFiles(const QStringList& files)
{
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    c.CreateDatabase();
    CAMTMT940::iNTRYcount = 0;
    CAMTMT940::iDETAILcount = 0;
    CAMTMT940::sIBANread.clear();
    for (const QString& f : files) {
        c.fFile = f;
        CAMTMT940::bBANKklaar = false;
        CAMTMT940::sBANKstatus = QStringLiteral("START");
        c.ReadMT940();
    }
}

/// All rows of a query, each value as the database holds it (NULL: invalid).
inline std::vector<std::vector<QVariant>> rows(const QString& sql)
{
    platform::Database db(CAMTMT940::dataDatabasePath());
    auto st = db.prepare(sql);
    std::vector<std::vector<QVariant>> out;
    while (st.step()) {
        std::vector<QVariant> r;
        for (int i = 0; i < st.columnCount(); ++i)
            r.push_back(st.value(i));
        out.push_back(r);
    }
    return out;
}

/// The rows of a table in rowid order, each column by name: its text as
/// SQLite gives it, or no value for NULL.
using TextRow = std::map<QString, std::optional<QString>>;
inline std::vector<TextRow> tableRows(const QString& table)
{
    platform::Database db(CAMTMT940::dataDatabasePath());
    auto st = db.prepare(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY rowid"));
    std::vector<TextRow> out;
    while (st.step()) {
        TextRow r;
        for (int i = 0; i < st.columnCount(); ++i)
            r[st.columnName(i)] = st.isNull(i) ? std::nullopt : std::optional<QString>(st.text(i));
        out.push_back(r);
    }
    return out;
}

/// Checks every column of a row: the listed ones hold their text, all others are NULL.
inline ::testing::AssertionResult rowIs(const TextRow& row, const std::map<QString, QString>& expected)
{
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    bool ok = true;
    QString why;
    for (const auto& [column, value] : row) {
        const auto want = expected.find(column);
        if (want == expected.end()) {
            if (value) {
                ok = false;
                why += QStringLiteral("\n  %1: \"%2\", expected NULL").arg(column, *value);
            }
        } else if (!value || *value != want->second) {
            ok = false;
            why += QStringLiteral("\n  %1: %2, expected \"%3\"")
                       .arg(column, value ? QStringLiteral("\"%1\"").arg(*value) : QStringLiteral("NULL"),
                            want->second);
        }
    }
    for (const auto& [column, value] : expected) {
        if (!row.count(column)) {
            ok = false;
            why += QStringLiteral("\n  no column %1").arg(column);
        }
    }
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why.toStdString();
}

}  // namespace mt940test
