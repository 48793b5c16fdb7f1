/*
 * Creates a PostgreSQL database with a random name, fills it from the acts script and opens an
 * ODBC connection to it. The steps depend on each other: the database must exist before the script
 * is loaded, and the connection comes last. Later changes and checks go round that connection,
 * through psql or a libpq connection of their own.
 */
#include "ActsDb.h"

#include "FirebirdDb.h"
#include "TestSupport.h"
#include "platform/db/Odbc.h"
#include "platform/db/Postgres.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <random>
#include <stdexcept>

namespace quorin::test {

ActsDb::ActsDb()
{
    std::random_device rd;
    name = "acts_" + std::to_string(rd() % 1000000000);
    const auto admin = db::PgParams::fromConnInfo(pgConnInfo());
    const auto created =
        runCommand({"psql", pgConnInfo(), "-v", "ON_ERROR_STOP=1", "-q", "-c", "CREATE DATABASE " + name});
    if (created.exitCode != 0)
        throw std::runtime_error(created.output);
    conninfo = pgConnInfo() + " dbname=" + name;
    loadPgScript(conninfo, "sql/acts/postgres.sql");
    odbc = "Driver={PostgreSQL Unicode};Server=" + admin.host + ";Port=" + admin.port + ";Database=" + name +
           ";UID=" + admin.user + ";";
    connection = db::odbcConnection(odbc);
    connection->connect();
}

// A trigger raises an exception before a row with this idcase is inserted, while rows already
// stored stay. CREATE FUNCTION fails if the function exists, so this can succeed once per
// database.
void ActsDb::refuseCase(int idcase)
{
    const std::string sql =
        "CREATE FUNCTION refuse_case() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.idcase = " + std::to_string(idcase) + " THEN RAISE EXCEPTION 'refused'; END IF; "
        "RETURN NEW; END $$; "
        "CREATE TRIGGER refuse_case BEFORE INSERT ON sank FOR EACH ROW EXECUTE FUNCTION refuse_case();";
    const auto result = runCommand({"psql", conninfo, "-v", "ON_ERROR_STOP=1", "-q", "-c", sql});
    if (result.exitCode != 0)
        throw std::runtime_error(result.output);
}

std::vector<db::Row> ActsDb::sanctions()
{
    // This is a separate session, so it sees just the rows that have been committed.
    auto pg = db::postgresConnection(db::PgParams::fromConnInfo(conninfo));
    pg->connect();
    db::Transaction tr(*pg);
    return db::Statement(tr, "select * from sank order by s_code", "read").all();
}

} // namespace quorin::test
