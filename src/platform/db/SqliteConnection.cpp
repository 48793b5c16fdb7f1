// SQLite behind the query API: local SQL over the tables of a DBF package.

#include "platform/db/DbError.h"
#include "platform/db/Native.h"
#include "platform/db/NumberText.h"
#include "platform/db/Sqlite.h"

#include <sqlite3.h>

#include <cstdio>

namespace quorin::db {

namespace {

using detail::EngineError;

std::string errorText(sqlite3* db)
{
    return db ? sqlite3_errmsg(db) : "SQLite: not enough memory";
}

void exec(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : errorText(db);
        sqlite3_free(message);
        throw EngineError(text);
    }
}

// Dates as sortable texts: "yyyy-mm-dd", with " hh:mm:ss" when there is a
// time, and ".zzz" when there are milliseconds.
std::string dateText(DateTime d)
{
    char buf[40];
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

enum class Hint { None, Date, Bool };

Hint hintOf(const char* declType)
{
    if (!declType)
        return Hint::None;
    std::string t(declType);
    for (char& c : t)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (t.find("DATE") != std::string::npos || t.find("TIME") != std::string::npos)
        return Hint::Date;
    if (t.find("BOOL") != std::string::npos)
        return Hint::Bool;
    return Hint::None;
}

class SqliteTransaction : public detail::NativeTransaction {
public:
    explicit SqliteTransaction(sqlite3* db) : db_(db) { exec(db_, "BEGIN"); }
    void commit() override { exec(db_, "COMMIT"); }
    void commitRetaining() override
    {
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
};

class SqliteCursor : public detail::NativeCursor {
public:
    SqliteCursor(sqlite3* db, sqlite3_stmt* st, std::shared_ptr<const Columns> columns, const std::vector<Hint>& hints)
        : db_(db), st_(st), columns_(std::move(columns)), hints_(hints) {}
    ~SqliteCursor() override { sqlite3_reset(st_); }

    std::shared_ptr<const Columns> columns() const override { return columns_; }

    bool fetch(std::vector<Value>& row) override
    {
        if (done_)
            return false;
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_DONE) {
            done_ = true;
            return false;
        }
        if (rc != SQLITE_ROW)
            throw EngineError(errorText(db_));
        row.clear();
        for (int i = 0; i < static_cast<int>(columns_->size()); ++i)
            row.push_back(read(i));
        return true;
    }

private:
    Value read(int i) const
    {
        const Hint hint = hints_[static_cast<std::size_t>(i)];
        switch (sqlite3_column_type(st_, i)) {
        case SQLITE_NULL: return Value();
        case SQLITE_INTEGER: {
            const auto v = sqlite3_column_int64(st_, i);
            if (hint == Hint::Bool)
                return Value(v != 0);
            return Value(v);
        }
        case SQLITE_FLOAT: return Value(sqlite3_column_double(st_, i));
        default: {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
            std::string text(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(st_, i)));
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
    const std::vector<Hint>& hints_;
    bool done_ = false;
};

class SqliteStatement : public detail::NativeStatement {
public:
    SqliteStatement(sqlite3* db, const std::string& sql) : db_(db)
    {
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st_, &tail) != SQLITE_OK) {
            const auto message = errorText(db_);
            sqlite3_finalize(st_);
            throw EngineError(message);
        }
        if (!st_)
            throw EngineError("пустой запрос");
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
                                              std::int64_t& affected) override
    {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        for (std::size_t i = 0; i < params.size(); ++i)
            bind(static_cast<int>(i) + 1, params[i]);
        if (columns_->size() > 0)
            return std::make_unique<SqliteCursor>(db_, st_, columns_, hints_);
        int rc;
        while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
        }
        const auto message = rc == SQLITE_DONE ? std::string() : errorText(db_);
        sqlite3_reset(st_);
        if (rc != SQLITE_DONE)
            throw EngineError(message);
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
        case ValueKind::Money: rc = sqlite3_bind_double(st_, index, v.toDouble()); break;
        case ValueKind::Date: {
            const auto text = dateText(v.toDate());
            rc = sqlite3_bind_text(st_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case ValueKind::Text: {
            const auto text = v.toText();
            rc = sqlite3_bind_text(st_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK)
            throw EngineError("параметр :" + *p.name + ": " + errorText(db_));
    }

    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    std::shared_ptr<const Columns> columns_;
    std::vector<Hint> hints_;
};

class SqliteConnection : public Connection {
public:
    explicit SqliteConnection(std::string path) : path_(std::move(path)) {}
    ~SqliteConnection() override { closeAll(); }

    void connect() override
    {
        if (db_)
            return;
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            const auto message = errorText(db);
            sqlite3_close_v2(db);
            throw DbError("Подключение к базе данных " + path_, "", message);
        }
        sqlite3_busy_timeout(db, 10000);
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
    std::unique_ptr<detail::NativeTransaction> beginNative() override
    {
        return std::make_unique<SqliteTransaction>(db_);
    }
    std::unique_ptr<detail::NativeStatement> prepareNative(detail::NativeTransaction&, const std::string& sql) override
    {
        return std::make_unique<SqliteStatement>(db_, sql);
    }
    ParamStyle paramStyle() const override { return ParamStyle::QuestionNumbered; }

    std::string path_;
    sqlite3* db_ = nullptr;
};

} // namespace

std::unique_ptr<Connection> sqliteConnection(std::string path)
{
    return std::make_unique<SqliteConnection>(std::move(path));
}

} // namespace quorin::db
