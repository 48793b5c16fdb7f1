#include "DbBackends.h"

#include "TestSupport.h"

#include "platform/db/Firebird.h"
#include "platform/db/Odbc.h"
#include "platform/db/Postgres.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <future>
#include <random>
#include <thread>

namespace quorin::dbtest {

namespace {

// Ends the victim's session from another one: idSql gives the session's id,
// endSql (with :id) ends it.
void endSession(db::Connection& victim, db::Connection& admin, const char* idSql, const char* endSql)
{
    std::int64_t id = 0;
    {
        db::Transaction tr(victim);
        id = db::Statement(tr, idSql, "session").scalar().toInt();
    }
    db::Transaction tr(admin);
    db::Statement(tr, endSql, "end session").set("id", id).all();
    tr.commit();
}

class FirebirdBackend : public Backend {
public:
    explicit FirebirdBackend(int dialect) : dialect_(dialect) {}

    std::unique_ptr<db::Connection> open() override
    {
        params_ = {(dir_ / ("t" + std::to_string(++count_) + ".fdb")).string(), "SYSDBA", "", dialect_};
        db::createFirebirdDatabase(params_);
        return another();
    }

    std::unique_ptr<db::Connection> another() override
    {
        auto c = db::firebirdConnection(params_);
        c->connect();
        return c;
    }

    bool sever(db::Connection& victim) override
    {
        endSession(victim, *another(), "select current_connection from rdb$database",
                   "delete from mon$attachments where mon$attachment_id = :id");
        return true;
    }

    SqlWords words() const override
    {
        SqlWords w;
        w.dateType = dialect_ == 1 ? "date" : "timestamp"; // dialect 1 DATE holds the time
        w.moneyType = "numeric(15,2)";
        w.textBlobType = "blob sub_type text";
        w.procedureDdl = "create procedure p_sum (a integer, b integer) returns (s integer, d integer) as "
                         "begin s = a + b; d = a - b; end";
        w.procedureCall = "execute procedure p_sum(:a, :b)";
        // no deferred constraints: a trigger of the commit checks
        w.commitCheckDdl = {"create table guard (id integer)", "create exception e_guard 'guard without t'",
                            "create trigger guard_commit on transaction commit as begin "
                            "if (exists(select 1 from guard g where not exists(select 1 from t where t.id = g.id))) "
                            "then exception e_guard; end"};
        return w;
    }

private:
    int dialect_;
    db::FirebirdParams params_;
    test::TempDir dir_;
    int count_ = 0;
};

// One schema per test in the test PostgreSQL, dropped afterwards.
class PgSchema {
public:
    PgSchema()
    {
        if (test::pgConnInfo().empty())
            return;
        std::random_device rd;
        name_ = "t" + std::to_string(rd()) + std::to_string(rd() % 1000);
        admin_ = db::postgresConnection(db::PgParams::fromConnInfo(test::pgConnInfo()));
        admin_->connect();
        run("create schema " + name_);
    }
    ~PgSchema()
    {
        if (admin_)
            run("drop schema " + name_ + " cascade");
    }
    const std::string& name() const { return name_; }

    // Sessions of the tests see the schema first.
    void enter(db::Connection& c) const
    {
        db::Transaction tr(c);
        db::Statement(tr, "set search_path to " + name_, "search_path").execute();
        tr.commit();
    }

private:
    void run(const std::string& sql)
    {
        db::Transaction tr(*admin_);
        db::Statement(tr, sql, "test schema").execute();
        tr.commit();
    }

