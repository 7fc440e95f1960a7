// SPDX-License-Identifier: GPL-3.0-or-later
// A table of one text a key: the settings in main.sqlite's Algemeen and the
// import facts in data.sqlite's Generiek are read and written alike.
#pragma once

#include <QString>

#include "platform/Database.h"

namespace keyvalue {

struct Table {
    const char* name;
    const char* key;
    const char* value;
};

/// The key's text; empty when there is no database, the key has no row or two, or the read fails.
QString read(platform::Database* db, const Table& table, const QString& key);
/// Replaces the key's row in one transaction, so a failure leaves the old text; not reported.
void write(platform::Database* db, const Table& table, const QString& key, const QString& value);

}  // namespace keyvalue
