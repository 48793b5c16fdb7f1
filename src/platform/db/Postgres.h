#pragma once

#include "platform/db/Connection.h"

#include <memory>
#include <string>

namespace quorin::db {

// A PostgreSQL database through libpq. The program is UTF-8 inside; with the
// client encoding WIN1251 texts are converted on the way, with UTF8 (the
// default) the server converts.
struct PgParams {
    std::string host;
    std::string port;    // empty: libpq's default
    std::string dbname;
    std::string user;
    std::string password;
    std::string clientEncoding = "UTF8"; // "UTF8" or "WIN1251"
    int connectTimeout = defaultConnectTimeout; // seconds; libpq takes 2 for less

    // From a libpq connection text ("host=... port=... dbname=..."); a
    // DbError when libpq cannot read it.
    static PgParams fromConnInfo(const std::string& connInfo);
};

std::unique_ptr<Connection> postgresConnection(PgParams params);

} // namespace quorin::db
