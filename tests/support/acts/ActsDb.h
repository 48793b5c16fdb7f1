#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Row.h"

#include <memory>
#include <string>
#include <vector>

namespace quorin::test {

// A fresh acts database on the test PostgreSQL, reached through psqlODBC as
// the program reaches the production one. The test fails when no test
// PostgreSQL runs (the constructor throws).
class ActsDb {
public:
    ActsDb();
    // The database refuses every sanction of the case from now on.
    void refuseCase(int idcase);
    // Every stored sanction in the order it was stored, read over libpq.
    std::vector<db::Row> sanctions();

    std::string name;
    std::string conninfo;
    std::string odbc;
    std::unique_ptr<db::Connection> connection; // connected
};

} // namespace quorin::test
