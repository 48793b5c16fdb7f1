// A connection that fails names the database but never its password.

#include "DbBackends.h"

#include "SilentServer.h"
#include "TestSupport.h"

#include "platform/db/DbError.h"
#include "platform/db/Firebird.h"
#include "platform/db/Odbc.h"
#include "platform/db/Postgres.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

using namespace quorin;
using namespace quorin::db;
using namespace std::chrono_literals;

namespace {

const std::string password = "Sekret-4711";

// What connecting threw: a DbError that names the database but not the password.
void expectSafeRefusal(const std::exception_ptr& failure, const std::string& names)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
        FAIL() << "the connection must fail";
    } catch (const DbError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(names), std::string::npos) << what;
        EXPECT_EQ(what.find(password), std::string::npos) << what;
        EXPECT_TRUE(e.sql().empty());
    }
}

void expectSafeRefusal(Connection& c, const std::string& names)
{
    std::exception_ptr failure;
    try {
        c.connect();
    } catch (...) {
        failure = std::current_exception();
    }
    expectSafeRefusal(failure, names);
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

// A server that accepts the connection and never answers: each engine gives
// up after its bound with the error of a refused connection, instead of
// waiting as long as the server stays silent.
TEST(ConnectFailure, ASilentServerIsGivenUpAfterTheBound)
{
    constexpr int bound = 2;
    struct Case {
        const char* engine;
        std::function<std::unique_ptr<Connection>(const test::SilentServer&)> make;
        std::string names; // what the error names
    };
    const Case cases[] = {
        {"Firebird", [](const test::SilentServer& s) { return dbtest::firebirdAt(s.portText(), password, bound); },
         ":/nowhere/expertise.fdb"},
        {"PostgreSQL", [](const test::SilentServer& s) { return dbtest::postgresAt(s.portText(), password, bound); },
         "identity (127.0.0.1:"},
        {"ODBC, psqlODBC",
         [](const test::SilentServer& s) {
             return odbcConnection("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + s.portText() +
                                       ";Database=acts;Uid=postgres;Pwd=" + password + ";",
                                   bound);
         },
         "Pwd=***"},
        {"ODBC, FreeTDS",
         [](const test::SilentServer& s) {
             return odbcConnection(translateAdoConnectionString("Provider=SQLOLEDB.1;Data Source=127.0.0.1," +
                                                                s.portText() + ";Initial Catalog=acts;User ID=sa;"
                                                                "Password=" + password),
                                   bound);
         },
         "PWD=***"},
        // An ODBC string of its own: FreeTDS guesses the server's protocol
        // version, which its own bound does not cover.
        {"ODBC, FreeTDS guessing the version",
         [](const test::SilentServer& s) { return dbtest::freeTdsAt(s.portText(), password, bound); }, "PWD=***"},
        {"ODBC, FreeTDS with TDS_Version=auto",
         [](const test::SilentServer& s) { return dbtest::freeTdsAt(s.portText(), password, bound, "TDS_Version=auto;"); },
         "PWD=***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        auto server = std::make_unique<test::SilentServer>();
        std::shared_ptr<Connection> connection = c.make(*server);
        const auto start = std::chrono::steady_clock::now();
        // The margin is for a loaded machine; past it the attempt is left.
        const auto failure = dbtest::connectWithin(connection, std::chrono::seconds(bound) + 20s);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(server->accepted(), 1);
        ASSERT_TRUE(failure) << "the connection waited past its bound";
        expectSafeRefusal(*failure, c.names);
        EXPECT_FALSE(connection->connected());
        EXPECT_GE(waited, std::chrono::seconds(bound) - 100ms); // it waited for the server, not refused at once
    }
}

} // namespace
