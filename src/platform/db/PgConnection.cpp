// PostgreSQL behind the query API through libpq: the identity database.

#include "platform/db/DbError.h"
#include "platform/db/Native.h"
#include "platform/db/NumberText.h"
#include "platform/db/Postgres.h"
#include "platform/db/Transaction.h"

#include "platform/text/Codepage.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>

namespace quorin::db {

namespace {

using detail::EngineError;

// Type oids of the built-in types the program reads.
enum : Oid {
    oidBool = 16,
    oidInt8 = 20,
    oidInt2 = 21,
    oidInt4 = 23,
    oidOid = 26,
    oidFloat4 = 700,
    oidFloat8 = 701,
    oidDate = 1082,
    oidTime = 1083,
    oidTimestamp = 1114,
    oidTimestampTz = 1184,
    oidNumeric = 1700,
};

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// "yyyy-mm-dd[ hh:mm:ss[.ffffff]][+zz]" as the server writes with DateStyle ISO.
std::optional<DateTime> parseTimestamp(std::string_view text)
{
    if (text.size() > 19) {
        // the zone of a timestamptz is the session's own; drop it
        const auto zone = text.find_first_of("+-", 19);
        if (zone != std::string_view::npos)
            text = text.substr(0, zone);
    }
    auto d = DateTime::parse(text);
    if (!d)
        return std::nullopt;
    if (text.size() > 20 && text[19] == '.') {
        int ms = 0;
        for (std::size_t i = 20; i < 23; ++i)
            ms = ms * 10 + (i < text.size() ? text[i] - '0' : 0);
        return DateTime::fromDateTime(d->year(), d->month(), d->day(), d->hour(), d->minute(), d->second(), ms);
    }
    return d;
}

std::optional<DateTime> parseTime(std::string_view text)
{
    if (auto d = parseTimestamp("1899-12-30 " + std::string(text)))
        return d;
    return std::nullopt;
}

Value numericValue(const std::string& text, int typmod)
{
    const int scale = typmod >= 4 ? ((typmod - 4) & 0xFFFF) : -1;
    if (scale == 0 || (scale < 0 && text.find_first_of(".eE") == std::string::npos)) {
        if (auto n = detail::parseInt(text))
            return Value(*n);
    } else if (scale > 0 && scale <= 4) {
        if (auto m = detail::parseMoney(text))
            return Value(*m);
    } else if (scale < 0) {
        const auto dot = text.find('.');
        if (dot != std::string::npos && text.size() - dot - 1 <= 4)
            if (auto m = detail::parseMoney(text))
                return Value(*m);
    }
    if (auto d = detail::parseDouble(text))
        return Value(*d);
    return Value(text); // NaN and the like
}

std::string dateTimeText(DateTime d)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), d.hour(),
                  d.minute(), d.second(), d.millisecond());
    return buf;
}

class PgSession {
public:
    PGconn* conn = nullptr;
    bool win1251 = false;

    std::string toWire(const std::string& s) const { return win1251 ? text::toCp1251(s) : s; }
    std::string fromWire(const char* s) const { return win1251 ? text::fromCp1251(s) : std::string(s); }

    // The primary message and the SQLSTATE; DETAIL is left out, because it
    // quotes the values of keys and rows.
    std::string errorOf(const PGresult* r) const
    {
        const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        if (!primary) {
            std::string message = fromWire(PQerrorMessage(conn));
            while (!message.empty() && message.back() == '\n')
                message.pop_back();
            return message.empty() ? "сбой PostgreSQL без сообщения" : message;
        }
        std::string message = fromWire(primary);
        if (const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE))
            message += std::string(" (SQLSTATE ") + state + ")";
        return message;
    }

    DbErrorKind kindOf(const PGresult* r) const
    {
        if (PQstatus(conn) == CONNECTION_BAD)
            return DbErrorKind::ConnectionLost;
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const std::string_view code = state ? state : "";
        if (code.starts_with("23"))
            return DbErrorKind::Constraint;
        if (code.starts_with("08") || code.starts_with("57P"))
            return DbErrorKind::ConnectionLost; // the link broke, or the server ended the session
        return DbErrorKind::Other;
    }

    [[noreturn]] void fail(const PGresult* r) const { throw EngineError(errorOf(r), kindOf(r)); }

    void command(const std::string& sql) const
    {
        Result r(PQexec(conn, sql.c_str()));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            fail(r.get());
        // COMMIT of a transaction that an error has aborted answers ROLLBACK
        if (sql == "COMMIT" && std::string_view(PQcmdStatus(r.get())) == "ROLLBACK")
            throw EngineError("транзакция была прервана ошибкой одного из запросов и откачена");
    }
};

