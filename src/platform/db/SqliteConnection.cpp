// SQLite behind the query API: local SQL over the tables of a DBF package.

#include "platform/db/DbError.h"
#include "platform/db/Native.h"
#include "platform/db/NumberText.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Transaction.h"
#include "platform/text/Case.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>

namespace quorin::db {

namespace {

using detail::EngineError;

std::string errorText(sqlite3* db)
{
    // The handle is null when sqlite3_open_v2 could not allocate it, and then there is no
    // connection to ask for a message.
    return db ? sqlite3_errmsg(db) : "SQLite: not enough memory";
}

DbErrorKind kindOf(sqlite3* db)
{
    // Extended result codes keep the primary code in the low byte: a unique violation, 2067, masks
    // to 19, which is SQLITE_CONSTRAINT.
    return db && (sqlite3_errcode(db) & 0xFF) == SQLITE_CONSTRAINT ? DbErrorKind::Constraint : DbErrorKind::Other;
}

EngineError failure(sqlite3* db)
{
    return EngineError(errorText(db), kindOf(db));
}

void exec(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message belongs to SQLite's allocator, so it is copied before it is freed and the
        // copy goes into the exception.
        std::string text = message ? message : errorText(db);
        sqlite3_free(message);
        throw EngineError(text, kindOf(db));
    }
}

// Dates as sortable texts: "yyyy-mm-dd", with " hh:mm:ss" when there is a
// time, and ".zzz" when there are milliseconds.
std::string sortableDateText(DateTime d)
{
    char buf[40];
    // A whole day written by hand: a package's tables bind tens of thousands
    // of dates, and each part asked decodes the date again.
    if (const int year = d.timeFraction() == 0 ? d.year() : -1; year >= 0 && year <= 9999) {
        // Digits are written from the right end of each field and the zeros not reached stay as
        // padding: digits(7, 3) puts '3' at index 6 and leaves "03" for the month.
        std::string text = "0000-00-00";
        const auto digits = [&](std::size_t end, int value) {
            for (std::size_t i = end; value > 0; value /= 10)
                text[--i] = static_cast<char>('0' + value % 10);
        };
        digits(4, year);
        digits(7, d.month());
        digits(10, d.day());
        return text;
    }
    // Reached when there is a time of day or the year does not fit in four digits.
    if (d.hour() == 0 && d.minute() == 0 && d.second() == 0 && d.millisecond() == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    else if (d.millisecond() == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), d.hour(),
                      d.minute(), d.second());
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(),
                      d.hour(), d.minute(), d.second(), d.millisecond());
    return buf;
}

std::optional<DateTime> parseDateText(std::string_view text)
{
    auto d = DateTime::parse(text);
    if (!d)
        return std::nullopt;
    const auto dot = text.rfind('.');
    // "yyyy-mm-dd hh:mm:ss" takes 19 characters, so a fraction has its dot at index 19. At most
    // three digits are read and short ones are padded: ".5" gives 500 and ".1234" gives 123.
    if (text.size() > 19 && dot == 19) {
        int ms = 0, digits = 0;
        for (std::size_t i = 20; i < text.size() && digits < 3; ++i, ++digits)
            ms = ms * 10 + (text[i] - '0');
        for (; digits < 3; ++digits)
            ms *= 10;
        return DateTime::fromDateTime(d->year(), d->month(), d->day(), d->hour(), d->minute(), d->second(), ms);
    }
    return d;
}

enum class Hint { None, Date, Bool, Numeric };

// What a column's declared type says about reading it: SQLite keeps any value
// in any column, so a NUMERIC(p,s) holds whatever was written.
struct ColumnHint {
    Hint hint = Hint::None;
    int scale = 0; // decimals of a NUMERIC or DECIMAL
};

