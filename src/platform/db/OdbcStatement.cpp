// ODBC statements: parameters bound by their own kind, results read whole
// (FreeTDS allows one active result per connection, and a cursor must stay
// readable while other statements run).

#include "platform/db/NumberText.h"
#include "platform/db/OdbcCommon.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstring>
#include <list>

namespace quorin::db::detail::odbc {

namespace {

// The buffer of one bound parameter; it must live until the execution ends.
struct ParamBuffer {
    // Holds Int values at full width; bind() copies one that fits 32 bits into small and binds
    // that instead.
    std::int64_t integer = 0;
    SQLINTEGER small = 0;
    double real = 0;
    unsigned char bit = 0;
    std::string narrow;
    std::u16string wide;
    SQL_TIMESTAMP_STRUCT stamp{};
    // A byte count for Text and Money, SQL_NULL_DATA for Null, and left at 0 for the fixed-size
    // kinds, whose length ODBC takes from the C type.
    SQLLEN indicator = 0;
};

SQL_TIMESTAMP_STRUCT toStamp(DateTime d)
{
    SQL_TIMESTAMP_STRUCT s{};
    s.year = static_cast<SQLSMALLINT>(d.year());
    s.month = static_cast<SQLUSMALLINT>(d.month());
    s.day = static_cast<SQLUSMALLINT>(d.day());
    s.hour = static_cast<SQLUSMALLINT>(d.hour());
    s.minute = static_cast<SQLUSMALLINT>(d.minute());
    s.second = static_cast<SQLUSMALLINT>(d.second());
    // ODBC counts the fraction in nanoseconds, so 250 ms becomes 250000000. read() divides by the
    // same factor on the way back.
    s.fraction = static_cast<SQLUINTEGER>(d.millisecond()) * 1000000u;
    return s;
}

// Picks the kind by the declared scale, so a column keeps one kind from row to row as long as its
// texts parse: "42" at scale 0 is an integer, "12.50" at scale 2 is money, "0.12345" at scale 5 is
// a double. Text that the chosen parser gives nothing for falls through to a double, and then to
// the text itself.
Value numericValue(const std::string& text, SQLSMALLINT scale)
{
    if (scale == 0)
        if (auto n = parseInt(text))
            return Value(*n);
    if (scale > 0 && scale <= 4)
        if (auto m = parseMoney(text))
            return Value(*m);
    if (auto d = parseDouble(text))
        return Value(*d);
    return Value(text);
}

// What SQLDescribeColW said of a column, kept so that read() can choose a conversion for every
// row. The scale matters for DECIMAL and NUMERIC alone.
struct Column {
    SQLSMALLINT type = 0;
    SQLSMALLINT scale = 0;
};

// Prepared once in the constructor, then run any number of times. Since run() reads every result
// into memory before it returns, the cursor it hands out does not use stmt_ and stays good through
// later runs.
class OdbcStatement : public NativeStatement {
public:
    OdbcStatement(SQLHDBC dbc, std::weak_ptr<void> alive, const std::string& sql) : alive_(std::move(alive)), dbc_(dbc)
    {
        // No statement handle exists yet when this fails, so the error is read from the
        // connection.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_)))
            throw failure(SQL_HANDLE_DBC, dbc);
        auto wide = toUtf16(sql);
        if (!SQL_SUCCEEDED(SQLPrepareW(stmt_, reinterpret_cast<SQLWCHAR*>(wide.data()),
                                       static_cast<SQLINTEGER>(wide.size())))) {
            // The error is taken before the handle is freed, because its diagnostics go with it.
            // The handle is freed by hand, as the destructor does not run when a constructor
            // throws.
            const auto error = failure(SQL_HANDLE_STMT, stmt_, dbc_);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
            throw error;
        }
    }
    ~OdbcStatement() override
    {
        // Disconnecting frees the statement handles of a connection, so once the token has expired
        // stmt_ must not be touched.
        if (!alive_.expired())
            SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    }

