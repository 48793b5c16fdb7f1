// ODBC behind the query API: the acts database (FreeTDS to MS SQL Server in
// production, psqlODBC to the test PostgreSQL).

#include "platform/db/ConnectAside.h"
#include "platform/db/DbError.h"
#include "platform/db/Odbc.h"
#include "platform/db/OdbcCommon.h"
#include "platform/db/Transaction.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <chrono>
#include <memory>

namespace quorin::db {

namespace detail::odbc {

// Reads the handle's records from 1 up until the driver has no more. The records live in the
// handle, so this must run before the handle is freed or used for another call.
std::string diagnostics(short handleType, void* handle)
{
    std::string out;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc =
            SQLGetDiagRecW(handleType, handle, record, state, &native, message, 1024, &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        if (!out.empty())
            out += "; ";
        // `length` tells the whole message even when it was cut to fit, so it is held to the 1023
        // characters the buffer has besides its terminator.
        auto text = fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(message),
                                                  static_cast<std::size_t>(std::min<SQLSMALLINT>(length, 1023))));
        // PostgreSQL's DETAIL quotes the values of keys and rows: personal data
        if (const auto detail = text.find("\nDETAIL:"); detail != std::string::npos) {
            // The erased span starts at the line break before DETAIL and stops at the next one, so
            // a line that follows, such as HINT, keeps its own break. Without a next break the
            // rest of the text goes.
            const auto end = text.find('\n', detail + 1);
            text.erase(detail, end == std::string::npos ? std::string::npos : end - detail);
        }
        out += "[" + fromUtf16(reinterpret_cast<const char16_t*>(state)) + "] " + text;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out.empty() ? "сбой ODBC без сообщения" : out;
}

// The kind comes from the first record's SQLSTATE, whose first two characters are its class:
// 23505, a duplicate key, gives Constraint, and 08S01, a broken link, gives ConnectionLost.
EngineError failure(short handleType, void* handle, void* dbc)
{
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    DbErrorKind kind = DbErrorKind::Other;
    // Only the state is wanted here, so no message buffer is given.
    if (SQL_SUCCEEDED(SQLGetDiagRecW(handleType, handle, 1, state, &native, nullptr, 0, &length))) {
        const auto code = fromUtf16(reinterpret_cast<const char16_t*>(state));
        if (code.starts_with("23"))
            kind = DbErrorKind::Constraint;
        else if (code.starts_with("08") || code.starts_with("57P"))
            kind = DbErrorKind::ConnectionLost; // a broken link; psqlODBC passes the server's "session ended" on
    }
    // A connection handle is itself the connection to ask, whatever the caller passed as dbc.
    if (handleType == SQL_HANDLE_DBC)
        dbc = handle;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (kind == DbErrorKind::Other && dbc &&
        SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE)
        kind = DbErrorKind::ConnectionLost;
    return EngineError(diagnostics(handleType, handle), kind);
}

} // namespace detail::odbc

namespace {

using detail::EngineError;
using detail::odbc::diagnostics;

// Default gives back the level the driver had at connect, so a transaction without a wish doesn't
// inherit the level its predecessor set on the connection.
SQLULEN isolationAttribute(Isolation isolation, SQLULEN driverDefault)
{
    switch (isolation) {
    case Isolation::ReadCommitted: return SQL_TXN_READ_COMMITTED;
    case Isolation::Snapshot: return SQL_TXN_REPEATABLE_READ; // PostgreSQL's snapshot
    case Isolation::Default: break;
    }
    return driverDefault;
}

// What a transaction needs to know of its connection.
struct OdbcSession {
    // Not owned: OdbcConnection frees it.
    SQLHDBC dbc = nullptr;
    // Stays as it is here when the driver doesn't tell its own default.
    SQLULEN defaultIsolation = SQL_TXN_READ_COMMITTED;
    // psqlODBC takes the access mode attribute and ignores it; the server is told itself.
    bool postgres = false;
    // Compared with each new transaction's options, so the server is told only when the mode
    // changes.
    bool readOnly = false; // what the server's session has been told

    // Runs a statement without parameters or result on a handle of its own. With autocommit off
    // this opens a transaction, which the caller must end.
    void run(const char* sql)
    {
        SQLHSTMT st = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st)))
            throw detail::odbc::failure(SQL_HANDLE_DBC, dbc);
        auto wide = detail::odbc::toUtf16(sql);
        const SQLRETURN rc =
            SQLExecDirectW(st, reinterpret_cast<SQLWCHAR*>(wide.data()), static_cast<SQLINTEGER>(wide.size()));
        if (!SQL_SUCCEEDED(rc)) {
            // The error is taken from the statement before its handle is freed, since its records
            // go with it.
            const auto error = detail::odbc::failure(SQL_HANDLE_STMT, st, dbc);
            SQLFreeHandle(SQL_HANDLE_STMT, st);
            throw error;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
};