std::string beginCommand(const TransactionOptions& options)
{
    std::string sql = "BEGIN";
    switch (options.isolation) {
    case Isolation::Default: break;
    case Isolation::ReadCommitted: sql += " ISOLATION LEVEL READ COMMITTED"; break;
    case Isolation::Snapshot: sql += " ISOLATION LEVEL REPEATABLE READ"; break; // the server's snapshot
    }
    if (options.readOnly)
        sql += " READ ONLY";
    return sql;
}

class PgTransaction : public detail::NativeTransaction {
public:
    PgTransaction(const PgSession& s, const TransactionOptions& options) : s_(s), begin_(beginCommand(options))
    {
        s_.command(begin_);
    }
    void commit() override { s_.command("COMMIT"); }
    void commitRetaining() override
    {
        s_.command("COMMIT");
        s_.command(begin_);
    }
    void rollback() override { s_.command("ROLLBACK"); }

private:
    const PgSession& s_;
    std::string begin_;
};

class PgStatement : public detail::NativeStatement {
public:
    PgStatement(const PgSession& s, std::string sql) : s_(s), sql_(s.toWire(sql)) {}

    std::unique_ptr<detail::NativeCursor> run(detail::NativeTransaction&, const std::vector<detail::BoundParam>& params,
                                              std::int64_t& affected) override
    {
        // Values go as texts of unknown type, so the server types them from
        // their use, as it does for literals.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Value& v = *params[i].value;
            switch (v.kind()) {
            case ValueKind::Null: continue;
            case ValueKind::Bool: texts[i] = v.toBool() ? "true" : "false"; break;
            case ValueKind::Date: texts[i] = dateTimeText(v.toDate()); break;
            case ValueKind::Text: texts[i] = s_.toWire(v.toText()); break;
            default: texts[i] = v.toText(); break;
            }
            values[i] = texts[i].c_str();
        }
        Result r(PQexecParams(s_.conn, sql_.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr,
                              nullptr, 0));
        switch (PQresultStatus(r.get())) {
        case PGRES_COMMAND_OK:
            affected = std::atoll(PQcmdTuples(r.get()));
            return nullptr;
        case PGRES_TUPLES_OK:
            affected = std::atoll(PQcmdTuples(r.get()));
            return read(r.get());
        default:
            s_.fail(r.get());
        }
    }

private:
    std::unique_ptr<detail::NativeCursor> read(const PGresult* r) const
    {
        const int columns = PQnfields(r);
        std::vector<std::string> names;
        for (int c = 0; c < columns; ++c)
            names.push_back(s_.fromWire(PQfname(r, c)));
        std::vector<std::vector<Value>> rows(static_cast<std::size_t>(PQntuples(r)));
        for (int i = 0; i < PQntuples(r); ++i) {
            auto& row = rows[static_cast<std::size_t>(i)];
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c)
                row.push_back(PQgetisnull(r, i, c) ? Value() : value(r, i, c));
        }
        return std::make_unique<detail::BufferedCursor>(std::make_shared<Columns>(std::move(names)), std::move(rows));
    }

    Value value(const PGresult* r, int i, int c) const
    {
        const char* raw = PQgetvalue(r, i, c);
        const std::string text(raw, static_cast<std::size_t>(PQgetlength(r, i, c)));
        switch (PQftype(r, c)) {
        case oidBool: return Value(text == "t");
        case oidInt2:
        case oidInt4:
        case oidInt8:
        case oidOid:
            if (auto n = detail::parseInt(text))
                return Value(*n);
            break;
        case oidFloat4:
        case oidFloat8:
            if (auto d = detail::parseDouble(text))
                return Value(*d);
            break;
        case oidNumeric: return numericValue(text, PQfmod(r, c));
        case oidDate:
        case oidTimestamp:
        case oidTimestampTz:
            if (auto d = parseTimestamp(text))
                return Value(*d);
            break;
        case oidTime:
            if (auto d = parseTime(text))
                return Value(*d);
            break;
        default: break;
        }
        return Value(s_.fromWire(text.c_str()));
    }

    const PgSession& s_;
    std::string sql_;
};