    std::unique_ptr<NativeCursor> run(NativeTransaction&, const std::vector<BoundParam>& params,
                                      std::int64_t& affected, bool) override
    {
        // The bindings of the previous run still point into buffers that ended with it, so they
        // are dropped, with any open cursor, before new ones are made.
        SQLFreeStmt(stmt_, SQL_CLOSE);
        SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
        std::list<ParamBuffer> buffers; // a list: addresses must not move
        // ODBC numbers parameters from 1, so params[0] is bound as parameter 1.
        for (std::size_t i = 0; i < params.size(); ++i)
            bind(static_cast<SQLUSMALLINT>(i + 1), params[i], buffers.emplace_back());

        SQLRETURN rc = SQLExecute(stmt_);
        // SQL_NO_DATA here is no error: an UPDATE or DELETE that matched no row may answer with
        // it.
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
            fail();

        // A procedure of MS SQL Server may give several results: counts of
        // its statements and row sets. The first row set is the answer.
        std::unique_ptr<NativeCursor> cursor;
        affected = 0;
        for (;;) {
            SQLSMALLINT columns = 0;
            // After SQL_NO_DATA there is nothing to describe: columns stays 0, both branches below
            // are passed over, and the loop goes on to the next result.
            if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(SQLNumResultCols(stmt_, &columns)))
                fail();
            if (columns > 0) {
                // Later row sets are read as well and then dropped, so an error raised while their
                // rows arrive still reaches the caller.
                auto rows = readAll(columns);
                if (!cursor)
                    cursor = std::move(rows);
            } else if (rc != SQL_NO_DATA) {
                SQLLEN count = 0;
                // A driver gives -1 when it does not know the count. Only positive counts are
                // added, so results of 3, -1 and 2 make 5.
                if (SQL_SUCCEEDED(SQLRowCount(stmt_, &count)) && count > 0)
                    affected += count;
            }
            // Results must be asked for until SQL_NO_DATA: an error in a later statement of a
            // procedure shows up only here.
            rc = SQLMoreResults(stmt_);
            if (rc == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(rc))
                fail();
        }
        SQLFreeStmt(stmt_, SQL_CLOSE);
        // Null when no result had columns; a row set without rows still gives a cursor, with its
        // column names.
        return cursor;
    }

private:
    [[noreturn]] void fail()
    {
        // Diagnostics are read first, since the next call on the handle clears them. Closing then
        // ends whatever result was still active, so that the connection can carry other
        // statements.
        const auto error = failure(SQL_HANDLE_STMT, stmt_, dbc_);
        SQLFreeStmt(stmt_, SQL_CLOSE);
        throw error;
    }

