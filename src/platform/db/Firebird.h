#pragma once

#include "platform/db/Connection.h"

#include <memory>
#include <string>

namespace quorin::db {

// A Firebird database. A plain path opens the file with the embedded engine;
// "host:path" (or "host/port:path") goes to a Firebird server. The connection
// character set is WIN1251; texts are converted to and from UTF-8. A server
// whose process hangs during a call is found within seconds (a new
// attachment it does not answer) and the call ends with a lost connection;
// its waits are watched as ServerWait.h says.
struct FirebirdParams {
    std::string database;
    std::string user;     // the caller chooses ("SYSDBA" is the program's setting)
    std::string password; // the embedded engine does not check it
    int dialect = 3;      // SQL dialect 1 or 3
    int connectTimeout = defaultConnectTimeout; // seconds a server has to answer
};

std::unique_ptr<Connection> firebirdConnection(FirebirdParams params);

// Creates a new empty database with the given dialect and the default
// character set WIN1251. An existing file is an error, never overwritten.
void createFirebirdDatabase(const FirebirdParams& params);

} // namespace quorin::db
