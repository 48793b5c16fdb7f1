#pragma once

// One way of writing and reading the benchmark's table: through the database
// layer, or through an engine's own client API with as little as it takes.

#include "Stacion.h"

#include "platform/db/Connection.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorin::bench {

enum class InsertMode {
    Reused,       // one statement, one transaction
    NewStatement, // a statement made anew for every row, one transaction
    CommitEach,   // one statement, a commit after every row
};

// What a read saw, so that both ways can be compared: the values that are not
// NULL and the sum of the integer columns.
struct ReadResult {
    double seconds = 0;
    std::int64_t values = 0;
    std::int64_t sum = 0;
    double peakMb = 0; // the process's peak resident memory while reading
};

class Side {
public:
    virtual ~Side() = default;
    virtual void createTable(const std::string& table) = 0;
    // Rows 0..count-1; seconds taken.
    virtual double insert(const std::string& table, std::size_t count, InsertMode mode) = 0;
    // all: the layer's all() instead of a cursor (the raw ways read as they read).
    virtual ReadResult read(const std::string& table, bool all) = 0;
};

std::unique_ptr<Side> layerSide(db::Connection& connection, const Stacion& table, const std::vector<Row>& rows);
// Dialect 1, the expertise database's.
std::unique_ptr<Side> firebirdRawSide(const std::string& path, const Stacion& table, const std::vector<Row>& rows);
std::unique_ptr<Side> postgresRawSide(const std::string& connInfo, const Stacion& table, const std::vector<Row>& rows);

// One command outside a transaction (CREATE DATABASE and the like).
void postgresCommand(const std::string& connInfo, const std::string& sql);

// Peak resident memory since the last reset, in megabytes.
void resetPeakMemory();
double peakMemoryMb();

double secondsSince(std::int64_t startNs);
std::int64_t nowNs();

} // namespace quorin::bench