ColumnHint hintOf(const char* declType)
{
    // SQLite reports no declared type for an expression or a subquery result, so such columns are
    // read as stored.
    if (!declType)
        return {};
    const std::string t = text::toUpperAscii(declType);
    if (t.find("DATE") != std::string::npos || t.find("TIME") != std::string::npos)
        return {Hint::Date};
    if (t.find("BOOL") != std::string::npos)
        return {Hint::Bool};
    // "NUMERIC(10,2)" gives scale 2. Without a comma, or with a scale of 0 or above 18, there is
    // no hint and the value is read by its storage type.
    if (t.starts_with("NUMERIC") || t.starts_with("DECIMAL")) {
        const auto comma = t.find(',');
        if (comma == std::string::npos)
            return {};
        int scale = 0;
        for (std::size_t i = comma + 1; i < t.size() && (t[i] == ' ' || (t[i] >= '0' && t[i] <= '9')); ++i)
            if (t[i] != ' ')
                scale = scale * 10 + (t[i] - '0');
        if (scale > 0 && scale <= 18)
            return {Hint::Numeric, scale};
    }
    return {};
}

// A number read from a NUMERIC(p,s) column, rounded to its scale half away
// from zero as the other engines round it when it is written; amounts (up to
// four decimals) come back exact.
Value numericValue(sqlite3_stmt* st, int i, int scale)
{
    std::optional<std::int64_t> n;
    if (sqlite3_column_type(st, i) == SQLITE_INTEGER) {
        const auto v = sqlite3_column_int64(st, i);
        // The limits are divided by Money::scale beforehand so that the conversion to raw units
        // cannot overflow; whole numbers beyond them, or in columns of more than four decimals,
        // stay integers.
        if (scale <= 4 && v <= INT64_MAX / Money::scale && v >= INT64_MIN / Money::scale)
            return Value(Money::fromRubles(v));
        return Value(v);
    }
    const double d = sqlite3_column_double(st, i);
    // Here n counts units of the last kept decimal. With scale 2, 12.346 becomes 1235; factor is
    // then 100, and the raw amount 123500 is 12.35 in four decimals.
    if (std::isfinite(d))
        n = detail::scaleDecimal(detail::plainDouble(d), scale);
    // An infinite value, or one that could not be scaled to 64 bits, is returned unrounded.
    if (!n)
        return Value(d);
    std::int64_t factor = 1;
    for (int k = scale; k < 4; ++k)
        factor *= 10;
    if (scale <= 4 && *n <= INT64_MAX / factor && *n >= INT64_MIN / factor)
        return Value(Money::fromRaw(*n * factor));
    // More than four decimals, or an amount too large for Money, comes back as the rounded number
    // in floating point.
    return Value(static_cast<double>(*n) / std::pow(10.0, scale));
}

// Transactions are serializable whatever isolation is asked; a read-only one
// switches the connection to queries only while it lasts.
class SqliteTransaction : public detail::NativeTransaction {
public:
    SqliteTransaction(sqlite3* db, const TransactionOptions& options) : db_(db), readOnly_(options.readOnly)
    {
        // The transaction is opened before the connection is limited to queries.
        exec(db_, "BEGIN");
        if (readOnly_)
            exec(db_, "PRAGMA query_only = 1");
    }
    ~SqliteTransaction() override
    {
        // query_only belongs to the connection and not to the transaction, so leaving it on would
        // refuse the writes of later transactions. The result is ignored because a destructor must
        // not throw.
        if (readOnly_)
            sqlite3_exec(db_, "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
    }
    void commit() override { exec(db_, "COMMIT"); }
    void commitRetaining() override
    {
        // SQLite has no retaining commit, so a new transaction follows at once; query_only is
        // untouched and still holds in it. If BEGIN fails, the work is already committed and no
        // transaction is open.
        exec(db_, "COMMIT");
        exec(db_, "BEGIN");
    }
    void rollback() override
    {
        // Some failures (a full disk, an interrupted statement) roll back on
        // their own; a second rollback would only add a confusing error.
        if (!sqlite3_get_autocommit(db_))
            exec(db_, "ROLLBACK");
    }

private:
    sqlite3* db_;
    bool readOnly_;
};

// Steps through the rows of a statement it does not own. SqliteStatement::run binds the parameters
// first, and the first fetch starts the execution, so errors of a query surface in fetch.
class SqliteCursor : public detail::NativeCursor {
public:
    SqliteCursor(sqlite3* db, sqlite3_stmt* st, std::shared_ptr<const Columns> columns,
                 const std::vector<ColumnHint>& hints)
        : db_(db), st_(st), columns_(std::move(columns)), hints_(hints) {}
    // Reset rather than finalized: the statement can be run again, and a result abandoned halfway
    // stops holding its read lock.
    ~SqliteCursor() override { sqlite3_reset(st_); }

