#pragma once

#include "platform/db/DbError.h"
#include "platform/db/Row.h"
#include "platform/db/SqlParams.h"
#include "platform/db/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::db {

class Transaction;
namespace detail {
class NativeStatement;
class NativeCursor;
struct SqlShape;
struct BoundParam;
}

// One SQL statement with ":name" parameters, run in a transaction. The step
// names what the program was doing, for the DbError of a failure. Every
// parameter must be set (or cleared to NULL) before it runs; an unset one is
// a DbError that names it. Each call states the rows it expects.
//
// The statement is prepared when it first runs and kept prepared; when it goes
// its connection keeps the prepared statement for the next statement of the
// same text. It must not outlive its transaction.
class Statement {
public:
    Statement(Transaction& transaction, std::string sql, std::string step);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // A name the SQL does not have is a DbError.
    Statement& set(std::string_view name, Value value);
    // Every parameter to NULL.
    void clearParams();
    const std::vector<std::string>& paramNames() const;

    // Runs a statement that gives no rows (or whose rows are of no interest)
    // and returns the number of rows it changed, as the engine counts them.
    std::int64_t execute();
    // Exactly one row; zero or several are a DbError.
    Row one();
    // At most one row; several are a DbError.
    std::optional<Row> maybeOne();
    std::vector<Row> all();
    // The first value of exactly one row.
    Value scalar();

    // A cursor over a long result, read while other statements of the same
    // transaction run. A commit or rollback of the transaction closes it;
    // commitRetaining() keeps it. Rows are fetched as they are read (Firebird,
    // SQLite; PostgreSQL until another statement of the connection runs, which
    // reads the rest first); ODBC reads the whole result at once.
    void open();
    bool next();          // false at the end (and the cursor closes)
    const Row& row() const;
    void close();
    bool isOpen() const { return cursor_ != nullptr; }

    const std::string& sql() const { return sql_; }
    const std::string& step() const { return step_; }

private:
    friend class Transaction;

    std::unique_ptr<detail::NativeCursor> run(std::int64_t* affected, bool cursor);
    std::vector<Row> fetchAll(std::size_t limit);
    void dropCursor();
    // Whether the parameter at `at` is the one named.
    bool isNamed(std::size_t at, std::string_view name);
    void spell(std::size_t at, std::string_view name);
    [[noreturn]] void fail(const std::string& message, DbErrorKind kind = DbErrorKind::Other) const;
    [[noreturn]] void failOn(const std::exception& e) const;

    Transaction& transaction_;
    std::string sql_;
    std::string step_;
    std::shared_ptr<detail::SqlShape> shape_;
    std::vector<std::optional<Value>> values_; // per name of shape_->parsed.names
    std::vector<detail::BoundParam> params_;    // in the engine's order, kept between runs
    std::size_t nextParam_ = 0;                 // after the last name set
    std::vector<std::size_t> follows_;          // by nextParam_, where the next name was set; made at the first
                                                // name set out of the text's order
    std::vector<std::string> spelled_;          // per name, as a caller spelled it in another case
    std::unique_ptr<detail::NativeStatement> native_;
    std::uint64_t preparedEpoch_ = 0;
    std::unique_ptr<detail::NativeCursor> cursor_;
    Row row_;
};

// Binds values[i] to the parameter name + (i + 1) that numberedParams made.
void bindNumbered(Statement& statement, std::string_view name, const std::vector<std::int32_t>& values);

} // namespace quorin::db
