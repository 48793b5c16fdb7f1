#pragma once

// The backends the contract suite runs against, each giving a fresh, empty,
// connected database and the few SQL words that differ between engines.

#include "platform/db/Connection.h"
#include "platform/db/ServerWait.h"

#include <chrono>
#include <exception>
#include <optional>

#include <memory>
#include <string>
#include <vector>

namespace quorin::dbtest {

struct SqlWords {
    std::string dateType;      // a date with a time of day
    std::string moneyType;     // NUMERIC(15,2)
    std::string textBlobType;  // a long text
    std::string procedureDdl;  // p_sum(a, b) giving s = a + b and d = a - b; empty: no procedures
    std::string procedureCall; // the call of p_sum with :a and :b
    // Makes a table guard (id integer) whose rows must name an id of t, checked
    // only when a transaction commits.
    std::vector<std::string> commitCheckDdl;
};

class Backend {
public:
    virtual ~Backend() = default;
    // False when the backend's server is missing; it has then failed the
    // current test (a backend is never skipped).
    virtual bool ready() const { return true; }
    virtual std::unique_ptr<db::Connection> open() = 0;
    // After a reconnect: what the session of a fresh connection needs.
    virtual void reenter(db::Connection&) {}
    virtual SqlWords words() const = 0;
    // A second connection to the database open() gave last, or nullptr where
    // there can be none (SQLite in memory).
    virtual std::unique_ptr<db::Connection> another() = 0;
    // Ends the connection's session from outside, as a server going away
    // would; false where the engine has no way to (the caller disconnects).
    virtual bool sever(db::Connection&) { return false; }
};

std::vector<std::string> backendNames();
std::unique_ptr<Backend> makeBackend(const std::string& name);

// A libpq connection text of the test PostgreSQL turned into an ODBC string
// for psqlODBC.
std::string odbcStringForTestPg();

// Connections to databases on a server of the test's at 127.0.0.1:port
// (a silent one), which give up after `connectTimeout` seconds: the
// expertise database on a Firebird server, the identity database on
// PostgreSQL, the acts database through FreeTDS in an ODBC string of its own
// (`more`: further keys).
std::unique_ptr<db::Connection> firebirdAt(const std::string& port, const std::string& password, int connectTimeout);
std::unique_ptr<db::Connection> postgresAt(const std::string& port, const std::string& password, int connectTimeout);
std::unique_ptr<db::Connection> freeTdsAt(const std::string& port, const std::string& password, int connectTimeout,
                                          const std::string& more = "");

// Connects on a thread of its own, in the calling thread's watched waits
// (`watcher`, when given): what it threw (null: it connected), or nothing when
// it still waits after `within`. The thread is then left with the connection,
// as a driver may never end its wait.
std::optional<std::exception_ptr> connectWithin(std::shared_ptr<db::Connection> connection,
                                                std::chrono::milliseconds within,
                                                db::WaitWatcher* watcher = nullptr);

} // namespace quorin::dbtest
