// SPDX-License-Identifier: GPL-3.0-or-later
// data.sqlite: creation, upgrade of older files and the import facts in Generiek.
#include <QDir>
#include <QFileInfo>

#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "store/KeyValueTable.h"
#include "store/StatementSchema.h"

using platform::Database;
using platform::SqlError;

namespace CAMTMT940 {

// Creates the statement database, adds columns to older files and keeps key/value facts in
// Generiek. CreateDatabase opens fDatabase itself and leaves a failure to open, create a table or
// commit in sCreateError. The functions in CAMTMT940 that touch data go through openData, one
// connection a call, and do without the database when it gives none.
QString dataDatabasePath() { return QDir(DECLenFUNCT::fappDATA).filePath(QStringLiteral("data.sqlite")); }

namespace {
const keyvalue::Table kGeneriek{"Generiek", "veld", "info"};

// Null when the folder is unset, the file is missing or the open fails. The check for an empty
// folder matters because the path would then be a bare data.sqlite in the current directory.
std::unique_ptr<Database> openData()
{
    const QString path = dataDatabasePath();
    if (DECLenFUNCT::fappDATA.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    try {
        return std::make_unique<Database>(path, Database::Mode::ReadWrite);
    } catch (const SqlError&) {
        return nullptr;
    }
}
}  // namespace

void UPDATEbankDB()
{
    auto db = openData();
    if (!db)
        return;
    try {
        // This one column stands for the whole upgrade: where it exists, none of kUpgradeColumns
        // runs. The statements therefore have to land together, which the single transaction sees
        // to.
        if (bBestaatKOLOM(QStringLiteral("Transactions"), QStringLiteral("InstdAmt")))
            return;
        platform::Transaction tx(*db);
        for (const char* sql : schema::kUpgradeColumns)
            db->exec(QString::fromLatin1(sql));
        tx.commit();
    } catch (const std::exception&) {
        // The status line goes on with the database as it was.
    }
}

bool bBestaatKOLOM(const QString& table, const QString& column)
{
    // False also covers a database that cannot be opened or read, so it does not prove that the
    // column is missing.
    auto db = openData();
    if (!db)
        return false;
    try {
        const QStringList cols = db->columns(table);
        for (const QString& c : cols) {
            if (c.compare(column, Qt::CaseInsensitive) == 0)
                return true;
        }
    } catch (const SqlError&) {
    }
    return false;
}

void SetBANKalgemeen(const QString& key, const QString& value)
{
    // The temporary connection lives until the end of this statement, so the raw pointer outlasts
    // the write.
    keyvalue::write(openData().get(), kGeneriek, key, value);
}

QString sGetBANKalgemeen(const QString& key) { return keyvalue::read(openData().get(), kGeneriek, key); }

}  // namespace CAMTMT940

void CAMTMT940class::CreateDatabase()
{
    sCreateError.clear();
    const QFileInfo info(fDatabase);
    // SQLite creates a missing file but not the folders above it.
    QDir().mkpath(info.absolutePath());
    std::unique_ptr<Database> db;
    try {
        db = std::make_unique<Database>(fDatabase, Database::Mode::ReadWriteCreate);
    } catch (const SqlError& e) {
        sCreateError = QStringLiteral("Fout met aanmaken database. Fout : ") + e.message();
        return;
    }
    bool has[3] = {false, false, false};
    const QStringList tables = db->tables();
    for (const QString& t : tables) {
        // A cancel here comes before BEGIN, so no transaction is open yet.
        platform::checkpoint();
        for (int i = 0; i < 3; ++i) {
            // The index links a name to its create text, so kTableNames and kCreateTables must
            // keep the same order: with has = {true, false, true} only kCreateTables[1] runs.
            if (t.compare(QLatin1String(schema::kTableNames[i]), Qt::CaseInsensitive) == 0)
                has[i] = true;
        }
    }
    db->exec(QStringLiteral("BEGIN TRANSACTION"));
    for (int i = 0; i < 3; ++i) {
        if (has[i])
            continue;
        try {
            db->exec(QString::fromLatin1(schema::kCreateTables[i]));
        } catch (const SqlError& e) {
            // A failing create does not stop the others; the first failure is kept.
            if (sCreateError.isEmpty())
                sCreateError = QStringLiteral("Fout met aanmaken database. Fout : ") + e.message();
        }
    }
    try {
        // Commits the tables that were made even if another one failed.
        db->exec(QStringLiteral("COMMIT"));
    } catch (const SqlError& e) {
        if (sCreateError.isEmpty())
            sCreateError = QStringLiteral("Fout met aanmaken database. Fout : ") + e.message();
    }
}
