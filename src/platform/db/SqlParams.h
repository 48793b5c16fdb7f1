#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::db {

// How an engine wants its placeholders.
enum class ParamStyle {
    Question,         // "?" per occurrence (Firebird, ODBC)
    DollarNumbered,   // "$1", "$2" per distinct name (libpq)
    QuestionNumbered, // "?1", "?2" per distinct name (SQLite)
};

// SQL with ":name" parameters rewritten for an engine. Names are compared
// without regard to ASCII case and kept in lower case; one name used twice is
// one parameter. String literals, quoted identifiers, comments, dollar-quoted
// bodies and "::" casts are left alone.
struct ParsedSql {
    std::string text;                // the SQL the engine gets
    std::vector<std::string> names;  // distinct names, in order of first use
    std::vector<std::size_t> order;  // per placeholder in text: its index in names
};

ParsedSql parseSqlParams(std::string_view sql, ParamStyle style);

// "insert into TABLE (A, B) values (:A, :B)" for the columns.
std::string insertSql(std::string_view table, std::initializer_list<std::string_view> columns);

// ":name1, :name2, ..." for a list of `count` values bound one per parameter
// (see bindNumbered); "null" when there is none, so "in (...)" holds nothing.
// The text comes from the count, never from the values.
std::string numberedParams(std::string_view name, std::size_t count);

} // namespace quorin::db
