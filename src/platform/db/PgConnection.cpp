// PostgreSQL behind the query API through libpq: the identity database.

#include "platform/db/DbError.h"
#include "platform/db/Native.h"
#include "platform/db/NumberText.h"
#include "platform/db/Postgres.h"
#include "platform/db/Transaction.h"
#include "platform/db/WaitSteps.h"

#include "platform/text/Codepage.h"

#include <libpq-fe.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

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


// Probes after 30 s of silence, 3 of them 10 s apart; what was sent and is
// unacknowledged for a minute gives the link up as well.
constexpr std::pair<const char*, const char*> keepalives[] = {
    {"keepalives", "1"},
    {"keepalives_idle", "30"},
    {"keepalives_interval", "10"},
    {"keepalives_count", "3"},
    {"tcp_user_timeout", "60000"},
};

class PgCursor;

using Clock = std::chrono::steady_clock;

class PgSession {
public:
    PGconn* conn = nullptr;
    bool win1251 = false;
    int statementTimeout = defaultStatementTimeout; // seconds without an answer
    std::shared_ptr<int> alive;           // expires when the connection closes
    PgCursor* streaming = nullptr;        // the cursor whose rows are still arriving
    std::vector<std::string> unprepare;   // statements to deallocate between transactions
    unsigned long statements = 0;         // for the names of prepared statements

    std::string toWire(const std::string& s) const { return win1251 ? text::toCp1251(s) : s; }
    std::string fromWire(std::string_view s) const { return win1251 ? text::fromCp1251(s) : std::string(s); }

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

    EngineError failure(const PGresult* r) const { return EngineError(errorOf(r), kindOf(r)); }
    [[noreturn]] void fail(const PGresult* r) const { throw failure(r); }

    // The connection carries one command at a time: a cursor still streaming
    // reads the rest of its rows before another command goes out.
    void settle();

    // The next result of the command that went out; null at its end. A
    // server that sends nothing for the bound is given up, as one that
    // cannot be reached; a watcher may give the wait up sooner.
    PGresult* next()
    {
        awaitAnswer();
        return PQgetResult(conn);
    }

    // What the command that went out (`sent`: whether it could go) ended
    // with, as PQexec tells it: its last result, an error kept over the rest.
    Result last(bool sent)
    {
        if (!sent)
            fail(nullptr);
        Result kept;
        while (PGresult* r = next()) {
            if (kept && PQresultStatus(kept.get()) == PGRES_FATAL_ERROR)
                PQclear(r);
            else
                kept.reset(r);
        }
        return kept;
    }

    Result exec(const std::string& sql)
    {
        settle();
        return last(PQsendQuery(conn, sql.c_str()) != 0);
    }

