// The benchmark's table through libpq with as little as it takes: a statement
// prepared on the server once, values formatted once before the clock starts,
// rows read one at a time.

#include "Sides.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace quorin::bench {

namespace {

// Owns a PGresult and clears it at the end of the scope. PQclear accepts null, which
// postgresCommand relies on. A copy would clear the same result twice.
struct Result {
    explicit Result(PGresult* r) : r(r) {}
    ~Result() { PQclear(r); }
    PGresult* r;
};

// Keeps one connection open and the rows as ready text parameters. The rows are copied into
// texts_, but the table is held by reference and must outlive the object.
class PostgresRaw : public Side {
public:
    PostgresRaw(const std::string& connInfo, const Stacion& t, const std::vector<Row>& rows)
        : conn_(PQconnectdb(connInfo.c_str())), t_(t)
    {
        if (PQstatus(conn_) != CONNECTION_OK)
            throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
        // The texts are sent as the UTF-8 bytes they already are, so the server has to be told to
        // read them that way.
        command("set client_encoding to 'UTF8'");
        command("set DateStyle to ISO, DMY");
        for (const auto& row : rows) {
            auto& texts = texts_.emplace_back();
            for (const auto& v : row) {
                if (v.isNull()) {
                    texts.emplace_back();
                } else if (v.kind() == db::ValueKind::Date) {
                    const auto d = v.toDate();
                    char buf[32];
                    // Year first and zero-padded, as in "2024-03-05 07:09:00", which reads the
                    // same whatever day and month order is set.
                    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                                  d.hour(), d.minute(), d.second());
                    texts.emplace_back(buf);
                } else {
                    texts.emplace_back(v.toText());
                }
            }
        }
    }
    ~PostgresRaw() override { PQfinish(conn_); }

    void createTable(const std::string& table) override { command(t_.ddlFor(table)); }

    double insert(const std::string& table, std::size_t count, InsertMode mode) override
    {
        // Numbered parameters start at 1 while column indexes start at 0, so column 0 becomes $1.
        const auto sql =
            t_.insertSql(table, [](const Column&, std::size_t i) { return "$" + std::to_string(i + 1); });
        const std::string name = "ins_" + table;
        // Zero parameter types leave the server to infer them from the columns. The table is part
        // of the statement's name because prepared names last as long as the connection, and
        // inserts into several tables share it. The temporary Result lives until check has
        // returned.
        check(Result(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr)).r, PGRES_COMMAND_OK);
        // Only pointers, into texts_ and into the key of the current pass; both stay alive until
        // the execute returns.
        std::vector<const char*> values(t_.columns.size());
        const auto start = nowNs();
        // Reused and NewStatement both run here as one transaction around the same prepared
        // statement.
        if (mode != InsertMode::CommitEach)
            command("begin");
        for (std::size_t i = 0; i < count; ++i) {
            const auto& texts = texts_[i % texts_.size()];
            const std::string key = std::to_string(keyOf(i));
            values[0] = key.c_str();
            // A null pointer is how libpq sends NULL. Passing the empty text itself would send an
            // empty string, which a number or timestamp column rejects.
            for (std::size_t c = 1; c < values.size(); ++c)
                values[c] = c < texts.size() && !texts[c].empty() ? texts[c].c_str() : nullptr;
            // Begin and commit are commands of their own, so a row costs three round trips in this
            // mode.
            if (mode == InsertMode::CommitEach)
                command("begin");
            check(Result(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                        nullptr, 0))
                      .r,
                  PGRES_COMMAND_OK);
            if (mode == InsertMode::CommitEach)
                command("commit");
        }
        if (mode != InsertMode::CommitEach)
            command("commit");
        return secondsSince(start);
    }

    ReadResult read(const std::string& table, bool) override
    {
        ReadResult r;
        resetPeakMemory();
        const auto start = nowNs();
        const std::string sql = "select * from " + table;
        // Single-row mode has to be chosen right after sending and before the first PQgetResult.
        // Without it libpq would gather the whole result in memory, and the peak would measure
        // that.
        if (!PQsendQuery(conn_, sql.c_str()) || !PQsetSingleRowMode(conn_))
            throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
        std::vector<std::string> texts(t_.columns.size());
        // Runs until PQgetResult returns null, since the connection takes no new command before
        // that.
        while (PGresult* res = PQgetResult(conn_)) {
            Result guard(res);
            // In single-row mode, a result without rows and with this status closes the set. An
            // error has another status and makes check throw.
            if (PQresultStatus(res) == PGRES_TUPLES_OK)
                continue;
            check(res, PGRES_SINGLE_TUPLE);
            for (int c = 0; c < PQnfields(res); ++c) {
                // The row index is 0 because each result holds exactly one row.
                if (PQgetisnull(res, 0, c))
                    continue;
                ++r.values;
                const char* v = PQgetvalue(res, 0, c);
                const auto i = static_cast<std::size_t>(c);
                // Types are looked up by position, which works because "select *" returns the
                // columns in the order of the DDL that columns was parsed from.
                switch (t_.columns[i].type) {
                case ColumnType::Integer:
                case ColumnType::SmallInt: r.sum += std::strtol(v, nullptr, 10); break;
                case ColumnType::Double: r.sum += std::strtod(v, nullptr) < 0 ? 1 : 0; break;
                case ColumnType::Varchar:
                case ColumnType::Timestamp:
                    // A timestamp is taken as the server's text and not parsed. Such a text is
                    // never empty, so it adds 0 to the sum, as the sample dates of 2024 do on the
                    // other sides.
                    texts[i].assign(v, static_cast<std::size_t>(PQgetlength(res, 0, c)));
                    r.sum += texts[i].empty() ? 1 : 0;
                    break;
                }
            }
        }
        r.seconds = secondsSince(start);
        r.peakMb = peakMemoryMb();
        return r;
    }

private:
    // Borrows the result and never clears it; the caller's Result does, also when this throws.
    void check(PGresult* r, ExecStatusType wanted)
    {
        if (PQresultStatus(r) != wanted)
            throw std::runtime_error(std::string("PostgreSQL: ") + PQresultErrorMessage(r));
    }
    // For commands that return no rows: a select would come back as PGRES_TUPLES_OK and throw.
    void command(const std::string& sql) { check(Result(PQexec(conn_, sql.c_str())).r, PGRES_COMMAND_OK); }

    PGconn* conn_;
    const Stacion& t_;
    std::vector<std::vector<std::string>> texts_; // empty: NULL (no value of the table is an empty text)
};

} // namespace

// Uses a connection of its own and opens no transaction, because PostgreSQL refuses to create or
// drop a database inside a transaction block.
void postgresCommand(const std::string& connInfo, const std::string& sql)
{
    PGconn* conn = PQconnectdb(connInfo.c_str());
    const bool ok = PQstatus(conn) == CONNECTION_OK;
    Result r(ok ? PQexec(conn, sql.c_str()) : nullptr);
    // Copied into a string because PQfinish frees the connection's message. The result itself
    // doesn't depend on the connection and may be cleared after it.
    const std::string error = ok ? PQresultErrorMessage(r.r) : PQerrorMessage(conn);
    const bool done = ok && PQresultStatus(r.r) == PGRES_COMMAND_OK;
    PQfinish(conn);
    if (!done)
        throw std::runtime_error("PostgreSQL: " + error);
}

std::unique_ptr<Side> postgresRawSide(const std::string& connInfo, const Stacion& table, const std::vector<Row>& rows)
{
    return std::make_unique<PostgresRaw>(connInfo, table, rows);
}

} // namespace quorin::bench
