/*
 * Tests the database helpers against the real engines. The Firebird tests create database files
 * and question them through isql-fb, outside the program's own database layer, while the
 * PostgreSQL test makes a database of its own, loads a script twice and drops it. Results are
 * compared as text, after squeeze has evened out the column padding.
 */
#include "FirebirdDb.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace quorin::test {
namespace {

// Runs SQL through isql-fb against a database file; returns what it printed.
std::string isql(const TempDir& dir, const std::filesystem::path& db, const std::string& sql)
{
    const auto script = dir / "query.sql";
    // Without headings only the values are printed, which lets the callers compare the whole
    // output.
    writeFile(script, "SET HEADING OFF;\n" + sql + "\n");
    // With -b isql stops at the first error and ends with a nonzero code, so a failing statement
    // reaches the check below.
    const auto result = runCommand({"isql-fb", "-q", "-b", "-user", "SYSDBA", "-i", script.string(), db.string()});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return a string.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

std::string squeeze(std::string text)
{
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            // A run of white space becomes one blank, and none is added at the start: "\n  1
            // 0\n" gives "1 0" once the trailing blank is cut below.
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

TEST(FirebirdDb, CopiesAreSeparateWorkingDatabasesOfTheirDialect)
{
    TempDir dir;
    const auto first = dir / "first.fdb";
    const auto second = dir / "second.fdb";
    const auto central = dir / "central.fdb";
    createExpertiseDb(first);
    createExpertiseDb(second);
    createCentralDb(central);

    isql(dir, first, "INSERT INTO LPU (ID, NAME) VALUES (7, 'x'); COMMIT;");
    // The first number is the dialect, the second the row count. The row added to the first copy
    // must show there and not in the second.
    EXPECT_EQ(squeeze(isql(dir, first, "SELECT MON$SQL_DIALECT, (SELECT COUNT(*) FROM LPU) FROM MON$DATABASE;")), "1 1");
    EXPECT_EQ(squeeze(isql(dir, second, "SELECT MON$SQL_DIALECT, (SELECT COUNT(*) FROM LPU) FROM MON$DATABASE;")), "1 0");
    EXPECT_EQ(squeeze(isql(dir, central, "SELECT MON$SQL_DIALECT, (SELECT COUNT(*) FROM PACIENT) FROM MON$DATABASE;")),
              "3 0");
}

TEST(FirebirdDb, RefusesAnExistingPathAndLeavesTheFile)
{
    TempDir dir;
    const auto path = dir / "taken.fdb";
    writeFile(path, "not a database");
    EXPECT_THROW(createExpertiseDb(path), std::runtime_error);
    EXPECT_THROW(createCentralDb(path), std::runtime_error);
    EXPECT_EQ(readFile(path), "not a database");
}

TEST(FirebirdDb, LoadsPostgresScriptsAndReportsFailures)
{
    QUORIN_REQUIRE_PG();
    // A random number in the name keeps test runs on the same server from colliding.
    const std::string name = "quorin_sql_helper_" + std::to_string(std::random_device{}());
    const auto create = runCommand({"psql", "-X", "-q", "-d", pgConnInfo(), "-c", "CREATE DATABASE " + name});
    // The only check that ends the test early stands before there is a database to drop; the later
    // ones let the test go on to the DROP.
    ASSERT_EQ(create.exitCode, 0) << create.output;
    const std::string conninfo = pgConnInfo() + " dbname=" + name;

    EXPECT_NO_THROW(loadPgScript(conninfo, "sql/acts/postgres.sql"));
    const auto call = runCommand({"psql", "-X", "-q", "-At", "-d", conninfo, "-c",
                                  "SELECT sp_set_sank(1, 2, '2024-03-31', 3, 37001, 45, 1, 1, 0, 1, 207, 'x', 2, -1, 0, 1);"
                                  "SELECT count(*) FROM sank s JOIN Acts a ON a.Id = s.ID_AKT;"});
    // The join counts 1 only if the call left a single sank row whose ID_AKT matches an existing
    // act.
    EXPECT_EQ(squeeze(call.output), "1");
    // Loading the same tables again fails as a whole and says why.
    try {
        loadPgScript(conninfo, "sql/acts/postgres.sql");
        // ADD_FAILURE records the failure without throwing, so the handler below does not see it.
        ADD_FAILURE() << "a second load succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("already exists"), std::string::npos) << e.what();
    }

    runCommand({"psql", "-X", "-q", "-d", pgConnInfo(), "-c", "DROP DATABASE " + name});
}

} // namespace
} // namespace quorin::test
