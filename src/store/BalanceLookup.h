// SPDX-License-Identifier: GPL-3.0-or-later
// The connection that the balance lookup reads through.
#pragma once

namespace platform {
class Database;
}

namespace balances {

/// While it lives, CAMTMT940class::dGetSaldo on this thread reads through db,
/// an open connection to data.sqlite, instead of opening one of its own for
/// every call: a writer asks once a statement, and an open costs far more than
/// the lookup. The answers are the same.
class ConnectionScope {
public:
    explicit ConnectionScope(platform::Database& db);
    ~ConnectionScope();
    ConnectionScope(const ConnectionScope&) = delete;
    ConnectionScope& operator=(const ConnectionScope&) = delete;

private:
    platform::Database* previous_;
};

}  // namespace balances
