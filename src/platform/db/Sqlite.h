#pragma once

#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quorin::db {

// An SQLite database file, created when missing, or ":memory:". Dates are kept
// as "yyyy-mm-dd hh:mm:ss.zzz" texts and read back as dates from columns
// declared DATE, TIME, TIMESTAMP or DATETIME; BOOLEAN columns read as bool.
std::unique_ptr<Connection> sqliteConnection(std::string path);

// Rows added in bulk through one prepared statement of an SQLite connection
// (sqliteConnection's), its "?" parameters set by position (from 1) straight
// from the caller's values, in the transaction the connection has open: a
// table of many rows loaded without a Value and a lookup by name per field.
// Values read back as the same values bound through a Statement. A text must
// stay as it is until insert(); insert() leaves every parameter NULL. A
// failure is a DbError with the step.
class SqliteInsert {
public:
    SqliteInsert(Connection& connection, const std::string& sql, std::string step);
    ~SqliteInsert();
    SqliteInsert(const SqliteInsert&) = delete;
    SqliteInsert& operator=(const SqliteInsert&) = delete;

    void setInteger(int index, std::int64_t value);
    void setReal(int index, double value);
    void setText(int index, std::string_view value);
    void setDate(int index, DateTime value);
    void insert();

private:
    void check(int rc);

    struct Native;
    std::unique_ptr<Native> native_;
    std::string sql_;
    std::string step_;
};

} // namespace quorin::db
