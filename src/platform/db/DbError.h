#pragma once

#include <stdexcept>
#include <string>

namespace quorin::db {

// What a failure means for the caller: a lost connection wants a reconnect, a
// broken constraint (a duplicate key, a missing reference, a NULL in a NOT NULL
// column, a failed check) is the data's fault, a conflict (a row that another
// transaction changed or holds, a deadlock; Firebird) passes when the step is
// tried again in a new transaction, anything else is none of these.
enum class DbErrorKind { Other, Constraint, ConnectionLost, Conflict };

// Why a server refused a connection, where the engine's error codes tell
// (Firebird): the database file it could not open, the user name or password
// it did not accept, the host name that does not resolve.
enum class ConnectRefusal { Unknown, DatabaseFile, Login, UnknownHost };

// A failure of the database: the step that ran (the caller's words), the SQL
// text, and the engine's message. Parameter values are never part of it (they
// hold personal data), and neither is a password or a full connection string.
// what() is the step and the engine's message: the SQL text (sql()) is no
// part of what a user is shown.
class DbError : public std::runtime_error {
public:
    DbError(std::string step, std::string sql, std::string engineMessage, DbErrorKind kind = DbErrorKind::Other,
            ConnectRefusal refusal = ConnectRefusal::Unknown);

    const std::string& step() const { return step_; }
    const std::string& sql() const { return sql_; }
    const std::string& engineMessage() const { return engineMessage_; }
    DbErrorKind kind() const { return kind_; }
    ConnectRefusal refusal() const { return refusal_; }

private:
    std::string step_;
    std::string sql_;
    std::string engineMessage_;
    DbErrorKind kind_;
    ConnectRefusal refusal_;
};

// Whether the failure is a DbError of a connection that broke: no fault of
// the data being written when it came.
bool isConnectionLost(const std::exception& e);

// A value read that cannot be done: NULL where a value is required, a text that
// is not a number, a field the row does not have.
class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quorin::db
