#pragma once

// The table the benchmark writes and reads: every column of the expertise
// database's STACION, and the rows it fills it with.

#include "platform/db/Value.h"

#include <functional>
#include <string>
#include <vector>

namespace quorin::bench {

enum class ColumnType { Integer, SmallInt, Varchar, Timestamp, Double };

struct Column {
    std::string name;
    ColumnType type;
    int length = 0; // characters of a VARCHAR
};

// The STACION of sql/expertise/tables.sql, read from the source tree.
struct Stacion {
    std::vector<Column> columns;
    std::string ddl; // "CREATE TABLE STACION (...)"

    static Stacion load(const std::string& sourceDir);
    // The DDL for a table of the same columns under another name.
    std::string ddlFor(const std::string& table) const;
    // "insert into <table> (A, B, ...) values (<placeholder A>, ...)"
    std::string insertSql(const std::string& table,
                          const std::function<std::string(const Column&, std::size_t)>& placeholder) const;
};

// Distinct rows (Russian texts, NULLs, dates, amounts) the benchmark writes
// over and over; the first column, the key, is set per row.
using Row = std::vector<db::Value>;
std::vector<Row> makeRows(const Stacion& table, std::size_t count);

// The value of the key for row number i.
inline int keyOf(std::size_t i)
{
    return static_cast<int>(i) + 1;
}

} // namespace quorin::bench