    void command(const std::string& sql)
    {
        Result r = exec(sql);
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            fail(r.get());
        // COMMIT of a transaction that an error has aborted answers ROLLBACK
        if (sql == "COMMIT" && std::string_view(PQcmdStatus(r.get())) == "ROLLBACK")
            throw EngineError("транзакция была прервана ошибкой одного из запросов и откачена");
    }

private:
    void awaitAnswer();
    void letGo();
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
    PgTransaction(PgSession& s, const TransactionOptions& options) : s_(s), begin_(beginCommand(options))
    {
        s_.settle();
        // Statements given up go between transactions, where nothing can spoil their removal.
        for (const auto& name : std::exchange(s_.unprepare, {}))
            s_.exec("DEALLOCATE " + name);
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
    PgSession& s_;
    std::string begin_;
};

// How the columns of a statement's result read: names and types, asked once.
struct PgResultShape {
    std::shared_ptr<const Columns> columns;
    std::vector<Oid> types;
    std::vector<int> modifiers;
};

Value valueOf(const PgSession& s, const PgResultShape& shape, const PGresult* r, int i, int c)
{
    if (PQgetisnull(r, i, c))
        return Value();
    const std::string_view text(PQgetvalue(r, i, c), static_cast<std::size_t>(PQgetlength(r, i, c)));
    const auto column = static_cast<std::size_t>(c);
    switch (shape.types[column]) {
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
    case oidNumeric: return numericValue(std::string(text), shape.modifiers[column]);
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
    return Value(s.fromWire(text));
}

bool isText(Oid type)
{
    switch (type) {
    case oidBool: case oidInt2: case oidInt4: case oidInt8: case oidOid: case oidFloat4: case oidFloat8:
    case oidNumeric: case oidDate: case oidTimestamp: case oidTimestampTz: case oidTime: return false;
    default: return true;
    }
}

// The values of the previous row are overwritten, so that texts reuse their storage.
void readRow(const PgSession& s, const PgResultShape& shape, const PGresult* r, int i, std::vector<Value>& row)
{
    const int columns = PQnfields(r);
    row.resize(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        auto& v = row[static_cast<std::size_t>(c)];
        if (!PQgetisnull(r, i, c) && !s.win1251 && isText(shape.types[static_cast<std::size_t>(c)]))
            detail::ValueAccess::text(v).assign(PQgetvalue(r, i, c), static_cast<std::size_t>(PQgetlength(r, i, c)));
        else
            v = valueOf(s, shape, r, i, c);
    }
}

// The rows of a query as they arrive, one at a time (single-row mode), so that
// a long result never sits in memory whole; when another command must go out
// first, the rest is read into memory.
class PgCursor : public detail::NativeCursor {
public:
    PgCursor(PgSession& s, const PgResultShape& shape) : s_(s), shape_(shape), alive_(s.alive)
    {
        s_.streaming = this;
    }
    ~PgCursor() override
    {
        try {
            if (streaming())
                discard();
        } catch (...) {
            // the wait was given up, and the connection with it
        }
    }

    std::shared_ptr<const Columns> columns() const override { return shape_.columns; }

    bool fetch(std::vector<Value>& row) override
    {
        if (next_ < buffered_.size()) {
            row = std::move(buffered_[next_++]);
            return true;
        }
        if (error_)
            throw *std::exchange(error_, std::nullopt);
        if (!streaming())
            return false;
        Result r(s_.next());
        if (r.get() && PQresultStatus(r.get()) == PGRES_SINGLE_TUPLE) {
            readRow(s_, shape_, r.get(), 0, row);
            return true;
        }
        finish(r.get());
        if (error_)
            throw *std::exchange(error_, std::nullopt);
        return false;
    }

    // Reads the rest into memory and lets the connection go.
    void drain()
    {
        buffered_.erase(buffered_.begin(), buffered_.begin() + static_cast<std::ptrdiff_t>(next_));
        next_ = 0;
        while (streaming()) {
            Result r(s_.next());
            if (r.get() && PQresultStatus(r.get()) == PGRES_SINGLE_TUPLE)
                readRow(s_, shape_, r.get(), 0, buffered_.emplace_back());
            else
                finish(r.get());
        }
    }

private:
    bool streaming() const { return !alive_.expired() && s_.streaming == this; }

    // The end of the result (or its error); what follows it up to the end of the command is read away.
    void finish(const PGresult* last)
    {
        if (last && PQresultStatus(last) != PGRES_TUPLES_OK)
            error_ = s_.failure(last);
        while (PGresult* more = s_.next())
            PQclear(more);
        s_.streaming = nullptr;
    }

    // A cursor closed early: its rows still arrive and are dropped unread.
    void discard()
    {
        while (streaming()) {
            Result r(s_.next());
            if (!r.get() || PQresultStatus(r.get()) != PGRES_SINGLE_TUPLE)
                finish(r.get());
        }
    }

    PgSession& s_;
    const PgResultShape& shape_; // the statement's, which outlives its cursors
    std::weak_ptr<int> alive_;
    std::vector<std::vector<Value>> buffered_;
    std::size_t next_ = 0;
    std::optional<EngineError> error_;
};

void PgSession::settle()
{
    if (streaming)
        streaming->drain();
}

// Waits until the next result has come whole. The bound counts from the last
// bytes the server sent, so a long result that keeps coming is never cut.
void PgSession::awaitAnswer()
{
    if (!PQisBusy(conn))
        return;
    WaitWatcher* watcher = detail::waitWatcher();
    if (watcher) {
        try {
            watcher->waitBegins();
        } catch (...) {
            letGo();
            throw detail::WaitGivenUp{std::current_exception()};
        }
    }
    const auto bound = std::chrono::seconds(statementTimeout);
    auto answered = Clock::now();
    auto told = answered;
    while (PQisBusy(conn)) {
        const auto now = Clock::now();
        if (now - answered >= bound) {
            letGo();
            throw EngineError("сервер не ответил за " + std::to_string(statementTimeout) + " с",
                              DbErrorKind::ConnectionLost);
        }
        auto step = std::chrono::ceil<std::chrono::milliseconds>(answered + bound - now);
        if (watcher)
            step = std::min(step, std::chrono::ceil<std::chrono::milliseconds>(told + detail::waitStep - now));
        pollfd socket{PQsocket(conn), POLLIN, 0};
        const int ready = ::poll(&socket, 1, static_cast<int>(std::max<std::int64_t>(step.count(), 0)));
        if (ready < 0 && errno != EINTR)
            return; // libpq finds out what is wrong when it reads
        if (ready > 0) {
            if (!PQconsumeInput(conn))
                return; // the link broke: the result says so
            answered = Clock::now();
        }
        if (watcher && Clock::now() - told >= detail::waitStep && PQisBusy(conn)) {
            told = Clock::now();
            try {
                watcher->waitGoesOn();
            } catch (...) {
                letGo();
                throw detail::WaitGivenUp{std::current_exception()};
            }
        }
    }
}

// The server is not waited for again: the link is cut on our side, and what
// libpq still expects ends at once with the loss of the connection.
void PgSession::letGo()
{
    ::shutdown(PQsocket(conn), SHUT_RDWR);
    while (PGresult* r = PQgetResult(conn))
        PQclear(r);
    streaming = nullptr;
}

// A statement prepared on the server once and executed per row.
class PgStatement : public detail::NativeStatement {
public:
    PgStatement(PgSession& s, const std::string& sql) : s_(s), alive_(s.alive), name_("q" + std::to_string(++s.statements))
    {
        s_.settle();
        const auto wire = s_.toWire(sql);
        Result prepared = s_.last(PQsendPrepare(s_.conn, name_.c_str(), wire.c_str(), 0, nullptr) != 0);
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            s_.fail(prepared.get());
        Result described = s_.last(PQsendDescribePrepared(s_.conn, name_.c_str()) != 0);
        if (PQresultStatus(described.get()) != PGRES_COMMAND_OK) {
            s_.unprepare.push_back(name_);
            s_.fail(described.get());
        }
        const PGresult* d = described.get();
        std::vector<std::string> names;
        for (int c = 0; c < PQnfields(d); ++c) {
            names.push_back(s_.fromWire(PQfname(d, c)));
            shape_.types.push_back(PQftype(d, c));
            shape_.modifiers.push_back(PQfmod(d, c));
        }
        shape_.columns = std::make_shared<Columns>(std::move(names));
    }
    ~PgStatement() override
    {
        if (!alive_.expired())
            s_.unprepare.push_back(name_);
    }

    std::unique_ptr<detail::NativeCursor> run(detail::NativeTransaction&, const std::vector<detail::BoundParam>& params,
                                              std::int64_t& affected, bool cursor) override
    {
        s_.settle();
        // Values go as texts of unknown type, so the server types them from
        // their use, as it does for literals.
        texts_.resize(params.size());
        values_.assign(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Value& v = *params[i].value;
            switch (v.kind()) {
            case ValueKind::Null: continue;
            case ValueKind::Bool: texts_[i] = v.toBool() ? "true" : "false"; break;
            case ValueKind::Date: texts_[i] = v.toDate().toIsoDateTime(); break; // decoded once
            case ValueKind::Text: texts_[i] = s_.win1251 ? text::toCp1251(*v.textIf()) : *v.textIf(); break;
            default: texts_[i] = v.toText(); break;
            }
            values_[i] = texts_[i].c_str();
        }
        const int count = static_cast<int>(params.size());
        if (cursor && !shape_.types.empty()) {
            if (!PQsendQueryPrepared(s_.conn, name_.c_str(), count, values_.data(), nullptr, nullptr, 0))
                s_.fail(nullptr);
            PQsetSingleRowMode(s_.conn);
            affected = 0;
            return std::make_unique<PgCursor>(s_, shape_);
        }
        Result r = s_.last(PQsendQueryPrepared(s_.conn, name_.c_str(), count, values_.data(), nullptr, nullptr, 0) != 0);
        switch (PQresultStatus(r.get())) {
        case PGRES_COMMAND_OK:
            affected = std::atoll(PQcmdTuples(r.get()));
            return nullptr;
        case PGRES_TUPLES_OK: {
            affected = std::atoll(PQcmdTuples(r.get()));
            std::vector<std::vector<Value>> rows(static_cast<std::size_t>(PQntuples(r.get())));
            for (std::size_t i = 0; i < rows.size(); ++i)
                readRow(s_, shape_, r.get(), static_cast<int>(i), rows[i]);
            return std::make_unique<detail::BufferedCursor>(shape_.columns, std::move(rows));
        }
        default: s_.fail(r.get());
        }
    }

private:
    PgSession& s_;
    std::weak_ptr<int> alive_;
    std::string name_;
    PgResultShape shape_;
    std::vector<std::string> texts_;
    std::vector<const char*> values_;
};

// Makes the connection that PQconnectStartParams began, as PQconnectdbParams
// does, but in steps: the calling thread's watcher hears of the wait and may
// leave it (what it throws comes out as thrown). libpq keeps connect_timeout
// in its blocking connect only; the bound is kept here.
void awaitConnection(PGconn* conn, int timeout)
{
    WaitWatcher* watcher = detail::waitWatcher();
    if (watcher)
        watcher->waitBegins();
    const auto bound = std::chrono::seconds(timeout);
    const auto started = Clock::now();
    auto told = started;
    // What libpq waits for; before its first step, the socket to be writable.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        const auto now = Clock::now();
        if (now - started >= bound) // in the words of libpq's own bound
            throw EngineError(std::string("connection to server at \"") + PQhost(conn) + "\", port " + PQport(conn) +
                                  " failed: timeout expired",
                              DbErrorKind::ConnectionLost);
        auto step = std::chrono::ceil<std::chrono::milliseconds>(started + bound - now);
        if (watcher)
            step = std::min(step, std::chrono::ceil<std::chrono::milliseconds>(told + detail::waitStep - now));
        pollfd socket{PQsocket(conn), static_cast<short>(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready =
            socket.fd < 0 ? 1 : ::poll(&socket, 1, static_cast<int>(std::max<std::int64_t>(step.count(), 0)));
        if (ready != 0 && (ready > 0 || errno != EINTR))
            state = PQconnectPoll(conn); // an error of the socket too: libpq finds out what is wrong
        if (watcher && Clock::now() - told >= detail::waitStep) {
            told = Clock::now();
            watcher->waitGoesOn();
        }
    }
}

class PgConnection : public Connection {
public:
    explicit PgConnection(PgParams params) : params_(std::move(params)) {}
    ~PgConnection() override { closeAll(); }

    void connect() override
    {
        if (connected())
            return;
        if (s_.conn)
            closeAll(); // a connection given up or lost is made anew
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
        // A server that never answers is given up after the bound; one that
        // goes during a query (its host down, the link cut) is noticed by the
        // keepalive probes.
        const std::string timeout = std::to_string(params_.connectTimeout);
        add("connect_timeout", timeout);
        for (const auto& [key, value] : keepalives) {
            keys.push_back(key);
            values.push_back(value);
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        PGconn* conn = PQconnectStartParams(keys.data(), values.data(), 0);
        if (!conn)
            throw DbError(step, "", "нет памяти для подключения");
        try {
            awaitConnection(conn, params_.connectTimeout);
        } catch (const EngineError& e) {
            PQfinish(conn);
            throw DbError(step, "", e.what());
        } catch (...) {
            PQfinish(conn);
            throw;
        }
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
        s_.statementTimeout = params_.statementTimeout;
        s_.alive = std::make_shared<int>(0);
    }
    bool connected() const override { return s_.conn != nullptr && PQstatus(s_.conn) == CONNECTION_OK; }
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
        s_ = PgSession();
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
