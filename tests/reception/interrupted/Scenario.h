#pragma once

// A reception that the tests interrupt in a process of its own and then run
// again on the same database: the package, the database it needs, and one
// run of it with the program's own stages.

#include "common/RunState.h"
#include "platform/ui/Ui.h"

#include <filesystem>
#include <string>

namespace quorin::reception {
struct ReceptionContext;
}

namespace quorin::test {

enum class Route {
    Dbf,    // a hospital forming its DBF package
    Xml,    // the fund accepting a zipped XML package of both halves
    Budget, // a hospital forming its budget DBF package (registers written without an office)
};

struct ReceptionPlace {
    std::filesystem::path database;
    std::filesystem::path folder; // the registry folder
    // The port on 127.0.0.1 of the identity database that the fund's checks
    // ask; none leaves the identification out.
    std::string identityPort = {};
};

// A fresh expertise database with what the route's reception reads and
// prices, and the route's package in the registry folder (an XML package is
// unpacked anew by every run).
void prepareReception(Route route, const ReceptionPlace& place);

// What the main button's exchange set-up leaves for the route's run: an XML
// package unpacked anew (a DBF package is read where it lies).
void setUpExchange(Route route, const ReceptionPlace& place, common::ExchangeState& exchange);

// The scenario's clock and stages on a run: the act's clock at 05.03.2021
// 9:05:07, the checks without the fund's identification against the
// identity database.
void useScenarioStages(reception::ReceptionContext& ctx);

// One reception run on the place, as the main button starts it after the
// exchange set-up (a budget run with the set-up itself, which empties the
// work folder), with the program's stages (the fund's identification
// against the identity database left out unless the place names one). The
// act's clock stands at 05.03.2021 9:05:07.
void receive(Route route, const ReceptionPlace& place, ui::Ui& ui, common::RunState& run);

} // namespace quorin::test
