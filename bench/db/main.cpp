// db_bench [N]: the database layer against the engines' own client APIs on
// N rows (default 100,000) of every column of STACION, in fresh databases it
// makes and removes: embedded Firebird (dialect 1, as the expertise database)
// always, PostgreSQL when QUORIN_TEST_PG names a server. Prints rows per second
// both ways and their ratio for each case.

#include "Sides.h"

#include "platform/db/Firebird.h"
#include "platform/db/Postgres.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace quorin::bench {

// The steady clock never jumps when the system time is set, but its start is arbitrary: only
// differences between two readings mean anything.
std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double secondsSince(std::int64_t startNs)
{
    return static_cast<double>(nowNs() - startNs) / 1e9;
}

// Writing 5 to this Linux file sets the peak back to the current resident size. The temporary
// stream is flushed and closed at the end of the statement. If the file can't be opened nothing is
// reported, and the old peak stays.
void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMemoryMb()
{
    std::ifstream status("/proc/self/status");
    // The line gives kilobytes, so "VmHWM: 204800 kB" becomes 200; stod skips the leading blanks
    // and stops before the unit. Without such a line the result is 0, which print shows as an
    // empty cell.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

namespace {

struct Line {
    std::string engine, what;
    std::size_t rows;
    double layerSeconds, rawSeconds, peakMb;
};

void print(const Line& l)
{
    // The ratio compares speeds, not times: 100000 rows in 2 s against 1 s are 50000 and 100000
    // rows per second, a ratio of 0.50. Below 1 the layer is slower.
    const double layer = static_cast<double>(l.rows) / l.layerSeconds;
    const double raw = static_cast<double>(l.rows) / l.rawSeconds;
    std::printf("| %-10s | %-32s | %7zu | %9.0f | %9.0f | %5.2f |", l.engine.c_str(), l.what.c_str(), l.rows, layer, raw,
                layer / raw);
    if (l.peakMb > 0)
        std::printf(" %13.0f |\n", l.peakMb);
    else
        std::printf("               |\n");
    // Shows each line as soon as its case is done, even when the output goes to a pipe or a file.
    std::fflush(stdout);
}

// Both ways through every case; each way writes tables of its own.
void runCases(const std::string& engine, Side& layer, Side& raw, std::size_t n)
{
    // 100000 rows become 5000; the lower bound of 1 keeps a small N such as 10 from giving no
    // rows.
    const std::size_t fewer = std::max<std::size_t>(1, n / 20); // a commit per row waits for the disk
    const struct {
        InsertMode mode;
        const char* what;
        std::size_t rows;
    } inserts[] = {
        {InsertMode::Reused, "insert, one statement reused", n},
        {InsertMode::NewStatement, "insert, a new statement per row", n},
        {InsertMode::CommitEach, "insert, a commit per row", fewer},
    };
    // Each way twice, alternating, the faster run counting: the disk is shared
    // with whatever else the machine does.
    int k = 0;
    for (const auto& c : inserts) {
        // Larger than any real time, so the first round replaces it.
        double rawSeconds = 1e300, layerSeconds = 1e300;
        for (int round = 0; round < 2; ++round) {
            // Counts on through all cases, 1 to 6, so each insert starts on an empty table and no
            // name repeats. The pair numbered 1 belongs to the first case with all n rows; the
            // reads below depend on that.
            const std::string suffix = std::to_string(++k);
            layer.createTable("STACION_L" + suffix);
            raw.createTable("STACION_R" + suffix);
            rawSeconds = std::min(rawSeconds, raw.insert("STACION_R" + suffix, c.rows, c.mode));
            layerSeconds = std::min(layerSeconds, layer.insert("STACION_L" + suffix, c.rows, c.mode));
        }
        print({engine, c.what, c.rows, layerSeconds, rawSeconds, 0});
    }
    for (bool all : {false, true}) {
        // the first read of a table also pays for bringing its pages in
        auto rawRead = raw.read("STACION_R1", false);
        auto layerRead = layer.read("STACION_L1", all);
        // The whole result is replaced, so the peak shown belongs to the same run as the time.
        if (const auto again = raw.read("STACION_R1", false); again.seconds < rawRead.seconds)
            rawRead = again;
        if (const auto again = layer.read("STACION_L1", all); again.seconds < layerRead.seconds)
            layerRead = again;
        // Equal counts and sums show that both ways really read the same data; without this a side
        // that skipped values would just look faster.
        if (rawRead.values != layerRead.values || rawRead.sum != layerRead.sum)
            throw std::runtime_error(engine + ": the layer read other values than the engine's API");
        print({engine, all ? "read, all()" : "read, open()/next()", n,
               layerRead.seconds, rawRead.seconds, layerRead.peakMb});
    }
}

// The environment variable wins when it is set and not empty; otherwise the directory fixed at
// build time is used.
std::string sourceDir()
{
    const char* dir = std::getenv("QUORIN_SOURCE_DIR");
    return dir && *dir ? dir : QUORIN_DEFAULT_SOURCE_DIR;
}

void firebird(const Stacion& t, const std::vector<Row>& rows, std::size_t n)
{
    // The process id keeps simultaneous runs out of each other's directories.
    const auto dir = std::filesystem::temp_directory_path() / ("quorin-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    try {
        const db::FirebirdParams params{(dir / "bench.fdb").string(), "SYSDBA", "", 1};
        db::createFirebirdDatabase(params);
        {
            // The inner block closes both attachments before the directory is removed. Locals are
            // destroyed in reverse order, so the layer goes before the connection it refers to.
            auto connection = db::firebirdConnection(params);
            connection->connect();
            auto layer = layerSide(*connection, t, rows);
            auto raw = firebirdRawSide(params.database, t, rows);
            runCases("Firebird", *layer, *raw, n);
        }
    } catch (...) {
        // Cleans up on failure too, then rethrows the original exception for main to report.
        std::filesystem::remove_all(dir);
        throw;
    }
    std::filesystem::remove_all(dir);
}

void postgres(const std::string& connInfo, const Stacion& t, const std::vector<Row>& rows, std::size_t n)
{
    const std::string name = "quorin_bench_" + std::to_string(getpid());
    // PostgreSQL accepts an encoding other than the template's only when copying template0.
    postgresCommand(connInfo, "create database " + name + " encoding 'UTF8' template template0");
    try {
        auto params = db::PgParams::fromConnInfo(connInfo);
        params.dbname = name;
        auto connection = db::postgresConnection(params);
        connection->connect();
        auto layer = layerSide(*connection, t, rows);
        // In a keyword=value string the last dbname counts, so the appended one overrides any
        // given before. The text form matters: a connection URI can't be extended this way.
        auto raw = postgresRawSide(connInfo + " dbname=" + name, t, rows);
        runCases("PostgreSQL", *layer, *raw, n);
    } catch (...) {
        // Both sides were destroyed on leaving the try block, which closed their sessions; a
        // database with sessions still connected can't be dropped.
        postgresCommand(connInfo, "drop database if exists " + name);
        throw;
    }
    postgresCommand(connInfo, "drop database if exists " + name);
}

} // namespace

} // namespace quorin::bench

