#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorin::test {

// A fresh expertise database (dialect 1) or central segment database
// (dialect 3) at path, a file for the embedded engine. The schema of sql/ is
// built once per test process by scripts/mkdb and then copied, so each call
// is cheap. Throws when path exists or the template cannot be made.
void createExpertiseDb(const std::filesystem::path& path);
void createCentralDb(const std::filesystem::path& path);

// Loads a PostgreSQL script (relative to the checkout, for example
// "sql/acts/postgres.sql") into the database named by the libpq connection
// text, in one transaction. Throws with psql's message on failure.
void loadPgScript(const std::string& conninfo, const std::filesystem::path& relativeSqlPath);

// A fresh database on the test PostgreSQL, named `prefix` and a random
// number, with the script loaded; its name. Throws with psql's message.
std::string createPgDatabase(const std::string& prefix, const std::filesystem::path& relativeSqlPath);

// What a program printed (standard output and error together) and how it ended.
struct CommandResult {
    int exitCode = -1; // -1 when it did not end normally
    std::string output;
};

// Runs a program found on PATH (or given by path) with an argument vector,
// without a shell, and waits for it.
CommandResult runCommand(const std::vector<std::string>& args);

} // namespace quorin::test