    std::shared_ptr<const Columns> columns() const override { return columns_; }

    bool fetch(std::vector<Value>& row) override
    {
        // Stepping a finished statement again would start it over, so the end is remembered and
        // repeated calls keep returning false.
        if (done_)
            return false;
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_DONE) {
            done_ = true;
            return false;
        }
        if (rc != SQLITE_ROW)
            throw failure(db_);
        // Clearing keeps the vector's capacity, which Statement::next relies on to reuse one row's
        // storage; fetchAll moves the vector out, so the reserve matters there.
        row.clear();
        row.reserve(columns_->size());
        for (int i = 0; i < static_cast<int>(columns_->size()); ++i)
            row.push_back(read(i));
        return true;
    }

private:
    Value read(int i) const
    {
        const auto [hint, scale] = hints_[static_cast<std::size_t>(i)];
        const int type = sqlite3_column_type(st_, i);
        // Only stored numbers are rounded to the scale; a text or NULL in a NUMERIC column goes
        // through the switch like any other value.
        if (hint == Hint::Numeric && (type == SQLITE_INTEGER || type == SQLITE_FLOAT))
            return numericValue(st_, i, scale);
        switch (type) {
        case SQLITE_NULL: return Value();
        case SQLITE_INTEGER: {
            const auto v = sqlite3_column_int64(st_, i);
            if (hint == Hint::Bool)
                return Value(v != 0);
            return Value(v);
        }
        case SQLITE_FLOAT: return Value(sqlite3_column_double(st_, i));
        default: {
            // The text is asked for before its length, because the call may convert the value and
            // change its size. Taking the length from SQLite keeps embedded zero bytes, and an
            // empty blob, which gives a null pointer, becomes an empty text.
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
            std::string text(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(st_, i)));
            // A text that does not parse as a date is returned as text instead of failing the
            // whole row.
            if (hint == Hint::Date)
                if (auto d = parseDateText(text))
                    return Value(*d);
            return Value(std::move(text));
        }
        }
    }

    sqlite3* db_;
    sqlite3_stmt* st_;
    std::shared_ptr<const Columns> columns_;
    // Refers to the statement's own vector, so the cursor must be destroyed before the statement.
    const std::vector<ColumnHint>& hints_;
    bool done_ = false;
};