int main(int argc, char** argv)
{
    using namespace quorin::bench;
    try {
        // A text that is no number makes stoul throw, which the handler below reports like any
        // other error.
        const std::size_t n = argc > 1 ? std::stoul(argv[1]) : 100000;
        if (n == 0)
            throw std::invalid_argument("N must be at least 1");
        const auto table = Stacion::load(sourceDir());
        // The 1000 rows are built once and reused in a circle by the inserts, so a larger N costs
        // no more memory for them.
        const auto rows = makeRows(table, 1000);
        std::printf("%zu rows of STACION (%zu columns); layer and raw in rows per second\n\n", n,
                    table.columns.size());
        std::printf("| engine     | case                             |    rows |     layer |       raw | ratio | layer peak MB |\n");
        std::printf("|------------|----------------------------------|--------:|----------:|----------:|------:|--------------:|\n");
        firebird(table, rows, n);
        if (const char* pg = std::getenv("QUORIN_TEST_PG"); pg && *pg)
            postgres(pg, table, rows, n);
        else
            std::printf("\n(PostgreSQL left out: QUORIN_TEST_PG names no server)\n");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "db_bench: " << e.what() << "\n";
        return 1;
    } catch (const Firebird::FbException& e) {
        char text[1024];
        // FbException doesn't derive from std::exception, so the handler above would miss it, and
        // its message has to be formatted from the status by the engine.
        Firebird::fb_get_master_interface()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        std::cerr << "db_bench: Firebird: " << text << "\n";
        return 1;
    }
}