// Keeps only the connection's handle, as ODBC ties a transaction to the connection and not to an
// object. Destroying it ends nothing: one of the methods must have been called.
class OdbcTransaction : public detail::NativeTransaction {
public:
    // With autocommit off the driver opens a transaction with the first
    // statement; its kind is set on the connection while none is open.
    OdbcTransaction(OdbcSession& s, const TransactionOptions& options) : dbc_(s.dbc)
    {
        set(SQL_ATTR_TXN_ISOLATION, isolationAttribute(options.isolation, s.defaultIsolation));
        if (!s.postgres) {
            set(SQL_ATTR_ACCESS_MODE, options.readOnly ? SQL_MODE_READ_ONLY : SQL_MODE_READ_WRITE);
        } else if (s.readOnly != options.readOnly) {
            // for the transactions that follow; the one this opens ends at once
            s.run(options.readOnly ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"
                                   : "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE");
            // The commit makes the setting last, as PostgreSQL undoes a SET when its transaction
            // is rolled back. The flag changes after it, so a failure here leaves the old value
            // and the next transaction tells the server again.
            end(SQL_COMMIT);
            s.readOnly = options.readOnly;
        }
    }
    void commit() override { end(SQL_COMMIT); }
    // The same as commit: the next statement opens a new transaction under the connection's
    // unchanged settings, so this object can go on being used.
    void commitRetaining() override { end(SQL_COMMIT); }
    void rollback() override { end(SQL_ROLLBACK); }

private:
    void set(SQLINTEGER attribute, SQLULEN value)
    {
        // Must start at zero: a driver may write only 32 bits of it, and the comparison reads the
        // whole.
        SQLULEN current = 0;
        if (SQL_SUCCEEDED(SQLGetConnectAttr(dbc_, attribute, &current, 0, nullptr)) && current == value)
            return;
        // Integer attributes travel by value in the pointer argument, so nothing is pointed at. A
        // driver that couldn't tell the current value gets here too.
        if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, attribute, reinterpret_cast<SQLPOINTER>(value), 0)))
            throw detail::odbc::failure(SQL_HANDLE_DBC, dbc_);
    }
    void end(SQLSMALLINT how)
    {
        if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, how)))
            throw detail::odbc::failure(SQL_HANDLE_DBC, dbc_);
    }
    SQLHDBC dbc_;
};

// Some drivers keep no bound of their own in parts of their login (FreeTDS
// guessing the server's protocol version): the wait is left this long after
// the driver's own bound should have ended it.
constexpr auto pastDriversBound = std::chrono::seconds(5);

// The handles of a connection while it is made.
struct Handles {
    // Plain handles with no destructor: a connect that throws has freed what it allocated, so
    // close is only for one that returned, and only once.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;

