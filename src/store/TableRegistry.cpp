// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/TableRegistry.h"

#include <mutex>
#include <stdexcept>

#include <QFileInfo>

#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/QueryTable.h"

namespace tables {

namespace {
std::mutex registryMutex;
std::vector<Entry>& registry()
{
    // Made on first use, so add() also works when called during the start-up of another source
    // file.
    static std::vector<Entry> all;
    return all;
}
}  // namespace

void add(const QString& name, const QString& usage, Producer produce)
{
    std::lock_guard lock(registryMutex);
    for (Entry& e : registry()) {
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
            // Replaced in place, so the entry keeps its position in entries().
            e = {name, usage, std::move(produce)};
            return;
        }
    }
    registry().push_back({name, usage, std::move(produce)});
}

void remove(const QString& name)
{
    std::lock_guard lock(registryMutex);
    std::erase_if(registry(), [&](const Entry& e) { return e.name.compare(name, Qt::CaseInsensitive) == 0; });
}

// The pointer leads into the registry's own vector and the lock ends on return, so a later add()
// or remove() can invalidate it. Copy what is needed before running a producer, as showAnalysis()
// does.
const Entry* find(const QString& name)
{
    std::lock_guard lock(registryMutex);
    for (const Entry& e : registry())
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

// A copy, so the caller can walk it and run producers without holding the lock.
std::vector<Entry> entries()
{
    std::lock_guard lock(registryMutex);
    return registry();
}

void addBuiltIn()
{
    add(QString::fromLatin1(names::kTransactions), QString(), [](const QStringList& args) {
        if (!args.isEmpty())
            throw std::invalid_argument("transactions takes no arguments");
        // Path, file and filter are looked up at each call, not at registration, so the table
        // follows the current database and filter.
        const QString path = CAMTMT940::dataDatabasePath();
        if (!QFileInfo(path).isFile())
            throw std::runtime_error("no statement database");
        platform::Database db(path, platform::Database::Mode::ReadOnly);
        // Nothing is caught here: an exception from the query reaches whoever called the producer.
        auto data = query::selectInto(db,
                                      QStringLiteral("SELECT * FROM Transactions") + DECLenFUNCT::sGetFilter(1) +
                                          QStringLiteral(" ORDER BY rowid"),
                                      query::filterColumnType, nullptr);
        return Table{data, QStringLiteral("Transactions"), QString()};
    });
}

}  // namespace tables