// Owns one compiled command, which can be run many times. Column names and reading hints are taken
// once at preparation and share the same indexes; run either hands out a cursor or executes to the
// end.
class SqliteStatement : public detail::NativeStatement {
public:
    SqliteStatement(sqlite3* db, const std::string& sql) : db_(db)
    {
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st_, &tail) != SQLITE_OK) {
            const auto error = failure(db_);
            // The destructor does not run when a constructor throws, so each error path after
            // preparation releases the handle itself; finalizing a null one does nothing.
            sqlite3_finalize(st_);
            throw error;
        }
        // SQLite reports success with a null statement when the text holds only blanks or
        // comments.
        if (!st_)
            throw EngineError("пустой запрос");
        // SQLite compiles just the first command and points tail at the rest. Blanks or a lone
        // semicolon may follow; "select 1; delete from t" is refused, since its second command
        // would silently not run.
        if (tail && !detail::trimBlanks(tail).empty() && std::string_view(detail::trimBlanks(tail)) != ";") {
            sqlite3_finalize(st_);
            throw EngineError("в запросе больше одной команды SQL");
        }
        std::vector<std::string> names;
        for (int i = 0; i < sqlite3_column_count(st_); ++i) {
            names.emplace_back(sqlite3_column_name(st_, i));
            hints_.push_back(hintOf(sqlite3_column_decltype(st_, i)));
        }
        columns_ = std::make_shared<Columns>(std::move(names));
    }
    ~SqliteStatement() override { sqlite3_finalize(st_); }

    std::unique_ptr<detail::NativeCursor> run(detail::NativeTransaction&, const std::vector<detail::BoundParam>& params,
                                              std::int64_t& affected, bool) override
    {
        // A statement that has been stepped refuses new bindings until it is reset, and a reset
        // alone keeps the old values, so both calls come before binding.
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        // Parameters arrive one per distinct name, in the order of names, so element i belongs to
        // the placeholder "?" followed by i + 1.
        for (std::size_t i = 0; i < params.size(); ++i)
            bind(static_cast<int>(i) + 1, params[i]);
        // A command with result columns is not stepped here, and affected keeps the value the
        // caller gave it.
        if (columns_->size() > 0)
            return std::make_unique<SqliteCursor>(db_, st_, columns_, hints_);
        int rc;
        while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            // The error is built while the connection still describes the failed step, and the
            // reset leaves the statement ready for another run.
            const auto error = failure(db_);
            sqlite3_reset(st_);
            throw error;
        }
        sqlite3_reset(st_);
        // Counts rows changed directly by the latest insert, update or delete; those touched by
        // triggers or foreign key actions are not included.
        affected = sqlite3_changes64(db_);
        return nullptr;
    }

