/*
 * Rewrites SQL with ":name" parameters into the placeholders of one engine, and builds small
 * pieces of such SQL from column names or a count. The parser walks the text once, left to right,
 * and copies quoted runs, comments, dollar-quoted bodies and "::" whole, so a colon inside them is
 * not taken for a parameter. A parameter it finds adds an index to order, and only a new name is
 * added to names. The two builders emit the same ":name" form that the parser reads.
 */
#include "platform/db/SqlParams.h"

#include "platform/text/Case.h"

namespace quorin::db {

namespace {

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// End of a quoted run that starts at i (the quote), doubled quotes inside.
std::size_t skipQuoted(std::string_view sql, std::size_t i, char quote)
{
    for (std::size_t j = i + 1; j < sql.size(); ++j) {
        if (sql[j] != quote)
            continue;
        if (j + 1 < sql.size() && sql[j + 1] == quote) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return sql.size(); // unterminated: the rest is the literal
}

// "$tag$ ... $tag$" (PostgreSQL bodies); npos when i does not open one.
std::size_t skipDollarQuoted(std::string_view sql, std::size_t i)
{
    if (i > 0 && isNameChar(sql[i - 1]))
        return std::string_view::npos; // RDB$FIELD_NAME and the like
    std::size_t j = i + 1;
    // The tag may be empty: for "$$" j stays at i + 1, while for "$fn$" it stops on the second
    // dollar.
    if (j < sql.size() && isNameStart(sql[j]))
        while (j < sql.size() && isNameChar(sql[j]) && sql[j] != '$')
            ++j;
    if (j >= sql.size() || sql[j] != '$')
        return std::string_view::npos; // "$1" and the like
    const std::string_view tag = sql.substr(i, j - i + 1);
    const auto close = sql.find(tag, j + 1);
    return close == std::string_view::npos ? sql.size() : close + tag.size();
}

} // namespace

ParsedSql parseSqlParams(std::string_view sql, ParamStyle style)
{
    ParsedSql out;
    out.text.reserve(sql.size());
    std::size_t i = 0;
    // Copies from i up to end and moves i there, so end must lie past i or the main loop would not
    // advance.
    auto copyTo = [&](std::size_t end) {
        out.text.append(sql.substr(i, end - i));
        i = end;
    };
    while (i < sql.size()) {
        const char c = sql[i];
        const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        if (c == '\'' || c == '"') {
            copyTo(skipQuoted(sql, i, c));
        } else if (c == '-' && next == '-') {
            const auto eol = sql.find('\n', i);
            copyTo(eol == std::string_view::npos ? sql.size() : eol);
        } else if (c == '/' && next == '*') {
            const auto close = sql.find("*/", i + 2);
            copyTo(close == std::string_view::npos ? sql.size() : close + 2);
        } else if (c == '$') {
            const auto end = skipDollarQuoted(sql, i);
            copyTo(end == std::string_view::npos ? i + 1 : end);
        } else if (c == ':' && next == ':') {
            // Both colons go at once; otherwise the second one in "a::int" would start a parameter
            // named int.
            copyTo(i + 2);
        } else if (c == ':' && isNameStart(next)) {
            std::size_t end = i + 1;
            while (end < sql.size() && isNameChar(sql[end]))
                ++end;
            const std::string name = text::toLowerAscii(sql.substr(i + 1, end - i - 1));
            std::size_t index = 0;
            while (index < out.names.size() && out.names[index] != name)
                ++index;
            if (index == out.names.size())
                out.names.push_back(name);
            // For ":x, :Y, :X" names becomes x, y and order 0, 1, 0; the text is "?, ?, ?" or "$1,
            // $2, $1" or "?1, ?2, ?1".
            out.order.push_back(index);
            switch (style) {
            case ParamStyle::Question: out.text += '?'; break;
            case ParamStyle::DollarNumbered: out.text += '$' + std::to_string(index + 1); break;
            case ParamStyle::QuestionNumbered: out.text += '?' + std::to_string(index + 1); break;
            }
            i = end;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

std::string insertSql(std::string_view table, std::initializer_list<std::string_view> columns)
{
    std::string names;
    std::string params;
    for (const std::string_view column : columns) {
        names += (names.empty() ? "" : ", ") + std::string(column);
        params += (params.empty() ? ":" : ", :") + std::string(column);
    }
    return "insert into " + std::string(table) + " (" + names + ") values (" + params + ")";
}

std::string numberedParams(std::string_view name, std::size_t count)
{
    if (count == 0)
        return "null";
    std::string list;
    for (std::size_t i = 1; i <= count; ++i)
        list += (i > 1 ? ", :" : ":") + std::string(name) + std::to_string(i);
    return list;
}

} // namespace quorin::db
