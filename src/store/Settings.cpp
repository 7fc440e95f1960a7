// SPDX-License-Identifier: GPL-3.0-or-later
// The settings database main.sqlite: an SQLCipher file opened with the build's
// key, one connection a call, and the version walk at start-up.
#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/DECLenFUNCT.h"
#include "store/KeyValueTable.h"
#include "store/SettingsStore.h"

using platform::Database;
using platform::SqlError;

namespace settings {

// A wrong key shows as a failed open (the first read), so it reads as unset.
std::unique_ptr<Database> open()
{
    const QString& path = DECLenFUNCT::DBfolderALG;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    try {
        return std::make_unique<Database>(path, Database::Mode::ReadWrite, DECLenFUNCT::sALGkey.toUtf8());
    } catch (const SqlError&) {
        return nullptr;
    }
}

}  // namespace settings

namespace {

const keyvalue::Table kAlgemeen{"Algemeen", "Tag", "Info"};

// One step of the walk; each is where stored data would be converted to the
// next version. None of the steps has work of its own in this version.
QString nextVersion(const QString& v)
{
    if (v == QLatin1String("1.0"))
        return QStringLiteral("1.1");
    if (v == QLatin1String("1.1"))
        return QStringLiteral("1.2");
    if (v == QLatin1String("1.2"))
        return QStringLiteral("1.3");
    return QString();
}

}  // namespace

namespace settings {

QStringList versionSteps(const QString& stored, const QString& running)
{
    QStringList steps;
    QString v = stored;
    for (;;) {
        const QString next = nextVersion(v);
        if (!next.isEmpty()) {
            v = next;
            steps << v;
        }
        QThread::yieldCurrentThread();
        platform::checkpoint();
        if (v.compare(running) >= 0)
            break;
        // A version off the chain (0.9, 1.05, abc) has nothing left to convert.
        if (next.isEmpty())
            break;
    }
    return steps;
}

}  // namespace settings

namespace DECLenFUNCT {

QString sGetALGEMEEN(const QString& tag) { return keyvalue::read(settings::open().get(), kAlgemeen, tag); }

void SetALGEMEEN(const QString& tag, const QString& value)
{
    keyvalue::write(settings::open().get(), kAlgemeen, tag, value);
}

void Updatebegeleider(const QString& storedVersion) { settings::versionSteps(storedVersion, sProgvers); }

namespace {

/// main.sqlite renamed to a free name beside it; empty when it cannot be renamed.
QString setAsideUnreadable(const QString& path)
{
    QString kept = path + QStringLiteral(".unreadable");
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = path + QStringLiteral(".unreadable-%1").arg(n);
    return QFile::rename(path, kept) ? kept : QString();
}

}  // namespace

SettingsStart openSettingsStore()
{
    SettingsStart result;
    const QByteArray key = sALGkey.toUtf8();
    if (DBfolderALG.isEmpty()) {
        // SQLite would open a private temporary database for an empty name.
        result.created = false;
        result.error = QStringLiteral("Fout met aanmaken database. Fout : unable to open database file");
        return result;
    }
    if (!QFileInfo::exists(DBfolderALG)) {
        try {
            Database created(DBfolderALG, Database::Mode::ReadWriteCreate, key);
        } catch (const SqlError& e) {
            result.created = false;
            result.error = QStringLiteral("Fout met aanmaken database. Fout : ") + e.message();
            return result;
        }
    }
    try {
        Database db(DBfolderALG, Database::Mode::ReadWrite, key);
        result.opened = true;
        const QStringList tables = db.tables();
        auto has = [&tables](const char* name) { return tables.contains(QLatin1String(name), Qt::CaseInsensitive); };
        platform::Transaction tx(db);
        if (!has("Algemeen"))
            db.exec(QLatin1String(settings::kCreateAlgemeen));
        if (!has("Swap"))
            db.exec(QLatin1String(settings::kCreateSwap));
        tx.commit();
        auto st = db.prepare(QStringLiteral("SELECT Tag, Info FROM Algemeen"));
        while (st.step())
            result.settings.insert(st.text(0), st.text(1));
    } catch (const SqlError& e) {
        result.error = e.message();
        if (!result.opened) {
            // Left in place, the file would silently drop every setting, run after run.
            if ((e.code() & 0xff) == SQLITE_NOTADB) {
                const QString kept = setAsideUnreadable(DBfolderALG);
                if (!kept.isEmpty()) {
                    SettingsStart fresh = openSettingsStore();
                    fresh.setAside = kept;
                    return fresh;
                }
            }
            return result;
        }
    }
    const QString stored = result.settings.value(QStringLiteral("Progversion"));
    if (stored != sProgvers) {
        Updatebegeleider(stored.isEmpty() ? sProgvers : stored);
        SetALGEMEEN(QStringLiteral("Progversion"), sProgvers);
    }
    return result;
}

std::int64_t storedBankDialect()
{
    const QString stored = sGetALGEMEEN(QStringLiteral("CAMT053EXPORT"));
    if (stored == QLatin1String("2"))
        return 2;
    if (stored == QLatin1String("3"))
        return 3;
    return 1;
}

}  // namespace DECLenFUNCT
