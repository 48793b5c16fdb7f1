#pragma once

#include "platform/db/Connection.h"

#include <memory>
#include <string>

namespace quorin::db {

// Seconds a statement waits without a byte of the server's answer before the
// server is given up as one that cannot be reached. The connection's
// keepalives notice a server's host that is gone, never a server process that
// hangs (stopped, swapped out, locked) while its host's kernel answers them.
inline constexpr int defaultStatementTimeout = 60;

// A PostgreSQL database through libpq. The program is UTF-8 inside; with the
// client encoding WIN1251 texts are converted on the way, with UTF8 (the
// default) the server converts. A statement given up (its bound passed, or
// its wait given up by the thread's watcher, ServerWait.h) lets the connection
// go: it is no longer connected(), and connect() makes it anew.
struct PgParams {
    std::string host;
    std::string port;    // empty: libpq's default
    std::string dbname;
    std::string user;
    std::string password;
    std::string clientEncoding = "UTF8"; // "UTF8" or "WIN1251"
    int connectTimeout = defaultConnectTimeout; // seconds; libpq takes 2 for less
    int statementTimeout = defaultStatementTimeout; // seconds, more than 0

    // From a libpq connection text ("host=... port=... dbname=..."); a
    // DbError when libpq cannot read it.
    static PgParams fromConnInfo(const std::string& connInfo);
};

std::unique_ptr<Connection> postgresConnection(PgParams params);

} // namespace quorin::db
