#pragma once

#include "platform/db/SqlParams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorin::db {

class Transaction;
class Statement;
struct TransactionOptions;

namespace detail {
class NativeTransaction;
class NativeStatement;
}

enum class Engine { Firebird, PostgreSQL, Odbc, Sqlite };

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

    void attach(Transaction* tr);
    void detach(Transaction* tr);

    std::vector<Transaction*> transactions_;
    std::uint64_t epoch_ = 0; // grows at every disconnect: prepared statements are then stale
};

} // namespace quorin::db