    // The driver's connect, in autocommit off; a refusal is a DbError of `step`.
    void connect(const std::string& connectionString, const std::string& step, int connectTimeout)
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
            throw DbError(step, "", "диспетчер драйверов ODBC недоступен");
        // ODBC wants the version declared before a connection is allocated on the environment;
        // without it the next call fails.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
            // There is no connection handle yet, so the environment holds the reason; it is read
            // before the free.
            const auto message = diagnostics(SQL_HANDLE_ENV, env);
            SQLFreeHandle(SQL_HANDLE_ENV, env);
            throw DbError(step, "", message);
        }
        // FreeTDS bounds the connect itself by the connection timeout, the
        // login that follows by the login timeout.
        const auto timeout = static_cast<SQLULEN>(connectTimeout);
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout), 0);
        SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout), 0);
        auto wide = detail::odbc::toUtf16(connectionString);
        SQLWCHAR out[1024];
        SQLSMALLINT outLength = 0;
        // NOPROMPT keeps the driver manager from asking for missing keys in a dialog. The
        // completed string it returns in `out` is not used.
        const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()),
                                               static_cast<SQLSMALLINT>(wide.size()), out, 1024, &outLength,
                                               SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            const auto message = diagnostics(SQL_HANDLE_DBC, dbc);
            // The connect failed, so there is nothing to disconnect and the handles are freed
            // directly.
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            SQLFreeHandle(SQL_HANDLE_ENV, env);
            throw DbError(step, "", message);
        }
        if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                             reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
            const auto message = diagnostics(SQL_HANDLE_DBC, dbc);
            // The connection is already up at this point, so it has to be disconnected as well,
            // after its message has been read.
            close();
            throw DbError(step, "", message);
        }
    }

    // ODBC refuses to free a connected connection or an environment that still has one, hence this
    // order. No rollback is needed: no statement has run on these handles yet.
    void close()
    {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

class OdbcConnection : public Connection {
public:
    OdbcConnection(std::string connectionString, int connectTimeout)
        : connectionString_(std::move(connectionString)), connectTimeout_(connectTimeout)
    {
    }
    // Called here and not left to the base's destructor, where the overrides of this class can no
    // longer be reached.
    ~OdbcConnection() override { closeAll(); }

    void connect() override
    {
        if (dbc_)
            return;
        const std::string step = "Подключение к базе данных " + description();
        // Shared with both lambdas below, so the handles live on when the wait is given up while
        // the driver is still at work.
        auto made = std::make_shared<Handles>();
        try {
            // The lambdas capture copies and not `this`, which may be gone by the time a late
            // driver returns. With a timeout of 15 the wait ends after 20 s.
            detail::connectAside([made, text = connectionString_, step, timeout = connectTimeout_] {
                made->connect(text, step, timeout);
            }, [made] { made->close(); }, std::chrono::seconds(connectTimeout_) + pastDriversBound);
        } catch (const EngineError& e) {
            throw DbError(step, "", e.what());
        }
        const SQLHENV env = made->env;
        const SQLHDBC dbc = made->dbc;
        // A fresh session forgets the access mode told to an earlier one, which a reconnect must
        // not rely on.
        session_ = OdbcSession{dbc};
        // Read before any transaction changes the level, as this is what Isolation::Default
        // returns to.
        SQLGetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, &session_.defaultIsolation, 0, nullptr);
        SQLWCHAR dbms[64] = {};
        SQLSMALLINT dbmsLength = 0;
        // SQLGetInfoW counts its buffer in bytes, so sizeof is right here, while SQLGetDiagRecW
        // above counts characters.
        if (SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &dbmsLength)))
            session_.postgres = detail::odbc::fromUtf16(reinterpret_cast<const char16_t*>(dbms)) == "PostgreSQL";
        // Some drivers delete prepared statements when a transaction ends.
        SQLUSMALLINT onCommit = SQL_CB_CLOSE, onRollback = SQL_CB_CLOSE;
        SQLGetInfoW(dbc, SQL_CURSOR_COMMIT_BEHAVIOR, &onCommit, sizeof onCommit, nullptr);
        SQLGetInfoW(dbc, SQL_CURSOR_ROLLBACK_BEHAVIOR, &onRollback, sizeof onRollback, nullptr);
        // Closing or keeping cursors leaves a statement prepared; deletion at either end loses it.
        // A driver that doesn't answer counts as closing.
        preparedOutlive_ = onCommit != SQL_CB_DELETE && onRollback != SQL_CB_DELETE;
        // The members are set last, so connected() says yes only once the session is fully
        // described.
        env_ = env;
        dbc_ = dbc;
        // The int means nothing; its lifetime is the signal that statements watch.
        alive_ = std::make_shared<int>(0);
    }
    bool connected() const override { return dbc_ != nullptr; }
    Engine engine() const override { return Engine::Odbc; }
    std::string description() const override { return maskConnectionSecrets(connectionString_); }

private:
    // Does nothing without a connection, so closing twice is harmless.
    void closeNative() override
    {
        if (!dbc_)
            return;
        // Expires before the disconnect frees the statements, so that one which outlives the
        // connection can tell its handle is gone.
        alive_.reset();
        // ODBC refuses to disconnect while a transaction is open. Results are ignored from here
        // on, as a broken link may fail these calls and the handles must go anyway.
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        // Lets connect() make a new connection later.
        dbc_ = nullptr;
        env_ = nullptr;
    }
    std::unique_ptr<detail::NativeTransaction> beginNative(const TransactionOptions& options) override
    {
        // The session goes by reference: the constructor updates its access mode for the
        // transactions that follow.
        return std::make_unique<OdbcTransaction>(session_, options);
    }
    // The transaction is not needed, as an ODBC statement belongs to the connection.
    std::unique_ptr<detail::NativeStatement> prepareNative(detail::NativeTransaction&, const std::string& sql) override
    {
        return detail::odbc::prepare(dbc_, alive_, sql);
    }
    // Parameters are bound per occurrence, so a name used twice is passed twice.
    ParamStyle paramStyle() const override { return ParamStyle::Question; }
    bool preparedOutliveTransactions() const override { return preparedOutlive_; }

    std::string connectionString_;
    int connectTimeout_;
    bool preparedOutlive_ = true;
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    OdbcSession session_;
    std::shared_ptr<void> alive_;
};

} // namespace

// Nothing is contacted yet: a wrong string or an unreachable server shows at connect().
std::unique_ptr<Connection> odbcConnection(std::string connectionString, int connectTimeout)
{
    return std::make_unique<OdbcConnection>(std::move(connectionString), connectTimeout);
}

} // namespace quorin::db