class PgConnection : public Connection {
public:
    explicit PgConnection(PgParams params) : params_(std::move(params)) {}
    ~PgConnection() override { closeAll(); }

    void connect() override
    {
        if (s_.conn)
            return;
        const std::string step = "Подключение к базе данных " + description();
        if (params_.clientEncoding != "UTF8" && params_.clientEncoding != "WIN1251")
            throw DbError(step, "", "кодировка клиента должна быть UTF8 или WIN1251");
        std::vector<const char*> keys, values;
        auto add = [&](const char* key, const std::string& value) {
            if (!value.empty()) {
                keys.push_back(key);
                values.push_back(value.c_str());
            }
        };
        add("host", params_.host);
        add("port", params_.port);
        add("dbname", params_.dbname);
        add("user", params_.user);
        add("password", params_.password);
        add("client_encoding", params_.clientEncoding);
        const std::string options = "-c DateStyle=ISO,DMY";
        add("options", options);
        keys.push_back(nullptr);
        values.push_back(nullptr);
        PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
        if (!conn)
            throw DbError(step, "", "нет памяти для подключения");
        if (PQstatus(conn) != CONNECTION_OK) {
            std::string message = PQerrorMessage(conn);
            PQfinish(conn);
            while (!message.empty() && message.back() == '\n')
                message.pop_back();
            throw DbError(step, "", text::isValidUtf8(message) ? message : text::fromCp1251(message));
        }
        // Notices ("drop cascades to ...") are not errors; libpq would print them on stderr.
        PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
        s_.conn = conn;
        s_.win1251 = params_.clientEncoding == "WIN1251";
    }
    bool connected() const override { return s_.conn != nullptr; }
    Engine engine() const override { return Engine::PostgreSQL; }
    std::string description() const override
    {
        std::string where = params_.host.empty() ? "localhost" : params_.host;
        if (!params_.port.empty())
            where += ":" + params_.port;
        return params_.dbname + " (" + where + ")";
    }

private:
    void closeNative() override
    {
        if (s_.conn)
            PQfinish(s_.conn);
        s_.conn = nullptr;
    }
    std::unique_ptr<detail::NativeTransaction> beginNative(const TransactionOptions& options) override
    {
        return std::make_unique<PgTransaction>(s_, options);
    }
    std::unique_ptr<detail::NativeStatement> prepareNative(detail::NativeTransaction&, const std::string& sql) override
    {
        return std::make_unique<PgStatement>(s_, sql);
    }
    ParamStyle paramStyle() const override { return ParamStyle::DollarNumbered; }

    PgParams params_;
    PgSession s_;
};

} // namespace

PgParams PgParams::fromConnInfo(const std::string& connInfo)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connInfo.c_str(), &error);
    if (!options) {
        std::string message = error ? error : "нет памяти";
        PQfreemem(error);
        throw DbError("Разбор параметров подключения к PostgreSQL", "", message);
    }
    PgParams params;
    for (auto* o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        const std::string_view key = o->keyword;
        if (key == "host" || key == "hostaddr")
            params.host = o->val;
        else if (key == "port")
            params.port = o->val;
        else if (key == "dbname")
            params.dbname = o->val;
        else if (key == "user")
            params.user = o->val;
        else if (key == "password")
            params.password = o->val;
        else if (key == "client_encoding")
            params.clientEncoding = o->val;
    }
    PQconninfoFree(options);
    return params;
}

std::unique_ptr<Connection> postgresConnection(PgParams params)
{
    return std::make_unique<PgConnection>(std::move(params));
}

} // namespace quorin::db
