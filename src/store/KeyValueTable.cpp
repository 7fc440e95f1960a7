// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/KeyValueTable.h"

namespace keyvalue {

// Only the bound key is data. The table's three names are spliced into the SQL, since SQL binds
// values and not identifiers, so they must be fixed names and never input.
QString read(platform::Database* db, const Table& table, const QString& key)
{
    if (!db)
        return QString();
    try {
        auto st = db->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                  .arg(QLatin1String(table.value), QLatin1String(table.name),
                                       QLatin1String(table.key)));
        st.bind(1, key);
        if (!st.step())
            return QString();
        // Taken before the next step, which moves the statement off this row.
        const QString text = st.text(0);
        if (st.step())
            return QString();  // two rows for one key: no answer
        return text;
    } catch (const platform::SqlError&) {
        return QString();
    }
}

void write(platform::Database* db, const Table& table, const QString& key, const QString& value)
{
    if (!db)
        return;
    const QLatin1String name(table.name);
    try {
        // Delete and insert leave exactly one row whether the key had none, one or several. An
        // SqlError in either skips the commit.
        platform::Transaction tx(*db);
        db->prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(name, QLatin1String(table.key)))
            .bind(1, key)
            .run();
        // A null string is bound as an empty, non-null one.
        db->prepare(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                        .arg(name, QLatin1String(table.key), QLatin1String(table.value)))
            .bind(1, key)
            .bind(2, value.isNull() ? QStringLiteral("") : value)
            .run();
        tx.commit();
    } catch (const platform::SqlError&) {
    }
}

}  // namespace keyvalue
