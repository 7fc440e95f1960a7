// SPDX-License-Identifier: GPL-3.0-or-later
// The connection that the balance lookup reads through.
#pragma once

#include <memory>

namespace platform {
class Database;
}

namespace balances {

/// While it lives, CAMTMT940class::dGetSaldo on this thread reads through db,
/// an open connection to data.sqlite, instead of opening one of its own for
/// every call: a writer asks once a statement, and an open costs far more than
/// the lookup. Its queries are prepared once for the scope. The answers are the same.
class ConnectionScope {
public:
    explicit ConnectionScope(platform::Database& db);
    ~ConnectionScope();
    ConnectionScope(const ConnectionScope&) = delete;
    ConnectionScope& operator=(const ConnectionScope&) = delete;

    struct Held;

private:
    std::unique_ptr<Held> held_;
    Held* previous_;
};

}  // namespace balances
