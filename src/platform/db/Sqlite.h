#pragma once

#include "platform/db/Connection.h"

#include <memory>
#include <string>

namespace quorin::db {

// An SQLite database file, created when missing, or ":memory:". Dates are kept
// as "yyyy-mm-dd hh:mm:ss.zzz" texts and read back as dates from columns
// declared DATE, TIME, TIMESTAMP or DATETIME; BOOLEAN columns read as bool.
std::unique_ptr<Connection> sqliteConnection(std::string path);

} // namespace quorin::db
