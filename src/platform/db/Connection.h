#pragma once

#include "platform/db/SqlParams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorin::db {

class Transaction;
class Statement;
struct TransactionOptions;

namespace detail {
class NativeTransaction;
class NativeStatement;

// What a statement's SQL text gives once, for every statement of that text:
// the engine's SQL and the position of each parameter name, and the engine's
// prepared statements of it that no statement uses at the moment.
struct SqlShape {
    SqlShape();
    ~SqlShape();
    ParsedSql parsed;
    std::unordered_map<std::string, std::size_t> positions; // by the name in lower case
    std::vector<std::unique_ptr<NativeStatement>> idle;
    bool cached = true; // false once the connection has let it go
};
} // namespace detail

enum class Engine { Firebird, PostgreSQL, Odbc, Sqlite };

// Seconds a connection to a server waits for the server to answer before it
// gives up: a server that accepts and never answers is refused as one that
// is down, with the same error.
inline constexpr int defaultConnectTimeout = 10;

// One database connection. Made by the factories (firebirdConnection,
// postgresConnection, odbcConnection, sqliteConnection) unconnected; connect()
// opens it. Transactions and statements left when it goes fail from then on
// with a DbError (a lost connection).
class Connection {
public:
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the connection; nothing happens when it is open. A refusal is a
    // DbError whose step names the database (never the password).
    virtual void connect() = 0;
    // Rolls back what open transactions hold and closes; harmless when closed.
    void disconnect();
    virtual bool connected() const = 0;

    virtual Engine engine() const = 0;
    // The database for messages: a path, a host and database name, a
    // connection string with its password masked.
    virtual std::string description() const = 0;

protected:
    Connection() = default;
    // Subclasses call this first in their destructors.
    void closeAll();

private:
    friend class Transaction;
    friend class Statement;

    virtual void closeNative() = 0;
    virtual std::unique_ptr<detail::NativeTransaction> beginNative(const TransactionOptions& options) = 0;
    virtual std::unique_ptr<detail::NativeStatement> prepareNative(detail::NativeTransaction& tr, const std::string& sql) = 0;
    virtual ParamStyle paramStyle() const = 0;
    // Firebird runs several transactions on one attachment; the others one.
    virtual bool parallelTransactions() const { return false; }

    // Whether the engine's prepared statements outlive the end of a transaction.
    virtual bool preparedOutliveTransactions() const { return true; }

    void attach(Transaction* tr);
    void detach(Transaction* tr);

    // Statements of the same SQL text share its shape and the engine's
    // prepared statement: a statement takes an idle one (or prepares it) and
    // gives it back when it goes.
    std::shared_ptr<detail::SqlShape> shapeOf(const std::string& sql);
    std::unique_ptr<detail::NativeStatement> takePrepared(detail::NativeTransaction& tr, detail::SqlShape& shape);
    void givePrepared(detail::SqlShape& shape, std::unique_ptr<detail::NativeStatement> native);
    void dropPrepared(); // the idle ones; those in use go stale with the epoch
    void transactionEnded();

    std::vector<Transaction*> transactions_;
    std::unordered_map<std::string, std::shared_ptr<detail::SqlShape>> cache_; // by the SQL text as written
    std::uint64_t epoch_ = 0; // grows whenever prepared statements go stale (a disconnect)
};

} // namespace quorin::db
