// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one statement reader the way the import driver does, on a fresh
// statement database in a temporary application-data folder.
#pragma once

#include <QList>
#include <QStringList>

#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "support/TestSupport.h"

namespace qmtest {

template <void (CAMTMT940class::*Read)()>
struct ReaderRun {
    AppDataDir dir;
    CAMTMT940class c;
    ReaderRun()
    {
        c.fDatabase = CAMTMT940::dataDatabasePath();
        c.CreateDatabase();
    }
    void read(const QString& file)
    {
        c.fFile = file;
        CAMTMT940::bBANKklaar = false;
        CAMTMT940::sBANKstatus = QStringLiteral("START");
        (c.*Read)();
    }
    void readBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.file(name);
        writeFile(path, bytes);
        read(path);
    }
    /// The rows of a query, every value as text and NULL as "NULL".
    QList<QStringList> rows(const QString& sql)
    {
        platform::Database db(c.fDatabase);
        auto st = db.prepare(sql);
        QList<QStringList> out;
        while (st.step()) {
            QStringList r;
            for (int i = 0; i < st.columnCount(); ++i)
                r << (st.isNull(i) ? QStringLiteral("NULL") : st.text(i));
            out << r;
        }
        return out;
    }
};

}  // namespace qmtest