    std::string name_;
    std::unique_ptr<db::Connection> admin_;
};

SqlWords pgWords(bool odbc)
{
    SqlWords w;
    w.dateType = "timestamp";
    w.moneyType = "numeric(15,2)";
    w.textBlobType = "text";
    w.procedureDdl = "create function p_sum(a integer, b integer, out s integer, out d integer) "
                     "as $$ select a + b, a - b $$ language sql";
    // psqlODBC turns the escape into select * from p_sum(...)
    w.procedureCall = odbc ? "{CALL p_sum(:a, :b)}" : "select * from p_sum(:a, :b)";
    w.commitCheckDdl = {"create table guard (id integer references t (id) deferrable initially deferred)"};
    return w;
}

class PostgresBackend : public Backend {
public:
    explicit PostgresBackend(bool odbc) : odbc_(odbc) {}
    bool ready() const override { return !test::pgConnInfo().empty(); }
    std::unique_ptr<db::Connection> open() override
    {
        auto c = odbc_ ? db::odbcConnection(odbcStringForTestPg())
                       : db::postgresConnection(db::PgParams::fromConnInfo(test::pgConnInfo()));
        c->connect();
        schema_.enter(*c);
        return c;
    }
    void reenter(db::Connection& c) override { schema_.enter(c); }
    SqlWords words() const override { return pgWords(odbc_); }
    std::unique_ptr<db::Connection> another() override { return open(); }
    bool sever(db::Connection& victim) override
    {
        endSession(victim, *open(), "select pg_backend_pid()", "select pg_terminate_backend(:id)");
        return true;
    }

private:
    bool odbc_;
    PgSchema schema_;
};

class SqliteBackend : public Backend {
public:
    std::unique_ptr<db::Connection> open() override
    {
        auto c = db::sqliteConnection(":memory:");
        c->connect();
        return c;
    }
    SqlWords words() const override
    {
        SqlWords w;
        w.dateType = "timestamp";
        w.moneyType = "numeric(15,2)";
        w.textBlobType = "text";
        w.commitCheckDdl = {"create table guard (id integer references t (id) deferrable initially deferred)"};
        return w;
    }
    std::unique_ptr<db::Connection> another() override { return nullptr; }
};

} // namespace

std::vector<std::string> backendNames()
{
    return {"Firebird1", "Firebird3", "PostgreSQL", "OdbcPostgreSQL", "Sqlite"};
}

std::unique_ptr<Backend> makeBackend(const std::string& name)
{
    if (name == "Firebird1")
        return std::make_unique<FirebirdBackend>(1);
    if (name == "Firebird3")
        return std::make_unique<FirebirdBackend>(3);
    if (name == "PostgreSQL")
        return std::make_unique<PostgresBackend>(false);
    if (name == "OdbcPostgreSQL")
        return std::make_unique<PostgresBackend>(true);
    return std::make_unique<SqliteBackend>();
}

std::string odbcStringForTestPg()
{
    const auto pg = db::PgParams::fromConnInfo(test::pgConnInfo());
    std::string s = "Driver={PostgreSQL Unicode};Server=" + (pg.host.empty() ? std::string("localhost") : pg.host) + ";";
    if (!pg.port.empty())
        s += "Port=" + pg.port + ";";
    s += "Database=" + pg.dbname + ";Uid=" + pg.user + ";Pwd=" + pg.password + ";";
    return s;
}

std::unique_ptr<db::Connection> firebirdAt(const std::string& port, const std::string& password, int connectTimeout)
{
    db::FirebirdParams p{"127.0.0.1/" + port + ":/nowhere/expertise.fdb", "SYSDBA", password, 1};
    p.connectTimeout = connectTimeout;
    return db::firebirdConnection(p);
}

std::unique_ptr<db::Connection> postgresAt(const std::string& port, const std::string& password, int connectTimeout)
{
    db::PgParams p;
    p.host = "127.0.0.1";
    p.port = port;
    p.dbname = "identity";
    p.user = "postgres";
    p.password = password;
    p.connectTimeout = connectTimeout;
    return db::postgresConnection(p);
}

std::unique_ptr<db::Connection> freeTdsAt(const std::string& port, const std::string& password, int connectTimeout,
                                          const std::string& more)
{
    return db::odbcConnection(
        "Driver=FreeTDS;Server=127.0.0.1;Port=" + port + ";Database=acts;UID=sa;PWD=" + password + ";" + more,
        connectTimeout);
}

std::optional<std::exception_ptr> connectWithin(std::shared_ptr<db::Connection> connection,
                                                std::chrono::milliseconds within, db::WaitWatcher* watcher)
{
    auto result = std::make_shared<std::promise<std::exception_ptr>>();
    auto outcome = result->get_future();
    std::thread([connection, result, watcher] {
        std::optional<db::WatchedWaits> watched;
        if (watcher)
            watched.emplace(*watcher);
        try {
            connection->connect();
            result->set_value(nullptr);
        } catch (...) {
            result->set_value(std::current_exception());
        }
    }).detach();
    if (outcome.wait_for(within) != std::future_status::ready)
        return std::nullopt;
    return outcome.get();
}

} // namespace quorin::dbtest