private:
    void bind(int index, const detail::BoundParam& p)
    {
        const Value& v = *p.value;
        int rc = SQLITE_OK;
        switch (v.kind()) {
        case ValueKind::Null: rc = sqlite3_bind_null(st_, index); break;
        case ValueKind::Int: rc = sqlite3_bind_int64(st_, index, v.toInt()); break;
        case ValueKind::Bool: rc = sqlite3_bind_int64(st_, index, v.toBool() ? 1 : 0); break;
        case ValueKind::Double:
        // Money is stored as a floating-point number; numericValue makes it Money again when the
        // column is declared NUMERIC or DECIMAL with one to four decimals.
        case ValueKind::Money: rc = sqlite3_bind_double(st_, index, v.toDouble()); break;
        case ValueKind::Date: {
            const auto text = sortableDateText(v.toDate());
            // The local text is gone before the statement is stepped, so SQLite has to take its
            // own copy.
            rc = sqlite3_bind_text(st_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case ValueKind::Text: {
            const auto text = v.toText();
            rc = sqlite3_bind_text(st_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        // The error names the parameter but leaves its value out.
        if (rc != SQLITE_OK)
            throw EngineError("параметр :" + *p.name + ": " + errorText(db_));
    }

    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    std::shared_ptr<const Columns> columns_;
    std::vector<ColumnHint> hints_;
};

// Holds the SQLite handle, which is null until connect() succeeds and again after closeNative().
// Transactions and statements borrow it.
class SqliteConnection : public Connection {
public:
    explicit SqliteConnection(std::string path) : path_(std::move(path)) {}
    // Closing has to happen in this destructor: once the base destructor runs, the closeNative
    // override can no longer be reached.
    ~SqliteConnection() override { closeAll(); }

    void connect() override
    {
        if (db_)
            return;
        sqlite3* db = nullptr;
        // A connection is used by one thread at a time, as every connection
        // of the layer: SQLite need not lock it at each call (a package's
        // tables are read and written a field per call).
        const int rc = sqlite3_open_v2(path_.c_str(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const auto message = errorText(db);
            // A failed open usually still yields a handle, which must be closed, and the message
            // is read from it first.
            sqlite3_close_v2(db);
            throw DbError("Подключение к базе данных " + path_, "", message);
        }
        // A call that meets another connection's lock retries for up to 10000 ms before it fails
        // as busy.
        sqlite3_busy_timeout(db, 10000);
        // References are kept as on the other engines.
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
        // Stored only once the open has succeeded, so connected() stays false after a failure and
        // connect() can be tried again.
        db_ = db;
    }
    bool connected() const override { return db_ != nullptr; }
    Engine engine() const override { return Engine::Sqlite; }
    std::string description() const override { return path_; }

private:
    void closeNative() override
    {
        // Statements not finalized yet keep the handle until they go.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    std::unique_ptr<detail::NativeTransaction> beginNative(const TransactionOptions& options) override
    {
        return std::make_unique<SqliteTransaction>(db_, options);
    }
    std::unique_ptr<detail::NativeStatement> prepareNative(detail::NativeTransaction&, const std::string& sql) override
    {
        return std::make_unique<SqliteStatement>(db_, sql);
    }
    // One value is bound per distinct name, and a repeated "?1" reads the same value.
    ParamStyle paramStyle() const override { return ParamStyle::QuestionNumbered; }

    friend class db::SqliteInsert;

    std::string path_;
    sqlite3* db_ = nullptr;
};

} // namespace

std::unique_ptr<Connection> sqliteConnection(std::string path)
{
    // Nothing is opened yet; the file is touched by connect().
    return std::make_unique<SqliteConnection>(std::move(path));
}

struct SqliteInsert::Native {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
};

SqliteInsert::SqliteInsert(Connection& connection, const std::string& sql, std::string step)
    : native_(std::make_unique<Native>()), sql_(sql), step_(std::move(step))
{
    // The cast yields null for another engine's connection, which is refused in the same way as an
    // SQLite one not yet connected.
    auto* sqlite = dynamic_cast<SqliteConnection*>(&connection);
    if (!sqlite || !sqlite->db_)
        throw DbError(step_, sql_, "нет подключения к базе данных SQLite");
    native_->db = sqlite->db_;
    if (sqlite3_prepare_v2(native_->db, sql.c_str(), static_cast<int>(sql.size()), &native_->st, nullptr) !=
        SQLITE_OK) {
        // ~SqliteInsert does not run for an object whose constructor throws, so the handle is
        // released here.
        sqlite3_finalize(native_->st);
        throw DbError(step_, sql_, errorText(native_->db), kindOf(native_->db));
    }
}

SqliteInsert::~SqliteInsert()
{
    // If the connection was closed earlier, sqlite3_close_v2 has kept the handle alive until this
    // last statement goes.
    sqlite3_finalize(native_->st);
}

void SqliteInsert::check(int rc)
{
    // Serves both kinds of call: bindings answer SQLITE_OK and a finished step SQLITE_DONE. A
    // returned row counts as a failure too.
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        const DbError error(step_, sql_, errorText(native_->db), kindOf(native_->db));
        // The error is captured before the reset. Values bound so far remain, as only a successful
        // insert() clears them.
        sqlite3_reset(native_->st);
        throw error;
    }
}

void SqliteInsert::setInteger(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(native_->st, index, value));
}

void SqliteInsert::setReal(int index, double value)
{
    check(sqlite3_bind_double(native_->st, index, value));
}

void SqliteInsert::setText(int index, std::string_view value)
{
    // SQLite keeps just the pointer, which saves a copy per field. A view whose data is null binds
    // NULL, not an empty text.
    check(sqlite3_bind_text(native_->st, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC));
}

void SqliteInsert::setDate(int index, DateTime value)
{
    const auto text = sortableDateText(value);
    // Unlike in setText, the text is a local made here, so it must be copied.
    check(sqlite3_bind_text(native_->st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

void SqliteInsert::insert()
{
    check(sqlite3_step(native_->st));
    // The reset must precede the next row's bindings. Clearing then drops the pointers to the
    // caller's texts, and a field not set for the next row is NULL instead of repeating this one.
    sqlite3_reset(native_->st);
    sqlite3_clear_bindings(native_->st);
}

} // namespace quorin::db
