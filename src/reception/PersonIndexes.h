#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorin::db {
class Connection;
}

namespace quorin::reception {

// The tables of STACION and PARENTS that have no active index beginning with
// FAMILY, NAME, FATHER, DR (the person indexes of sql/expertise/indexes.sql,
// or one the installation keeps under a name of its own), in that order.
std::vector<std::string> tablesWithoutPersonIndex(db::Connection& expertise);

// Refuses a database without them: the checks look for a person's cases in
// other registries for every stay, and the DBF load for the representatives
// of every case, and without the index each look-up reads the whole table.
// The std::runtime_error names the script and the command that applies it to
// the database at `databasePath` (the IBDBase setting).
void requirePersonIndexes(db::Connection& expertise, std::string_view databasePath);

} // namespace quorin::reception
