#pragma once

#include <memory>
#include <vector>

namespace quorin::db {

class Connection;
class Statement;
namespace detail { class NativeTransaction; }

// A transaction guard on a connection. It starts with the first statement that
// runs in it; commit() and rollback() end it and the next statement starts a new
// one; commitRetaining() commits and keeps it open, with its open cursors. A
// guard left while active rolls back. On Firebird several guards of one
// connection may be active at once; on the other engines only one.
//
// A statement that fails undoes its own work only, except on PostgreSQL through
// libpq, where the server spoils the whole transaction: its commit() is then a
// DbError and nothing of it is kept. Either way a caller that meets a DbError
// and wants none of the step's work rolls back.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Each does nothing when the transaction is not active; a failure of the
    // engine is a DbError (after which the transaction is no longer active).
    void commit();
    void commitRetaining();
    void rollback();
    bool active() const { return native_ != nullptr; }

    Connection& connection() const { return connection_; }

private:
    friend class Statement;
    friend class Connection;

    detail::NativeTransaction& native(); // starts on demand
    void end(bool commit);
    void abandon(); // the connection closes: roll back, ignore failures
    void closeCursors();

    Connection& connection_;
    std::unique_ptr<detail::NativeTransaction> native_;
    std::vector<Statement*> cursors_; // statements with a cursor open in this transaction
};

} // namespace quorin::db
