// A connection that fails names the database but never its password.

#include "DbBackends.h"

#include "TestSupport.h"

#include "platform/db/DbError.h"
#include "platform/db/Firebird.h"
#include "platform/db/Odbc.h"
#include "platform/db/Postgres.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::db;

namespace {

const std::string password = "Sekret-4711";

void expectSafeRefusal(Connection& c, const std::string& names)
{
    try {
        c.connect();
        FAIL() << "the connection must fail";
    } catch (const DbError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(names), std::string::npos) << what;
        EXPECT_EQ(what.find(password), std::string::npos) << what;
        EXPECT_TRUE(e.sql().empty());
    }
    EXPECT_FALSE(c.connected());
}

TEST(ConnectFailure, FirebirdNamesTheFile)
{
    test::TempDir dir;
    const auto path = (dir / "missing.fdb").string();
    auto c = firebirdConnection({path, "SYSDBA", password, 3});
    expectSafeRefusal(*c, path);
}

TEST(ConnectFailure, PostgresNamesTheDatabase)
{
    QUORIN_REQUIRE_PG();
    auto params = PgParams::fromConnInfo(test::pgConnInfo());
    params.dbname = "no_such_db";
    params.password = password;
    auto c = postgresConnection(params);
    expectSafeRefusal(*c, "no_such_db");
}

TEST(ConnectFailure, OdbcMasksThePasswordOfTheString)
{
    QUORIN_REQUIRE_PG();
    auto s = dbtest::odbcStringForTestPg();
    s.replace(s.find("Database="), 9, "Database=no_such_db;X=");
    s.replace(s.find("Pwd="), 4, "Pwd=" + password);
    auto c = odbcConnection(s);
    expectSafeRefusal(*c, "Pwd=***");
    auto missingDriver = odbcConnection("Driver=No Such Driver;Server=x;PWD=" + password);
    expectSafeRefusal(*missingDriver, "No Such Driver");
}

} // namespace
