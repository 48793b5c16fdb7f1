#pragma once

#include <memory>
#include <vector>

namespace quorin::db {

class Connection;
class Statement;
namespace detail { class NativeTransaction; }

// How much of other transactions' commits a transaction sees.
enum class Isolation {
    Default,       // the engine's own: a snapshot on Firebird, read committed on PostgreSQL and MS SQL
    ReadCommitted, // each statement sees what others committed before it ran
    Snapshot,      // every statement sees the database as it was when the transaction began
};

// SQLite has serializable transactions only and keeps to them whatever is asked.
struct TransactionOptions {
    Isolation isolation = Isolation::Default;
    bool readOnly = false; // a statement that writes is a DbError
    // Firebird: a row that another transaction holds changed is a DbError at
    // once instead of a wait for that transaction's end. The others wait.
    bool noWait = false;
};

// A transaction guard on a connection. It starts with the first statement that
// runs in it; commit() and rollback() end it and the next statement starts a new
// one with the same options; commitRetaining() commits and keeps it open, with
// its open cursors. A guard left while active rolls back. On Firebird several
// guards of one connection may be active at once; on the other engines only one.
//
// A statement that fails undoes its own work only, except on PostgreSQL through
// libpq, where the server spoils the whole transaction: its commit() is then a
// DbError and nothing of it is kept. Either way a caller that meets a DbError
// and wants none of the step's work rolls back.
//
// A guard may outlive its connection: from then on every statement and
// connection() are DbErrors, and it has nothing left to undo.
class Transaction {
public:
    explicit Transaction(Connection& connection, TransactionOptions options = {});
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Each does nothing when the transaction is not active; a failure of the
    // engine is a DbError after which the transaction is no longer active and
    // what it had not committed is rolled back (commitRetaining() too).
    void commit();
    void commitRetaining();
    void rollback();
    bool active() const { return native_ != nullptr; }

    Connection& connection() const;
    const TransactionOptions& options() const { return options_; }

private:
    friend class Statement;
    friend class Connection;

    detail::NativeTransaction& native(); // starts on demand
    void end(bool commit);
    void abandon(); // the connection closes: roll back, ignore failures
    void closeCursors();

    Connection* connection_; // null once the connection is gone
    TransactionOptions options_;
    std::unique_ptr<detail::NativeTransaction> native_;
    std::vector<Statement*> cursors_; // statements with a cursor open in this transaction
};

} // namespace quorin::db