    // Copies the value into b and gives the driver the addresses in b. Nothing is read from them
    // until SQLExecute, so b must neither move nor change in between.
    void bind(SQLUSMALLINT index, const BoundParam& p, ParamBuffer& b)
    {
        const Value& v = *p.value;
        SQLRETURN rc = SQL_SUCCESS;
        switch (v.kind()) {
        case ValueKind::Null:
            b.indicator = SQL_NULL_DATA;
            // No data pointer is needed, because the indicator alone says NULL. The type and the
            // length of 1 are there only because a binding must name some.
            rc = SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0,
                                  &b.indicator);
            break;
        case ValueKind::Int:
            b.integer = v.toInt();
            // 2147483647 still goes as INTEGER, while 2147483648 goes as BIGINT.
            if (b.integer >= INT32_MIN && b.integer <= INT32_MAX) {
                // an INTEGER fits what procedures declare for codes and ids
                b.small = static_cast<SQLINTEGER>(b.integer);
                rc = SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &b.small, 0,
                                      &b.indicator);
            } else {
                rc = SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.integer, 0,
                                      &b.indicator);
            }
            break;
        case ValueKind::Bool:
            b.bit = v.toBool() ? 1 : 0;
            rc = SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 1, 0, &b.bit, 0, &b.indicator);
            break;
        case ValueKind::Double:
            b.real = v.toDouble();
            rc = SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.real, 0,
                                  &b.indicator);
            break;
        case ValueKind::Money:
            // Money travels as decimal text, which keeps its digits exact where a double could
            // round them.
            b.narrow = v.toMoney().toString();
            b.indicator = static_cast<SQLLEN>(b.narrow.size());
            rc = SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 19, 4, b.narrow.data(),
                                  b.indicator, &b.indicator);
            break;
        case ValueKind::Date:
            b.stamp = toStamp(v.toDate());
            // 23 is the length of "yyyy-mm-dd hh:mm:ss.fff", and 3 the digits of its fraction.
            rc = SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                                  &b.stamp, sizeof b.stamp, &b.indicator);
            break;
        case ValueKind::Text: {
            b.wide = toUtf16(v.toText());
            // The indicator counts bytes and the column size counts characters: "abc" gives 6 and
            // 3. Empty text gives 0 and 1, as a size of 0 is not valid for a variable-length type.
            b.indicator = static_cast<SQLLEN>(b.wide.size() * sizeof(char16_t));
            const SQLULEN chars = std::max<SQLULEN>(1, b.wide.size());
            rc = SQLBindParameter(stmt_, index, SQL_PARAM_INPUT, SQL_C_WCHAR,
                                  chars > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR, chars, 0, b.wide.data(),
                                  b.indicator, &b.indicator);
            break;
        }
        }
        if (!SQL_SUCCEEDED(rc))
            throw EngineError("параметр :" + *p.name + ": " + diagnostics(SQL_HANDLE_STMT, stmt_));
    }

    std::unique_ptr<NativeCursor> readAll(SQLSMALLINT count)
    {
        std::vector<std::string> names;
        std::vector<Column> columns;
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLength = 0, nullable = 0;
            SQLULEN size = 0;
            Column column;
            if (!SQL_SUCCEEDED(SQLDescribeColW(stmt_, c, name, 256, &nameLength, &column.type, &size, &column.scale,
                                               &nullable)))
                fail();
            // nameLength is the full length even when the name was cut to fit the buffer, so it is
            // capped at the 255 characters that can be there beside the terminator.
            names.push_back(fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(name),
                                                          static_cast<std::size_t>(std::min<SQLSMALLINT>(nameLength, 255)))));
            columns.push_back(column);
        }
        std::vector<std::vector<Value>> rows;
        for (;;) {
            const SQLRETURN rc = SQLFetch(stmt_);
            if (rc == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(rc))
                fail();
            auto& row = rows.emplace_back();
            // Columns are read from left to right, each once, because a driver need not support
            // SQLGetData in any other order.
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c)
                row.push_back(read(c, columns[c - 1]));
        }
        return std::make_unique<BufferedCursor>(std::make_shared<Columns>(std::move(names)), std::move(rows));
    }

    // Reads a value of fixed size into out. False means NULL, and out is then not to be used; a
    // failed read throws.
    template <typename T>
    bool fixed(SQLUSMALLINT c, SQLSMALLINT cType, T& out)
    {
        SQLLEN indicator = 0;
        if (!SQL_SUCCEEDED(SQLGetData(stmt_, c, cType, &out, sizeof out, &indicator)))
            fail();
        return indicator != SQL_NULL_DATA;
    }

    // A text or binary value in pieces of any length; nullopt for NULL.
    template <typename Char>
    std::optional<std::basic_string<Char>> pieces(SQLUSMALLINT c, SQLSMALLINT cType)
    {
        std::basic_string<Char> out;
        Char buffer[4096];
        // The driver ends every piece of character data with a zero, which takes one place of the
        // buffer; binary data has none.
        const std::size_t terminator = cType == SQL_C_BINARY ? 0 : 1;
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc = SQLGetData(stmt_, c, cType, buffer, sizeof buffer, &indicator);
            // Comes when an earlier call has already handed over the last of the value.
            if (rc == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(rc))
                fail();
            // Must be tested before the casts below, where a negative indicator would turn into a
            // huge length.
            if (indicator == SQL_NULL_DATA)
                return std::nullopt;
            const std::size_t room = sizeof buffer / sizeof(Char) - terminator;
            // The indicator tells what was left before this call, not what this piece holds. For a
            // text of 10000 characters it stands for 10000, 5905 and 1810, and the pieces taken
            // are 4095, 4095 and 1810.
            const std::size_t got = indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) / sizeof(Char) > room
                                        ? room
                                        : static_cast<std::size_t>(indicator) / sizeof(Char);
            out.append(buffer, got);
            // SQL_SUCCESS_WITH_INFO means that the value was cut and more follows, so only plain
            // success ends the loop.
            if (rc == SQL_SUCCESS)
                break;
        }
        return out;
    }

    Value read(SQLUSMALLINT c, const Column& column)
    {
        switch (column.type) {
        case SQL_BIT: {
            unsigned char bit = 0;
            return fixed(c, SQL_C_BIT, bit) ? Value(bit != 0) : Value();
        }
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT: {
            // All integer types are read at 64 bits, which holds the range of each, signed or not.
            std::int64_t n = 0;
            return fixed(c, SQL_C_SBIGINT, n) ? Value(n) : Value();
        }
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE: {
            double d = 0;
            return fixed(c, SQL_C_DOUBLE, d) ? Value(d) : Value();
        }
        case SQL_DECIMAL:
        case SQL_NUMERIC: {
            // Read as text so that numericValue() sees the exact digits before choosing a kind.
            auto text = pieces<char>(c, SQL_C_CHAR);
            return text ? numericValue(*text, column.scale) : Value();
        }
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATE:
        case SQL_TIMESTAMP: {
            SQL_TIMESTAMP_STRUCT s{};
            if (!fixed(c, SQL_C_TYPE_TIMESTAMP, s))
                return Value();
            return Value(DateTime::fromDateTime(s.year, s.month, s.day, s.hour, s.minute, s.second,
                                                static_cast<int>(s.fraction / 1000000u)));
        }
        case SQL_TYPE_TIME:
        case SQL_TIME: {
            SQL_TIME_STRUCT t{};
            if (!fixed(c, SQL_C_TYPE_TIME, t))
                return Value();
            // A time of day is set on 1899-12-30, the same day that parseTime() uses for
            // PostgreSQL. SQL_TIME_STRUCT has no fraction, so whole seconds are kept.
            return Value(DateTime::fromDateTime(1899, 12, 30, t.hour, t.minute, t.second));
        }
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY: {
            // Bytes are kept as they come, zeros included, with no change of encoding.
            auto bytes = pieces<char>(c, SQL_C_BINARY);
            return bytes ? Value(std::move(*bytes)) : Value();
        }
        // Every other type, character columns among them, is asked for as UTF-16, leaving the
        // conversion to the driver.
        default: {
            auto text = pieces<char16_t>(c, SQL_C_WCHAR);
            return text ? Value(fromUtf16(*text)) : Value();
        }
        }
    }

    // Watches the connection without keeping it open.
    std::weak_ptr<void> alive_;
    SQLHDBC dbc_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

} // namespace

// Throws when the handle cannot be made or the driver refuses the SQL. The token behind alive must
// expire by the time dbc is disconnected, as the destructor goes by it.
std::unique_ptr<NativeStatement> prepare(void* dbc, std::weak_ptr<void> alive, const std::string& sql)
{
    return std::make_unique<OdbcStatement>(dbc, std::move(alive), sql);
}

} // namespace quorin::db::detail::odbc
