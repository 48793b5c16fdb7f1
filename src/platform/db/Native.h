#pragma once

// What each engine implements behind Connection, Transaction and Statement.
// Internal to the database layer.

#include "platform/db/DbError.h"
#include "platform/db/Row.h"
#include "platform/db/Value.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorin::db::detail {

// An engine's failure; Statement and Transaction turn it into a DbError with
// the step and the SQL.
class EngineError : public std::runtime_error {
public:
    explicit EngineError(const std::string& message, DbErrorKind kind = DbErrorKind::Other,
                         ConnectRefusal refusal = ConnectRefusal::Unknown)
        : std::runtime_error(message), kind_(kind), refusal_(refusal) {}
    DbErrorKind kind() const { return kind_; }
    ConnectRefusal refusal() const { return refusal_; }

private:
    DbErrorKind kind_;
    ConnectRefusal refusal_;
};

// For engines that fill a row's values in place, keeping their storage.
struct ValueAccess {
    // The value's text, made a text (empty) first when it is not one.
    static std::string& text(Value& v)
    {
        if (auto* s = std::get_if<std::string>(&v.data_))
            return *s;
        return v.data_.emplace<std::string>();
    }
    // The value's content, to be set in place; its name stays.
    static auto& data(Value& v) { return v.data_; }
};

class NativeTransaction {
public:
    virtual ~NativeTransaction() = default;
    virtual void commit() = 0;
    virtual void commitRetaining() = 0;
    virtual void rollback() = 0;
};

class NativeCursor {
public:
    virtual ~NativeCursor() = default;
    virtual std::shared_ptr<const Columns> columns() const = 0;
    // The next row's values into row; false at the end.
    virtual bool fetch(std::vector<Value>& row) = 0;
};

struct BoundParam {
    const Value* value;
    const std::string* name;
};

class NativeStatement {
public:
    virtual ~NativeStatement() = default;
    // Runs with the parameters in the order the engine's placeholders want
    // (per occurrence for "?", per name for numbered ones). Returns the result
    // rows, or nullptr when the statement gives none; affected gets the count
    // of rows changed (0 when the engine does not tell). A cursor that is to
    // be read row by row while other statements run says so (long results
    // then stream where the engine can); otherwise the rows are read at once.
    virtual std::unique_ptr<NativeCursor> run(NativeTransaction& tr, const std::vector<BoundParam>& params,
                                              std::int64_t& affected, bool cursor) = 0;
    // False for statements the connection must not keep prepared (DDL).
    virtual bool reusable() const { return true; }
};

// A cursor over rows already read.
class BufferedCursor : public NativeCursor {
public:
    BufferedCursor(std::shared_ptr<const Columns> columns, std::vector<std::vector<Value>> rows)
        : columns_(std::move(columns)), rows_(std::move(rows)) {}
    std::shared_ptr<const Columns> columns() const override { return columns_; }
    bool fetch(std::vector<Value>& row) override
    {
        if (next_ >= rows_.size())
            return false;
        row = std::move(rows_[next_++]);
        return true;
    }

private:
    std::shared_ptr<const Columns> columns_;
    std::vector<std::vector<Value>> rows_;
    std::size_t next_ = 0;
};

} // namespace quorin::db::detail
